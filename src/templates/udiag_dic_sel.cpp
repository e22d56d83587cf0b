/*
 * Builds the diagnosis picker and connects its controls to datasets held by TDMSQL, so each grid
 * and memo shows whatever rows those datasets hold. The top band offers library diagnoses by body
 * part or by keyword search beside the study's numbered diagnosis list; the middle band offers
 * common words by class or by keyword beside the study's common-word memo; the bottom band
 * composes both into the study's diagnosis memo. The constructor closes the search and library
 * datasets and loads parts, classes and the study's list before the window is shown, and the
 * destructor closes the searches again. RunDiagSelect reports whether the diagnosis text differs
 * after the window closes.
 */
#include "templates/udiag_dic_sel.h"

#include "app/udmctrl.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbcontrols.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"
#include "templates/utemplateui.h"
#include "platform/widgets/screenfit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::DBGrid;
using platform::widgets::DBMemo;
using platform::widgets::GridColumn;
using platform::widgets::named;

namespace {
// Column and field names shared by the grids, the memo bindings and the dataset reads below;
// kDiagComn and kDiag are fields of the study row.
const QString kCode = QStringLiteral("code");
const QString kHelp = QStringLiteral("help_code");
const QString kContent = QStringLiteral("content");
const QString kId = QStringLiteral("id");
const QString kDiagComn = QStringLiteral("study_diag_comn");
const QString kDiag = QStringLiteral("study_diag");

// Every push button of the picker, the search buttons included, is created through here.
QPushButton *Button(QWidget *parent, const char *name, const QString &text)
{
    QPushButton *b = DictButton(parent, name, text);
    // Enter in a keyword field searches; it must not press a button of the window.
    b->setAutoDefault(false);
    return b;
}

// The search page: which column, the keyword, the search button, the results.
QWidget *SearchPage(QWidget *parent, const TLang &lang, const char *prefix, QComboBox **type, QLineEdit **keyword,
                    QPushButton **query, DBGrid *results)
{
    // The three out-parameters receive the new widgets so the caller can connect and read them,
    // and the prefix keeps object names apart, e.g. "Diag" gives cbbDiagKeyType and btnDiagQuery.
    // Combo index 0 is the help code and 1 the data code; the query slots pass this index as
    // KeyType, where 1 searches the code column and any other value the help code.
    auto *page = new QWidget(parent);
    *type = new QComboBox(page);
    (*type)->setObjectName(QStringLiteral("cbb%1KeyType").arg(QLatin1String(prefix)));
    (*type)->addItems({lang.Grd_helpcode, lang.Grd_datacode});
    *keyword = new QLineEdit(page);
    (*keyword)->setObjectName(QStringLiteral("edt%1Keyword").arg(QLatin1String(prefix)));
    *query = Button(page, QStringLiteral("btn%1Query").arg(QLatin1String(prefix)).toLatin1().constData(), lang.Btn_query2);
    auto *row = new QHBoxLayout;
    row->addWidget(*type);
    row->addWidget(*keyword, 1);
    row->addWidget(*query);
    auto *box = new QVBoxLayout(page);
    box->addLayout(row);
    box->addWidget(results, 1);
    return page;
}

// Extra width goes one share to the chooser and two to its list, so the right-hand grid grows
// faster.
QSplitter *Pair(QWidget *parent, QWidget *a, QWidget *b)
{
    auto *s = new QSplitter(Qt::Horizontal, parent);
    s->addWidget(a);
    s->addWidget(b);
    s->setStretchFactor(0, 1);
    s->setStretchFactor(1, 2);
    return s;
}

// The buttons between a band's choice and its result.
QWidget *MiddleButtons(QWidget *parent, QPushButton *a, QPushButton *b)
{
    // The stretches above and below keep the two buttons centred vertically in the band.
    auto *w = new QWidget(parent);
    auto *box = new QVBoxLayout(w);
    box->addStretch(1);
    box->addWidget(a);
    box->addWidget(b);
    box->addStretch(1);
    return w;
}

// Choice and result split extra width 3:2 while the button column keeps its own size; zero margins
// let the band fill its splitter pane.
QWidget *Band(QWidget *parent, QWidget *left, QWidget *middle, QWidget *right)
{
    auto *band = new QWidget(parent);
    auto *box = new QHBoxLayout(band);
    box->setContentsMargins(0, 0, 0, 0);
    box->addWidget(left, 3);
    box->addWidget(middle);
    box->addWidget(right, 2);
    return band;
}
} // namespace

TfrmDiagDicSelect::TfrmDiagDicSelect(TDMCTRL &ctrl, TDMSQL &sql, const QString &wsTypeId, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("frmDiagDicSelect"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_gendiag_cap);
    // Most of a large screen; what a small one has.
    platform::widgets::fitToScreen(this, QSize(1200, 760), 0.85);

    // Top band: library diagnoses by body part or by keyword, and the study's list.
    DBGrid *library = TemplateGrid(this, "grdDiagDic", &sql.FDQryDiagDic,
                                   {GridColumn(kCode, lang.Grd_datacode, 60, Qt::AlignCenter),
                                    GridColumn(kHelp, lang.Grd_helpcode, 100), GridColumn(kContent, lang.Grd_content, 220)});
    // These field names match the aliases selected by TDMSQL::QueryDiagDic.
    DBGrid *diagFound = TemplateGrid(this, "grdDiagQuery", &sql.FDQryDiagQuery,
                                     {GridColumn(QStringLiteral("body_code"), lang.Grd_datacode, 60, Qt::AlignCenter),
                                      GridColumn(QStringLiteral("body_name"), lang.Grd_partname, 100),
                                      GridColumn(QStringLiteral("diag_code"), lang.Grd_datacode, 60, Qt::AlignCenter),
                                      GridColumn(QStringLiteral("diag_hcode"), lang.Grd_helpcode, 100),
                                      GridColumn(QStringLiteral("diag_content"), lang.Grd_content, 200)});
    // Filled in by SearchPage through its out-parameter before the connect below uses it.
    QPushButton *diagQuery = nullptr;
    // Tab 0 is browsing by body part and tab 1 the keyword search; btnDiagAddClick chooses its
    // source dataset by this index, so the tab order must stay as added.
    m_diagPages = named<QTabWidget>("pcDiagLib", this);
    m_diagPages->addTab(Pair(m_diagPages, BodyPartGrid(m_diagPages, sql, lang, lang.Grd_partname), library),
                        lang.PCtrl_diagbdcls);
    m_diagPages->addTab(SearchPage(m_diagPages, lang, "Diag", &m_diagKeyType, &m_diagKeyword, &diagQuery, diagFound),
                        lang.PCtrl_diagkeyword);
    auto *diagAdd = Button(this, "btnDiagAdd", lang.Btn_add);
    auto *diagDel = Button(this, "btnDiagDel", lang.Btn_del);
    // diag_id holds library ids; showStudyDiagNames gives this column a pick list so the library
    // text is shown instead.
    m_studyDiag = TemplateGrid(this, "grdStudyDiag", &sql.FDQryStudyDiag,
                               {GridColumn(QStringLiteral("diag_num"), lang.Grd_datacode, 60, Qt::AlignCenter),
                                GridColumn(QStringLiteral("diag_id"), lang.Grd_content, 240)});
    QWidget *top = Band(this, m_diagPages, MiddleButtons(this, diagAdd, diagDel), m_studyDiag);

    // Middle band: common words by class or by keyword, and the study's common-word lines.
    DBGrid *classes = TemplateGrid(this, "grdDiagCls", &sql.FDQryDiagDicCls,
                                   {GridColumn(kCode, lang.Grd_datacode, 60, Qt::AlignCenter),
                                    GridColumn(QStringLiteral("name"), lang.Grd_datavalue, 120)});
    DBGrid *words = TemplateGrid(this, "grdDiagWord", &sql.FDQryDiagWord,
                                 {GridColumn(kCode, lang.Grd_datacode, 60, Qt::AlignCenter),
                                  GridColumn(kHelp, lang.Grd_helpcode, 100), GridColumn(kContent, lang.Grd_content, 220)});
    // These field names match the aliases selected by TDMSQL::QueryDiagComnDic.
    DBGrid *wordFound = TemplateGrid(this, "grdWordQuery", &sql.FDQryDiagComnQuery,
                                     {GridColumn(QStringLiteral("class_code"), lang.Grd_datacode, 60, Qt::AlignCenter),
                                      GridColumn(QStringLiteral("class_name"), lang.Grd_datavalue, 100),
                                      GridColumn(QStringLiteral("word_code"), lang.Grd_datacode, 60, Qt::AlignCenter),
                                      GridColumn(QStringLiteral("word_hcode"), lang.Grd_helpcode, 100),
                                      GridColumn(QStringLiteral("word"), lang.Grd_content, 200)});
    QPushButton *wordQuery = nullptr;
    // As with the diagnosis tabs, btnWordAddClick takes tab 0 as the class word list and any other
    // tab as the search results.
    m_wordPages = named<QTabWidget>("pcDiagWord", this);
    m_wordPages->addTab(Pair(m_wordPages, classes, words), lang.PCtrl_diagcommonlib);
    m_wordPages->addTab(SearchPage(m_wordPages, lang, "Word", &m_wordKeyType, &m_wordKeyword, &wordQuery, wordFound),
                        lang.PCtrl_diaglibword);
    auto *wordAdd = Button(this, "btnWordAdd", lang.Btn_add);
    auto *wordClear = Button(this, "btnWordClear", lang.Btn_del);
    // Bound to the study's common-word field, which AddStudyDiagWord appends to and
    // btnWordClearClick empties.
    auto *comn = named<DBMemo>("mmoDiagComn", this);
    comn->setDataField(&sql.FDQryStudy, kDiagComn);
    QWidget *middle = Band(this, m_wordPages, MiddleButtons(this, wordAdd, wordClear), comn);

    // Bottom band: compose, clear, close, and the diagnosis text.
    auto *generate = Button(this, "btnGenerate", lang.Btn_generate2);
    auto *clear = Button(this, "btnClear", lang.Btn_clear2);
    auto *close = Button(this, "btnClose", lang.Btn_cancel2);
    // Bound to the study's diagnosis field, which btnGenerateClick overwrites and btnClearClick
    // empties.
    m_diagMemo = named<DBMemo>("mmoStudyDiag", this);
    m_diagMemo->setDataField(&sql.FDQryStudy, kDiag);
    auto *bottom = new QWidget(this);
    auto *bottomBox = new QHBoxLayout(bottom);
    bottomBox->setContentsMargins(0, 0, 0, 0);
    auto *bottomButtons = new QVBoxLayout;
    for (QPushButton *b : {generate, clear, close})
        bottomButtons->addWidget(b);
    bottomButtons->addStretch(1);
    bottomBox->addLayout(bottomButtons);
    bottomBox->addWidget(m_diagMemo, 1);

    // Extra height is shared 3:3:2 among the library, common-word and diagnosis bands.
    auto *bands = new QSplitter(Qt::Vertical, this);
    bands->addWidget(top);
    bands->addWidget(middle);
    bands->addWidget(bottom);
    bands->setStretchFactor(0, 3);
    bands->setStretchFactor(1, 3);
    bands->setStretchFactor(2, 2);
    auto *root = new QVBoxLayout(this);
    root->addWidget(bands);

    connect(diagQuery, &QPushButton::clicked, this, &TfrmDiagDicSelect::btnDiagQueryClick);
    connect(wordQuery, &QPushButton::clicked, this, &TfrmDiagDicSelect::btnWordQueryClick);
    // Enter searches only when a keyword is typed; the search button itself runs the query with
    // whatever the field holds, empty included.
    connect(m_diagKeyword, &QLineEdit::returnPressed, this, [this] {
        if (!m_diagKeyword->text().isEmpty())
            btnDiagQueryClick();
    });
    connect(m_wordKeyword, &QLineEdit::returnPressed, this, [this] {
        if (!m_wordKeyword->text().isEmpty())
            btnWordQueryClick();
    });
    connect(diagAdd, &QPushButton::clicked, this, &TfrmDiagDicSelect::btnDiagAddClick);
    // A double-click on the library or on a search result adds the row exactly as the Add button
    // does.
    connect(library, &DBGrid::rowDoubleClicked, this, &TfrmDiagDicSelect::btnDiagAddClick);
    connect(diagFound, &DBGrid::rowDoubleClicked, this, &TfrmDiagDicSelect::btnDiagAddClick);
    connect(diagDel, &QPushButton::clicked, this, &TfrmDiagDicSelect::btnDiagDelClick);
    connect(wordAdd, &QPushButton::clicked, this, &TfrmDiagDicSelect::btnWordAddClick);
    connect(words, &DBGrid::rowDoubleClicked, this, &TfrmDiagDicSelect::btnWordAddClick);
    connect(wordFound, &DBGrid::rowDoubleClicked, this, &TfrmDiagDicSelect::btnWordAddClick);
    connect(wordClear, &QPushButton::clicked, this, &TfrmDiagDicSelect::btnWordClearClick);
    connect(generate, &QPushButton::clicked, this, &TfrmDiagDicSelect::btnGenerateClick);
    connect(clear, &QPushButton::clicked, this, &TfrmDiagDicSelect::btnClearClick);
    // Closing only accepts the window; nothing here cancels the study edits made while it was
    // open.
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Both searches start empty, whatever an earlier picker found.
    sql.FDQryDiagQuery.close();
    sql.FDQryDiagComnQuery.close();
    // The library is closed too, so it shows no rows from an earlier body part until it is loaded
    // again.
    sql.FDQryDiagDic.close();
    LoadPartsForStudy(sql, wsTypeId, 1);
    // Closes the word list and opens the classes, so no words show until a class is current.
    sql.LoadDiagComnDicCls();
    sql.LoadStudyDiag();
    showStudyDiagNames();
}

TfrmDiagDicSelect::~TfrmDiagDicSelect()
{
    // Search results are dropped on the way out as well, so no other window keeps this picker's
    // rows.
    m_sql.FDQryDiagQuery.close();
    m_sql.FDQryDiagComnQuery.close();
}

// The study's entries are shown by their library text; only those few texts are read.
void TfrmDiagDicSelect::showStudyDiagNames()
{
    // Each id and content pair from StudyDiagContents becomes one pick-list entry; a study entry
    // whose id is not found in the library gets no entry.
    platform::data::PickList names;
    const QHash<QString, QString> contents = m_sql.StudyDiagContents();
    for (auto it = contents.cbegin(); it != contents.cend(); ++it)
        names.append(it.value(), it.key());
    m_studyDiag->setPickList(QStringLiteral("diag_id"), names);
}

// KeyType is the combo index: 0 searches help codes, 1 data codes.
void TfrmDiagDicSelect::btnDiagQueryClick() { m_sql.QueryDiagDic(m_diagKeyword->text(), m_diagKeyType->currentIndex()); }

void TfrmDiagDicSelect::btnWordQueryClick() { m_sql.QueryDiagComnDic(m_wordKeyword->text(), m_wordKeyType->currentIndex()); }

void TfrmDiagDicSelect::btnDiagAddClick()
{
    // The source follows the visible tab, so the same button adds from the body-part library or
    // from the search results.
    const Dataset &source = m_diagPages->currentIndex() == 0 ? m_sql.FDQryDiagDic : m_sql.FDQryDiagQuery;
    if (!source.isActive() || source.currentRow() < 0)
        return;
    // Names are rebuilt only after a stored row, so the new entry shows its text; AddStudyDiag
    // with true also counts a use of the library entry.
    if (m_sql.AddStudyDiag(source.asString(kId), true))
        showStudyDiagNames();
}

void TfrmDiagDicSelect::btnDiagDelClick()
{
    Dataset &sd = m_sql.FDQryStudyDiag;
    if (!sd.isActive() || sd.isEmpty())
        return;
    // The message's %s is replaced with the current row's number, e.g. diag_num 2 puts 2 in the
    // question.
    const QString text =
        QString(m_ctrl.Lang.Msg_studydiag_confirm_del).replace(QStringLiteral("%s"), sd.asString(QStringLiteral("diag_num")));
    if (!DictConfirm(m_ctrl, this, text))
        return;
    // A refused delete leaves the row and shows the dataset's own error text.
    if (!sd.remove())
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, sd.lastError());
}

void TfrmDiagDicSelect::btnWordAddClick()
{
    const bool byClass = m_wordPages->currentIndex() == 0;
    // Class words carry their text in content while search results alias it as word, so the field
    // name follows the same choice as the dataset.
    const Dataset &source = byClass ? m_sql.FDQryDiagWord : m_sql.FDQryDiagComnQuery;
    // A word row still being inserted or edited is not taken; only a browsed row is added.
    if (!source.isActive() || source.currentRow() < 0 || source.state() != Dataset::Browse)
        return;
    // The word's id goes along so the add counts as a use of that word.
    m_sql.AddStudyDiagWord(source.asString(byClass ? kContent : QStringLiteral("word")), source.asString(kId));
}

void TfrmDiagDicSelect::btnWordClearClick()
{
    if (m_sql.FDQryStudy.isActive() && m_sql.FDQryStudy.currentRow() >= 0)
        m_sql.FDQryStudy.setValue(kDiagComn, QString());
}

void TfrmDiagDicSelect::btnGenerateClick()
{
    Dataset &study = m_sql.FDQryStudy;
    // Nothing is composed unless the study row exists and can be put into edit.
    if (!study.isActive() || study.currentRow() < 0 || !study.edit())
        return;
    // The composed text replaces the whole diagnosis, including anything typed into it by hand.
    study.setValue(kDiag, m_sql.ComposeStudyDiag());
    m_diagMemo->setFocus();
    // Focus and cursor go to the end so further text can be typed straight after the composed
    // lines.
    m_diagMemo->moveCursor(QTextCursor::End);
}

void TfrmDiagDicSelect::btnClearClick()
{
    if (m_sql.FDQryStudy.isActive() && m_sql.FDQryStudy.currentRow() >= 0)
        m_sql.FDQryStudy.setValue(kDiag, QString());
}

bool RunDiagSelect(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
{
    const Dataset &study = sql.FDQryStudy;
    // Both reads treat a closed study or one with no current row as empty text, so a picker opened
    // over no study reports no change.
    const auto diagnosis = [&study] {
        return study.isActive() && study.currentRow() >= 0 ? study.asString(kDiag) : QString();
    };
    const QString before = diagnosis();
    TfrmDiagDicSelect picker(ctrl, sql, ctrl.WSTYPEID, parent);
    picker.exec();
    // Only the final text counts: clearing an already empty diagnosis or composing the same text
    // again returns false.
    return diagnosis() != before;
}
