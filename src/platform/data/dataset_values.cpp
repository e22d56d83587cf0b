// Field access of the dataset: names, the current row's values and their typed forms.

#include "platform/data/dataset.h"

#include <QTime>

namespace platform::data {

// ---- Fields

int Dataset::fieldCount() const
{
    return int(m_fields.size());
}

QStringList Dataset::fieldNames() const
{
    QStringList names;
    names.reserve(fieldCount());
    for (const Field &f : m_fields)
        names << f.name;
    return names;
}

QString Dataset::fieldName(int column) const
{
    return column >= 0 && column < fieldCount() ? m_fields[size_t(column)].name : QString();
}

// Scans the fields in order and compares names without regard to case, so "ID" finds a field named
// "id" and the first of two names differing only in case wins; -1 means no such field.
int Dataset::fieldIndex(const QString &name) const
{
    for (size_t c = 0; c < m_fields.size(); ++c) {
        if (m_fields[c].name.compare(name, Qt::CaseInsensitive) == 0)
            return int(c);
    }
    return -1;
}

bool Dataset::hasField(const QString &name) const
{
    return fieldIndex(name) >= 0;
}

bool Dataset::isFieldReadOnly(int column) const
{
    // A column outside the field range counts as read-only, as does any field flagged rowid.
    return column < 0 || column >= fieldCount() || m_fields[size_t(column)].rowid;
}

bool Dataset::isFieldStored(int column) const
{
    // ensureWriteInfo is reached through a non-const pointer and may record an error; m_lastError
    // is saved and restored so this query leaves no error behind. A read-only dataset or a bad
    // column reports false before that work is done.
    if (column < 0 || column >= fieldCount() || isReadOnly())
        return false;
    auto *self = const_cast<Dataset *>(this);
    const QString saved = m_lastError;
    const bool ok = self->ensureWriteInfo();
    self->m_lastError = saved;
    return ok && m_write.stored[size_t(column)];
}

// ---- Values

int Dataset::physical(int row) const
{
    // Maps a visible row index to an index in m_rows through m_view while a filter is active.
    // There is no bounds check here, so callers must validate row first.
    return m_filtered ? m_view[size_t(row)] : row;
}

Dataset::Row *Dataset::currentRecord()
{
    // A negative m_cur means there is no current row, and null is returned.
    return m_cur >= 0 ? &m_rows[size_t(physical(m_cur))] : nullptr;
}

const Dataset::Row *Dataset::currentRecord() const
{
    return m_cur >= 0 ? &m_rows[size_t(physical(m_cur))] : nullptr;
}

QVariant Dataset::value(int column) const
{
    const Row *row = currentRecord();
    // With no current row or a bad column, the result is an invalid QVariant, which the typed
    // accessors below treat as NULL.
    if (!row || column < 0 || column >= fieldCount())
        return QVariant();
    return row->values.at(column);
}

QVariant Dataset::value(const QString &field) const
{
    return value(fieldIndex(field));
}

QVariant Dataset::oldValue(const QString &field) const
{
    const int c = fieldIndex(field);
    // While editing, the value held in m_backup is returned. A row being inserted had no prior
    // value, so the result is NULL. In other states, or for an unknown field (c is -1), this falls
    // back to value(c).
    if (m_state == Edit && c >= 0 && c < m_backup.size())
        return m_backup.at(c);
    if (m_state == Insert)
        return QVariant();
    return value(c);
}

QVariant Dataset::valueAt(int row, int column) const
{
    // row is a visible index, so it is mapped through physical() only after the range check.
    if (row < 0 || row >= rowCount() || column < 0 || column >= fieldCount())
        return QVariant();
    return m_rows[size_t(physical(row))].values.at(column);
}

bool Dataset::setLoadedValue(int row, int column, const QVariant &value)
{
    // Only allowed in Browse. It stores the normalized value without setting m_modified or
    // m_assigned, so the change is not treated as a user edit.
    if (m_state != Browse || row < 0 || row >= rowCount() || column < 0 || column >= fieldCount())
        return false;
    m_rows[size_t(physical(row))].values[column] = normalized(value);
    if (notify())
        emit fieldChanged(row, column);
    return true;
}

// Converts values to a few storage forms: null and invalid become an invalid QVariant, bool
// becomes qlonglong 1 or 0, the listed integer types become qlonglong and Float becomes double.
// Dates and times become text, so a QTime of 9:05:00 becomes "09:05:00" and an invalid date
// becomes NULL. Any other type, including LongLong, Double and strings, is returned unchanged.
QVariant Dataset::normalized(const QVariant &value)
{
    if (!value.isValid() || value.isNull())
        return QVariant();
    switch (value.typeId()) {
    case QMetaType::Bool:
        return QVariant(qlonglong(value.toBool() ? 1 : 0));
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return QVariant(value.toLongLong());
    case QMetaType::Float:
        return QVariant(value.toDouble());
    case QMetaType::QDate: {
        const QDate d = value.toDate();
        return d.isValid() ? QVariant(d.toString(QStringLiteral("yyyy-MM-dd"))) : QVariant();
    }
    case QMetaType::QDateTime: {
        const QDateTime dt = value.toDateTime();
        return dt.isValid() ? QVariant(dt.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))) : QVariant();
    }
    case QMetaType::QTime: {
        const QTime t = value.toTime();
        return t.isValid() ? QVariant(t.toString(QStringLiteral("HH:mm:ss"))) : QVariant();
    }
    default:
        return value;
    }
}

bool Dataset::setValue(int column, const QVariant &value)
{
    // The checks run in this order: dataset open, column in range, field not rowid, then an
    // implicit edit() from Browse. If edit() fails it returns false without a message of its own.
    if (m_state == Inactive)
        return fail(QStringLiteral("%1 is not open").arg(objectName()));
    if (column < 0 || column >= fieldCount())
        return fail(QStringLiteral("%1 has no such field").arg(objectName()));
    if (m_fields[size_t(column)].rowid)
        return fail(QStringLiteral("The field %1 is read-only").arg(m_fields[size_t(column)].name));
    if (m_state == Browse && !edit())
        return false;
    Row *row = currentRecord();
    if (!row)
        return fail(QStringLiteral("%1 has no current row").arg(objectName()));
    row->values[column] = normalized(value);
    // Marks the column as explicitly assigned and the record as modified.
    m_assigned[size_t(column)] = 1;
    m_modified = true;
    if (notify())
        emit fieldChanged(m_cur, column);
    return true;
}

bool Dataset::setValue(const QString &field, const QVariant &value)
{
    const int c = fieldIndex(field);
    // An unknown name on a closed dataset falls through to setValue(-1), so the "not open" error
    // is reported instead of "no field".
    if (c < 0 && m_state != Inactive)
        return fail(QStringLiteral("%1 has no field %2").arg(objectName(), field));
    return setValue(c, value);
}

bool Dataset::isNull(const QString &field) const
{
    return !value(field).isValid();
}

QString Dataset::asString(const QString &field) const
{
    const QVariant v = value(field);
    // Byte arrays are decoded as UTF-8, not by QVariant's own conversion.
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

int Dataset::asInt(const QString &field) const
{
    // Narrows the 64-bit result to int.
    return int(asLongLong(field));
}

qlonglong Dataset::asLongLong(const QString &field) const
{
    const QVariant v = value(field);
    // Text is parsed as a double and then truncated, so " 3.9 " gives 3; text that does not parse
    // gives 0.
    if (v.typeId() == QMetaType::QString)
        return qlonglong(v.toString().trimmed().toDouble());
    return v.toLongLong();
}

double Dataset::asDouble(const QString &field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::QString)
        return v.toString().trimmed().toDouble();
    return v.toDouble();
}

bool Dataset::asBool(const QString &field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        // Only "true" in any case, or text whose numeric value is nonzero, counts as true, so
        // "yes" gives false.
        return s.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || s.toDouble() != 0;
    }
    // Both conversions are tried so a fractional value such as 0.5, whose integer form is 0, still
    // counts as true.
    return v.toLongLong() != 0 || v.toDouble() != 0;
}

QByteArray Dataset::asBytes(const QString &field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::QString)
        return v.toString().toUtf8();
    return v.toByteArray();
}

QDate Dataset::asDate(const QString &field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::QDate)
        return v.toDate();
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime().date();
    // Text is cut to its first 10 characters, so "yyyy-MM-dd HH:mm:ss" text yields its date part.
    // Anything else yields an invalid QDate.
    return QDate::fromString(v.toString().left(10), QStringLiteral("yyyy-MM-dd"));
}

QDateTime Dataset::asDateTime(const QString &field) const
{
    const QVariant v = value(field);
    if (v.typeId() == QMetaType::QDateTime)
        return v.toDateTime();
    if (v.typeId() == QMetaType::QDate)
        return v.toDate().startOfDay();
    const QString s = v.toString().trimmed();
    // Text is tried in three forms in turn: the first 19 characters as "yyyy-MM-dd HH:mm:ss", then
    // the whole string as ISO 8601, then a bare "yyyy-MM-dd" date at start of day. An invalid
    // QDateTime is returned if none fits.
    QDateTime dt = QDateTime::fromString(s.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!dt.isValid())
        dt = QDateTime::fromString(s, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate d = QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
        if (d.isValid())
            dt = d.startOfDay();
    }
    return dt;
}

bool Dataset::isModified() const
{
    return m_modified;
}

} // namespace platform::data
