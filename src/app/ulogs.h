#pragma once
// The program's daily log: one UTF-8 file a day, rotated by size, safe from any thread.
// Logging never raises.

#include <QMutex>
#include <QStringEncoder>
#include <QString>
#include <QVariantList>
#include <exception>

enum TLogLevel { llDebug, llInfo, llWarn, llError, llNone };

class TLog
{
public:
    TLog();
    ~TLog();
    TLog(const TLog &) = delete;
    TLog &operator=(const TLog &) = delete;

    void Debug(const QString &AMsg) { write(llDebug, AMsg); }
    void Info(const QString &AMsg) { write(llInfo, AMsg); }
    void Warn(const QString &AMsg) { write(llWarn, AMsg); }
    void Error(const QString &AMsg) { write(llError, AMsg); }

    void DebugFmt(const QString &AFmt, const QVariantList &AArgs) { writeFmt(llDebug, AFmt, AArgs); }
    void InfoFmt(const QString &AFmt, const QVariantList &AArgs) { writeFmt(llInfo, AFmt, AArgs); }
    void WarnFmt(const QString &AFmt, const QVariantList &AArgs) { writeFmt(llWarn, AFmt, AArgs); }
    void ErrorFmt(const QString &AFmt, const QVariantList &AArgs) { writeFmt(llError, AFmt, AArgs); }

    // One error line describing a caught exception; E may be null.
    void LogException(const std::exception *E, const QString &AContext);
    // The same for errors that are not C++ exceptions (a class name and a message).
    void LogException(const QString &AClassName, const QString &AMessage, const QString &AContext);

    void Separator() { write(llInfo, QString(60, QLatin1Char('-'))); }
    void Flush();

    QString LogDir() const;
    void SetLogDir(const QString &Value);
    TLogLevel MinLevel() const { return m_minLevel; }
    void SetMinLevel(TLogLevel level) { m_minLevel = level; }
    void SetLevelName(const QString &AName);
    qint64 MaxFileSize() const { return m_maxFileSize; }
    void SetMaxFileSize(qint64 size) { m_maxFileSize = size; }
    bool ToIDE() const { return m_toIDE; }
    void SetToIDE(bool on) { m_toIDE = on; }
    QString CurrentFileName() const;

    static const char *LevelLabel(TLogLevel level);

    // For tests: the clock the log reads (milliseconds since the epoch, local time applied later).
    using Clock = qint64 (*)();
    void SetClock(Clock clock) { m_clock = clock; }

private:
    void write(TLogLevel level, const QString &msg);
    void writeFmt(TLogLevel level, const QString &fmt, const QVariantList &args);
    void openDayFile(const QByteArray &today);
    bool rotateIfNeeded(); // true when the file was rotated (and closed)
    void closeFile();

    mutable QMutex m_lock;
    int m_fd = -1;
    qint64 m_size = 0;
    QString m_fileName;
    QByteArray m_fileDate;
    TLogLevel m_minLevel = llInfo;
    qint64 m_maxFileSize = 8388608;
    bool m_toIDE = false;
    QString m_logDir;
    Clock m_clock = nullptr;
    // The formatted stamp of the last second seen, so a line costs no time formatting.
    qint64 m_stampSecond = -1;
    char m_stamp[48] = {};
    QByteArray m_line;
    QStringEncoder m_utf8{QStringEncoder::Utf8};
};

// Formats like the classic printf-style routine the messages are written for: %s, %d, %u, %x,
// %f, %g, %e, %n, %m, %%, with optional index "%1:s", "-" flag, width and precision. False when
// the format does not fit its arguments.
bool FormatMessage(const QString &fmt, const QVariantList &args, QString *out);
// Formats, or gives the format itself when it does not fit.
QString FormatOr(const QString &fmt, const QVariantList &args);

// The program-wide log: created before anything else and freed after everything else.
extern TLog *Log;
