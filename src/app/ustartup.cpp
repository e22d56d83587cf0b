#include "app/ustartup.h"

#include "app/uprogress.h"

#include "app/uappstate.h"
#include "app/udmctrl.h"
#include "app/uinstance.h"
#include "app/ulogin.h"
#include "app/uicons.h"
#include "app/ulauncher.h"
#include "app/ulogs.h"
#include "app/ustation.h"
#include "app/umain.h"
#include "dicom/udicom.h"
#include "capture/ucapsweep.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "reports/udmprint.h"
#include "platform/widgets/dialogservice.h"

#include "platform/widgets/applook.h"

#include <QApplication>
#include <QFile>

void ApplyAppLook(QApplication &app)
{
    // The sheet lives in a static library: nothing would pull it into the program otherwise.
    Q_INIT_RESOURCE(lumora);
    QFile qss(QStringLiteral(":/style/lumora.qss"));
    const QString sheet = qss.open(QIODevice::ReadOnly) ? QString::fromUtf8(qss.readAll()) : QString();
    platform::widgets::applyLook(app, sheet);
}

namespace {

// A fresh installation has no administrator password: the first start asks for one before the
// login. False when the user gave none (no login is then possible).
bool EnsureAdminPassword(TDMCTRL &ctrl, TDMSQL &sql)
{
    if (!sql.AdminPasswordMissing())
        return true;
    QString id;
    const QString name = sql.FirstAdminWithoutPassword(&id);
    if (id.isEmpty())
        return true;
    ctrl.CloseProgress();
    TfrmAdminPassword w(ctrl, name);
    if (w.exec() != QDialog::Accepted)
        return false;
    if (!sql.SetUserPassword(id, w.password())) {
        Log->Error(QStringLiteral("Administrator password could not be stored: ") + sql.FDConn.lastError());
        ctrl.Dialogs().error(nullptr, ctrl.Lang.Win_msgbox_cap_error, sql.FDConn.lastError());
        return false;
    }
    Log->Info(QStringLiteral("Administrator password set, user=") + name);
    return true;
}

// One station per database: a second station on the same data folder ends here, before it
// touches the database, with the name of the station that has it. False when the start must end.
bool HoldStation(TDMCTRL &ctrl, TStationLock &station)
{
    switch (station.Acquire(TStationLock::HolderText(ctrl))) {
    case TStationLock::TResult::Acquired:
        Log->Info(QStringLiteral("Station lock held: ") + station.FileName());
        if (!station.ErrorString().isEmpty())
            Log->Warn(QStringLiteral("Station name not written: ") + station.ErrorString());
        return true;
    case TStationLock::TResult::Unguarded:
        Log->Warn(QStringLiteral("Station lock not available, database not guarded: ") + station.ErrorString());
        return true;
    case TStationLock::TResult::InUse:
        break;
    }
    Log->Error(QStringLiteral("Database in use by workstation %1, start stopped: %2")
                   .arg(station.Holder(), station.FileName()));
    ctrl.CloseProgress();
    const QString text = ctrl.Lang.Msg_DMCtrl_dbinuse.isEmpty()
                             ? QStringLiteral("The database is in use by workstation %s.")
                             : ctrl.Lang.Msg_DMCtrl_dbinuse;
    ctrl.Dialogs().error(nullptr, ctrl.Lang.Win_msgbox_cap_error, FormatOr(text, {station.Holder()}));
    return false;
}

} // namespace

TDMSQLConfig DatabaseConfig(const TDMCTRL &ctrl)
{
    TDMSQLConfig c;
    c.DatabaseFile = ctrl.LocalDB + QStringLiteral("TarskLM.db");
    c.Password = ctrl.ReadIniString(QStringLiteral("Database"), QStringLiteral("Password"),
                                    QString::fromLatin1(DefaultLocalDBPassword));
    c.ScriptFolder = ctrl.ConfigPath + QStringLiteral("db/");
    c.ImageFolder = ctrl.LocalIMG;
    return c;
}

bool StartDatabase(TDMCTRL &ctrl, TDMSQL &sql)
{
    ctrl.SetProgressCaption(ctrl.Lang.Lbl_loadprogram, ctrl.Lang.Lbl_loadprgdb);
    // An upgrade moves the bar of a progress window that is on screen.
    sql.MigrationProgress = [&ctrl](int done, int total) {
        if (ctrl.ProgressWindow() && ctrl.ProgressWindow()->isVisible())
            ctrl.ShowProgress(0, 0, total, done);
    };
    sql.DataModuleCreate();
    sql.MigrationProgress = nullptr;
    switch (sql.StartFailure) {
    case TDMSQL::TStartFailure::None:
        break;
    case TDMSQL::TStartFailure::InitFailed:
        ctrl.Dialogs().error(nullptr, ctrl.Lang.Win_msgbox_cap_error,
                             FormatOr(ctrl.Lang.Msg_DMSQL_dbinitfail,
                                      {sql.Config().ScriptFolder, Log->CurrentFileName()}));
        break;
    case TDMSQL::TStartFailure::Raised:
        ctrl.Dialogs().error(nullptr, ctrl.Lang.Win_error_cap, ctrl.Lang.Msg_db_openfail + QStringLiteral("\r\n") + sql.StartError);
        break;
    }
    if (!sql.DBReady)
        AppRequestTerminate();
    return sql.DBReady;
}

int RunWorkstation(QApplication &app, const TDMCTRL::Options &options)
{
    app.setApplicationName(QString::fromLatin1(AppTitle));
    app.setApplicationDisplayName(QString::fromLatin1(AppTitle));
    app.setQuitOnLastWindowClosed(false);
    ApplyAppLook(app);
    app.setWindowIcon(QIcon(LoadPicture(QStringLiteral("png_app_logo_32"))));

    // One workstation per configuration folder: a second start hands over to the first and ends.
    TInstanceGuard instance(TDMCTRL::DefaultConfigPath());
    if (!instance.Start(options))
        return 0;

    // Modules in their order; destroyed in reverse at the end of this scope.
    auto ctrl = std::make_unique<TDMCTRL>(options);
    DMCTRL = ctrl.get();
    std::unique_ptr<TStationLock> station; // held until the database module is gone
    std::unique_ptr<TDMSQL> sql;
    std::unique_ptr<TDMList> list;
    std::unique_ptr<TDMPrint> print;
    std::unique_ptr<TDicomService> dicom;
    std::unique_ptr<Tfmain> mainWindow;
    int rc = 1;

    // A missing data drive stops start-up where it happens, and so does a database that another
    // station is using.
    bool started = ctrl->DataModuleCreate();
    if (started) {
        station = std::make_unique<TStationLock>(TStationLock::LockFileFor(DatabaseConfig(*ctrl).DatabaseFile));
        started = HoldStation(*ctrl, *station);
    }
    if (started) {
        sql = std::make_unique<TDMSQL>(DatabaseConfig(*ctrl));
        DMSQL = sql.get();
        StartDatabase(*ctrl, *sql);
        list = std::make_unique<TDMList>(*sql);
        DMList = list.get();
        print = std::make_unique<TDMPrint>(*sql, *ctrl);
        DMPrint = print.get();

        // After a termination request no login is possible.
        if (!AppTerminateRequested() && sql->DBReady && EnsureAdminPassword(*ctrl, *sql)) {
            Tflogin login(*ctrl);
            login.exec();
        }
        if (ctrl->Logon) {
            sql->SetCaptionLanguage(LangFileLocale(ctrl->Language));
            RegisterLauncherWindows();
            // Sending to the archive picks up what an earlier run left queued.
            dicom = std::make_unique<TDicomService>(*ctrl, *sql, print.get());
            DicomService = dicom.get();
            mainWindow = std::make_unique<Tfmain>(*ctrl, *sql);
            mainWindow->show();
            // What an earlier run left half done in the image library, set aside meanwhile.
            StartImageLibrarySweep(*ctrl, *sql);
            app.setQuitOnLastWindowClosed(true);
            rc = app.exec();
        } else {
            rc = AppTerminateRequested() ? 1 : 0;
        }
    }

    mainWindow.reset();
    DicomService = nullptr;
    dicom.reset();
    DMPrint = nullptr;
    print.reset();
    DMList = nullptr;
    list.reset();
    DMSQL = nullptr;
    sql.reset();
    station.reset();
    DMCTRL = nullptr;
    ctrl.reset();
    return rc;
}

TDMCTRL::Options CommandLineOptions(const QStringList &args)
{
    TDMCTRL::Options options;
    for (int i = 1; i < args.size(); ++i) {
        const QString &a = args.at(i);
        if ((a == QLatin1String("--language") || a == QLatin1String("-language")) && i + 1 < args.size())
            options.language = args.at(++i);
        else if (a.startsWith(QLatin1String("--language=")))
            options.language = a.mid(int(qstrlen("--language=")));
    }
    return options;
}
