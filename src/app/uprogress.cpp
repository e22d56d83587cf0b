/*
 * Builds a non-modal progress dialog with fixed pixel geometry and two styles, which applyStyle
 * switches between. The progress style shows a title above a bar and a detail line. The waiting
 * style shows a picture with the title beside it. ShowProgress sets the range, position and style,
 * then shows the window. SetProgressCaption changes the texts, ProgressStepIt advances the bar and
 * puts the count in the caption, and CloseProgress hides the window. ShowProgress and
 * SetProgressCaption process pending events so that the window repaints while the caller keeps the
 * event loop busy.
 */
#include "app/uprogress.h"

#include "app/uicons.h"
#include "app/ulang.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>

namespace {
// Window geometry: the title sits above the bar in progress style, and beside the waiting
// picture, at the bar's height, in waiting style.
constexpr int FormWidth = 420;
constexpr int FormHeight = 130;
constexpr int BarLeft = 40;
constexpr int BarTop = 60;
constexpr int BarHeight = 20;
constexpr int WaitingTitleLeft = 150;
} // namespace

TfrmProgress::TfrmProgress(const TLang &lang, QWidget *parent)
    : QDialog(parent,
              Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint),
      m_lang(lang)
{
    setObjectName(QStringLiteral("frmProgress"));
    setWindowTitle(m_lang.Win_progress_cap);
    setFixedSize(FormWidth, FormHeight);
    setModal(false);

    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("lblTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);

    m_bar = new QProgressBar(this);
    m_bar->setObjectName(QStringLiteral("pbProgress"));
    // The bar is 420 - 2 * 40 = 340 pixels wide at x 40, and the comment line sits 10 pixels under
    // it at y 90.
    m_bar->setGeometry(BarLeft, BarTop, FormWidth - 2 * BarLeft, BarHeight);
    m_bar->setTextVisible(false);

    m_comment = new QLabel(this);
    m_comment->setObjectName(QStringLiteral("lblComment"));
    m_comment->setGeometry(BarLeft, BarTop + BarHeight + 10, FormWidth - 2 * BarLeft, 20);

    m_wait = new QLabel(this);
    m_wait->setObjectName(QStringLiteral("imgWait"));
    // The 64-pixel picture is centred vertically: (130 - 64) / 2 = 33.
    m_wait->setGeometry(60, (FormHeight - 64) / 2, 64, 64);
    m_wait->setPixmap(LoadPicture(QStringLiteral("png_wait_64")));

    applyStyle(false);
}

void TfrmProgress::applyStyle(bool waiting)
{
    m_waiting = waiting;
    m_bar->setVisible(!waiting);
    m_comment->setVisible(!waiting);
    m_wait->setVisible(waiting);
    // The waiting title starts at x 150 and is 420 - 150 - 20 = 250 wide, level with where the bar
    // would be. In progress style the title sits higher, at y 30.
    if (waiting)
        m_title->setGeometry(WaitingTitleLeft, BarTop, FormWidth - WaitingTitleLeft - 20, BarHeight);
    else
        m_title->setGeometry(BarLeft, 30, FormWidth - 2 * BarLeft, BarHeight);
}

void TfrmProgress::ShowProgress(quint8 BarStyle, int Min, int Max, int BPosition)
{
    m_bar->setRange(Min, Max);
    m_bar->setValue(BPosition);
    // Any non-zero BarStyle selects the waiting style.
    applyStyle(BarStyle != 0);
    // A count left from an earlier run would be wrong for the new range.
    setWindowTitle(m_lang.Win_progress_cap);
    QCoreApplication::processEvents();
    if (!isVisible())
        show();
}

void TfrmProgress::SetProgressCaption(const QString &Title, const QString &Comment)
{
    if (m_title->text() != Title)
        m_title->setText(Title);
    m_comment->setText(Comment);
    QCoreApplication::processEvents();
}

void TfrmProgress::ProgressStepIt()
{
    // The bar stops at its maximum rather than wrapping round to the minimum.
    m_bar->setValue(std::min(m_bar->value() + 1, m_bar->maximum()));
    // The bar is hidden in waiting style, so only progress style shows the count. For a range
    // 0..10 the caption ends in "(3/10)" after three steps, and stays at "(10/10)" once the bar is
    // full.
    if (m_bar->isVisibleTo(this))
        setWindowTitle(m_lang.Win_progress_cap + QLatin1Char('(') + QString::number(m_bar->value()) +
                       QLatin1Char('/') + QString::number(m_bar->maximum()) + QLatin1Char(')'));
}

void TfrmProgress::CloseProgress()
{
    if (isVisible())
        hide();
}

int TfrmProgress::Position() const
{
    return m_bar->value();
}

int TfrmProgress::Maximum() const
{
    return m_bar->maximum();
}

QString TfrmProgress::Title() const
{
    return m_title->text();
}

QString TfrmProgress::Comment() const
{
    return m_comment->text();
}

void TfrmProgress::showEvent(QShowEvent *event)
{
    // The window is centred on its own screen, or on the primary screen when it has none yet, each
    // time it is shown.
    if (const QScreen *screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect frame = frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        move(frame.topLeft());
    }
    QDialog::showEvent(event);
}

// Only CloseProgress hides the window: the user cannot close it while work runs.
void TfrmProgress::closeEvent(QCloseEvent *event)
{
    event->ignore();
}

// Escape would call reject; doing nothing here keeps the window open.
void TfrmProgress::reject() {}
