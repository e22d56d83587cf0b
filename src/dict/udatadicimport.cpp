/*
 * Lets the user pick a delimited text file, previews its first rows as they will be stored, and
 * imports all its lines into the target fixed at construction, either added to or replacing the
 * old items. Choosing or typing a path drives showPreview, which reads the file through
 * ReadDicImportFile. Import reads the file again and turns each failing status into a refusal.
 * Only then does it hand the rows to TDMSQL::ImportDicData, with a callback that moves the
 * progress bar. The window closes with Accepted only after a successful import and stays open
 * otherwise.
 */
#include "dict/udatadicimport.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "dict/udicimport.h"
#include "dict/udictui.h"
#include "platform/widgets/applook.h"
#include "platform/widgets/dialogservice.h"

#include <QApplication>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QVBoxLayout>

namespace {
// Sets both the number of preview rows and the table's fixed height: the height fits the header
// plus this many default-height rows, so the table never scrolls vertically.
constexpr int kPreviewRows = 5;
} // namespace

TfrmDataDicImport::TfrmDataDicImport(TDMCTRL &ctrl, TDMSQL &sql, const TDMSQL::TDicImportTarget &target,
                                     const QString &label, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_target(target)
{
    setObjectName(QStringLiteral("frmDataDicImport"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_datadicimport_cap);

    auto *targetRow = new QHBoxLayout;
    auto *caption = new QLabel(lang.Lbl_datalibfile, this);
    auto *targetLabel = new QLabel(label, this);
    targetLabel->setObjectName(QStringLiteral("lblTarget"));
    targetLabel->setStyleSheet(QStringLiteral("font-weight: bold;"));
    targetRow->addWidget(caption);
    targetRow->addWidget(targetLabel, 1);

    auto *fileBox = new QGroupBox(lang.Grpbox_selfilepath, this);
    m_path = new QLineEdit(fileBox);
    m_path->setObjectName(QStringLiteral("edtFilePath"));
    auto *browse = DictButton(fileBox, "btnSelect", lang.Btn_select2);
    connect(browse, &QPushButton::clicked, this, &TfrmDataDicImport::btnSelectClick);
    m_clearOld = new QRadioButton(lang.Lbl_clearolddata, fileBox);
    m_clearOld->setObjectName(QStringLiteral("rbClearOld"));
    auto *addNew = new QRadioButton(lang.Lbl_addnewdata, fileBox);
    addNew->setObjectName(QStringLiteral("rbAddNew"));
    // Adding is the default, so replacing old data needs a deliberate choice and then the
    // confirmation in btnImportClick.
    addNew->setChecked(true);
    m_progress = new QProgressBar(fileBox);
    m_progress->setObjectName(QStringLiteral("pbImport"));
    m_progress->setValue(0);
    auto *pathRow = new QHBoxLayout;
    pathRow->addWidget(m_path, 1);
    pathRow->addWidget(browse);
    auto *choiceRow = new QHBoxLayout;
    choiceRow->addWidget(m_clearOld);
    choiceRow->addWidget(addNew);
    choiceRow->addStretch(1);
    auto *fileLayout = new QVBoxLayout(fileBox);
    fileLayout->addLayout(pathRow);
    fileLayout->addLayout(choiceRow);
    fileLayout->addWidget(m_progress);

    // The format, shown by example: code, value, help code, standard value (may be empty).
    auto *formatBox = new QGroupBox(lang.Grpbox_dicimportfmt, this);
    formatBox->setObjectName(QStringLiteral("grpFormat"));
    auto *sample = new QLabel(QStringLiteral("01,北京市,BJS,110000\n"
                                             "02,\"天津市, 直辖市\",TJS,120000\n"
                                             "03,\"引号\"\"示例\"\"\",YHSL,\n"
                                             "04,Hebei,HB,"),
                              formatBox);
    sample->setObjectName(QStringLiteral("lblFormatSample"));
    sample->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QFont mono(QStringLiteral("monospace"));
    mono.setStyleHint(QFont::Monospace);
    sample->setFont(mono);
    sample->setStyleSheet(QStringLiteral("background: #ffffff; border: 1px solid #c9d3dd; padding: 6px;"));
    auto *formatLayout = new QVBoxLayout(formatBox);
    formatLayout->addWidget(sample);

    // What the file will give, before Import is pressed.
    auto *previewBox = new QGroupBox(lang.Lbl_importpreview, this);
    previewBox->setObjectName(QStringLiteral("grpPreview"));
    m_preview = new QTableWidget(0, 4, previewBox);
    m_preview->setObjectName(QStringLiteral("tblPreview"));
    m_preview->setHorizontalHeaderLabels({lang.Grd_datacode, lang.Grd_datavalue, lang.Grd_helpcode, lang.Grd_stvalue});
    m_preview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_preview->setSelectionMode(QAbstractItemView::NoSelection);
    m_preview->setFocusPolicy(Qt::NoFocus);
    m_preview->verticalHeader()->hide();
    m_preview->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The value column takes the spare width while the others keep fixed widths, which is why
    // horizontal scrolling can be switched off.
    m_preview->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
    m_preview->horizontalHeader()->resizeSection(0, 60);
    m_preview->horizontalHeader()->resizeSection(2, 80);
    m_preview->horizontalHeader()->resizeSection(3, 110);
    // The extra 4 pixels leave room for the frame: with a 25-pixel header and 30-pixel rows the
    // table would be 25 + 5 × 30 + 4 = 179 pixels high.
    m_preview->setFixedHeight(m_preview->horizontalHeader()->sizeHint().height() +
                              kPreviewRows * m_preview->verticalHeader()->defaultSectionSize() + 4);
    auto *previewLayout = new QVBoxLayout(previewBox);
    previewLayout->addWidget(m_preview);
    // A typed path is previewed when editing finishes, which also fires on mere focus loss;
    // showPreview ignores a path it already shows.
    connect(m_path, &QLineEdit::editingFinished, this, &TfrmDataDicImport::showPreview);

    QPushButton *import = nullptr;
    QHBoxLayout *buttons = ActionCancelRow(this, lang, "btnImport", lang.Btn_import2, &import);
    connect(import, &QPushButton::clicked, this, &TfrmDataDicImport::btnImportClick);

    auto *root = new QVBoxLayout(this);
    root->addLayout(targetRow);
    root->addWidget(fileBox);
    root->addWidget(formatBox);
    root->addWidget(previewBox);
    root->addLayout(buttons);
    resize(520, sizeHint().height());
    platform::widgets::setFixedDialogFlags(this);
}

void TfrmDataDicImport::btnSelectClick()
{
    // An unset result means the file dialog was cancelled, and the path and preview stay as they
    // were.
    const auto chosen = m_ctrl.Dialogs().openFile(this, m_ctrl.Lang.Btn_select2, QString(),
                                                  m_ctrl.Lang.Msg_csvandtxtfilter);
    if (chosen) {
        m_path->setText(*chosen);
        // Setting the text from code does not emit editingFinished, so the preview is refreshed
        // here directly.
        showPreview();
    }
}

void TfrmDataDicImport::showPreview()
{
    const QString path = m_path->text();
    // A file changed on disk under the same path keeps its old preview until the path itself
    // changes.
    if (path == m_previewed)
        return;
    m_previewed = path;
    // An empty path yields a default result (Ok, no rows), which clears the table without touching
    // the file system.
    const TDicImportFile file = path.isEmpty() ? TDicImportFile() : ReadDicImportFile(path);
    // Any status other than Ok shows no rows; an Ok file of 12 lines shows 5, and one of 3 lines
    // shows 3.
    const int rows = file.status == TDicImportFile::Status::Ok ? int(qMin<qsizetype>(file.rows.size(), kPreviewRows)) : 0;
    m_preview->setRowCount(rows);
    // Each row of an Ok file holds exactly four fields, so r and c stay within the row.
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < 4; ++c)
            m_preview->setItem(r, c, new QTableWidgetItem(file.rows[r].value(c)));
}

bool TfrmDataDicImport::refuse(const QString &message)
{
    // Logs the refusal as a warning and shows it in an information box; returning false lets
    // callers end with return refuse(...).
    Log->Warn(QStringLiteral("Dictionary import validation failed: ") + message);
    DictInfo(m_ctrl, this, message);
    return false;
}

bool TfrmDataDicImport::btnImportClick()
{
    const TLang &lang = m_ctrl.Lang;
    const bool clearOld = m_clearOld->isChecked();
    // Clearing old data is confirmed before anything else is checked; declining ends the import
    // with nothing changed.
    if (clearOld && !DictConfirm(m_ctrl, this, lang.Msg_olddata_confirm_del))
        return false;
    const QString path = m_path->text();
    if (path.isEmpty())
        return refuse(lang.Msg_filepath_null);
    // The file is read again rather than taken from the preview, so the import uses its content at
    // the moment Import is pressed.
    const TDicImportFile file = ReadDicImportFile(path);
    if (file.status == TDicImportFile::Status::Missing)
        return refuse(lang.Msg_file_not_exist);
    Log->InfoFmt(QStringLiteral("Dictionary import start: file=%s clear_old=%s"),
                 {path, clearOld ? QStringLiteral("True") : QStringLiteral("False")});
    if (file.status == TDicImportFile::Status::Unreadable)
        return refuse(lang.Msg_file_format_error);
    if (file.status == TDicImportFile::Status::ShortLine)
        return refuse(FormatOr(lang.Msg_import_line_short, {file.badLine}));

    const int count = int(file.rows.size());
    // A maximum of at least 1 keeps the range valid for a file with no lines.
    m_progress->setRange(0, qMax(count, 1));
    m_progress->setValue(0);
    // Updates about every hundredth of the rows: 250 rows give a stride of 2, and fewer than 200
    // rows update on every row.
    const int stride = qMax(1, count / 100);
    const TDMSQL::TDicImportResult result =
        m_sql.ImportDicData(m_target, file.rows, clearOld, [this, stride, count](int done) {
            // The final count is shown even when it is no multiple of stride; processEvents
            // repaints the bar without letting clicks or keys act in the middle of the import.
            if (done % stride == 0 || done == count) {
                m_progress->setValue(done);
                QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
            }
        });
    // On failure the bar is reset and the window stays open with the error the import reported.
    if (!result.ok) {
        m_progress->setValue(0);
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error, FormatOr(lang.Msg_import_failed, {result.error}));
        return false;
    }
    Log->InfoFmt(QStringLiteral("Dictionary import done, %d rows"), {result.rows});
    accept();
    return true;
}
