// The station's locks on its database survive the program's file dialogs: closing any
// descriptor of a file drops all of the process's POSIX locks on it, so nothing but the
// station's connection may open the live database files. Checked in /proc/locks.

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "dbman/udbman.h"
#include "platform/widgets/dialogservice.h"
#include "support/clinic.h"
#include "support/uitest.h"

#include <QFileDialog>
#include <QFileSystemModel>
#include <QSignalSpy>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// This process's locks on the database file and its shared-memory file, one line each:
// "<file> <mode> <start> <end>".
QStringList stationLocks(const QString &dbFile)
{
    QHash<quint64, QString> inodes;
    for (const QString &suffix : {QString(), QStringLiteral("-shm")}) {
        struct stat st{};
        if (::stat(QFile::encodeName(dbFile + suffix).constData(), &st) == 0)
            inodes.insert(quint64(st.st_ino), suffix.isEmpty() ? QStringLiteral("db") : QStringLiteral("shm"));
    }
    QStringList out;
    QFile f(QStringLiteral("/proc/locks"));
    if (!f.open(QIODevice::ReadOnly))
        return {QStringLiteral("unreadable /proc/locks")};
    const QString pid = QString::number(::getpid());
    for (const QByteArray &raw : f.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 1234 fd:01:5678 128 128"
        const QStringList p = QString::fromLatin1(raw).simplified().split(QLatin1Char(' '));
        if (p.size() < 8 || p[1] != QLatin1String("POSIX") || p[4] != pid)
            continue;
        const quint64 inode = p[5].section(QLatin1Char(':'), 2).toULongLong();
        if (inodes.contains(inode))
            out << QStringLiteral("%1 %2 %3 %4").arg(inodes.value(inode), p[3], p[6], p[7]);
    }
    out.sort();
    return out;
}

} // namespace

class TestDbLocks : public QObject
{
    Q_OBJECT
    TestLog m_log;

private slots:
    // Every kind of file dialog, pointed by the user at the Database folder in detail view and
    // cancelled, leaves the locks as they were.
    void fileDialogsKeepTheLocks_data()
    {
        QTest::addColumn<QString>("kind");
        for (const char *k : {"openFile", "openPicture", "saveFile", "folder"})
            QTest::newRow(k) << QString::fromLatin1(k);
    }

    void fileDialogsKeepTheLocks()
    {
        QFETCH(QString, kind);
        ListsDb d;
        QVERIFY(d.ok);
        QVERIFY(d.exec(QStringLiteral("insert into req_dept (id, gen_code, name) values ('L-1', '91', 'x')")));
        const QString dbFile = d.sql().FDConn.path();
        const QStringList before = stationLocks(dbFile);
        QVERIFY2(!before.isEmpty(), "the station holds no lock on its database");

        bool seen = false;
        onNextModal([&](QWidget *w) {
            auto *dialog = qobject_cast<QFileDialog *>(w);
            QVERIFY(dialog);
            seen = true;
            auto *model = dialog->findChild<QFileSystemModel *>();
            QVERIFY(model);
            QSignalSpy loaded(model, &QFileSystemModel::directoryLoaded);
            dialog->setViewMode(QFileDialog::Detail);
            dialog->setDirectory(d.db.ctrl->LocalDB);
            QVERIFY(loaded.wait(5000));
            QTest::qWait(500); // icons and types of what is listed
            dialog->reject();
        });
        platform::QtDialogService dialogs;
        const QString start = QDir::homePath();
        if (kind == QLatin1String("openFile"))
            QVERIFY(!dialogs.openFile(nullptr, kind, start, QStringLiteral("*")));
        else if (kind == QLatin1String("openPicture"))
            QVERIFY(!dialogs.openPicture(nullptr, kind, start));
        else if (kind == QLatin1String("saveFile"))
            QVERIFY(!dialogs.saveFile(nullptr, kind, start, QStringLiteral("*"), nullptr));
        else
            QVERIFY(!dialogs.chooseFolder(nullptr, kind, start));
        QVERIFY(seen);
        QCOMPARE(stationLocks(dbFile), before);
        // The connection still works and sees its own file.
        QCOMPARE(d.scalar(QStringLiteral("select name from req_dept where id='L-1'")).toString(), QStringLiteral("x"));
    }

    // The database window's file dialogs start away from the Database folder, and its live files
    // chosen as a backup or format file are refused before anything opens them.
    void databaseWindowKeepsAwayFromTheLiveFiles()
    {
        ListsDb d;
        QVERIFY(d.ok);
        QVERIFY(d.exec(QStringLiteral("insert into req_dept (id, gen_code, name) values ('L-1', '91', 'x')")));
        const QString dbFile = d.sql().FDConn.path();
        const QString dbFolder = QDir::cleanPath(d.db.ctrl->LocalDB);
        const QStringList before = stationLocks(dbFile);
        QVERIFY(!before.isEmpty());
        platform::ScriptedDialogService &dialogs = d.db.dialogs;
        TfrmDBMan w(*d.db.ctrl, d.sql());
        for (const char *button : {"btnDBFilePath", "btnSelFmtFile", "btnBakFolder", "btnSelRecFile"}) {
            dialogs.calls.clear();
            click(&w, button);
            QCOMPARE(dialogs.calls.size(), 1);
            const QString start = QDir::cleanPath(dialogs.calls.first().dir);
            QVERIFY2(!start.isEmpty() && start != dbFolder && !start.startsWith(dbFolder + QLatin1Char('/')),
                     qPrintable(QStringLiteral("%1 starts in %2").arg(QLatin1String(button), start)));
        }
        for (const QString &live : {dbFile, dbFile + QStringLiteral("-shm")})
            for (const char *button : {"btnSelFmtFile", "btnSelRecFile"}) {
                dialogs.fileAnswers << live;
                click(&w, button);
                QCOMPARE(dialogs.messages().last(), FormatOr(d.lang().Msg_live_db_file, {live}));
                QVERIFY(!d.sql().FDConnExp.isOpen());
            }
        // The window reads through the station's connection too: no lock held before is gone.
        const QStringList after = stationLocks(dbFile);
        for (const QString &lock : before)
            QVERIFY2(after.contains(lock), qPrintable(lock + QStringLiteral(" was dropped")));
    }
};

QTEST_MAIN(TestDbLocks)
#include "tst_dblocks.moc"
