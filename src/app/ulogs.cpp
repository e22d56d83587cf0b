/*
 * Writes the program's log lines to one file per local day under a log directory, rotating it by
 * size, and formats printf-style messages for it. TLog's public entry points that touch the file
 * take m_lock, so openDayFile, rotateIfNeeded and closeFile run under it. write stamps the line,
 * makes sure today's file is open, rotates it if it has outgrown the limit, then appends one
 * encoded line and, if asked, mirrors it to the debugger. FormatMessage walks a format spec by
 * spec and takes the arguments in order unless an index moves it.
 */
#include "app/ulogs.h"

#include "platform/os/system.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <cxxabi.h>
#include <fcntl.h>
#include <memory>
#include <sys/file.h>
#include <sys/stat.h>
#include <typeinfo>
#include <unistd.h>

// Null until the program sets it; the main window dereferences it without a check.
TLog *Log = nullptr;

namespace {

qint64 systemClock() { return QDateTime::currentMSecsSinceEpoch(); }

// Keeps writing until every byte is out, because write may accept only part of the buffer. An
// interrupted call is retried, and any other error gives false.
bool writeAll(int fd, const char *data, qint64 size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size_t(size));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        size -= n;
    }
    return true;
}

// Turns a typeid name into readable C++ through the ABI demangler; on a nonzero status or a null
// result the raw name is returned. The demangler's buffer is released with free.
QString demangle(const char *name)
{
    int status = 0;
    std::unique_ptr<char, void (*)(void *)> res(abi::__cxa_demangle(name, nullptr, nullptr, &status), std::free);
    return QString::fromLatin1(status == 0 && res ? res.get() : name);
}

} // namespace

TLog::TLog() = default;

TLog::~TLog()
{
    QMutexLocker lock(&m_lock);
    closeFile();
}

// Every label is five characters, padded where needed, so the columns after it line up.
const char *TLog::LevelLabel(TLogLevel level)
{
    switch (level) {
    case llDebug:
        return "DEBUG";
    case llInfo:
        return "INFO ";
    case llWarn:
        return "WARN ";
    case llError:
        return "ERROR";
    case llNone:
        break;
    }
    return "NONE ";
}

QString TLog::LogDir() const
{
    QMutexLocker lock(&m_lock);
    return m_logDir;
}

// Closing here makes the next write open today's file in the new directory, since openDayFile only
// reuses an open descriptor.
void TLog::SetLogDir(const QString &Value)
{
    QMutexLocker lock(&m_lock);
    closeFile();
    m_logDir = Value;
}

QString TLog::CurrentFileName() const
{
    QMutexLocker lock(&m_lock);
    return m_fileName;
}

// Case and surrounding spaces are ignored; "INFO", an empty name and any unknown name all select
// llInfo.
void TLog::SetLevelName(const QString &AName)
{
    const QString n = AName.trimmed().toUpper();
    if (n == QLatin1String("DEBUG"))
        m_minLevel = llDebug;
    else if (n == QLatin1String("WARN"))
        m_minLevel = llWarn;
    else if (n == QLatin1String("ERROR"))
        m_minLevel = llError;
    else if (n == QLatin1String("NONE"))
        m_minLevel = llNone;
    else
        m_minLevel = llInfo;
}

void TLog::Flush()
{
    QMutexLocker lock(&m_lock);
    if (m_fd >= 0)
        ::lseek(m_fd, 0, SEEK_END);
}

// Size and names are reset with the descriptor, so the next open reads the size afresh and
// m_fileDate never matches a closed file.
void TLog::closeFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_size = 0;
    m_fileName.clear();
    m_fileDate.clear();
}

// Reuses the open file only when it is for the given day, so the first line of a new local day
// switches files.
void TLog::openDayFile(const QByteArray &today)
{
    if (m_fd >= 0 && m_fileDate == today)
        return;
    closeFile();
    // An empty directory means "logs" under the application path; trailing separators are
    // stripped, and a name made only of separators falls back to a relative "logs".
    QString dir = m_logDir.isEmpty() ? platform::os::appPath() + QStringLiteral("logs") : m_logDir;
    while (dir.endsWith(QLatin1Char('/')) || dir.endsWith(QLatin1Char('\\')))
        dir.chop(1);
    if (dir.isEmpty())
        dir = QStringLiteral("logs");
    QDir().mkpath(dir);
    const QString path = dir + QStringLiteral("/lm-") + QString::fromLatin1(today) + QStringLiteral(".log");
    // O_APPEND puts each write at the end of the file. A failed open leaves the log closed, and
    // each later write tries again.
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0)
        return;
    // Other writers are kept out while this file is the current one.
    struct stat st;
    // LOCK_NB makes a file already locked elsewhere fail at once instead of blocking the writer.
    // fstat supplies the current size, so an existing day file keeps its count, and a size of zero
    // means a BOM goes first.
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || ::fstat(fd, &st) != 0) {
        ::close(fd);
        return;
    }
    m_fd = fd;
    m_size = st.st_size;
    m_fileName = path;
    m_fileDate = today;
}

// Rotation is off for a zero or negative limit and otherwise starts only once the size has passed
// it. The file is closed and renamed to the first free ".1.log" to ".99.log" name; when all 99
// exist it is deleted instead. Either way true is returned, and write reopens a fresh file under
// the day's name.
bool TLog::rotateIfNeeded()
{
    if (m_fd < 0 || m_maxFileSize <= 0 || m_size <= m_maxFileSize)
        return false;
    const QString name = m_fileName;
    closeFile();
    const QString base = name.endsWith(QLatin1String(".log")) ? name.chopped(4) : name;
    for (int n = 1; n <= 99; ++n) {
        const QString candidate = base + QLatin1Char('.') + QString::number(n) + QStringLiteral(".log");
        if (!QFile::exists(candidate)) {
            ::rename(QFile::encodeName(base + QStringLiteral(".log")).constData(),
                     QFile::encodeName(candidate).constData());
            return true;
        }
    }
    ::unlink(QFile::encodeName(base + QStringLiteral(".log")).constData());
    return true;
}

// The level test comes before the lock, so filtered lines cost no locking; llNone is never
// written.
void TLog::write(TLogLevel level, const QString &msg)
{
    if (level == llNone || level < m_minLevel)
        return;
    QMutexLocker lock(&m_lock);
    try {
        const qint64 now = m_clock ? m_clock() : systemClock();
        // Floor division keeps millis in 0..999 for times before the epoch: now = -1 gives second
        // -1 and millis 999, and now = 1234567 gives second 1234 and millis 567.
        const qint64 second = now >= 0 ? now / 1000 : (now - 999) / 1000;
        const int millis = int(now - second * 1000);
        // The local-time stamp is rebuilt only when the second differs from the one last
        // formatted.
        if (second != m_stampSecond) {
            const time_t t = time_t(second);
            struct tm tmv;
            localtime_r(&t, &tmv);
            std::snprintf(m_stamp, sizeof m_stamp, "%04d-%02d-%02d %02d:%02d:%02d", tmv.tm_year + 1900,
                          tmv.tm_mon + 1, tmv.tm_mday, tmv.tm_hour, tmv.tm_min, tmv.tm_sec);
            m_stampSecond = second;
        }
        // The stamp's first ten characters, "YYYY-MM-DD", name the day file.
        const QByteArray today(m_stamp, 10);

        openDayFile(today);
        if (rotateIfNeeded())
            openDayFile(today);

        char head[64];
        const int headLen = std::snprintf(head, sizeof head, "%s.%03d [%s] [T%llu] ", m_stamp, millis,
                                          LevelLabel(level),
                                          static_cast<unsigned long long>(platform::os::currentThreadId()));
        // One reused buffer: BOM (for an empty file), head, message as UTF-8, CR LF.
        const bool bom = m_fd >= 0 && m_size == 0;
        // Worst case: three BOM bytes, the head, three UTF-8 bytes per UTF-16 unit, then CR LF.
        m_line.resize(3 + headLen + msg.size() * 3 + 2);
        char *p = m_line.data();
        if (bom) {
            std::memcpy(p, "\xEF\xBB\xBF", 3);
            p += 3;
        }
        std::memcpy(p, head, size_t(headLen));
        p += headLen;
        // The encoder writes UTF-8 straight into the buffer and returns the end of its output,
        // which gives the real length below.
        p = m_utf8.appendToBuffer(p, msg);
        *p++ = '\r';
        *p++ = '\n';
        const qint64 len = p - m_line.constData();
        // The size only grows when the whole line reached the file, so rotation follows bytes
        // actually written.
        if (m_fd >= 0 && writeAll(m_fd, m_line.constData(), len))
            m_size += len;
        // The debugger copy leaves out the BOM and is sent even when no file is open.
        if (m_toIDE)
            platform::os::debuggerOutput(QString::fromUtf8(m_line.constData() + (bom ? 3 : 0), len - (bom ? 3 : 0)));
    } catch (...) {
        // Logging never raises.
    }
}

// A filtered line is never formatted. A format that does not fit its arguments is logged as the
// raw format with a marker appended.
void TLog::writeFmt(TLogLevel level, const QString &fmt, const QVariantList &args)
{
    if (level == llNone || level < m_minLevel)
        return;
    QString text;
    if (!FormatMessage(fmt, args, &text))
        text = fmt + QStringLiteral("  <格式串错误>");
    write(level, text);
}

// A null pointer still yields one error line: a fixed note, plus the context in brackets when one
// is given.
void TLog::LogException(const std::exception *E, const QString &AContext)
{
    if (!E) {
        QString msg = QStringLiteral("捕获异常但 E 为 nil");
        if (!AContext.isEmpty())
            msg += QStringLiteral("（") + AContext + QStringLiteral("）");
        Error(msg);
        return;
    }
    // typeid on the dereferenced object gives its dynamic type, so a derived exception is reported
    // under its own class.
    LogException(demangle(typeid(*E).name()), QString::fromUtf8(E->what()), AContext);
}

void TLog::LogException(const QString &AClassName, const QString &AMessage, const QString &AContext)
{
    if (!AContext.isEmpty())
        Error(QStringLiteral("异常[%1] %2: %3").arg(AContext, AClassName, AMessage));
    else
        Error(QStringLiteral("异常 %1: %2").arg(AClassName, AMessage));
}

// ---------------------------------------------------------------------------------------------

namespace {

// Only these types satisfy %d, %u and %x; a double, or a string holding digits, makes the format
// fail.
bool isIntegerVariant(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::SChar:
        return true;
    default:
        return false;
    }
}

bool isFloatVariant(const QVariant &v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

bool isStringVariant(const QVariant &v)
{
    return v.typeId() == QMetaType::QString || v.typeId() == QMetaType::QByteArray ||
           v.typeId() == QMetaType::QChar;
}

} // namespace

// Plain characters are copied. At each '%' one spec is parsed and takes one argument, and any
// mismatch returns false with out untouched.
bool FormatMessage(const QString &fmt, const QVariantList &args, QString *out)
{
    QString result;
    result.reserve(fmt.size() + 32);
    int argIndex = 0;
    const int n = fmt.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = fmt[i];
        if (c != QLatin1Char('%')) {
            result += c;
            continue;
        }
        if (++i >= n)
            return false;
        if (fmt[i] == QLatin1Char('%')) {
            result += QLatin1Char('%');
            continue;
        }
        // [index ":"] ["-"] [width] ["." prec] type
        auto readNumber = [&](int *value) {
            int start = i;
            while (i < n && fmt[i].isDigit())
                ++i;
            if (i == start)
                return false;
            *value = fmt.mid(start, i - start).toInt();
            return true;
        };
        int number = -1;
        const int save = i;
        // Digits followed by ':' set the argument index, and later specs go on from there: "%1:s
        // %s" uses arguments 1 then 2. Digits without ':' are put back and read again as the
        // width.
        if (readNumber(&number) && i < n && fmt[i] == QLatin1Char(':')) {
            argIndex = number;
            ++i;
        } else {
            i = save;
        }
        bool left = false;
        if (i < n && fmt[i] == QLatin1Char('-')) {
            left = true;
            ++i;
        }
        int width = -1, prec = -1;
        readNumber(&width);
        if (i < n && fmt[i] == QLatin1Char('.')) {
            ++i;
            if (!readNumber(&prec))
                return false;
        }
        // A spec cut off by the end of the format, or with no argument left, fails.
        if (i >= n || argIndex >= args.size())
            return false;
        const QVariant &arg = args[argIndex++];
        QString piece;
        switch (fmt[i].toLower().unicode()) {
        case 'd':
            if (!isIntegerVariant(arg))
                return false;
            piece = QString::number(arg.toLongLong());
            // The precision pads with leading zeros: "%.4d" with 7 gives "0007".
            if (prec > 0 && piece.size() < prec)
                piece = piece.rightJustified(prec, QLatin1Char('0'));
            break;
        case 'u':
            if (!isIntegerVariant(arg))
                return false;
            piece = QString::number(arg.toULongLong());
            break;
        case 'x':
            if (!isIntegerVariant(arg))
                return false;
            // Hex is upper case: 255 gives "FF", and "%.4x" gives "00FF".
            piece = QString::number(arg.toULongLong(), 16).toUpper();
            if (prec > 0 && piece.size() < prec)
                piece = piece.rightJustified(prec, QLatin1Char('0'));
            break;
        case 'f':
        case 'n':
        case 'm':
        case 'e':
        case 'g': {
            // Integers are accepted here and converted to double. Without a precision, %e and %g
            // use 15 digits and %f, %n and %m use 2 decimals; %n and %m go through the C locale.
            if (!isFloatVariant(arg) && !isIntegerVariant(arg))
                return false;
            const char kind = char(fmt[i].toLower().unicode());
            const double v = arg.toDouble();
            if (kind == 'e')
                piece = QString::number(v, 'E', prec < 0 ? 15 : prec);
            else if (kind == 'g')
                piece = QString::number(v, 'g', prec < 0 ? 15 : prec);
            else if (kind == 'f')
                piece = QString::number(v, 'f', prec < 0 ? 2 : prec);
            else
                piece = QLocale::c().toString(v, 'f', prec < 0 ? 2 : prec);
            break;
        }
        case 's':
            if (!isStringVariant(arg))
                return false;
            piece = arg.toString();
            // For %s the precision is a maximum length: "%.3s" with "abcdef" gives "abc".
            if (prec >= 0)
                piece.truncate(prec);
            break;
        default:
            return false;
        }
        // The width pads with spaces on the left, or on the right with '-': "%-5d" with 42 gives
        // "42" and three spaces. A longer piece is not cut.
        if (width > piece.size())
            piece = left ? piece.leftJustified(width) : piece.rightJustified(width);
        result += piece;
    }
    *out = result;
    return true;
}

QString FormatOr(const QString &fmt, const QVariantList &args)
{
    QString out;
    return FormatMessage(fmt, args, &out) ? out : fmt;
}
