/*
 * Gives each test its own configuration root, data volume and program folder inside a temporary
 * directory, and publishes them through LUMORA_CONFIG_ROOT and LUMORA_DATA_VOLUME until the
 * TestEnv is destroyed. FileSizeLimit lowers the soft file-size limit of the whole process for its
 * lifetime and restores both that limit and the SIGXFSZ handler afterwards. ContextFixture builds
 * a TDMCTRL on invented drives and scripted dialogs and sets DMCTRL to it. DbFixture then needs
 * start() to succeed before it installs the database scripts and starts a TDMSQL set as DMSQL.
 * Both destructors clear a global only while it still points at their own object.
 */
#include "support/testenv.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <csignal>
#include <sys/resource.h>

using platform::os::copyFolder;

TestEnv::TestEnv(bool withLang)
{
    // The variables are set before any folder exists; a second TestEnv alive at the same time
    // overwrites them, and the first one destroyed unsets them for both.
    qputenv("LUMORA_CONFIG_ROOT", QFile::encodeName(configRoot()));
    qputenv("LUMORA_DATA_VOLUME", QFile::encodeName(volume()));
    QDir().mkpath(configPath());
    QDir().mkpath(volume());
    QDir().mkpath(appPath());
    if (withLang)
        copyFolder(sourceDir() + QStringLiteral("/resources/lang"), appPath() + QStringLiteral("lang"));
}

TestEnv::~TestEnv()
{
    qunsetenv("LUMORA_CONFIG_ROOT");
    qunsetenv("LUMORA_DATA_VOLUME");
}

void TestEnv::installDbScripts() const
{
    copyFolder(sourceDir() + QStringLiteral("/resources/db"), configPath() + QStringLiteral("db"));
}

QString TestEnv::sourceDir() { return QStringLiteral(LUMORA_SOURCE_DIR); }

QString TestEnv::binDir() { return QStringLiteral(LUMORA_BIN_DIR); }

QByteArray TestEnv::readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

bool TestEnv::writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

FileSizeLimit::FileSizeLimit(qint64 bytes)
{
    // The signal a process gets for a file that grows too large would end the test.
    m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    // Only the soft limit (rlim_cur) is changed; the hard limit is written back as read, so bytes
    // above it makes setrlimit fail and the old soft limit stays.
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    m_old = limit.rlim_cur;
    limit.rlim_cur = rlim_t(bytes);
    ::setrlimit(RLIMIT_FSIZE, &limit);
}

FileSizeLimit::~FileSizeLimit()
{
    struct rlimit limit;
    ::getrlimit(RLIMIT_FSIZE, &limit);
    // m_old holds the soft limit from before the constructor, which may be RLIM_INFINITY.
    limit.rlim_cur = rlim_t(m_old);
    ::setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, m_oldHandler);
}

#include "app/udmctrl.h"
#include "app/ulogs.h"

ContextFixture::ContextFixture(bool withLang) : env(withLang)
{
    // The system drive is a folder of its own, apart from the data volume, so the data-folder
    // choice sees two locations.
    drives.system = env.root() + QStringLiteral("/sys");
    QDir().mkpath(drives.system);
    // One fixed data drive at the volume folder, sized 100 << 30 = 107374182400 bytes (100 GiB).
    drives.list << platform::os::Drive{env.volume(), platform::os::Drive::Type::Fixed, qint64(100) << 30};
}

ContextFixture::~ContextFixture()
{
    // A later fixture may have set DMCTRL to its own controller; it is cleared only while it is
    // still this one.
    if (DMCTRL == ctrl.get())
        DMCTRL = nullptr;
}

bool ContextFixture::start()
{
    ctrl = std::make_unique<TDMCTRL>(TDMCTRL::Options{env.appPath(), &dialogs, &drives, false});
    DMCTRL = ctrl.get();
    return ctrl->DataModuleCreate();
}

// Empty text when no program-wide log is set; otherwise the whole current log file read as UTF-8.
QString ContextFixture::log() const { return Log ? QString::fromUtf8(TestEnv::readFile(Log->CurrentFileName())) : QString(); }

#include "app/ustartup.h"
#include "db/udmsql.h"

DbFixture::DbFixture() = default;

DbFixture::~DbFixture()
{
    if (DMSQL == sql.get())
        DMSQL = nullptr;
    // The global is cleared before the module is destroyed, so it never points at a destroyed
    // TDMSQL.
    sql.reset();
}

bool DbFixture::open()
{
    // The controller must exist first: DatabaseConfig is built from it below, and StartDatabase
    // needs both.
    if (!start())
        return false;
    env.installDbScripts();
    sql = std::make_unique<TDMSQL>(DatabaseConfig(*ctrl));
    DMSQL = sql.get();
    return StartDatabase(*ctrl, *sql);
}
