/*
 * Builds the main window from the shared control state and the SQL module: a strip of links, a
 * greeting strip, a scrolling launcher column, a workbench with four daily figures and a grid of
 * recent reports, and a status bar. The constructor's order matters: settings are read first, and
 * the build steps create the labels, buttons and lists that applyFunctionCaptions,
 * refreshWorkstation and loadFigures then fill. Each launcher button runs LaunchFunction, which
 * checks rights and opens the function's dialog modally. When the dialog closes it reloads
 * settings, user, captions, workstation labels and figures; a double-clicked report refreshes the
 * figures the same way.
 */
#include "app/umain.h"

#include "app/uabout.h"
#include "app/udmctrl.h"
#include "app/uicons.h"
#include "app/ulauncher.h"
#include "app/ulogs.h"
#include "app/uqrcode.h"
#include "db/udmsql.h"
#include "platform/widgets/dbgrid.h"
#include "platform/os/system.h"
#include "platform/widgets/dialogservice.h"
#include "studies/ureportstate.h"
#include "studies/ustudywindows.h"

#include <QApplication>
#include <QDialog>
#include <QDateTime>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The launcher in its order: six examination buttons, then ten system buttons. Each caption is
// the language file's button text of the same name ("Btn_btnStudy").
constexpr const char *kLaunchers[] = {
    "btnStudy",   "btnPInfor", "btnAppoint",  "btnStatRpt",   "btnSearch",   "btnMedia",
    "btnDataDic", "btnUserMan", "btnReqDept", "btnSysParam",  "btnDBMan",    "btnCapSet",
    "btnRepDesign", "btnBodyList", "btnDescDic", "btnDiagDic", "btnAuditLog",
};
// The first six entries of kLaunchers form the examination group; arrange places the system group
// label just before the button at this index.
constexpr int kExamButtons = 6;

// A strip that paints a picture stretched under its children.
class TPictureStrip : public QWidget
{
public:
    TPictureStrip(const QPixmap &picture, QWidget *parent) : QWidget(parent), m_picture(picture) {}

protected:
    // The picture is stretched over the whole strip without keeping its aspect; a null picture
    // paints a fixed blue instead.
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        if (!m_picture.isNull())
            p.drawPixmap(rect(), m_picture);
        else
            p.fillRect(rect(), QColor(0x1f, 0x5f, 0x8b));
    }

private:
    QPixmap m_picture;
};

QLabel *makeLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    return l;
}

// The launcher column. With room enough the buttons sit at their design places (group labels at
// 14 and 297, buttons 40 apart from 43 and from 326); on a shorter screen the pitch shrinks so
// that all the buttons stay in sight, and below that the column scrolls.
class TLauncherPanel : public QFrame
{
public:
    // kPitch is the design distance between button tops, kMinPitch the least it shrinks to, and
    // kGap the space between neighbours, so a button is pitch minus kGap tall (34 at full pitch).
    static constexpr int kPitch = 40, kMinPitch = 28, kGap = 6;

    TLauncherPanel(int iconSize, QWidget *parent) : QFrame(parent), m_iconSize(iconSize) {}
    // Nothing is placed until these are set, because arrange returns early while either label is
    // missing.
    void setItems(QLabel *examLabel, QLabel *sysLabel, const QList<QPushButton *> &buttons)
    {
        m_exam = examLabel;
        m_sys = sysLabel;
        m_buttons = buttons;
        arrange();
    }
    // With the 17 launchers these come to 96 + 17 × 40 = 776 and 96 + 17 × 28 = 572 pixels; the
    // hint width is 190.
    QSize sizeHint() const override { return {190, heightFor(kPitch)}; }
    QSize minimumSizeHint() const override { return {178, heightFor(kMinPitch)}; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QFrame::resizeEvent(event);
        arrange();
    }

private:
    // The labels, the gaps and the bottom margin, plus one pitch per button.
    int heightFor(int pitch) const { return 96 + int(m_buttons.size()) * pitch; }

    void arrange()
    {
        if (!m_exam || !m_sys)
            return;
        const int n = int(m_buttons.size());
        // What is left after the fixed 96 pixels is shared among the buttons and held between 28
        // and 40. A 680-pixel panel with 17 buttons gives (680 − 96) / 17 = 34, so buttons 28
        // high. With no buttons the full pitch is used and no division happens.
        const int pitch = n ? std::clamp((height() - heightFor(0)) / n, int(kMinPitch), int(kPitch)) : kPitch;
        const int buttonHeight = pitch - kGap;
        // Icons stay 2 pixels inside the button: a 32-pixel icon in a 28-pixel button becomes 26.
        const int icon = std::min(m_iconSize, buttonHeight - 2);
        // Buttons start at x = 12 and take the panel width less 24, so 12 pixels are left at each
        // side, and they are never narrower than 100. The labels start 4 pixels further in and end
        // at the same edge.
        const int width = std::max(100, this->width() - 24);
        m_exam->setGeometry(16, 14, width - 4, 22);
        int y = 43;
        for (int i = 0; i < n; ++i) {
            if (i == kExamButtons) {
                m_sys->setGeometry(16, y + 14, width - 4, 22); // at 297 with the full pitch
                y += 43;                                        // the buttons from 326
            }
            m_buttons[i]->setGeometry(12, y, width, buttonHeight);
            m_buttons[i]->setIconSize(QSize(icon, icon));
            y += pitch;
        }
    }

    int m_iconSize;
    QLabel *m_exam = nullptr;
    QLabel *m_sys = nullptr;
    QList<QPushButton *> m_buttons;
};

// A status bar panel at least its design width, and wide enough for its text in any language.
class TStatusPanel : public QLabel
{
public:
    TStatusPanel(int designWidth, QWidget *parent) : QLabel(parent), m_designWidth(designWidth)
    {
        setContentsMargins(4, 0, 4, 0);
    }
    // The wider of the design width and the text's own width, so a 70-pixel panel whose translated
    // text needs 95 asks for 95. The minimum returns the same value, so the bar does not narrow
    // the panel below it.
    QSize sizeHint() const override
    {
        const QSize text = QLabel::sizeHint();
        return {std::max(m_designWidth, text.width()), text.height()};
    }
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    int m_designWidth;
};

} // namespace

// The build steps must come before applyFunctionCaptions, refreshWorkstation and loadFigures,
// which write into m_buttons, m_hello, m_duty, m_wsnum, m_status and m_figures. reloadSettings
// comes first so that SysName is read before the status bar shows it.
Tfmain::Tfmain(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent) : QMainWindow(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("fmain"));
    // Both values must be strings for %s; otherwise the raw format with its error marker is
    // logged.
    Log->InfoFmt(QStringLiteral("Main form created: user=%s workstation=%s"), {ctrl.LogonName, ctrl.WSID});
    reloadSettings();
    setWindowTitle(ctrl.Lang.Win_main_cap);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    // buildTopStrip and buildGreeting append to this layout through host->layout(), which they
    // cast to QVBoxLayout.
    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildTopStrip(central);
    buildGreeting(central);
    auto *body = new QWidget(central);
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    // The launcher sits left of the workbench because both are appended to the body's horizontal
    // layout in this order; stretch 1 below gives the body all the height the strips leave.
    buildLauncher(body);
    buildWorkbench(body);
    root->addWidget(body, 1);
    setCentralWidget(central);
    buildStatusBar();

    applyFunctionCaptions();
    refreshWorkstation();
    loadFigures();
    placeOnScreen();
    Log->Info(QStringLiteral("Main form init done"));
}

void Tfmain::placeOnScreen()
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    // The whole window, title bar and frame included, fills the work area: move() places the
    // frame, and the client area gets what the frame leaves (nothing is known of the frame before
    // the first showing). Shown maximised, a window manager keeps it so.
    const QRect work = screen->availableGeometry();
    // Each margin is how far the frame reaches beyond the client area on that side; shrunkBy takes
    // them off the work area, so client and frame together fit it.
    const QMargins frame(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    resize(work.size().shrunkBy(frame));
    move(work.topLeft());
    setWindowState(windowState() | Qt::WindowMaximized);
}

void Tfmain::buildTopStrip(QWidget *host)
{
    const TLang &lang = m_ctrl.Lang;
    auto *strip = new QFrame(host);
    strip->setObjectName(QStringLiteral("pnlTop"));
    strip->setFrameShape(QFrame::NoFrame);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(10, 4, 14, 4);
    // Each entry pairs an object name and caption with what a click does. The loop turns each into
    // a flat button with a hand cursor, so a new link needs only a new entry.
    struct Link {
        const char *name;
        QString text;
        std::function<void()> action;
    };
    const QList<Link> links = {
        {"lnkHelp", lang.Mnu_help, [this] { openAddress(m_ctrl.HelpURL); }},
        {"lnkHome", lang.Mnu_homepage, [this] { openAddress(m_ctrl.HomeURL); }},
        {"lnkContact", lang.Mnu_contact,
         [this] {
             // Shows ContactURL, or HomeURL when no contact address is set. Both dialogs run
             // modally on the stack and are destroyed when exec returns.
             TfrmQRCode w(m_ctrl.Lang, m_ctrl.ContactURL.isEmpty() ? m_ctrl.HomeURL : m_ctrl.ContactURL, this);
             w.exec();
         }},
        {"lnkAbout", lang.Mnu_about,
         [this] {
             TfrmAbout w(m_ctrl.Lang, m_ctrl.AppPath, this);
             w.exec();
         }},
        {"lnkExit", lang.Mnu_exit, [this] { close(); }},
    };
    for (const Link &l : links) {
        auto *b = new QPushButton(l.text, strip);
        b->setObjectName(QString::fromLatin1(l.name));
        b->setFlat(true);
        b->setCursor(Qt::PointingHandCursor);
        connect(b, &QPushButton::clicked, this, l.action);
        row->addWidget(b);
    }
    row->addStretch(1);
    row->addWidget(makeLabel(QStringLiteral("lblDutyCap"), lang.Lbl_duty, strip));
    // m_duty and m_wsnum are kept so that refreshWorkstation can rewrite them after a launched
    // window has run.
    m_duty = makeLabel(QStringLiteral("lblDuty"), m_ctrl.UDuty, strip);
    row->addWidget(m_duty);
    row->addSpacing(26);
    row->addWidget(makeLabel(QStringLiteral("lblWSNumCap"), lang.Lbl_wsnum, strip));
    m_wsnum = makeLabel(QStringLiteral("lblWSNum"), m_ctrl.WSCODE, strip);
    row->addWidget(m_wsnum);
    static_cast<QVBoxLayout *>(host->layout())->addWidget(strip);
}

void Tfmain::buildGreeting(QWidget *host)
{
    auto *strip = new TPictureStrip(LoadPicture(QStringLiteral("png_welcome_bar")), host);
    strip->setObjectName(QStringLiteral("pnlWelcome"));
    strip->setFixedHeight(72);
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(18, 6, 18, 6);
    auto *userPic = new QLabel(strip);
    userPic->setObjectName(QStringLiteral("imgUserType"));
    // The admin or user picture is chosen once here; refreshWorkstation does not redo it.
    userPic->setPixmap(LoadPicture(m_ctrl.Admin ? QStringLiteral("png_admin_48") : QStringLiteral("png_user_48")));
    row->addWidget(userPic);
    auto *texts = new QVBoxLayout;
    // One clock reading serves both the logon time and the date, so they show the same moment.
    const QDateTime now = QDateTime::currentDateTime();
    // Kept in m_hello so that refreshWorkstation can rewrite the greeting when the display name
    // changes.
    auto *hello = m_hello = makeLabel(QStringLiteral("lblHello"), m_ctrl.Lang.Lbl_hello + m_ctrl.UDisName, strip);
    auto *logon = makeLabel(QStringLiteral("lblLogonTime"),
                            m_ctrl.Lang.Lbl_logontime + now.toString(QLatin1String(DisplayDateTimeFormat)), strip);
    texts->addWidget(hello);
    texts->addWidget(logon);
    row->addLayout(texts);
    row->addStretch(1);
    auto *date = makeLabel(QStringLiteral("lblToday"),
                           now.date().toString(QLatin1String(DisplayDateFormat)) + m_ctrl.Lang.Lbl_daysep +
                               WeekdayName(now.date(), m_ctrl.Lang),
                           strip);
    row->addWidget(date);
    static_cast<QVBoxLayout *>(host->layout())->addWidget(strip);
}

void Tfmain::buildLauncher(QWidget *host)
{
    // At 144 logical dpi or more the launcher uses 32-pixel icons and the "_32" pictures,
    // otherwise 24-pixel ones. A missing primary screen counts as not large.
    const bool large = QGuiApplication::primaryScreen() && QGuiApplication::primaryScreen()->logicalDotsPerInch() >= 144;
    auto *scroll = new QScrollArea(host);
    scroll->setObjectName(QStringLiteral("scrLauncher"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidgetResizable(true);
    // 190 is only the starting width; the loop below widens it to fit the captions.
    scroll->setFixedWidth(190);
    scroll->setMinimumHeight(120);
    auto *panel = new TLauncherPanel(large ? 32 : 24, scroll);
    panel->setObjectName(QStringLiteral("pnlLauncher"));
    auto *examLabel = makeLabel(QStringLiteral("lblExamGroup"), m_ctrl.Lang.Lbl_examgroup, panel);
    auto *sysLabel = makeLabel(QStringLiteral("lblSysGroup"), m_ctrl.Lang.Lbl_sysgroup, panel);
    for (const char *def : kLaunchers) {
        const QString name = QString::fromLatin1(def);
        // The caption comes from the language entry "Btn_" plus the button name;
        // applyFunctionCaptions may replace it with a caption from the database.
        auto *b = new QPushButton(m_ctrl.Lang.byName(QStringLiteral("Btn_") + name), panel);
        b->setObjectName(name);
        b->setIcon(QIcon(LoadPicture(QStringLiteral("png_") + name + (large ? QStringLiteral("_32") : QStringLiteral("_24")))));
        // Each button passes itself, so LaunchFunction works from its object name and its current
        // caption.
        connect(b, &QPushButton::clicked, this, [this, b] { LaunchFunction(b); });
        m_buttons << b;
    }
    panel->setItems(examLabel, sysLabel, m_buttons);
    // The column is as wide as its widest caption needs (longer in some languages).
    int width = 190;
    for (QPushButton *b : std::as_const(m_buttons)) {
        // Polishing applies the style first, so sizeHint reflects the font the button really uses.
        // The added 24 matches the panel's side margins, plus 2 spare: a hint of 180 widens the
        // column to 206.
        b->ensurePolished();
        width = std::max(width, b->sizeHint().width() + 24 + 2);
    }
    scroll->setFixedWidth(width);
    scroll->setWidget(panel);
    host->layout()->addWidget(scroll);
}

void Tfmain::buildWorkbench(QWidget *host)
{
    auto *bench = new QWidget(host);
    bench->setObjectName(QStringLiteral("pnlWorkbench"));
    auto *col = new QVBoxLayout(bench);
    col->setContentsMargins(20, 14, 20, 10);
    auto *title = makeLabel(QStringLiteral("lblBenchTitle"), m_ctrl.Lang.Lbl_benchtitle, bench);
    col->addWidget(title);
    col->addWidget(makeLabel(QStringLiteral("lblWelcomeSub"), m_ctrl.Lang.Lbl_WelcomeSub, bench));
    auto *figures = new QHBoxLayout;
    // captions, names and m_figures share one order, the order in which loadFigures writes its
    // four values.
    const QString captions[] = {m_ctrl.Lang.Lbl_todaystudy, m_ctrl.Lang.Lbl_todayundiag, m_ctrl.Lang.Lbl_todaypositive,
                                m_ctrl.Lang.Lbl_todaymedia};
    const char *names[] = {"TodayStudy", "TodayUndiag", "TodayPositive", "TodayMedia"};
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QFrame(bench);
        panel->setObjectName(QStringLiteral("pnl") + QString::fromLatin1(names[i]));
        auto *v = new QVBoxLayout(panel);
        auto *cap = makeLabel(QStringLiteral("lblCap") + QString::fromLatin1(names[i]), captions[i], panel);
        auto *num = makeLabel(QStringLiteral("lbl") + QString::fromLatin1(names[i]), QStringLiteral("0"), panel);
        v->addWidget(cap);
        v->addWidget(num);
        m_figures << num;
        figures->addWidget(panel);
    }
    col->addLayout(figures);
    auto *recent = makeLabel(QStringLiteral("lblRecent"), m_ctrl.Lang.Lbl_recentreport, bench);
    col->addWidget(recent);
    using platform::widgets::GridColumn;
    auto *grid = new platform::widgets::DBGrid(bench);
    grid->setObjectName(QStringLiteral("grdWorkReport"));
    // The grid shows FDQryWorkReport, which loadFigures reloads through LoadWorkBenchReport.
    grid->setDataset(&m_sql.FDQryWorkReport);
    const TLang &lang = m_ctrl.Lang;
    grid->setColumns({GridColumn(QStringLiteral("study_num"), lang.Grd_studynum, 130),
                      GridColumn(QStringLiteral("pname"), lang.Grd_name, 110),
                      GridColumn(QStringLiteral("sex"), lang.Grd_sex, 60, Qt::AlignCenter),
                      GridColumn(QStringLiteral("age"), lang.Grd_age, 60, Qt::AlignCenter),
                      GridColumn(QStringLiteral("dept_name"), lang.Grd_senddept, 130),
                      GridColumn(QStringLiteral("body_parts"), lang.Grd_partname, 130),
                      GridColumn(QStringLiteral("phys_name"), lang.Grd_rptphys, 110),
                      GridColumn(QStringLiteral("study_date"), lang.Grd_rpttime, 170),
                      GridColumn(QStringLiteral("report_state"), lang.Grd_reportstate, 80, Qt::AlignCenter)});
    AddReportStatePicks(*grid, lang);
    grid->setGridReadOnly(true);
    grid->setAlternatingRowColors(true);
    grid->horizontalHeader()->setStretchLastSection(true);
    m_grid = grid;
    // A recent report opens in the study window; what it changed shows when it closes.
    connect(grid, &platform::widgets::DBGrid::rowDoubleClicked, this, [this](int row) {
        platform::data::Dataset &r = m_sql.FDQryWorkReport;
        // On a closed dataset, or a row it cannot move to, the double-click does nothing.
        if (!r.isActive() || !r.moveTo(row))
            return;
        OpenStudyWindow(this, r.asString(QStringLiteral("study_num")));
        loadFigures();
    });
    col->addWidget(m_grid, 1);
    host->layout()->addWidget(bench);
}

void Tfmain::buildStatusBar()
{
    // Eleven widths in panel order; widths[i] sizes m_status[i].
    const int widths[] = {27, 80, 70, 70, 70, 70, 80, 80, 70, 150, 50};
    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("stbMain"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 11; ++i) {
        auto *panel = new TStatusPanel(widths[i], bar);
        panel->setObjectName(QStringLiteral("ssbPanel%1").arg(i));
        if (i <= 8)
            panel->setAlignment(Qt::AlignCenter);
        bar->addWidget(panel);
        m_status << panel;
    }
    const TLang &lang = m_ctrl.Lang;
    if (!m_ctrl.ImageList16().isEmpty())
        m_status[0]->setPixmap(m_ctrl.ImageList16().at(0));
    // Captions go in panels 1, 2, 4, 6 and 8. The values beside them are the user type here in 3,
    // and 5, 7 and 9 from refreshWorkstation; nothing here fills panel 10.
    m_status[1]->setText(lang.Lbl_localDB);
    m_status[2]->setText(lang.Ssb_usertype);
    m_status[3]->setText(m_ctrl.Admin ? lang.Lbl_admin : lang.Lbl_operator);
    m_status[4]->setText(lang.Ssb_wsroom);
    m_status[6]->setText(lang.Ssb_wstype);
    m_status[8]->setText(lang.Ssb_wsmodel);
    setStatusBar(bar);
}

void Tfmain::applyFunctionCaptions()
{
    // LoadMainFunc fills FDQrytmpA, whose rows pair st_value, a launcher button's object name,
    // with data_value, which CaptionText turns into the caption. Rows naming no button are
    // skipped, and an inactive query leaves every caption as it was.
    m_sql.LoadMainFunc();
    platform::data::Dataset &q = m_sql.FDQrytmpA;
    if (!q.isActive())
        return;
    for (bool more = q.first(); more; more = q.next()) {
        if (QPushButton *b = LauncherButton(q.asString(QStringLiteral("st_value"))))
            b->setText(m_sql.CaptionText(q.asString(QStringLiteral("data_value"))));
    }
}

void Tfmain::refreshWorkstation()
{
    // Rewrites the session and workstation labels from m_ctrl without changing m_ctrl, so
    // reloadSettings and reloadUser must run first for new values to show.
    m_hello->setText(m_ctrl.Lang.Lbl_hello + m_ctrl.UDisName);
    m_wsnum->setText(m_ctrl.WSCODE);
    m_duty->setText(m_ctrl.UDuty);
    m_status[5]->setText(m_ctrl.WSROOM);
    m_status[7]->setText(m_ctrl.SysName);
    m_status[9]->setText(m_ctrl.WSMODEL);
}

void Tfmain::reloadSettings()
{
    // The parameters are looked up by workstation type id and copied into m_ctrl, where
    // refreshWorkstation reads SysName.
    const TDMSQL::TDBParams params = m_sql.ResolveDBParam(m_ctrl.WSTYPEID);
    m_ctrl.SysName = params.SysName;
    m_ctrl.HospitalName = params.HospitalName;
    m_ctrl.HospitalEName = params.HospitalEName;
    m_ctrl.Advert = params.Advert;
}

void Tfmain::reloadUser()
{
    // A restored user list may have changed the account behind this session; one that is gone
    // keeps what the login read.
    TDMSQL::TLoginUser user;
    // With no user id, nothing is looked up.
    if (!m_ctrl.UserID.isEmpty() && m_sql.LoadLoginUser(m_ctrl.UserID, user)) {
        m_ctrl.UDisName = user.UDisName;
        m_ctrl.UFName = user.UFName;
        m_ctrl.ULName = user.ULName;
        m_ctrl.UDuty = user.UDuty;
        m_ctrl.Admin = user.Admin;
    }
}

void Tfmain::loadFigures()
{
    // The figures are counted for the current local date at each call, and the recent-report query
    // behind the grid is reloaded as well.
    const TDMSQL::TWorkBenchKpi k = m_sql.LoadWorkBenchKpi(QDate::currentDate());
    const int values[] = {k.TodayStudy, k.TodayUndiag, k.TodayPositive, k.TodayMedia};
    for (int i = 0; i < 4; ++i)
        m_figures[i]->setText(QString::number(values[i]));
    m_sql.LoadWorkBenchReport();
}

QPushButton *Tfmain::LauncherButton(const QString &name) const
{
    // A linear search by object name; null when no button has that name, which
    // applyFunctionCaptions treats as a row to skip.
    for (QPushButton *b : m_buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

QString Tfmain::WeekdayName(const QDate &date, const TLang &lang)
{
    // Seven names from Sunday on; a short list leaves the missing days empty.
    return lang.Lbl_weekdays.split(QLatin1Char(',')).value(date.dayOfWeek() % 7).trimmed();
}

void Tfmain::LaunchFunction(QPushButton *button)
{
    const TLang &lang = m_ctrl.Lang;
    const QString name = button->objectName();
    const QString caption = button->text();
    // Administrators skip the rights check. Every "%s" in the denial text becomes the button
    // caption.
    if (!m_ctrl.Admin && !m_sql.GetFuncAuthorize(m_ctrl.UserID, name)) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info,
                                     QString(lang.Msg_author_access_deny).replace(QStringLiteral("%s"), caption));
        return;
    }
    // This function needs a workstation type, so it is refused before its window is built.
    if (name == QLatin1String("btnBodyList") && m_ctrl.WSTYPEID.isEmpty()) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info, lang.Msg_init_wstype);
        return;
    }
    // A name for which LauncherWindow gives no factory gets the not-available message instead of a
    // window.
    const TLauncherFactory factory = LauncherWindow(name);
    if (!factory) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info,
                                     QString(lang.Msg_func_not_available).replace(QStringLiteral("%s"), caption));
        return;
    }
    try {
        // The dialog is deleted when this block ends. A factory that returns null shows nothing,
        // but the reloads below still run.
        std::unique_ptr<QDialog> w(factory(this));
        if (w) {
            w->setWindowTitle(caption);
            w->exec();
        }
    } catch (const std::exception &e) {
        Log->LogException(&e, QStringLiteral("open ") + name);
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error, QString::fromUtf8(e.what()));
    }
    // Settings, users and lists may have been changed or restored in the window; they count
    // from now on, not from the next start.
    reloadSettings();
    // reloadUser runs before refreshWorkstation so that a changed display name or duty shows at
    // once.
    reloadUser();
    applyFunctionCaptions();
    refreshWorkstation();
    // Studies, images and reports may have changed in any of the windows.
    loadFigures();
}

void Tfmain::openAddress(const QString &address)
{
    // An empty or unusable address fails silently.
    platform::os::openAddress(address);
}
