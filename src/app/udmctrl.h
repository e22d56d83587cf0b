#pragma once
// The application context: folders, configuration, workstation and user fields, the text table,
// icon lists, the progress window and the dialog service that every module and window uses.

#include "app/ulang.h"

#include <QColor>
#include <QList>
#include <QPixmap>
#include <QString>
#include <functional>
#include <memory>

class QComboBox;
class QImage;
class QObject;
class QThreadPool;
class QWidget;
class TfrmProgress;
struct TCapFile;

namespace platform {
class DialogService;
namespace os {
class DriveProvider;
}
} // namespace platform

// Every key of Lumora.ini the program reads, with its default.
namespace IniKeys {
inline constexpr const char *DefaultWSTypeID = "F708652A-4DB0-4709-BF14-25F2B57E28A7";
}

class TDMCTRL
{
public:
    // What start-up may be given in place of the real machine (tests and evaluation).
    struct Options {
        QString appPath;                                   // empty: the program file's folder
        platform::DialogService *dialogs = nullptr;        // not owned; empty: real dialogs
        const platform::os::DriveProvider *drives = nullptr; // not owned; empty: the real drives
        bool showProgress = true;                          // false keeps the progress window hidden
        QString language = QString(); // a language file's name, or "en" / "zh": used and kept in the settings
    };

    TDMCTRL();
    explicit TDMCTRL(const Options &options);
    ~TDMCTRL();
    TDMCTRL(const TDMCTRL &) = delete;
    TDMCTRL &operator=(const TDMCTRL &) = delete;

    // The creation handler: folders, configuration, text table, data folder, progress window,
    // icon lists. False when start-up cannot go on (no data folder).
    bool DataModuleCreate();
    bool StartupFailed() const { return FStartupFailed; }

    // Configuration store (each call opens Lumora.ini anew).
    QString ReadIniString(const QString &ASection, const QString &AIdent, const QString &ADefault) const;
    int ReadIniInt(const QString &ASection, const QString &AIdent, int ADefault) const;
    bool ReadIniBool(const QString &ASection, const QString &AIdent, bool ADefault) const;
    // Writers give false, log the failure and leave the file as it was when a value cannot be
    // written (the context keeps the new value for this run); *AError says why.
    bool SaveIniValue(const QString &ASection, const QString &AIdent, const QString &AValue,
                      QString *AError = nullptr) const;
    bool SaveLogonRegistry();
    bool SaveDiagFontReg();
    // The language files of the program folder's lang/, each with the name it gives itself.
    QList<QPair<QString, QString>> LanguageFiles() const;
    // Makes the language file FileName (a name in lang/) the program's: its texts, its locale,
    // and the setting for the next start. False, and nothing changed, when the file cannot run
    // the program (missing, or without the texts of the first windows).
    bool SwitchLanguage(const QString &FileName);
    // The language file a command line names: "en" and "zh" stand for the shipped files, a
    // name without its ".lng" gets it, a path its file name.
    static QString LanguageFileFor(const QString &Arg);
    // Sets the four workstation fields, then writes them; false with the first failure's text in
    // *AError when a key could not be written.
    bool SaveWSParams(const QString &ACode, const QString &ATypeID, const QString &ARoom, const QString &ADevModel,
                      QString *AError = nullptr);
    QString WSDisplayName() const;
    // The reading at start-up: every key into its field (data folder excepted).
    void ReadSettings();

    // Progress window and input box.
    void ShowProgress(quint8 BarStyle, int Min, int Max, int BPosition);
    void SetProgressCaption(const QString &Title, const QString &Comment);
    void ProgressStepIt();
    void CloseProgress();
    QString InputBox(const QString &Title, const QString &CaptionTxt, const QString &btnOK, const QString &btnCancel,
                     const QString &EdtTxt, bool InputStr);
    TfrmProgress *ProgressWindow() const { return FProgress.get(); }

    // The old unsalted password hash (kept for stored hashes of older databases).
    static QString PswMD5(const QString &Password);
    // Logs the user in against the database: fills Logon, Admin, UserID and the names. A
    // disabled account that gave the right password sets *disabled and stays logged out.
    bool LoginVerify(const QString &uname, const QString &upass, bool *disabled = nullptr);

    static QString GenGUID();
    static QString GetPYCode(const QString &DesStr);
    static QString GetFileSizeStr(qint64 iFileSize);
    static void AdvDBCbbSelectItemID(const QString &ItemID, QComboBox *AdvDBCbb);

    // ---- Captured files (capture/udmctrl_capture.cpp) ----
    // Writes the frame to the image library in the format PicFormat and stores its media row
    // under the current series (none while the image list is closed). Throws ECapFileError with
    // the reason for the user when the file cannot be written (no row then) or its row cannot be
    // stored (the file stays).
    void SaveCapFile(const QImage &SrcBMP);
    // The same without holding up the interface thread, which calls it: what identifies the
    // picture (study, series, acquisition number, time) is fixed now; the frame is encoded and
    // written on a worker, one capture after another in the order asked, and its row is stored
    // back on this thread with that identity, whether context still lives or not; done runs with
    // the outcome while context lives. SrcBMP must own its pixels.
    void SaveCapFileAsync(const QImage &SrcBMP, QObject *context, std::function<void(const TCapFile &)> done = {});
    // Captures handed over whose rows are not stored yet: of one study, or of all for an empty id.
    int PendingCapFiles(const QString &StudyID = QString()) const;
    // Waits for the writer, at most Msecs (-1: as long as it takes), then stores the row of every
    // file written so far. True when no capture is pending any more.
    bool WaitCapFiles(int Msecs = -1);
    // The study is abandoned: a capture of it still being written leaves neither file nor row.
    void DropCapFiles(const QString &StudyID);
    // ---- The image viewer (studies/uimage_view.cpp) ----
    // Shows the current row of the image list FDQryMedia in the viewer window: pictures only
    // (type "P"); a missing or unreadable file is said in a box and no viewer opens.
    void ImageView(QWidget *parent = nullptr);
    static qint64 GetFileSize(const QString &FilePath);
    static qint64 GetFolderSize(const QString &FolderPath);

    platform::DialogService &Dialogs() const { return *FDialogs; }
    // The machine's drives, as the data folder was chosen from them.
    const platform::os::DriveProvider &Drives() const { return *FDrives; }
    const QList<QPixmap> &ImageList16() const { return FImageList16; }
    const QList<QPixmap> &ImageList32() const { return FImageList32; }

    // Chooses the data folder: the recorded one when it holds the database, a new one on a data
    // drive only when none was ever recorded. False when the recorded folder holds no database
    // (DataPathMissing() names it), when no data drive can be found, or when the choice cannot
    // be kept in Lumora.ini (DataPathSaveError() then says why). Public for tests.
    bool ChooseDataPath();
    QString DataPathSaveError() const { return FDataPathSaveError; }
    QString DataPathMissing() const { return FDataPathMissing; }

    // The configuration folder of this machine, with a trailing separator.
    static QString DefaultConfigPath();

    // Fields read directly by every module and window.
    bool Logon = false;
    bool Admin = false;
    bool RememberMe = false;
    QString LogonName;
    QString UserID, UDisName, UFName, ULName, UDuty;
    QString AppPath, ConfigPath, IniFilePath, DataPath, LocalDB, LocalIMG;
    QString HelpURL, HomeURL, ContactURL;
    QString Language;
    QString WSID, WSCODE, WSTYPEID, WSROOM, WSMODEL;
    QString SysName;
    QString HospitalName, HospitalEName, Advert;
    quint8 VideoSource = 0;
    qint32 VideoWidth = 320;
    qint32 VideoHeight = 240;
    QString VideoFormat = QStringLiteral("RGB24");
    quint8 PicFormat = 0;
    // Lists the test pattern as one more capture device (demonstrations and tests).
    bool VideoTestSource = false;
    // Pictures declaring more pixels than this are not read (viewer, gallery, reports): a few
    // bytes of a damaged or hostile file may declare gigapixels.
    qint32 PictureLimitMP = 100;
    QString DiagFontName;
    quint8 DiagFontSize = 10;
    quint32 DiagFontColor = 0xFFFFFF;
    TLang Lang;

    // A Windows colour value (0x00BBGGRR) as a colour, and back.
    static QColor WinColorToQColor(quint32 c);
    static quint32 QColorToWinColor(const QColor &c);

private:
    Options FOptions;
    std::unique_ptr<platform::DialogService> FOwnedDialogs;
    platform::DialogService *FDialogs = nullptr;
    std::unique_ptr<platform::os::DriveProvider> FOwnedDrives;
    const platform::os::DriveProvider *FDrives = nullptr;
    std::unique_ptr<TfrmProgress> FProgress;
    bool FStoreDefaultType = false; // no workstation type in the settings yet
    QList<QPixmap> FImageList16, FImageList32;
    bool FStartupFailed = false;
    QString FDataPathSaveError;
    QString FDataPathMissing;
    // Written files waiting for their rows, and what the interface thread keeps of each capture.
    struct TCapQueue;
    std::shared_ptr<TCapQueue> FCapQueue;
    void drainCapFiles(bool Queued);
    // Declared in this order so that the writer, which waits for its work, goes first.
    std::unique_ptr<QObject> FCapNotifier;
    std::unique_ptr<QThreadPool> FCapWriter;
};

// The program-wide application context.
extern TDMCTRL *DMCTRL;
