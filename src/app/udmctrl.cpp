/*
 * Builds and serves the application context: DataModuleCreate runs the start-up in a fixed order,
 * setting the folders and IniFilePath, reading Lumora.ini into the public fields, loading the text
 * table, choosing the data folder and loading the icon lists. Every ini reader and writer opens
 * the file at IniFilePath anew, so none of them works before DataModuleCreate has set that path.
 * ChooseDataPath leaves its outcome in FDataPathMissing and FDataPathSaveError, which
 * DataModuleCreate reads to pick its retry loop or its error box. The rest forwards to the
 * progress window and dialog service, logs users in and converts sizes, colours and language
 * names.
 */
#include "app/udmctrl.h"

#include "app/PYIndexUnit.h"
#include "app/uappstate.h"
#include "app/uicons.h"
#include "app/uinput_box.h"
#include "app/ulogs.h"
#include "app/upassword.h"
#include "db/udmsql.h"
#include "app/uprogress.h"
#include "platform/imaging/imagecodec.h"
#include "platform/os/inifile.h"
#include "platform/os/system.h"
#include "platform/widgets/dialogservice.h"

#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QThreadPool>
#include <QUuid>

// The process-wide context pointer; this file defines it as null and never assigns it.
TDMCTRL *DMCTRL = nullptr;

namespace {

// Section names of Lumora.ini shared by the readers and writers below.
const QString kGlobal = QStringLiteral("Global");
const QString kWorkstation = QStringLiteral("Workstation");
const QString kCapture = QStringLiteral("Capture");
const QString kDiagFont = QStringLiteral("DiagFont");
// 2^30 bytes: the free space a first-start data drive must exceed, and the GB unit of
// GetFileSizeStr.
constexpr qint64 kOneGiB = 1073741824;

// A data folder with this file holds the clinic's records; asked without opening it, since
// closing any descriptor of the live database would drop the station's locks on it.
bool holdsDatabase(const QString &dataFolder)
{
    return QFileInfo(platform::os::withSeparator(dataFolder) + QStringLiteral("Database/TarskLM.db")).isFile();
}

// Integer text as a profile file holds it: decimal, or hexadecimal after "0x".
bool parseIniInt(const QString &text, int *value)
{
    const QString t = text.trimmed();
    bool ok = false;
    qlonglong v = 0;
    // Only a "0x" or "0X" prefix selects base 16: "0x10" gives 16, "010" gives 10.
    if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else
        v = t.toLongLong(&ok, 10);
    // The range runs from INT_MIN up to UINT_MAX so unsigned 32-bit values such as colours fit;
    // "0xFFFFFFFF" passes and becomes -1 below. Text that does not parse, or lies outside that
    // range, leaves *value untouched.
    if (!ok || v < INT_MIN || v > UINT_MAX)
        return false;
    *value = int(v); // 0xFFFFFFFF style values wrap like a 32-bit integer
    return true;
}


// The language file at path read into lang, when it is there and gives every text the first
// windows need (a file without them would show those windows blank).
bool loadUsableLang(const QString &path, TLang &lang)
{
    if (!lang.LoadLang(path))
        return false;
    // Each missing required text is named in the log before the file is refused.
    const QStringList missing = lang.MissingRequired();
    if (!missing.isEmpty())
        Log->Error(QStringLiteral("Language file ") + QFileInfo(path).fileName() + QStringLiteral(" lacks: ") +
                   missing.join(QLatin1Char(' ')));
    return missing.isEmpty();
}
} // namespace

// Delegates with default Options: real dialogs, real drives, the program file's folder and a
// visible progress window.
TDMCTRL::TDMCTRL() : TDMCTRL(Options()) {}

// An injected dialog service or drive provider is used as given and not owned; otherwise one is
// created and owned here, so FDialogs and FDrives are never null after construction.
TDMCTRL::TDMCTRL(const Options &options) : FOptions(options)
{
    if (options.dialogs) {
        FDialogs = options.dialogs;
    } else {
        // Lang is already constructed when the body runs, so the owned dialog service can be given
        // it.
        FOwnedDialogs = std::make_unique<TAppDialogService>(Lang);
        FDialogs = FOwnedDialogs.get();
    }
    if (options.drives) {
        FDrives = options.drives;
    } else {
        FOwnedDrives = std::make_unique<platform::os::SystemDriveProvider>();
        FDrives = FOwnedDrives.get();
    }
}

TDMCTRL::~TDMCTRL() = default;

bool TDMCTRL::DataModuleCreate()
{
    // 1. The progress window, hidden.
    FProgress = std::make_unique<TfrmProgress>(Lang);

    // 2. Workstation identity.
    Logon = false;
    // Logon is reset and the machine id read before any folder exists; the id appears in
    // ReadSettings' workstation log line.
    WSID = platform::os::machineId();

    // 3. Program and configuration folders.
    AppPath = FOptions.appPath.isEmpty() ? platform::os::appPath() : platform::os::withSeparator(FOptions.appPath);
    // The configuration folder is made before IniFilePath is set: every ini read and write from
    // here on goes to that file, and the log directory sits beside it.
    ConfigPath = DefaultConfigPath();
    platform::os::makePath(ConfigPath);
    IniFilePath = ConfigPath + QStringLiteral("Lumora.ini");
    Log->SetLogDir(ConfigPath + QStringLiteral("logs"));
    Log->Info(QStringLiteral("Program dir: ") + AppPath);
    Log->Info(QStringLiteral("Config dir: ") + ConfigPath);

    // 4. Settings. A language given on the command line is used and kept for the next start
    // when its file is there; a missing one ends the start below like a missing configured one.
    ReadSettings();
    // The command-line language replaces the ini value for this run in every case, but is written
    // back only when lang/ holds the file, so a mistyped name does not carry over to the next
    // start.
    if (!FOptions.language.isEmpty()) {
        Language = LanguageFileFor(FOptions.language);
        Log->Info(QStringLiteral("Language from the command line: ") + Language);
        if (QFileInfo(AppPath + QStringLiteral("lang/") + Language).isFile())
            SaveIniValue(kGlobal, QStringLiteral("Language"), Language);
    }

    // 5. Text table. A file without the texts of the first windows would show them blank: it
    // counts as missing. Qt's own texts and the calendars follow the file's language.
    if (loadUsableLang(AppPath + QStringLiteral("lang/") + Language, Lang)) {
        // The locale follows the language file that was actually loaded.
        ApplyLangLocale(LangFileLocale(Language));
    } else {
        FDialogs->error(nullptr, QStringLiteral("Error"),
                        QStringLiteral("Language file is missing,please reinstall your software and restart.Click "
                                       "'OK' application will be close!"));
        // The start is not stopped here: the request makes the data-folder loop below skip its
        // retry box, and is left for the caller to honour.
        AppRequestTerminate();
    }

    // 6. Progress, as soon as its texts are there: what follows may wait for the disk.
    if (FOptions.showProgress)
        ShowProgress(0, 0, 3, 0);
    // Captions are set whether or not the window was shown.
    SetProgressCaption(Lang.Lbl_loadprogram, Lang.Lbl_loadprgui);
    // The default type that ReadSettings found absent is written only now, after the progress
    // window is up, since the write waits for the disk.
    if (FStoreDefaultType)
        SaveIniValue(kWorkstation, QStringLiteral("WSTYPEID"), QString::fromLatin1(IniKeys::DefaultWSTypeID));

    // 7. Data folder. A recorded one without its database waits for its drive or ends the start.
    bool chosen = ChooseDataPath();
    // Retries only while the recorded folder lacks its database and no termination is pending; a
    // missing data drive or a failed ini save is not retried.
    while (!chosen && !FDataPathMissing.isEmpty() && !AppTerminateRequested()) {
        // An empty text in the language file falls back to the built-in English one; the folder is
        // passed to FormatOr for its %s.
        const QString text = Lang.Msg_DMCtrl_datamissing.isEmpty()
                                 ? QStringLiteral("The database of the data folder %s cannot be found. Connect the "
                                                  "disk that holds it and click Retry, or click Close to quit.")
                                 : Lang.Msg_DMCtrl_datamissing;
        // Close, a false answer, ends the loop with chosen still false.
        if (!FDialogs->retry(nullptr, platform::DialogService::Icon::Error, Lang.Win_msgbox_cap_error,
                             FormatOr(text, {FDataPathMissing})))
            break;
        Log->Info(QStringLiteral("Data folder checked again: ") + FDataPathMissing);
        chosen = ChooseDataPath();
    }
    if (!chosen) {
        // A missing folder was already shown in the retry box, or the start is terminating, so it
        // is only logged here.
        if (!FDataPathMissing.isEmpty()) {
            Log->Error(QStringLiteral("Data folder not available, start stopped: ") + FDataPathMissing);
        } else if (FDataPathSaveError.isEmpty()) {
            Log->Error(QStringLiteral("No non-system fixed drive with >1GB free space, cannot create data dir"));
            FDialogs->error(nullptr, Lang.Win_msgbox_cap_error, Lang.Msg_DMCtrl_nodatadisk);
        } else {
            // A choice that is not kept could put the next start's data on another drive.
            QString text = Lang.Msg_DMCtrl_inisave;
            // The %s of the message is replaced by the ini path, and the writer's reason follows
            // on its own line.
            FDialogs->error(nullptr, Lang.Win_msgbox_cap_error,
                            text.replace(QStringLiteral("%s"), IniFilePath) + QStringLiteral("\n") +
                                FDataPathSaveError);
        }
        // Kept for StartupFailed(); the icon lists are not loaded on this path.
        FStartupFailed = true;
        return false;
    }

    // 8. Icon lists, in the order buttons and grids refer to them.
    FImageList16 = LoadIconList16();
    FImageList32 = LoadIconList32();

    // 9.
    ProgressStepIt();
    SetProgressCaption(Lang.Lbl_loadprogram, Lang.Lbl_loadprglg);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Configuration store

QString TDMCTRL::ReadIniString(const QString &ASection, const QString &AIdent, const QString &ADefault) const
{
    // Each call reads the file anew, so a value written by SaveIniValue is seen at once.
    return platform::iniReadString(IniFilePath, ASection, AIdent, ADefault);
}

int TDMCTRL::ReadIniInt(const QString &ASection, const QString &AIdent, int ADefault) const
{
    const platform::IniDocument doc = platform::IniDocument::load(IniFilePath);
    // An absent key gives ADefault; a present one that does not parse, such as "abc" or "12.5",
    // also gives ADefault.
    if (!doc.contains(ASection, AIdent))
        return ADefault;
    int value = 0;
    return parseIniInt(doc.value(ASection, AIdent), &value) ? value : ADefault;
}

bool TDMCTRL::ReadIniBool(const QString &ASection, const QString &AIdent, bool ADefault) const
{
    const platform::IniDocument doc = platform::IniDocument::load(IniFilePath);
    if (!doc.contains(ASection, AIdent))
        return ADefault;
    const QString text = doc.value(ASection, AIdent);
    // Written as "True"/"False"; read as an integer where anything but 0 is true.
    if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    int value = 0;
    // Any other text gives false, not ADefault: "False" and "yes" fail to parse and read as false,
    // "2" reads as true and "0x0" as false.
    return parseIniInt(text, &value) ? value != 0 : false;
}

bool TDMCTRL::SaveIniValue(const QString &ASection, const QString &AIdent, const QString &AValue,
                           QString *AError) const
{
    QString error;
    if (platform::iniWriteString(IniFilePath, ASection, AIdent, AValue, &error))
        return true;
    // The failure is logged with its section and key before the caller decides what to show.
    Log->ErrorFmt(QStringLiteral("Settings write failed: [%s] %s: %s"), {ASection, AIdent, error});
    if (AError)
        *AError = error;
    return false;
}

// Each key is read with its own default, so a missing ini still yields a working set of values;
// the data path is left to ChooseDataPath.
void TDMCTRL::ReadSettings()
{
    // The default is the file that LanguageFileFor maps "zh" to.
    Language = ReadIniString(kGlobal, QStringLiteral("Language"), QStringLiteral("2052.lng"));
    RememberMe = ReadIniBool(kGlobal, QStringLiteral("RememberMe"), false);
    LogonName = ReadIniString(kGlobal, QStringLiteral("LogonName"), QString());
    HelpURL = ReadIniString(kGlobal, QStringLiteral("HelpURL"), QString());
    HomeURL = ReadIniString(kGlobal, QStringLiteral("HomeURL"), QString());
    ContactURL = ReadIniString(kGlobal, QStringLiteral("ContactURL"), QString());

    // A station without a type takes the default one, stored once the progress window shows.
    FStoreDefaultType = ReadIniString(kWorkstation, QStringLiteral("WSTYPEID"), QString()).isEmpty();
    WSCODE = ReadIniString(kWorkstation, QStringLiteral("WSCODE"), QStringLiteral("N/A"));
    WSTYPEID = ReadIniString(kWorkstation, QStringLiteral("WSTYPEID"), QString::fromLatin1(IniKeys::DefaultWSTypeID));
    WSROOM = ReadIniString(kWorkstation, QStringLiteral("WSROOM"), QStringLiteral("N/A"));
    WSMODEL = ReadIniString(kWorkstation, QStringLiteral("WSMODEL"), QStringLiteral("N/A"));
    if (!WSTYPEID.isEmpty()) {
        // 36 is the length of a GUID without braces, the form GenGUID produces; other text is kept
        // but warned about.
        if (WSTYPEID.size() != 36)
            Log->WarnFmt(QStringLiteral("WSTYPEID is not a dic_data GUID: %s, please reset workstation type"),
                         {WSTYPEID});
        Log->InfoFmt(QStringLiteral("Workstation from INI: id=%s code=%s type=%s room=%s model=%s"),
                     {WSID, WSCODE, WSTYPEID, WSROOM, WSMODEL});
    } else {
        Log->Warn(QStringLiteral("Workstation type not set in INI, go to system setting"));
    }

    VideoSource = quint8(ReadIniInt(kCapture, QStringLiteral("VideoSource"), 0));
    VideoWidth = ReadIniInt(kCapture, QStringLiteral("VideoWidth"), 320);
    VideoHeight = ReadIniInt(kCapture, QStringLiteral("VideoHeight"), 240);
    VideoFormat = ReadIniString(kCapture, QStringLiteral("VideoFormat"), QStringLiteral("RGB24"));
    VideoTestSource = ReadIniBool(kCapture, QStringLiteral("TestSource"), false);
    PictureLimitMP = ReadIniInt(kCapture, QStringLiteral("PictureLimitMP"), 100);
    // A zero or negative limit would refuse every picture, so it falls back to 100.
    if (PictureLimitMP <= 0) {
        Log->WarnFmt(QStringLiteral("Picture limit %s megapixels in INI is not a size, using 100"), {QString::number(PictureLimitMP)});
        PictureLimitMP = 100;
    }
    // Multiplied in 64 bits: 3000 MP is 3,000,000,000 pixels, beyond the range of int.
    platform::imaging::setPixelLimit(qint64(PictureLimitMP) * 1'000'000);
    const int picFormat = ReadIniInt(kCapture, QStringLiteral("PicFormat"), 0);
    // Only 0 to 7 are accepted; anything else, such as 9, becomes 0 and the comparison below then
    // warns.
    PicFormat = picFormat >= 0 && picFormat <= 7 ? quint8(picFormat) : 0;
    if (PicFormat != picFormat)
        Log->WarnFmt(QStringLiteral("Picture format %s in INI is not known, saving as JPEG"), {QString::number(picFormat)});

    DiagFontName = ReadIniString(kDiagFont, QStringLiteral("Name"), QStringLiteral("宋体"));
    DiagFontSize = quint8(ReadIniInt(kDiagFont, QStringLiteral("Size"), 10));
    // 16777215 is 0xFFFFFF, matching the field's declared default; parseIniInt's wrap lets stored
    // values up to 0xFFFFFFFF survive the int round trip.
    DiagFontColor = quint32(ReadIniInt(kDiagFont, QStringLiteral("Color"), 16777215));
}

bool TDMCTRL::SaveLogonRegistry()
{
    // Written only when changed: each write waits for the disk, and the main window waits for it.
    const platform::IniDocument stored = platform::IniDocument::load(IniFilePath);
    const QString remember = RememberMe ? QStringLiteral("True") : QStringLiteral("False");
    bool ok = true;
    // Each key is compared with its stored text, so a value that matches is not written again.
    for (const auto &[key, value] : {std::pair{QStringLiteral("LogonName"), LogonName},
                                     std::pair{QStringLiteral("RememberMe"), remember}})
        if (stored.value(kGlobal, key) != value)
            ok = SaveIniValue(kGlobal, key, value) && ok;
    return ok;
}

bool TDMCTRL::SaveDiagFontReg()
{
    // The same pattern: every key is written even after an earlier failure, and the result is
    // false if any write failed.
    bool ok = SaveIniValue(kDiagFont, QStringLiteral("Name"), DiagFontName);
    ok = SaveIniValue(kDiagFont, QStringLiteral("Size"), QString::number(DiagFontSize)) && ok;
    ok = SaveIniValue(kDiagFont, QStringLiteral("Color"), QString::number(DiagFontColor)) && ok;
    return ok;
}

bool TDMCTRL::SaveWSParams(const QString &ACode, const QString &ATypeID, const QString &ARoom,
                           const QString &ADevModel, QString *AError)
{
    // The fields change before the writes, so the context keeps the new values for this run even
    // when the ini cannot take them.
    WSCODE = ACode;
    WSTYPEID = ATypeID;
    WSROOM = ARoom;
    WSMODEL = ADevModel;
    QString error;
    bool ok = true;
    for (const auto &[key, value] : {std::pair{"WSCODE", ACode}, std::pair{"WSTYPEID", ATypeID},
                                     std::pair{"WSROOM", ARoom}, std::pair{"WSMODEL", ADevModel}}) {
        QString failure;
        if (!SaveIniValue(kWorkstation, QString::fromLatin1(key), value, &failure)) {
            // Only the first failure's reason is kept for *AError.
            if (ok)
                error = failure;
            ok = false;
        }
    }
    // *AError is set even on success, then to an empty string.
    if (AError)
        *AError = error;
    Log->InfoFmt(QStringLiteral("Workstation params saved: code=%s type=%s room=%s model=%s"),
                 {ACode, ATypeID, ARoom, ADevModel});
    return ok;
}

QString TDMCTRL::WSDisplayName() const
{
    // Code "R1" and model "X2" give "R1-X2"; with one empty the other alone is returned, with both
    // empty an empty string.
    if (!WSCODE.isEmpty() && !WSMODEL.isEmpty())
        return WSCODE + QLatin1Char('-') + WSMODEL;
    return WSCODE.isEmpty() ? WSMODEL : WSCODE;
}

// ---------------------------------------------------------------------------------------------
// Data folder

QString TDMCTRL::DefaultConfigPath()
{
    // Falls back to /ProgramData when the platform gives no common data folder.
    QString root = platform::os::commonAppDataFolder();
    if (root.isEmpty())
        root = QStringLiteral("/ProgramData");
    // Trailing slashes are dropped so the join has one separator: "C:/ProgramData/" gives
    // "C:/ProgramData/Lumora/". The size check keeps a bare root.
    while (root.size() > 1 && root.endsWith(QLatin1Char('/')))
        root.chop(1);
    return root + QStringLiteral("/Lumora/");
}

bool TDMCTRL::ChooseDataPath()
{
    // Both outcome fields are cleared first, since DataModuleCreate calls this again on each retry
    // and reads them afterwards.
    FDataPathSaveError.clear();
    FDataPathMissing.clear();
    const QString stored = ReadIniString(kGlobal, QStringLiteral("DataPath"), QString());
    QString value;
    const QList<platform::os::Drive> drives = FDrives->drives();
    // The system drive is cleaned like every drive root below so that they compare as equal text.
    const QString systemDrive = QDir::cleanPath(FDrives->systemDrive());

    if (!stored.isEmpty()) {
        // A recorded folder is where the clinic's records are. It is used where it is, or the
        // start waits for it: a new database elsewhere would look as if every patient were gone.
        value = platform::os::withSeparator(stored);
        if (!holdsDatabase(value)) {
            Log->Error(QStringLiteral("Data folder in INI holds no database (disk not connected?): ") + value);
            // Recorded so the caller can name the folder and wait for its drive.
            FDataPathMissing = value;
            return false;
        }
        QList<platform::os::Drive> all = drives;
        // The system drive is appended with zero free space so that driveOfPath has it among its
        // candidates.
        all << platform::os::Drive{systemDrive, platform::os::Drive::Type::Fixed, 0};
        if (platform::os::driveOfPath(value, all) == systemDrive)
            Log->Warn(QStringLiteral("DataPath in INI is on system drive, kept as it holds the database: ") + value);
    } else {
        // The first start. A drive that already holds a database (settings lost, system disk
        // reinstalled) is the data drive, whatever the others offer.
        Log->Info(QStringLiteral("System drive: ") + systemDrive + QStringLiteral(" (excluded from data dir)"));
        const platform::os::Drive *best = nullptr;
        const platform::os::Drive *withData = nullptr;
        // The pointers below point into drives, which lives until the function returns.
        for (const platform::os::Drive &d : drives) {
            // The system drive and every non-fixed drive are skipped.
            if (QDir::cleanPath(d.root) == systemDrive || d.type != platform::os::Drive::Type::Fixed)
                continue;
            const QString root = platform::os::withSeparator(QDir::cleanPath(d.root));
            // A drive holding a database wins whatever its free space, and need not exceed 1 GiB;
            // among several, the one with most free space wins.
            if (holdsDatabase(root + QStringLiteral("Lumora/")) && (!withData || d.freeBytes > withData->freeBytes))
                withData = &d;
            // Without a database, a drive needs strictly more than 1 GiB free and the largest
            // wins. Example: D with 500 MB holding a database and E with 200 GB empty give D; with
            // no database anywhere, E.
            if (d.freeBytes > kOneGiB && (!best || d.freeBytes > best->freeBytes))
                best = &d;
        }
        if (withData) {
            Log->Info(QStringLiteral("Database found on drive: ") + QDir::cleanPath(withData->root));
            best = withData;
        }
        // With no database and no drive over 1 GiB, FDataPathMissing and FDataPathSaveError both
        // stay empty, which tells the caller which case this is.
        if (!best) {
            Log->Warn(QStringLiteral("No non-system fixed drive with >1GB free space"));
            return false;
        }
        const QString driveRoot = platform::os::withSeparator(QDir::cleanPath(best->root));
        Log->InfoFmt(QStringLiteral("Selected data drive: %s (free %s)"), {driveRoot, GetFileSizeStr(best->freeBytes)});
        value = driveRoot + QStringLiteral("Lumora/");
    }

    // The folder and its Database/ and Imglib/ subfolders are made before the choice is saved.
    DataPath = platform::os::withSeparator(value);
    platform::os::makePath(DataPath);
    LocalDB = DataPath + QStringLiteral("Database/");
    LocalIMG = DataPath + QStringLiteral("Imglib/");
    platform::os::makePath(LocalDB);
    platform::os::makePath(LocalIMG);
    Log->Info(QStringLiteral("Data dir: ") + DataPath);
    Log->Info(QStringLiteral("Database: ") + LocalDB);
    Log->Info(QStringLiteral("Image library: ") + LocalIMG);
    // A start that keeps the stored folder has nothing to write.
    if (stored != DataPath && !SaveIniValue(kGlobal, QStringLiteral("DataPath"), DataPath, &FDataPathSaveError))
        return false;
    // Reached when the stored text already equals DataPath or the write succeeded; a stored
    // "D:/Lumora" differs from "D:/Lumora/" and so is rewritten once in the separator form.
    return true;
}

// ---------------------------------------------------------------------------------------------
// Progress window and input box

void TDMCTRL::ShowProgress(quint8 BarStyle, int Min, int Max, int BPosition)
{
    // Each progress call is ignored while FProgress is null, that is before DataModuleCreate has
    // made the window.
    if (FProgress)
        FProgress->ShowProgress(BarStyle, Min, Max, BPosition);
}

void TDMCTRL::SetProgressCaption(const QString &Title, const QString &Comment)
{
    if (FProgress)
        FProgress->SetProgressCaption(Title, Comment);
}

void TDMCTRL::ProgressStepIt()
{
    if (FProgress)
        FProgress->ProgressStepIt();
}

void TDMCTRL::CloseProgress()
{
    if (FProgress)
        FProgress->CloseProgress();
}

QString TDMCTRL::InputBox(const QString &Title, const QString &CaptionTxt, const QString &btnOK,
                          const QString &btnCancel, const QString &EdtTxt, bool InputStr)
{
    // InputStr goes to the dialog service negated.
    return FDialogs->inputBox(nullptr, Title, CaptionTxt, btnOK, btnCancel, EdtTxt, !InputStr);
}

// ---------------------------------------------------------------------------------------------
// Small services

QString TDMCTRL::PswMD5(const QString &Password) { return LegacyPasswordMD5(Password); }

bool TDMCTRL::LoginVerify(const QString &uname, const QString &upass, bool *disabled)
{
    // *disabled is cleared first so that it is false on every path that does not reach the
    // database's answer.
    if (disabled)
        *disabled = false;
    // Without a database module no user can log in; Logon is set to false and returned.
    if (!DMSQL)
        return Logon = false;
    TDMSQL::TLoginUser user;
    const TDMSQL::TLoginResult r = DMSQL->LoginVerify(uname, upass, user);
    if (disabled)
        *disabled = r == TDMSQL::TLoginResult::Disabled;
    // A disabled account gives a result other than Ok, so it stays logged out while *disabled is
    // true.
    Logon = r == TDMSQL::TLoginResult::Ok;
    // The user fields change only on success; a failed attempt leaves them as they were.
    if (Logon) {
        Admin = user.Admin;
        UDuty = user.UDuty;
        UDisName = user.UDisName;
        ULName = user.ULName;
        UFName = user.UFName;
        UserID = user.UserID;
    }
    return Logon;
}

QString TDMCTRL::GenGUID()
{
    // Gives 36 uppercase characters without braces, the length ReadSettings expects of WSTYPEID.
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

QString TDMCTRL::GetPYCode(const QString &DesStr) { return ::GetPYCode(DesStr); }

QString TDMCTRL::GetFileSizeStr(qint64 iFileSize)
{
    // The default locale decides the separators; DefaultNumberOptions keeps group separators in
    // the exact figure.
    QLocale locale;
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    const QString exact = locale.toString(iFileSize);
    const double n = double(iFileSize);
    if (iFileSize < 1024)
        return exact + QStringLiteral("  bytes");
    QString text;
    // In an English locale, 1536 gives "1.5  KB  (1,536  bytes)", 1073741824 gives "1.00  GB
    // (1,073,741,824  bytes)", and 512 gives "512  bytes" alone.
    if (iFileSize < 1048576)
        text = locale.toString(n / 1024.0, 'f', 1) + QStringLiteral("  KB");
    else if (iFileSize < kOneGiB)
        text = locale.toString(n / 1048576.0, 'f', 1) + QStringLiteral("  MB");
    else
        text = locale.toString(n / double(kOneGiB), 'f', 2) + QStringLiteral("  GB");
    return text + QStringLiteral("  (") + exact + QStringLiteral("  bytes)");
}

void TDMCTRL::AdvDBCbbSelectItemID(const QString &ItemID, QComboBox *AdvDBCbb)
{
    if (!AdvDBCbb)
        return;
    // Selects the first item whose data, as text, equals ItemID; without a match the current
    // selection is unchanged.
    for (int i = 0; i < AdvDBCbb->count(); ++i) {
        if (AdvDBCbb->itemData(i).toString() == ItemID) {
            AdvDBCbb->setCurrentIndex(i);
            return;
        }
    }
}

// The low byte is red, the next green and the next blue, and the top byte is ignored. Example:
// 0x00FF8000 gives red 0x00, green 0x80, blue 0xFF.
QColor TDMCTRL::WinColorToQColor(quint32 c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

quint32 TDMCTRL::QColorToWinColor(const QColor &c)
{
    // Alpha is dropped, so a round trip keeps only the three colour bytes.
    return quint32(c.red()) | (quint32(c.green()) << 8) | (quint32(c.blue()) << 16);
}

QString TDMCTRL::LanguageFileFor(const QString &Arg)
{
    // "English" gives "1033.lng", " ZH " gives "2052.lng", "/tmp/fr" gives "fr.lng", "de.LNG"
    // stays as it is, and empty text stays empty.
    const QString a = Arg.trimmed();
    if (a.compare(QLatin1String("en"), Qt::CaseInsensitive) == 0 || a.compare(QLatin1String("english"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("1033.lng");
    if (a.compare(QLatin1String("zh"), Qt::CaseInsensitive) == 0 || a.compare(QLatin1String("chinese"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("2052.lng");
    // Only the file name is kept, because callers join the result to the program's lang/ folder.
    QString name = QFileInfo(a).fileName();
    if (!name.isEmpty() && !name.endsWith(QLatin1String(".lng"), Qt::CaseInsensitive))
        name += QStringLiteral(".lng");
    return name;
}

QList<QPair<QString, QString>> TDMCTRL::LanguageFiles() const
{
    QList<QPair<QString, QString>> files;
    const QDir dir(AppPath + QStringLiteral("lang"));
    // Files come sorted by name; those that fail loadUsableLang are left out.
    for (const QString &name : dir.entryList({QStringLiteral("*.lng")}, QDir::Files, QDir::Name)) {
        TLang lang;
        if (!loadUsableLang(dir.filePath(name), lang))
            continue;
        // A file without its own language name is listed under its file name.
        files.append({name, lang.Lbl_langname.isEmpty() ? name : lang.Lbl_langname});
    }
    return files;
}

bool TDMCTRL::SwitchLanguage(const QString &FileName)
{
    // The file is loaded into a local table first, so a failure leaves Lang, Language and the
    // locale unchanged.
    TLang lang;
    if (FileName.isEmpty() || !loadUsableLang(AppPath + QStringLiteral("lang/") + FileName, lang)) {
        Log->Warn(QStringLiteral("Language not switched, file unusable: ") + FileName);
        return false;
    }
    Lang = lang;
    Language = FileName;
    ApplyLangLocale(LangFileLocale(Language));
    SaveIniValue(kGlobal, QStringLiteral("Language"), Language);
    Log->Info(QStringLiteral("Language switched: ") + Language);
    return true;
}
