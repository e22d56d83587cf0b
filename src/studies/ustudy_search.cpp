/*
 * Searches studies through the shared search dataset. Each of the ten filters counts only while
 * its check box is ticked. Query refuses when a ticked filter has no input; otherwise it passes
 * the ticked values, with empty strings for the rest, to SearchStudy and shows the count it
 * returns. A double-clicked row opens in the study window, and Copy puts the current row's study
 * number on the clipboard. A send menu exists only when a plug-in offers one, and it is filled
 * from the current row's study id. Lists load on the first show, and closing by any route closes
 * the search dataset.
 */
#include "studies/ustudy_search.h"

#include "app/udmctrl.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"
#include "studies/ureportstate.h"
#include "studies/ustudyreport_plugins.h"
#include "studies/usearchui.h"
#include "studies/ustudywindows.h"
#include "platform/widgets/screenfit.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStatusBar>
#include <QVBoxLayout>

using platform::widgets::DateBox;
using platform::widgets::DBGrid;
using platform::widgets::GridColumn;
using platform::widgets::named;

namespace {

// Only the digits 0 to 9 can be typed. The empty text also matches, so a ticked but empty number
// filter is still caught in btnQueryClick.
QLineEdit *digitsOnly(QLineEdit *edit)
{
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

// One decimal between 0.0 and 999.9, starting at 0.0; btnQueryClick passes the value with that
// same one decimal.
QDoubleSpinBox *ageBox(const char *name, QWidget *parent)
{
    auto *box = named<QDoubleSpinBox>(name, parent);
    box->setDecimals(1);
    box->setRange(0.0, 999.9);
    box->setValue(0.0);
    return box;
}

// A spin box the user emptied still holds its last value; the text tells.
bool emptyBox(const QDoubleSpinBox *box) { return box->cleanText().trimmed().isEmpty(); }
} // namespace

TfrmStudySearch::TfrmStudySearch(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_lists(lists)
{
    setObjectName(QStringLiteral("frmStudySearch"));
    const TLang &lang = ctrl.Lang;
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(6);
    root->addWidget(SearchBanner(this, lang.Grpbox_studyinfor));

    auto *filters = named<QGroupBox>("Grpbox_filer", lang.Grpbox_filer, this);
    buildFilters(filters);
    auto *body = new QVBoxLayout;
    body->setContentsMargins(8, 0, 8, 0);
    body->addWidget(filters);

    auto *results = named<QGroupBox>("Grpbox_studyinfor", lang.Grpbox_studyinfor, this);
    m_grid = named<DBGrid>("grdStudy", results);
    m_grid->setDataset(&m_sql.FDQryStudySearch);
    // Twelve columns with pixel widths. AddReportStatePicks then gives the grid the texts it shows
    // for report_state's stored values.
    m_grid->setColumns({GridColumn(QStringLiteral("study_num"), lang.Grd_studynum, 120),
                        GridColumn(QStringLiteral("pname"), lang.Grd_name, 90),
                        GridColumn(QStringLiteral("age"), lang.Grd_age, 50, Qt::AlignRight | Qt::AlignVCenter),
                        GridColumn(QStringLiteral("sex"), lang.Grd_sex, 50),
                        GridColumn(QStringLiteral("admis_num"), lang.Grd_admisnum, 90),
                        GridColumn(QStringLiteral("room_num"), lang.Grd_roomnum, 60),
                        GridColumn(QStringLiteral("bed_num"), lang.Grd_bednum, 60),
                        GridColumn(QStringLiteral("dept_name"), lang.Grd_reqdept, 110),
                        GridColumn(QStringLiteral("body_parts"), lang.Grd_partname, 110),
                        GridColumn(QStringLiteral("phys_name"), lang.Grd_physname, 100),
                        GridColumn(QStringLiteral("study_date"), lang.Grd_studydate, 150),
                        GridColumn(QStringLiteral("report_state"), lang.Grd_reportstate, 80, Qt::AlignCenter)});
    AddReportStatePicks(*m_grid, lang);
    // A found study opens in the study window.
    connect(m_grid, &DBGrid::rowDoubleClicked, this, [this](int row) {
        platform::data::Dataset &found = m_sql.FDQryStudySearch;
        // moveTo makes the clicked row current before its study_num is read; a row it cannot reach
        // opens nothing.
        if (found.isActive() && found.moveTo(row))
            OpenStudyWindow(this, found.asString(QStringLiteral("study_num")));
    });
    auto *resultLayout = new QVBoxLayout(results);
    resultLayout->addWidget(m_grid);
    body->addWidget(results, 1);
    root->addLayout(body, 1);

    auto *status = named<QStatusBar>("StatusBar", this);
    status->setSizeGripEnabled(false);
    // The count label starts as its caption followed by 0 and gets the real count from each
    // search.
    m_count = named<QLabel>("lblRecordCount", lang.Lbl_recordcount + QLatin1Char('0'), status);
    status->addWidget(m_count, 1);
    root->addWidget(status);

    platform::widgets::fitToScreen(this, QSize(1024, 700));
}

// Creates the ten check boxes and their inputs, lays them out in pairs, and adds Query, Copy and,
// with a plug-in, the send button. It sets all the filter pointer members, so it must run before
// any handler reads them.
void TfrmStudySearch::buildFilters(QWidget *box)
{
    const TLang &lang = m_ctrl.Lang;
    auto check = [box](const char *name, const QString &text) { return named<QCheckBox>(name, text, box); };
    m_chkName = check("chkName", lang.Lbl_pname);
    m_chkSex = check("chkSex", lang.Lbl_psex);
    m_chkAge = check("chkAge", lang.Lbl_age);
    m_chkDept = check("chkDept", lang.Lbl_reqdept);
    m_chkAdmis = check("chkAdmisNum", lang.Lbl_admisnum);
    m_chkRoom = check("chkRoomNum", lang.Lbl_roomnum);
    m_chkBed = check("chkBedNum", lang.Lbl_bednum);
    m_chkPhys = check("chkPhys", lang.Lbl_physictor);
    m_chkDate = check("chkStudyDate", lang.Lbl_studydate);
    m_chkBody = check("chkBodyPart", lang.Lbl_bodypart);

    m_edtName = named<QLineEdit>("edtName", box);
    m_cbbSex = named<QComboBox>("cbbSex", box);
    m_spnAge1 = ageBox("spnAge1", box);
    m_spnAge2 = ageBox("spnAge2", box);
    m_cbbDept = named<QComboBox>("cbbDept", box);
    m_edtAdmis = digitsOnly(named<QLineEdit>("edtAdmisNum", box));
    m_edtRoom = digitsOnly(named<QLineEdit>("edtRoomNum", box));
    m_edtBed = digitsOnly(named<QLineEdit>("edtBedNum", box));
    m_cbbPhys = named<QComboBox>("cbbPhys", box);
    m_date1 = named<DateBox>("dtpDate1", box);
    m_date2 = named<DateBox>("dtpDate2", box);
    m_cbbBody = named<QComboBox>("cbbBodyPart", box);

    // Packs a from-input, a separator label and a to-input into one widget, so that a range fills
    // a single grid cell.
    auto range = [box](QWidget *from, QWidget *to, const QString &between) {
        auto *w = new QWidget(box);
        auto *l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(from, 1);
        l->addWidget(new QLabel(between, w));
        l->addWidget(to, 1);
        return w;
    };
    auto *grid = new QGridLayout(box);
    grid->setHorizontalSpacing(10);
    // The order sets each pair's place: pair i goes to row i / 3, in columns (i % 3) * 2 and the
    // one after. E.g. the date range, the tenth pair (i = 9), lands in row 3, columns 0 and 1.
    const QList<QPair<QCheckBox *, QWidget *>> cells{
        {m_chkName, m_edtName},   {m_chkSex, m_cbbSex},     {m_chkAge, range(m_spnAge1, m_spnAge2, lang.Lbl_to)},
        {m_chkDept, m_cbbDept},   {m_chkAdmis, m_edtAdmis}, {m_chkRoom, m_edtRoom},
        {m_chkBed, m_edtBed},     {m_chkPhys, m_cbbPhys},   {m_chkBody, m_cbbBody},
        {m_chkDate, range(m_date1, m_date2, lang.Lbl_to)}};
    for (int i = 0; i < cells.size(); ++i) {
        grid->addWidget(cells[i].first, i / 3, (i % 3) * 2);
        grid->addWidget(cells[i].second, i / 3, (i % 3) * 2 + 1);
    }
    // Only the input columns stretch; the check boxes keep their natural width.
    for (int c : {1, 3, 5})
        grid->setColumnStretch(c, 1);

    auto *query = named<QPushButton>("btnQuery", lang.Btn_query2, box);
    auto *copy = named<QPushButton>("btnCopy", lang.Btn_copy, box);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(query);
    buttons->addWidget(copy);
    // Sending the chosen row's study to the archive, when a subsystem offers it.
    if (StudyReportPlugins().searchSendMenu) {
        // Created only when the hook exists, which is checked once while the window is built;
        // without the hook m_send stays null.
        auto *send = named<QPushButton>("btnDicomSend", lang.Btn_dicomsend, box);
        auto *menu = new QMenu(send);
        menu->setObjectName(QStringLiteral("mnuDicomSend"));
        send->setMenu(menu);
        // The plug-in fills the menu each time it opens, from the row that is current at that
        // moment.
        connect(menu, &QMenu::aboutToShow, this, [this, menu] {
            const platform::data::Dataset &found = m_sql.FDQryStudySearch;
            QString studyId;
            // The search rows carry the study number, not its id, so the id is looked up. Among
            // several studies with one number, a study not marked deleted comes first (a null
            // deleted counts as 0), then the one with the highest rowid. With no current row the
            // plug-in gets an empty id.
            if (found.isActive() && found.currentRow() >= 0)
                studyId = m_sql.FDConn
                              .scalar(QStringLiteral("select id from study_infor where study_num=? "
                                                     "order by ifnull(deleted,0), rowid desc limit 1"),
                                      {found.asString(QStringLiteral("study_num"))})
                              .toString();
            StudyReportPlugins().searchSendMenu(*this, m_ctrl, studyId, *menu);
        });
        // Offered once a search found a study.
        send->setEnabled(false);
        buttons->addWidget(send);
        m_send = send;
    }
    // Row 3, from column 2 across four columns: the buttons sit beside the date range in the last
    // row of filters.
    grid->addLayout(buttons, 3, 2, 1, 4);
    // Query is the default button, so Enter in a filter box runs the search.
    query->setDefault(true);
    connect(query, &QPushButton::clicked, this, &TfrmStudySearch::btnQueryClick);
    connect(copy, &QPushButton::clicked, this, &TfrmStudySearch::btnCopyClick);
}

void TfrmStudySearch::loadLists()
{
    // The lists are loaded for this station first; the four combos are then filled from them.
    m_lists.LoadStudyReportCbb(m_ctrl.WSID);
    FillFromList(m_cbbSex, m_lists.FDQrySex, QStringLiteral("data_value"), QStringLiteral("data_code"));
    FillFromList(m_cbbDept, m_lists.FDQryDept, QStringLiteral("name"), QStringLiteral("id"));
    FillFromList(m_cbbPhys, m_lists.FDQryPhys, QStringLiteral("data_value"), QStringLiteral("id"));
    FillFromList(m_cbbBody, m_lists.FDQryBodyParts, QStringLiteral("name"), QStringLiteral("id"));
}

// Runs only on the first show: it closes the study dataset, loads the lists and sets both dates to
// today. Later shows keep the filters as the user left them.
void TfrmStudySearch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    m_sql.FDQryStudy.close();
    loadLists();
    m_date1->setDate(QDate::currentDate());
    m_date2->setDate(QDate::currentDate());
}

void TfrmStudySearch::btnQueryClick()
{
    // The last ticked filter without input is named; nothing is searched then.
    QString message;
    auto need = [&message, this](const QCheckBox *chk, bool empty) {
        if (chk->isChecked() && empty)
            message = chk->text() + m_ctrl.Lang.Msg_notext;
    };
    need(m_chkName, m_edtName->text().isEmpty());
    // A combo with nothing chosen has index -1; for the four combos, that is what counts as no
    // input.
    need(m_chkSex, m_cbbSex->currentIndex() < 0);
    // Age needs both bounds, so one emptied spin box is enough to refuse.
    need(m_chkAge, emptyBox(m_spnAge1) || emptyBox(m_spnAge2));
    need(m_chkDept, m_cbbDept->currentIndex() < 0);
    need(m_chkAdmis, m_edtAdmis->text().isEmpty());
    need(m_chkRoom, m_edtRoom->text().isEmpty());
    need(m_chkBed, m_edtBed->text().isEmpty());
    need(m_chkPhys, m_cbbPhys->currentIndex() < 0);
    need(m_chkBody, m_cbbBody->currentIndex() < 0);
    if (!message.isEmpty()) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, message);
        return;
    }
    // on gives the value only for a ticked filter, so every unticked filter reaches SearchStudy as
    // an empty string.
    auto on = [](const QCheckBox *chk, const QString &value) { return chk->isChecked() ? value : QString(); };
    // Ages go as text with one decimal, e.g. 35 as "35.0". The dates go as yyyy-MM-dd, and the
    // date filter is not checked for input above.
    const QString age1 = on(m_chkAge, QString::number(m_spnAge1->value(), 'f', 1));
    const QString age2 = on(m_chkAge, QString::number(m_spnAge2->value(), 'f', 1));
    const QString date1 = on(m_chkDate, m_date1->date().toString(QStringLiteral("yyyy-MM-dd")));
    const QString date2 = on(m_chkDate, m_date2->date().toString(QStringLiteral("yyyy-MM-dd")));
    // SearchStudy takes the twelve values in this order: name, sex, the two ages, department,
    // admission, room and bed numbers, physician, the two dates and the body part.
    const QString count =
        m_sql.SearchStudy(on(m_chkName, m_edtName->text()), on(m_chkSex, ChosenKey(m_cbbSex)), age1, age2,
                          on(m_chkDept, ChosenKey(m_cbbDept)), on(m_chkAdmis, m_edtAdmis->text()),
                          on(m_chkRoom, m_edtRoom->text()), on(m_chkBed, m_edtBed->text()),
                          on(m_chkPhys, ChosenKey(m_cbbPhys)), date1, date2, on(m_chkBody, ChosenKey(m_cbbBody)));
    m_count->setText(m_ctrl.Lang.Lbl_recordcount + count);
    // The send button is enabled only while the search holds rows; a search that finds none
    // disables it again.
    if (m_send)
        m_send->setEnabled(m_sql.FDQryStudySearch.isActive() && m_sql.FDQryStudySearch.rowCount() > 0);
}

void TfrmStudySearch::btnCopyClick()
{
    const platform::data::Dataset &found = m_sql.FDQryStudySearch;
    // With no results or no current row nothing is copied, and no message says so.
    if (!found.isActive() || found.rowCount() == 0 || found.currentRow() < 0)
        return;
    const QString number = found.asString(QStringLiteral("study_num"));
    QApplication::clipboard()->setText(number);
    // The message shows the copied number in place of each %s.
    m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info,
                                 QString(m_ctrl.Lang.Msg_studynum_copy_success).replace(QStringLiteral("%s"), number));
}

// Every way of closing ends here, and the search results are closed along with the window.
void TfrmStudySearch::done(int result)
{
    m_sql.FDQryStudySearch.close();
    QDialog::done(result);
}
