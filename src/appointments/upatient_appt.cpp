/*
 * Shows the booking calendar: a month calendar that marks days holding bookings, a header with the
 * selected day's count, a grid of that day's bookings over FDQryPatientAppt, and a patient search
 * frame. Selecting a day reloads grid and header through showDay; turning the month page re-reads
 * the marks through loadEvents. The first show moves to today. Booking a found patient opens
 * TfrmPatientApptAdd and then returns to today. Cancel, move and change act on the grid's current
 * row through ChangeCurrentAppt and reload day and marks when accepted.
 */
#include "appointments/upatient_appt.h"

#include "app/udmctrl.h"
#include "appointments/uappt_change.h"
#include "appointments/upatient_appt_add.h"
#include "db/udmsql.h"
#include "dict/udictui.h"
#include "patients/upatient_qry_inst.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/eventcalendar.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

using platform::widgets::named;

namespace {
// Places in the shared 32-pixel icon list.
constexpr int kIconCancel = 3, kIconAdd = 34, kIconApptCancel = 36, kIconApptMove = 35, kIconApptChange = 4;
// The day form passed to the store and shown in the header.
const QString kDay = QStringLiteral("yyyy-MM-dd");
// The circles of days holding bookings.
const QColor kEventColor(0x1f, 0x5f, 0xbf);
} // namespace

TfrmPatientAppt::TfrmPatientAppt(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_lists(lists)
{
    setObjectName(QStringLiteral("frmPatientAppt"));
    const TLang &lang = ctrl.Lang;

    auto *tools = named<QFrame>("pnlTools", this);
    auto *toolRow = new QHBoxLayout(tools);
    toolRow->setContentsMargins(4, 2, 4, 2);
    const QList<QPixmap> &icons = ctrl.ImageList32();
    // Buttons join the tool row in call order; an icon place beyond the list gives an empty
    // pixmap.
    auto tool = [&](const char *name, const QString &text, int icon) {
        QToolButton *b = ToolBarButton(tools, name, text, icons.value(icon));
        toolRow->addWidget(b);
        return b;
    };
    connect(tool("btnAppAdd", lang.Btn_new, kIconAdd), &QToolButton::clicked, this, &TfrmPatientAppt::btnAppAddClick);
    // What the chosen booking of the day's list may still become.
    const struct {
        const char *name;
        const QString &text;
        int icon;
        TfrmApptChange::TMode mode;
    } changes[] = {{"btnApptCancel", lang.Btn_apptcancel, kIconApptCancel, TfrmApptChange::CancelMode},
                   {"btnApptMove", lang.Btn_apptmove, kIconApptMove, TfrmApptChange::MoveMode},
                   {"btnApptChange", lang.Btn_apptchange, kIconApptChange, TfrmApptChange::ChangeMode}};
    for (const auto &c : changes) {
        const TfrmApptChange::TMode mode = c.mode;
        // An accepted change reloads the same day's list and the marked days; a rejected one
        // leaves both as they are.
        connect(tool(c.name, c.text, c.icon), &QToolButton::clicked, this, [this, mode] {
            if (ChangeCurrentAppt(m_ctrl, m_sql, m_lists, mode, this, m_runWindow)) {
                showDay(m_calendar->selectedDate(), 4);
                loadEvents();
            }
        });
    }
    // Closing the window accepts it.
    connect(tool("btnClose", lang.Btn_close, kIconCancel), &QToolButton::clicked, this, &QDialog::accept);
    toolRow->addStretch(1);

    auto *left = named<QGroupBox>("tsGrpBoxLeft", lang.Grpbox_appttaskinfor, this);
    auto *leftCol = new QVBoxLayout(left);
    m_calendar = named<platform::widgets::EventCalendar>("PlannerCalePA", left);
    m_calendar->setEventColor(kEventColor);
    m_header = named<QLabel>("sPnlApptInfor", left);
    m_header->setFrameShape(QFrame::StyledPanel);
    m_header->setMargin(4);
    // The day's count is read at a glance; keep the header's spaces as they are.
    m_header->setTextFormat(Qt::PlainText);
    using platform::widgets::GridColumn;
    m_grid = named<platform::widgets::DBGrid>("DBGEhPA", left);
    // The grid shows FDQryPatientAppt, the same dataset CurrentAppt reads, so the change buttons
    // act on the grid's current row.
    m_grid->setDataset(&sql.FDQryPatientAppt);
    m_grid->setColumns({GridColumn(QStringLiteral("name"), lang.Grd_name, 90),
                        GridColumn(QStringLiteral("sex"), lang.Grd_sex, 40, Qt::AlignCenter),
                        GridColumn(QStringLiteral("num"), lang.Grd_sortnum, 50, Qt::AlignCenter),
                        GridColumn(QStringLiteral("status"), lang.Grd_status, 70, Qt::AlignCenter),
                        GridColumn(QStringLiteral("reason"), lang.Grd_reason, 120)});
    AppendApptStates(m_grid, lang);
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // Room for a readable month and the day's names beside it.
    left->setMinimumWidth(380);
    m_calendar->setMinimumHeight(240);
    leftCol->addWidget(m_calendar);
    leftCol->addWidget(m_header);
    leftCol->addWidget(m_grid, 1);
    // Each newly selected day reloads the list and the header, with four blanks in the header.
    connect(m_calendar, &QCalendarWidget::selectionChanged, this, [this] { showDay(m_calendar->selectedDate(), 4); });
    // A new month page re-reads only the marked days; the selected day's list stays.
    connect(m_calendar, &QCalendarWidget::currentPageChanged, this, &TfrmPatientAppt::loadEvents);

    auto *right = named<QWidget>("sPnlRight", this);
    auto *rightCol = new QVBoxLayout(right);
    rightCol->setContentsMargins(0, 0, 0, 0);
    m_frame = new TfraPatientQuery(sql, right);
    m_frame->SetCaptions(lang);
    rightCol->addWidget(m_frame);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(left);
    split->addWidget(right);
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setChildrenCollapsible(false);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(6, 6, 6, 6);
    root->addWidget(tools);
    root->addWidget(split, 1);
    resize(1080, 640);
}

// The search results go with the window; the task list stays for whoever shows it next.
TfrmPatientAppt::~TfrmPatientAppt() { m_sql.FDQryPQuery.close(); }

void TfrmPatientAppt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Only the first show moves to today and focuses the name search; later shows keep the chosen
    // day.
    if (m_shown)
        return;
    m_shown = true;
    showToday();
    m_frame->sEdtName()->setFocus();
}

void TfrmPatientAppt::showToday()
{
    const QDate today = QDate::currentDate();
    {
        // Signals are blocked so selectionChanged and currentPageChanged do not reload here;
        // loadEvents and showDay then run once each.
        const QSignalBlocker quiet(m_calendar);
        m_calendar->setSelectedDate(today);
        m_calendar->setCurrentPage(today.year(), today.month());
    }
    loadEvents();
    showDay(today, 3);
}

void TfrmPatientAppt::showDay(const QDate &day, int spaces)
{
    const QString count = m_sql.LoadPatientsAppt(day.toString(kDay));
    // The header is the day, then the given number of blanks, then the count caption and the
    // count; spaces 3 with count "7" gives the day, three blanks, the caption and 7.
    m_header->setText(day.toString(kDay) + QString(spaces, QLatin1Char(' ')) + m_ctrl.Lang.Lbl_apptamt + count);
}

void TfrmPatientAppt::loadEvents()
{
    // Six weeks are shown from the week holding the first of the month.
    const QDate first(m_calendar->yearShown(), m_calendar->monthShown(), 1);
    // Reads from a week before the first of the month to 42 days after it, covering every day of
    // the six weeks shown.
    const QMap<QDate, int> days = m_sql.LoadPatientsApptEvent(first.addDays(-7), first.addDays(42));
    QMap<QDate, QString> hints;
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        hints.insert(it.key(), m_ctrl.Lang.Lbl_apptamt + QString::number(it.value()));
    m_calendar->setEvents(hints);
}

void TfrmPatientAppt::btnAppAddClick()
{
    const platform::data::Dataset &found = m_sql.FDQryPQuery;
    // With no search results open, or none found, a message is shown and nothing opens.
    if (!found.isActive() || found.isEmpty()) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_patientappt_nopatnt);
        return;
    }
    // A result set with no current row, or a row without an id, does nothing and shows no message.
    if (found.currentRow() < 0 || found.asString(QStringLiteral("id")).isEmpty())
        return;
    TfrmPatientApptAdd editor(m_ctrl, m_sql, m_lists, this);
    editor.PID = found.asString(QStringLiteral("id"));
    editor.PName = found.asString(QStringLiteral("name"));
    editor.PSex = found.asString(QStringLiteral("sex"));
    // The editor runs through this window's runner, and showToday follows whatever it returned.
    RunWindow(m_runWindow, editor);
    // Back on today, with the circle of a day just booked.
    showToday();
}
