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
#include <QStatusBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {

struct LauncherDef {
    const char *name;
    const char *caption;
};

// The launcher in its order: six examination buttons, then ten system buttons.
constexpr LauncherDef kLaunchers[] = {
    {"btnStudy", "检查报告"},    {"btnPInfor", "患者登记"},  {"btnAppoint", "患者预约"},
    {"btnStatRpt", "统计报表"},  {"btnSearch", "报告查询"},  {"btnMedia", "影像浏览"},
    {"btnDataDic", "数据字典"},  {"btnUserMan", "用户管理"}, {"btnReqDept", "科室维护"},
    {"btnSysParam", "系统参数"}, {"btnDBMan", "数据管理"},   {"btnCapSet", "图像采集"},
    {"btnRepDesign", "报告格式"}, {"btnBodyList", "检查部位"}, {"btnDescDic", "描述模板"},
    {"btnDiagDic", "诊断模板"},
};
constexpr int kExamButtons = 6;

// A strip that paints a picture stretched under its children.
class TPictureStrip : public QWidget
{
public:
    TPictureStrip(const QPixmap &picture, QWidget *parent) : QWidget(parent), m_picture(picture) {}

protected:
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

} // namespace

Tfmain::Tfmain(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent) : QMainWindow(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("fmain"));
    Log->InfoFmt(QStringLiteral("Main form created: user=%s workstation=%s"), {ctrl.LogonName, ctrl.WSID});
    const TDMSQL::TDBParams params = sql.ResolveDBParam(ctrl.WSTYPEID);
    ctrl.SysName = params.SysName;
    ctrl.HospitalName = params.HospitalName;
    ctrl.HospitalEName = params.HospitalEName;
    ctrl.Advert = params.Advert;

    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect work = screen->availableGeometry();
        setGeometry(0, 5, screen->geometry().width(), work.height() - 2);
    }
    setWindowTitle(ctrl.Lang.Win_main_cap);

    auto *central = new QWidget(this);
    central->setObjectName(QStringLiteral("pnlMain"));
    auto *root = new QVBoxLayout(central);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    buildTopStrip(central);
    buildGreeting(central);
    auto *body = new QWidget(central);
    auto *bodyLayout = new QHBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    bodyLayout->setSpacing(0);
    buildLauncher(body);
    buildWorkbench(body);
    root->addWidget(body, 1);
    setCentralWidget(central);
    buildStatusBar();

    applyFunctionCaptions();
    refreshWorkstation();
    loadFigures();
    Log->Info(QStringLiteral("Main form init done"));
}

void Tfmain::buildTopStrip(QWidget *host)
{
    const TLang &lang = m_ctrl.Lang;
    auto *strip = new QFrame(host);
    strip->setObjectName(QStringLiteral("pnlTop"));
    strip->setFrameShape(QFrame::NoFrame);
    strip->setStyleSheet(QStringLiteral("#pnlTop { border-bottom: 1px solid #c9d3dd; }"));
    auto *row = new QHBoxLayout(strip);
    row->setContentsMargins(10, 4, 14, 4);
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
        b->setStyleSheet(QStringLiteral("QPushButton { color: #1f5f8b; border: none; padding: 2px 8px; }"
                                        "QPushButton:hover { text-decoration: underline; }"));
        connect(b, &QPushButton::clicked, this, l.action);
        row->addWidget(b);
    }
    row->addStretch(1);
    row->addWidget(makeLabel(QStringLiteral("lblDutyCap"), lang.Lbl_duty, strip));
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
    userPic->setPixmap(LoadPicture(m_ctrl.Admin ? QStringLiteral("png_admin_48") : QStringLiteral("png_user_48")));
    row->addWidget(userPic);
    auto *texts = new QVBoxLayout;
    const QDateTime now = QDateTime::currentDateTime();
    auto *hello = makeLabel(QStringLiteral("lblHello"), QStringLiteral("您好，") + m_ctrl.UDisName, strip);
    hello->setStyleSheet(QStringLiteral("color: #173A5A; font-size: 14pt; font-weight: bold;"));
    auto *logon = makeLabel(QStringLiteral("lblLogonTime"),
                            m_ctrl.Lang.Lbl_logontime + now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), strip);
    logon->setStyleSheet(QStringLiteral("color: #35506b;"));
    texts->addWidget(hello);
    texts->addWidget(logon);
    row->addLayout(texts);
    row->addStretch(1);
    auto *date = makeLabel(QStringLiteral("lblToday"),
                           now.date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral("　") +
                               WeekdayName(now.date()),
                           strip);
    date->setStyleSheet(QStringLiteral("color: #173A5A; font-size: 12pt; font-weight: bold;"));
    row->addWidget(date);
    static_cast<QVBoxLayout *>(host->layout())->addWidget(strip);
}

void Tfmain::buildLauncher(QWidget *host)
{
    auto *panel = new QFrame(host);
    panel->setObjectName(QStringLiteral("pnlLauncher"));
    panel->setFixedWidth(190);
    panel->setStyleSheet(QStringLiteral("#pnlLauncher { background: #eef3f7; border-right: 1px solid #c9d3dd; }"));
    const bool large = QGuiApplication::primaryScreen() && QGuiApplication::primaryScreen()->logicalDotsPerInch() >= 144;
    auto *examLabel = makeLabel(QStringLiteral("lblExamGroup"), QStringLiteral("检查业务"), panel);
    examLabel->setGeometry(16, 14, 160, 22);
    examLabel->setStyleSheet(QStringLiteral("font-weight: bold; color: #173A5A;"));
    auto *sysLabel = makeLabel(QStringLiteral("lblSysGroup"), QStringLiteral("系统管理"), panel);
    sysLabel->setGeometry(16, 297, 160, 22);
    sysLabel->setStyleSheet(examLabel->styleSheet());
    int i = 0;
    for (const LauncherDef &def : kLaunchers) {
        const QString name = QString::fromLatin1(def.name);
        auto *b = new QPushButton(QString::fromUtf8(def.caption), panel);
        b->setObjectName(name);
        b->setIcon(QIcon(LoadPicture(QStringLiteral("png_") + name + (large ? QStringLiteral("_32") : QStringLiteral("_24")))));
        b->setIconSize(large ? QSize(32, 32) : QSize(24, 24));
        b->setStyleSheet(QStringLiteral("text-align: left; padding-left: 10px;"));
        const int y = i < kExamButtons ? 43 + 40 * i : 326 + 40 * (i - kExamButtons);
        b->setGeometry(12, y, 166, 34);
        connect(b, &QPushButton::clicked, this, [this, b] { LaunchFunction(b); });
        m_buttons << b;
        ++i;
    }
    panel->setMinimumHeight(326 + 40 * (int(std::size(kLaunchers)) - kExamButtons) + 10);
    host->layout()->addWidget(panel);
}

void Tfmain::buildWorkbench(QWidget *host)
{
    auto *bench = new QWidget(host);
    bench->setObjectName(QStringLiteral("pnlWorkbench"));
    auto *col = new QVBoxLayout(bench);
    col->setContentsMargins(20, 14, 20, 10);
    auto *title = makeLabel(QStringLiteral("lblBenchTitle"), QStringLiteral("工作台"), bench);
    title->setStyleSheet(QStringLiteral("font-size: 16pt; font-weight: bold; color: #173A5A;"));
    col->addWidget(title);
    col->addWidget(makeLabel(QStringLiteral("lblWelcomeSub"), m_ctrl.Lang.Lbl_WelcomeSub, bench));
    auto *figures = new QHBoxLayout;
    const char *captions[] = {"今日检查", "今日未定性", "今日阳性", "今日图像"};
    const char *names[] = {"TodayStudy", "TodayUndiag", "TodayPositive", "TodayMedia"};
    const char *colours[] = {"#1f5f8b", "#b7791f", "#c0392b", "#2e7d5b"};
    for (int i = 0; i < 4; ++i) {
        auto *panel = new QFrame(bench);
        panel->setObjectName(QStringLiteral("pnl") + QString::fromLatin1(names[i]));
        panel->setStyleSheet(QStringLiteral("#%1 { background: white; border: 1px solid #d5dde5; border-left: 4px "
                                            "solid %2; border-radius: 4px; }")
                                 .arg(panel->objectName(), QString::fromLatin1(colours[i])));
        auto *v = new QVBoxLayout(panel);
        auto *cap = makeLabel(QStringLiteral("lblCap") + QString::fromLatin1(names[i]), QString::fromUtf8(captions[i]), panel);
        cap->setStyleSheet(QStringLiteral("color: #56636f; border: none;"));
        auto *num = makeLabel(QStringLiteral("lbl") + QString::fromLatin1(names[i]), QStringLiteral("0"), panel);
        num->setStyleSheet(QStringLiteral("font-size: 22pt; font-weight: bold; border: none; color: %1;")
                               .arg(QString::fromLatin1(colours[i])));
        v->addWidget(cap);
        v->addWidget(num);
        m_figures << num;
        figures->addWidget(panel);
    }
    col->addLayout(figures);
    auto *recent = makeLabel(QStringLiteral("lblRecent"), QStringLiteral("  最近报告"), bench);
    recent->setStyleSheet(QStringLiteral("font-weight: bold; margin-top: 10px;"));
    col->addWidget(recent);
    using platform::widgets::GridColumn;
    auto *grid = new platform::widgets::DBGrid(bench);
    grid->setObjectName(QStringLiteral("grdWorkReport"));
    grid->setDataset(&m_sql.FDQryWorkReport);
    grid->setColumns({GridColumn(QStringLiteral("study_num"), QStringLiteral("检查号"), 130),
                      GridColumn(QStringLiteral("pname"), QStringLiteral("姓名"), 110),
                      GridColumn(QStringLiteral("sex"), QStringLiteral("性别"), 60, Qt::AlignCenter),
                      GridColumn(QStringLiteral("age"), QStringLiteral("年龄"), 60, Qt::AlignCenter),
                      GridColumn(QStringLiteral("dept_name"), QStringLiteral("送检科室"), 130),
                      GridColumn(QStringLiteral("body_parts"), QStringLiteral("检查部位"), 130),
                      GridColumn(QStringLiteral("phys_name"), QStringLiteral("报告医师"), 110),
                      GridColumn(QStringLiteral("study_date"), QStringLiteral("报告时间"), 170)});
    grid->setGridReadOnly(true);
    grid->setAlternatingRowColors(true);
    grid->horizontalHeader()->setStretchLastSection(true);
    m_grid = grid;
    col->addWidget(m_grid, 1);
    host->layout()->addWidget(bench);
}

void Tfmain::buildStatusBar()
{
    const int widths[] = {27, 80, 70, 70, 70, 70, 80, 80, 70, 150, 50};
    auto *bar = new QStatusBar(this);
    bar->setObjectName(QStringLiteral("stbMain"));
    bar->setSizeGripEnabled(false);
    for (int i = 0; i < 11; ++i) {
        auto *panel = new QLabel(bar);
        panel->setObjectName(QStringLiteral("ssbPanel%1").arg(i));
        panel->setFixedWidth(widths[i]);
        if (i <= 8)
            panel->setAlignment(Qt::AlignCenter);
        bar->addWidget(panel);
        m_status << panel;
    }
    const TLang &lang = m_ctrl.Lang;
    if (!m_ctrl.ImageList16().isEmpty())
        m_status[0]->setPixmap(m_ctrl.ImageList16().at(0));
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
    m_sql.LoadMainFunc();
    platform::data::Dataset &q = m_sql.FDQrytmpA;
    if (!q.isActive())
        return;
    for (bool more = q.first(); more; more = q.next()) {
        if (QPushButton *b = LauncherButton(q.asString(QStringLiteral("st_value"))))
            b->setText(q.asString(QStringLiteral("data_value")));
    }
}

void Tfmain::refreshWorkstation()
{
    m_wsnum->setText(m_ctrl.WSCODE);
    m_duty->setText(m_ctrl.UDuty);
    m_status[5]->setText(m_ctrl.WSROOM);
    m_status[7]->setText(m_ctrl.SysName);
    m_status[9]->setText(m_ctrl.WSMODEL);
}

void Tfmain::loadFigures()
{
    const TDMSQL::TWorkBenchKpi k = m_sql.LoadWorkBenchKpi(QDate::currentDate());
    const int values[] = {k.TodayStudy, k.TodayUndiag, k.TodayPositive, k.TodayMedia};
    for (int i = 0; i < 4; ++i)
        m_figures[i]->setText(QString::number(values[i]));
    m_sql.LoadWorkBenchReport();
}

QPushButton *Tfmain::LauncherButton(const QString &name) const
{
    for (QPushButton *b : m_buttons)
        if (b->objectName() == name)
            return b;
    return nullptr;
}

QString Tfmain::WeekdayName(const QDate &date)
{
    static const char *names[] = {"星期日", "星期一", "星期二", "星期三", "星期四", "星期五", "星期六"};
    return QString::fromUtf8(names[date.dayOfWeek() % 7]);
}

void Tfmain::LaunchFunction(QPushButton *button)
{
    const TLang &lang = m_ctrl.Lang;
    const QString name = button->objectName();
    const QString caption = button->text();
    if (!m_ctrl.Admin && !m_sql.GetFuncAuthorize(m_ctrl.UserID, name)) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info,
                                     QString(lang.Msg_author_access_deny).replace(QStringLiteral("%s"), caption));
        return;
    }
    if (name == QLatin1String("btnBodyList") && m_ctrl.WSTYPEID.isEmpty()) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info, lang.Msg_init_wstype);
        return;
    }
    const TLauncherFactory factory = LauncherWindow(name);
    if (!factory) {
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info,
                                     QString(lang.Msg_func_not_available).replace(QStringLiteral("%s"), caption));
        return;
    }
    try {
        std::unique_ptr<QDialog> w(factory(this));
        if (w) {
            w->setWindowTitle(caption);
            w->exec();
        }
    } catch (const std::exception &e) {
        Log->LogException(&e, QStringLiteral("open ") + name);
        m_ctrl.Dialogs().error(this, lang.Win_msgbox_cap_error, QString::fromUtf8(e.what()));
    }
    if (name == QLatin1String("btnSysParam"))
        refreshWorkstation();
}

void Tfmain::openAddress(const QString &address)
{
    // An empty or unusable address fails silently.
    platform::os::openAddress(address);
}
