#include "app/uabout.h"

#include "app/uicons.h"
#include "app/ulang.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#ifndef LUMORA_VERSION
// Without a definition the version text is empty.
#define LUMORA_VERSION ""
#endif
#ifndef LUMORA_BUILD_DATE
#define LUMORA_BUILD_DATE ""
#endif

QString TfrmAbout::VersionText()
{
    return QStringLiteral(LUMORA_VERSION);
}

QString TfrmAbout::BuildDate()
{
    const QString stamped = QStringLiteral(LUMORA_BUILD_DATE);
    if (!stamped.isEmpty())
        return stamped;
    return QFileInfo(QCoreApplication::applicationFilePath()).lastModified().toString(QStringLiteral("yyyy-MM-dd"));
}

// The licence in the program's language: the file the language file names, EULA.txt without one.
QString EulaFileName(const TLang &lang)
{
    // Only the file-name part of the language's entry is kept, so the file is always looked up
    // directly in appPath.
    return lang.Lbl_eulafile.trimmed().isEmpty() ? QStringLiteral("EULA.txt") : QFileInfo(lang.Lbl_eulafile.trimmed()).fileName();
}

QString TfrmAbout::MissingEulaText(const TLang &lang)
{
    // When the language gives no message, the text is just "%s", so the result is the bare file
    // name.
    const QString text = lang.Lbl_eulamissing.isEmpty() ? QStringLiteral("%s") : lang.Lbl_eulamissing;
    return QString(text).replace(QStringLiteral("%s"), EulaFileName(lang));
}

TfrmAbout::TfrmAbout(const TLang &lang, const QString &appPath, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(lang.Win_about_cap);
    setModal(true);

    auto *picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("imgAbout"));
    picture->setFixedSize(145, 335);
    picture->setPixmap(LoadPicture(QStringLiteral("jpg_about_335")));

    auto *product = new QLabel(lang.Win_main_cap, this);
    product->setObjectName(QStringLiteral("lblProduct"));
    QFont big = product->font();
    big.setBold(true);
    // The product name is shown bold at 1.4 times the label's default point size.
    big.setPointSizeF(big.pointSizeF() * 1.4);
    product->setFont(big);

    // The version label, the version text and the build date in parentheses.
    auto *version = new QLabel(lang.Lbl_version + VersionText() + QStringLiteral(" (") + BuildDate() +
                                   QLatin1Char(')'),
                               this);
    version->setObjectName(QStringLiteral("lblVersion"));

    auto *eulaLabel = new QLabel(lang.Lbl_eula, this);
    eulaLabel->setObjectName(QStringLiteral("lblEula"));

    auto *eula = new QPlainTextEdit(this);
    eula->setObjectName(QStringLiteral("memEula"));
    eula->setReadOnly(true);
    eula->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    eula->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // The name is appended directly, so appPath must end with a separator.
    QFile file(appPath + EulaFileName(lang));
    if (file.open(QIODevice::ReadOnly))
        eula->setPlainText(QString::fromUtf8(file.readAll()));
    else
        eula->setPlainText(MissingEulaText(lang));

    auto *copyright = new QLabel(lang.Lbl_copyright, this);
    copyright->setObjectName(QStringLiteral("lblCopyright"));
    copyright->setWordWrap(true);

    auto *close = new QPushButton(lang.Btn_cancel, this);
    close->setObjectName(QStringLiteral("btnClose"));
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    auto *bottom = new QHBoxLayout;
    bottom->addWidget(copyright, 1);
    bottom->addWidget(close);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 12, 14, 12);
    right->setSpacing(8);
    right->addWidget(product);
    right->addWidget(version);
    right->addSpacing(6);
    right->addWidget(eulaLabel);
    right->addWidget(eula, 1);
    right->addLayout(bottom);

    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(14);
    // The picture stays at the top, and the right column takes all remaining width.
    layout->addWidget(picture, 0, Qt::AlignTop);
    layout->addLayout(right, 1);

    // The picture fills the window's height.
    setFixedSize(600, 335);
}
