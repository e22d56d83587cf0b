/*
 * Tests how the data-module controller TDMCTRL starts up on an invented machine. Each case builds
 * a Machine with fake drives and scripted dialogs, then seeds INI keys, language files or database
 * files. It then starts the controller and checks the chosen data folder, the INI afterwards, the
 * dialogs raised and the lines written to the log. Drive discovery from a mount table is checked
 * against an invented probe and, where bind mounts are allowed, against the real system. init
 * clears the termination request before each case, because several cases expect
 * AppTerminateRequested to be set.
 */
#include "app/uappstate.h"
#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "app/uprogress.h"
#include "platform/os/inifile.h"
#include "platform/widgets/dialogservice.h"
#include "support/testenv.h"
#include "support/uitest.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QTest>

#include <functional>
#include <utility>

#include <sys/mount.h>

using platform::os::Drive;

namespace {
// One gibibyte, 2^30 bytes; every free-space figure below is a multiple of it.
constexpr qint64 GiB = 1073741824;
}

// Each private slot is a Qt Test case, and a slot ending in _data supplies the rows for the slot
// of the same name without that suffix.
class TestContext : public QObject
{
    Q_OBJECT

    TestLog m_log;

    // Owns everything a controller start needs. start hands out pointers to drives and dialogs, so
    // a Machine must outlive every controller it starts.
    struct Machine {
        TestEnv env;
        FakeDrives drives;
        platform::ScriptedDialogService dialogs;
        // withLang goes to TestEnv; the language cases pass false so that no usable language file
        // is in place. The system folder is created but not added to the drive list, so a case
        // that wants it offered appends it itself.
        explicit Machine(bool withLang = true) : env(withLang)
        {
            drives.system = env.root() + QStringLiteral("/sys");
            QDir().mkpath(drives.system);
        }
        // Appends to the end of the drive list, so the call order is the list order; the
        // fresh-start case relies on that to break a tie. The returned root has no trailing
        // separator, which is why callers append "/Lumora/".
        QString drive(const QString &name, Drive::Type type, qint64 freeBytes)
        {
            const QString root = env.root() + QLatin1Char('/') + name;
            QDir().mkpath(root);
            drives.list << Drive{root, type, freeBytes};
            return root;
        }
        // Returns the controller even when DataModuleCreate fails, so cases can still inspect
        // StartupFailed, DataPathMissing and the progress window.
        std::unique_ptr<TDMCTRL> start(bool *ok)
        {
            auto ctrl = std::make_unique<TDMCTRL>(TDMCTRL::Options{env.appPath(), &dialogs, &drives, false});
            *ok = ctrl->DataModuleCreate();
            return ctrl;
        }
        // Reads whatever file the global Log is writing at the time of the call, so call it after
        // start.
        QString log() const { return QString::fromUtf8(TestEnv::readFile(Log->CurrentFileName())); }
    };

private slots:
    // Runs before every case; without it a termination asked for in one case would still be set in
    // the next.
    void init() { AppResetTerminate(); }

    // No INI data path and no database anywhere. The system drive is skipped despite 500 GiB, and
    // the removable and network drives despite 900 GiB. The 1 GiB drive is rejected, leaving d1
    // and d2 at 20 GiB each, and d1 wins because it comes first.
    void freshStartChoosesTheLargestDataDrive()
    {
        Machine m;
        m.drives.list << Drive{m.drives.system, Drive::Type::Fixed, 500 * GiB};
        m.drive(QStringLiteral("usb"), Drive::Type::Removable, 900 * GiB);
        m.drive(QStringLiteral("nas"), Drive::Type::Network, 900 * GiB);
        m.drive(QStringLiteral("small"), Drive::Type::Fixed, GiB); // exactly 1 GiB is not enough
        const QString d1 = m.drive(QStringLiteral("d1"), Drive::Type::Fixed, 20 * GiB);
        m.drive(QStringLiteral("d2"), Drive::Type::Fixed, 20 * GiB); // equal: the earlier stays chosen
        bool ok = false;
        auto ctrl = m.start(&ok);
        QVERIFY(ok);
        QVERIFY(!AppTerminateRequested());
        QCOMPARE(ctrl->DataPath, d1 + QStringLiteral("/Lumora/"));
        QCOMPARE(ctrl->LocalDB, d1 + QStringLiteral("/Lumora/Database/"));
        QCOMPARE(ctrl->LocalIMG, d1 + QStringLiteral("/Lumora/Imglib/"));
        QVERIFY(QDir(ctrl->LocalDB).exists());
        QVERIFY(QDir(ctrl->LocalIMG).exists());
        QCOMPARE(ctrl->ConfigPath, m.env.configPath());
        QCOMPARE(ctrl->IniFilePath, m.env.iniPath());
        QCOMPARE(platform::iniReadString(m.env.iniPath(), QStringLiteral("Global"), QStringLiteral("DataPath"), {}),
                 ctrl->DataPath);
        // Fixes the workstation id length and the icon counts loaded into the two image lists.
        QCOMPARE(ctrl->WSID.size(), 32);
        QCOMPARE(ctrl->ImageList16().size(), 22);
        QCOMPARE(ctrl->ImageList32().size(), 53);
        QVERIFY(!ctrl->Lang.Btn_logon.isEmpty());

        const QString log = m.log();
        QVERIFY(log.contains(QStringLiteral("Program dir: ") + m.env.appPath()));
        QVERIFY(log.contains(QStringLiteral("Config dir: ") + m.env.configPath()));
        QVERIFY(log.contains(QStringLiteral("System drive: ") + m.drives.system + QStringLiteral(" (excluded from data dir)")));
        // Only the prefix up to "(free " is compared, so the way the free amount is formatted does
        // not matter here.
        QVERIFY(log.contains(QStringLiteral("Selected data drive: ") + d1 + QStringLiteral("/ (free ")));
        QVERIFY(log.contains(QStringLiteral("Data dir: ") + ctrl->DataPath));
        QVERIFY(log.contains(QStringLiteral("Image library: ") + ctrl->LocalIMG));
        QVERIFY(m_log.log().CurrentFileName().startsWith(m.env.configPath() + QStringLiteral("logs/lm-")));

        // The progress bar stands at 1 of 3 with the loading texts.
        TfrmProgress *p = ctrl->ProgressWindow();
        // After a successful start the progress window exists, and its comment label shows the
        // loading text from the language table.
        QVERIFY(p);
        QCOMPARE(p->findChild<QWidget *>(QStringLiteral("lblComment"))->property("text").toString(),
                 ctrl->Lang.Lbl_loadprglg);
    }

    // A recorded data folder that holds its database is used where it is, whatever the drives.
    void storedDataFolderWithItsDatabaseIsKept_data()
    {
        QTest::addColumn<QString>("stored"); // relative to the test root
        QTest::addColumn<bool>("warned");
        // The system folder is appended to the drive list in the case below, which is why only
        // this row expects the warning.
        QTest::newRow("on a data drive") << "other/My Data/" << false;
        QTest::newRow("on the system drive") << "sys/Lumora/" << true;
        // "late" is never added to the drive list, yet the folder is kept because its database is
        // there.
        QTest::newRow("on a disk not in the drive list") << "late/Lumora/" << false;
        // The stored value lacks the separator; the controller should report it and write it back
        // with one, as the checks against folder show.
        QTest::newRow("without the trailing separator") << "other/Lumora" << false;
    }
    void storedDataFolderWithItsDatabaseIsKept()
    {
        QFETCH(QString, stored);
        QFETCH(bool, warned);
        Machine m;
        // "big" has far more room than "other", so keeping the stored folder must win over the
        // free-space choice; the last check confirms nothing was made on big.
        const QString big = m.drive(QStringLiteral("big"), Drive::Type::Fixed, 50 * GiB);
        m.drive(QStringLiteral("other"), Drive::Type::Fixed, 2 * GiB);
        m.drives.list << Drive{m.drives.system, Drive::Type::Fixed, 500 * GiB};
        const QString storedPath = m.env.root() + QLatin1Char('/') + stored;
        // The expected data folder: the stored path in the form ending with a separator, whichever
        // row is running.
        const QString folder = platform::os::withSeparator(storedPath);
        const QByteArray records = "the clinic's records";
        QVERIFY(TestEnv::writeFile(folder + QStringLiteral("Database/TarskLM.db"), records));
        QVERIFY(platform::iniWriteString(m.env.iniPath(), QStringLiteral("Global"), QStringLiteral("DataPath"), storedPath));
        bool ok = false;
        auto ctrl = m.start(&ok);
        QVERIFY(ok);
        // A stored folder that holds its database is taken without any question.
        QVERIFY(m.dialogs.calls.isEmpty());
        QCOMPARE(ctrl->DataPath, folder);
        QCOMPARE(ctrl->LocalDB, folder + QStringLiteral("Database/"));
        QVERIFY(QDir(ctrl->LocalIMG).exists());
        QCOMPARE(TestEnv::readFile(ctrl->LocalDB + QStringLiteral("TarskLM.db")), records);
        // The warning is expected exactly when the row says so, which means only for the folder on
        // the system drive.
        QCOMPARE(m.log().contains(QStringLiteral("DataPath in INI is on system drive, kept as it holds the database: ") +
                                  folder),
                 warned);
        QCOMPARE(platform::iniReadString(m.env.iniPath(), QStringLiteral("Global"), QStringLiteral("DataPath"), {}),
                 folder);
        QVERIFY(!QDir(big + QStringLiteral("/Lumora")).exists()); // no second database begun elsewhere
    }

    // A recorded data folder without its database (a disk not connected, mounted late or
    // elsewhere) stops the start with a question naming it; nothing is made anywhere.
    void storedDataFolderWithoutDatabaseStopsTheStart_data()
    {
        QTest::addColumn<QString>("stored");
        QTest::addColumn<QString>("present"); // what is there: "" nothing, "folder", "empty db folder"
        // The disk folder is never created and is not in the drive list either.
        QTest::newRow("disk not mounted") << "disk/Lumora/" << "";
        QTest::newRow("on the system drive, gone") << "sys/Lumora/" << "";
        QTest::newRow("folder without database") << "other/Lumora/" << "folder";
        QTest::newRow("database folder, no file") << "other/Lumora/" << "empty db folder";
        // TarskLM.db is made as a directory, so only a regular file counts as the database.
        QTest::newRow("database name is a folder") << "other/Lumora/" << "db is a folder";
    }
    void storedDataFolderWithoutDatabaseStopsTheStart()
    {
        QFETCH(QString, stored);
        QFETCH(QString, present);
        Machine m;
        const QString big = m.drive(QStringLiteral("big"), Drive::Type::Fixed, 50 * GiB);
        m.drive(QStringLiteral("other"), Drive::Type::Fixed, 2 * GiB);
        const QString folder = m.env.root() + QLatin1Char('/') + stored;
        if (present == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(folder));
        if (present == QLatin1String("empty db folder"))
            QVERIFY(QDir().mkpath(folder + QStringLiteral("Database")));
        if (present == QLatin1String("db is a folder"))
            QVERIFY(QDir().mkpath(folder + QStringLiteral("Database/TarskLM.db")));
        QVERIFY(platform::iniWriteString(m.env.iniPath(), QStringLiteral("Global"), QStringLiteral("DataPath"), folder));
        m.dialogs.retryAnswers = {true}; // asked again after Retry, then Close
        // Starts true so that the false checked below proves start wrote it.
        bool ok = true;
        auto ctrl = m.start(&ok);
        QVERIFY(!ok);
        QVERIFY(ctrl->StartupFailed());
        QCOMPARE(ctrl->DataPathMissing(), folder);
        QVERIFY(ctrl->DataPath.isEmpty());
        // Two questions: the first, and the one asked again after the scripted Retry.
        QCOMPARE(m.dialogs.calls.size(), 2);
        for (const auto &call : m.dialogs.calls) {
            QCOMPARE(call.kind, QStringLiteral("retry"));
            QVERIFY(call.icon == platform::DialogService::Icon::Error);
            QCOMPARE(call.caption, ctrl->Lang.Win_msgbox_cap_error);
            // Each question names the folder, substituted for the %s in the language table's
            // message.
            QCOMPARE(call.text, QString(ctrl->Lang.Msg_DMCtrl_datamissing).replace(QStringLiteral("%s"), folder));
        }
        // The INI keeps the stored folder, so a later start looks for the same disk instead of
        // choosing a new drive.
        QCOMPARE(platform::iniReadString(m.env.iniPath(), QStringLiteral("Global"), QStringLiteral("DataPath"), {}),
                 folder);
        QCOMPARE(QFileInfo::exists(folder), !present.isEmpty()); // a folder that was not there stays away
        // Even in the row where the name is a directory, no database file has been made.
        QVERIFY(!QFileInfo(folder + QStringLiteral("Database/TarskLM.db")).isFile());
        QVERIFY(!QDir(big + QStringLiteral("/Lumora")).exists());
        // A stopped start leaves the progress window hidden.
        QVERIFY(!ctrl->ProgressWindow()->isVisible());
        const QString log = m.log();
        QVERIFY(log.contains(QStringLiteral("Data folder in INI holds no database (disk not connected?): ") + folder));
        QVERIFY(log.contains(QStringLiteral("Data folder checked again: ") + folder));
        QVERIFY(log.contains(QStringLiteral("Data folder not available, start stopped: ") + folder));
        // A missing recorded folder must not fall back to choosing a drive.
        QVERIFY(!log.contains(QStringLiteral("Selected data drive")));
    }

    // The user connects the disk and presses Retry: the start goes on with the data found there.
    void retryFindsTheConnectedDisk()
    {
        // Mounting the disk is what happens while the question is up.
        struct ConnectingDialogs : platform::ScriptedDialogService {
            // Runs once while the question is up, to put the database in place.
            std::function<void()> connect;
            // Records the call through the base service, then runs connect. std::exchange clears
            // connect before calling it, so a later question would not run it again. The answer is
            // always Retry.
            bool retry(QWidget *p, Icon icon, const QString &caption, const QString &text) override
            {
                ScriptedDialogService::retry(p, icon, caption, text);
                if (connect)
                    std::exchange(connect, nullptr)();
                return true;
            }
        } dialogs;
        // The Machine's own dialog service is not used; the controller below gets the connecting
        // one instead.
        Machine m;
        m.drive(QStringLiteral("big"), Drive::Type::Fixed, 50 * GiB);
        const QString folder = m.env.root() + QStringLiteral("/disk/Lumora/");
        QVERIFY(platform::iniWriteString(m.env.iniPath(), QStringLiteral("Global"), QStringLiteral("DataPath"), folder));
        dialogs.connect = [&] { QVERIFY(TestEnv::writeFile(folder + QStringLiteral("Database/TarskLM.db"), "records")); };
        // Built on the stack after dialogs and m, so it is destroyed before the objects it points
        // to.
        TDMCTRL ctrl(TDMCTRL::Options{m.env.appPath(), &dialogs, &m.drives, false});
        QVERIFY(ctrl.DataModuleCreate());
        // A single question, because the database is already there when the folder is checked
        // again.
        QCOMPARE(dialogs.calls.size(), 1);
        QCOMPARE(ctrl.DataPath, folder);
        QVERIFY(ctrl.DataPathMissing().isEmpty());
        QCOMPARE(TestEnv::readFile(ctrl.LocalDB + QStringLiteral("TarskLM.db")), QByteArray("records"));
    }

    // Settings lost (a reinstalled system disk): the drive that already holds a database is the
    // data drive, even when another offers more room.
    void firstStartFindsTheDatabaseOnItsDrive()
    {
        // No INI data path. "old" has half a GiB, below what a fresh start accepts, yet it holds
        // the database and is chosen over the 50 GiB drive. The removable drive's copy is passed
        // over.
        Machine m;
        m.drive(QStringLiteral("big"), Drive::Type::Fixed, 50 * GiB);
        const QString old = m.drive(QStringLiteral("old"), Drive::Type::Fixed, GiB / 2);
        const QString usb = m.drive(QStringLiteral("usb"), Drive::Type::Removable, 90 * GiB);
        QVERIFY(TestEnv::writeFile(usb + QStringLiteral("/Lumora/Database/TarskLM.db"), "a copy on a stick"));
        QVERIFY(TestEnv::writeFile(old + QStringLiteral("/Lumora/Database/TarskLM.db"), "records"));
        bool ok = false;
        auto ctrl = m.start(&ok);
        QVERIFY(ok);
        QCOMPARE(ctrl->DataPath, old + QStringLiteral("/Lumora/"));
        QCOMPARE(platform::iniReadString(m.env.iniPath(), QStringLiteral("Global"), QStringLiteral("DataPath"), {}),
                 ctrl->DataPath);
        QVERIFY(m.log().contains(QStringLiteral("Database found on drive: ") + old));
    }

    // Every drive offered is excluded: the system drive, a removable one and a fixed one with
    // exactly 1 GiB. So the start stops with a single error dialog.
    void noDataDriveStopsStartUp()
    {
        Machine m;
        m.drives.list << Drive{m.drives.system, Drive::Type::Fixed, 500 * GiB};
        m.drive(QStringLiteral("usb"), Drive::Type::Removable, 900 * GiB);
        m.drive(QStringLiteral("tiny"), Drive::Type::Fixed, GiB);
        bool ok = true;
        auto ctrl = m.start(&ok);
        QVERIFY(!ok);
        QVERIFY(ctrl->StartupFailed());
        QCOMPARE(m.dialogs.calls.size(), 1);
        QCOMPARE(m.dialogs.calls[0].caption, ctrl->Lang.Win_msgbox_cap_error);
        QCOMPARE(m.dialogs.calls[0].text, ctrl->Lang.Msg_DMCtrl_nodatadisk);
        QVERIFY(m.dialogs.calls[0].icon == platform::DialogService::Icon::Error);
        QVERIFY(!ctrl->Lang.Msg_DMCtrl_nodatadisk.isEmpty());
        const QString log = m.log();
        // The warning level tag as written in the log, padded to the width of the other levels.
        QVERIFY(log.contains(QStringLiteral("[WARN ] ")));
        QVERIFY(log.contains(QStringLiteral("No non-system fixed drive with >1GB free space, cannot create data dir")));
        QVERIFY(ctrl->DataPath.isEmpty());
        QVERIFY(!ctrl->ProgressWindow()->isVisible());
    }

    // The mount table as the machine gives it: only folders of filesystems other than the
    // system's are drives of their own.
    void mountTableGivesTheDrives_data()
    {
        QTest::addColumn<QByteArray>("mounts");
        QTest::addColumn<QStringList>("expected"); // root:type
        // The base mount table: the system disk on / and /proc, which appears in no expected list.
        const QByteArray system = "/dev/vda / ext4 rw 0 0\nproc /proc proc rw 0 0\n";
        QTest::newRow("second disk") << system + "/dev/vdb1 /data ext4 rw 0 0\n"
                                     << QStringList{"/:fixed", "/data:fixed"};
        // /etc/hosts is the one path the probe marks false, and it is dropped, while /data on the
        // same device stays.
        QTest::newRow("bind-mounted file of another disk")
            << system + "/dev/vdb1 /etc/hosts ext4 rw 0 0\n/dev/vdb1 /data ext4 rw 0 0\n"
            << QStringList{"/:fixed", "/data:fixed"};
        // /srv/data reports device 1, the same as /, so it is not a drive of its own.
        QTest::newRow("bind-mounted system folder") << system + "/dev/vda /srv/data ext4 rw 0 0\n"
                                                    << QStringList{"/:fixed"};
        // The device name differs from the root entry's, but the probe gives device 1, so drives
        // are told apart by the probe's device id.
        QTest::newRow("system disk under another name") << system + "/dev/root /var/lib/data ext4 rw 0 0\n"
                                                        << QStringList{"/:fixed"};
        // The probe knows no /mnt/gone and returns nullopt, so the entry is dropped.
        QTest::newRow("mount point gone") << system + "/dev/vdc1 /mnt/gone ext4 rw 0 0\n" << QStringList{"/:fixed"};
        // sdb1 is the one device the probe calls removable, nfs4 gives a network drive, and the
        // \040 escape in the mount table decodes to a blank in the root.
        QTest::newRow("removable, network, escaped blank")
            << system + "/dev/sdb1 /media/usb vfat rw 0 0\nserver:/x /mnt/nas nfs4 rw 0 0\n"
                        "/dev/vdb1 /mnt/my\\040disk ext4 rw 0 0\n"
            << QStringList{"/:fixed", "/media/usb:removable", "/mnt/nas:network", "/mnt/my disk:fixed"};
        // /data is covered by a later tmpfs entry and disappears. /media/usb's later ext4 entry
        // replaces its vfat one and turns it from removable to fixed.
        QTest::newRow("mounted over: the later one counts")
            << system + "/dev/vdb1 /data ext4 rw 0 0\n/dev/sdb1 /media/usb vfat rw 0 0\ntmpfs /data tmpfs rw 0 0\n"
                        "/dev/vdb1 /media/usb ext4 rw 0 0\n"
            << QStringList{"/:fixed", "/media/usb:fixed"};
    }
    void mountTableGivesTheDrives()
    {
        QFETCH(QByteArray, mounts);
        QFETCH(QStringList, expected);
        // An invented machine: the system disk is device 1, the second disk device 2.
        struct Probe : platform::os::MountProbe {
            std::optional<Point> point(const QString &path) const override
            {
                // Device ids: 1 is the system disk, 2 the second disk, 3 the stick, 4 the network
                // share and 9 /proc.
                static const QHash<QString, Point> points = {
                    {"/", {true, 1}},          {"/proc", {true, 9}},       {"/data", {true, 2}},
                    {"/etc/hosts", {false, 2}}, {"/srv/data", {true, 1}},   {"/var/lib/data", {true, 1}},
                    {"/media/usb", {true, 3}},  {"/mnt/nas", {true, 4}},    {"/mnt/my disk", {true, 2}}};
                const auto it = points.constFind(path);
                return it == points.constEnd() ? std::nullopt : std::optional<Point>(*it);
            }
            bool isRemovable(const QByteArray &device) const override { return device == "/dev/sdb1"; }
            // Every path reports the same free space, so root and type are the only things each
            // row varies.
            qint64 freeBytes(const QString &) const override { return 5 * GiB; }
        } probe;
        QStringList got;
        for (const Drive &d : platform::os::drivesFromMounts(mounts, probe)) {
            // Indexed by the integer value of Drive::Type, so the test relies on its values
            // following this order from 0.
            static const char *names[] = {"fixed", "removable", "network", "other"};
            got << d.root + QLatin1Char(':') + QLatin1String(names[int(d.type)]);
            QCOMPARE(d.freeBytes, 5 * GiB);
        }
        QCOMPARE(got, expected);
    }

    // The same on the real machine, where bind mounts can be made (root, no container limits).
    void bindMountsOfTheSystemDiskAreNoDrives()
    {
        // Needs bind mounts, and so usually root; the case skips itself where mounting is refused.
        TestEnv env;
        const QString file = env.root() + QStringLiteral("/hosts"), folder = env.root() + QStringLiteral("/srv");
        QVERIFY(TestEnv::writeFile(file, "127.0.0.1 localhost\n"));
        QVERIFY(QDir().mkpath(folder));
        // Mounts source onto target with MS_BIND when constructed and records whether that worked.
        // The destructor detaches only a mount that succeeded, and MNT_DETACH lets that work even
        // while the target is busy.
        struct Bind {
            QByteArray target;
            bool mounted = false;
            Bind(const QString &source, const QString &at)
                : target(QFile::encodeName(at)),
                  mounted(::mount(QFile::encodeName(source).constData(), target.constData(), nullptr, MS_BIND, nullptr) == 0)
            {
            }
            ~Bind()
            {
                if (mounted)
                    ::umount2(target.constData(), MNT_DETACH);
            }
        };
        // The first mount decides whether bind mounts are allowed here at all. Once it works, the
        // second mount is required to work too.
        Bind fileMount(QStringLiteral("/etc/hostname"), file);
        if (!fileMount.mounted)
            QSKIP("bind mounts are not permitted here");
        Bind folderMount(env.root() + QStringLiteral("/app"), folder);
        QVERIFY(folderMount.mounted);
        // Confirms the kernel's table for this process lists the bound folder, so the provider has
        // the entry to filter out.
        QVERIFY(TestEnv::readFile(QStringLiteral("/proc/self/mounts")).contains(QFile::encodeName(folder)));
        // Cleared so that a value set in the runner's environment cannot change what the provider
        // returns.
        qunsetenv("LUMORA_DATA_VOLUME");
        const QList<Drive> drives = platform::os::SystemDriveProvider().drives();
        QStringList roots;
        for (const Drive &d : drives)
            roots << d.root;
        // On failure the message lists every root that was found.
        QVERIFY2(!roots.contains(file) && !roots.contains(folder), qPrintable(roots.join(QLatin1Char(' '))));
    }

    // A full disk under the configuration folder: no setting is lost, and a data folder that
    // could not be kept stops the start with a message.
    void settingsDiskFull_data()
    {
        QTest::addColumn<bool>("dataPathStored");
        QTest::newRow("stored data folder: the start goes on") << true;
        QTest::newRow("new data folder: the start stops") << false;
    }
    // The INI is larger than the file size allowed while the controller starts, so no rewrite of
    // it can complete. The rows differ in whether the data folder is already stored.
    void settingsDiskFull()
    {
        QFETCH(bool, dataPathStored);
        Machine m;
        const QString drive = m.drive(QStringLiteral("d"), Drive::Type::Fixed, 5 * GiB);
        // The vendor's notes make the file larger than the room left on the disk.
        QByteArray before = "[Database]\r\nPassword=installation secret\r\n";
        // 120 comment lines of 104 bytes each, about 12.5 KB, which makes half of the file far
        // larger than the fresh log that has to fit.
        for (int i = 0; i < 120; ++i)
            before += "; " + QByteArray(100, 'n') + "\r\n";
        if (dataPathStored) {
            before += "[Global]\r\nDataPath=" + QFile::encodeName(drive) + "/Lumora/\r\n";
            QVERIFY(TestEnv::writeFile(drive + QStringLiteral("/Lumora/Database/TarskLM.db"), "records"));
        }
        QVERIFY(TestEnv::writeFile(m.env.iniPath(), before));
        // Set opposite to the expected result, so the comparison proves start wrote ok.
        bool ok = !dataPathStored;
        std::unique_ptr<TDMCTRL> ctrl;
        {
            // The limit holds only inside this block, so the checks below read and write files
            // without it.
            FileSizeLimit full(before.size() / 2); // the day's fresh log stays below this
            ctrl = m.start(&ok);
        }
        // Byte for byte unchanged: failed writes must not truncate the file or lose the keys
        // already in it, the password line included.
        QCOMPARE(TestEnv::readFile(m.env.iniPath()), before);
        // Even though writing it failed, the controller still carries the default workstation type
        // id.
        QCOMPARE(ctrl->WSTYPEID, QString::fromLatin1(IniKeys::DefaultWSTypeID));
        const QString log = m.log();
        QVERIFY(log.contains(QStringLiteral("[ERROR] ")));
        QVERIFY(log.contains(QStringLiteral("Settings write failed: [Workstation] WSTYPEID: ")));
        QCOMPARE(ok, dataPathStored);
        QCOMPARE(ctrl->StartupFailed(), !dataPathStored);
        if (dataPathStored) {
            QVERIFY(m.dialogs.calls.isEmpty());
            QCOMPARE(ctrl->DataPath, drive + QStringLiteral("/Lumora/"));
        } else {
            // Without a stored folder, the new DataPath cannot be recorded, and the start stops.
            // The message begins with the inisave text naming the INI path, and only that
            // beginning is compared.
            QVERIFY(log.contains(QStringLiteral("Settings write failed: [Global] DataPath: ")));
            QCOMPARE(m.dialogs.calls.size(), 1);
            QVERIFY(m.dialogs.calls[0].icon == platform::DialogService::Icon::Error);
            QVERIFY(!ctrl->Lang.Msg_DMCtrl_inisave.isEmpty());
            QVERIFY(m.dialogs.calls[0].text.startsWith(
                QString(ctrl->Lang.Msg_DMCtrl_inisave).replace(QStringLiteral("%s"), m.env.iniPath())));
        }
    }

    void missingLanguageFileAsksToTerminate()
    {
        // Without a language file the dialog texts come from fixed English strings, since there is
        // no table to take them from.
        Machine m(false);
        m.drive(QStringLiteral("d"), Drive::Type::Fixed, 5 * GiB);
        bool ok = false;
        auto ctrl = m.start(&ok);
        QVERIFY(ok); // creation goes on with the empty table
        QVERIFY(AppTerminateRequested());
        QCOMPARE(m.dialogs.calls.size(), 1);
        QCOMPARE(m.dialogs.calls[0].caption, QStringLiteral("Error"));
        QCOMPARE(m.dialogs.calls[0].text,
                 QStringLiteral("Language file is missing,please reinstall your software and restart.Click 'OK' "
                                "application will be close!"));
        QVERIFY(ctrl->Lang.Btn_logon.isEmpty());
    }

    // A file the program cannot show its first windows with ends the start like a missing one.
    void unusableLanguageFileAsksToTerminate_data()
    {
        // The "lacking" column gives a key that must appear in the log line naming what the file
        // lacks.
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("lacking");
        QTest::newRow("empty") << QByteArray() << QStringLiteral("Btn_logon");
        QTest::newRow("not text") << QByteArray("\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR", 16)
                                  << QStringLiteral("Win_main_cap");
        QTest::newRow("only buttons") << QByteArray("[buttons]\nlogon=登录\n") << QStringLiteral("Msg_password_err");
    }
    void unusableLanguageFileAsksToTerminate()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, lacking);
        Machine m(false);
        m.drive(QStringLiteral("d"), Drive::Type::Fixed, 5 * GiB);
        // Written as 2052.lng, the file the log names when the INI gives no Language key.
        QVERIFY(TestEnv::writeFile(m.env.appPath() + QStringLiteral("lang/2052.lng"), file));
        bool ok = false;
        auto ctrl = m.start(&ok);
        QVERIFY(ok);
        QVERIFY(AppTerminateRequested());
        QCOMPARE(m.dialogs.calls.size(), 1);
        QCOMPARE(m.dialogs.calls[0].caption, QStringLiteral("Error"));
        QVERIFY(m.dialogs.calls[0].text.startsWith(QStringLiteral("Language file is missing")));
        const QString log = m.log();
        QVERIFY(log.contains(QStringLiteral("Language file 2052.lng lacks: ")));
        QVERIFY(log.contains(lacking));
    }

    // The first start sets 1033.lng. Its database is then written so that the second start keeps
    // the same data folder and raises no drive dialogs. The second start switches to 2052.lng, and
    // the locale and Qt's translations are checked after each start.
    void languageKeyChoosesTheFile()
    {
        Machine m;
        m.drive(QStringLiteral("d"), Drive::Type::Fixed, 5 * GiB);
        QVERIFY(platform::iniWriteString(m.env.iniPath(), QStringLiteral("Global"), QStringLiteral("Language"),
                                         QStringLiteral("1033.lng")));
        bool ok = false;
        auto english = m.start(&ok);
        QVERIFY(ok);
        // The database the first start would have made: the next start keeps its data folder.
        QVERIFY(TestEnv::writeFile(english->LocalDB + QStringLiteral("TarskLM.db"), "records"));
        // Qt's own texts and the calendars follow the file's language.
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&No"), QStringLiteral("&No"));
        QVERIFY(platform::iniWriteString(m.env.iniPath(), QStringLiteral("Global"), QStringLiteral("Language"),
                                         QStringLiteral("2052.lng")));
        auto chinese = m.start(&ok);
        QCOMPARE(QLocale().name(), QStringLiteral("zh_CN"));
        QVERIFY(QCoreApplication::translate("QPlatformTheme", "&No").contains(QStringLiteral("否")));
        // Both controllers are still alive, so their language tables are compared side by side.
        QVERIFY(!english->Lang.Btn_logon.isEmpty());
        QVERIFY(english->Lang.Btn_logon != chinese->Lang.Btn_logon);
        QVERIFY(m.dialogs.calls.isEmpty());
    }

    // Items 0 and 2 share the id "A-1", and item 1's differs only in case.
    void comboSelectsItemById()
    {
        QComboBox box;
        box.addItem(QStringLiteral("男"), QStringLiteral("A-1"));
        box.addItem(QStringLiteral("女"), QStringLiteral("a-1"));
        box.addItem(QStringLiteral("未知"), QStringLiteral("A-1"));
        TDMCTRL::AdvDBCbbSelectItemID(QStringLiteral("a-1"), &box);
        QCOMPARE(box.currentIndex(), 1); // exact, case-sensitive
        TDMCTRL::AdvDBCbbSelectItemID(QStringLiteral("A-1"), &box);
        QCOMPARE(box.currentIndex(), 0); // the first match
        TDMCTRL::AdvDBCbbSelectItemID(QStringLiteral("none"), &box);
        QCOMPARE(box.currentIndex(), 0); // unchanged
    }
};

// Builds main, which creates the application and runs every case of TestContext; the moc include
// is needed because the Q_OBJECT class is declared in this .cpp file.
QTEST_MAIN(TestContext)
#include "tst_context.moc"
