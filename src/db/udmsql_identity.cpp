// Record codes, repeat checks, required fields, default rows, and clearing away what was
// captured for a study that is abandoned before its first save.

#include "db/udmsql.h"

#include "app/ulogs.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <limits>

using platform::data::Connection;
using platform::data::Dataset;

TDMSQL::TNamedDataset::TNamedDataset(Connection *connection, const char *name, const char *sql) : Dataset(connection)
{
    setObjectName(QLatin1String(name));
    if (sql)
        setSql(QString::fromUtf8(sql));
}

QString TDMSQL::NextINCCode(const QString &M)
{
    if (M.isEmpty())
        return QStringLiteral("01");
    QString D;
    int k = 0;
    for (const QChar c : M) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9'))
            D += c;
        else
            ++k;
    }
    bool ok = false;
    const qlonglong value = D.toLongLong(&ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(D.isEmpty() ? M : D).toStdString());
    // One past the largest 64-bit value has 19 digits like the value itself but cannot be held;
    // it is as much an overflow as 99 -> 100.
    if (value == std::numeric_limits<qlonglong>::max())
        return QString();
    const QString R = QString::number(value + 1);
    if (R.size() > D.size())
        return QString();
    return M.left(k) + D.left(D.size() - R.size()) + R;
}

QString TDMSQL::GetINCCode(const QString &TName, const QString &ColName, const QString &Fliter, const QVariantMap &Params)
{
    const QString col = Connection::quoteIdentifier(ColName);
    strSQL = QStringLiteral("select max(%1) %1 from %2").arg(col, Connection::quoteIdentifier(TName));
    if (!Fliter.isEmpty())
        strSQL += QStringLiteral(" where ") + Fliter;
    ExeFDQry(FDQrytmpA, strSQL, Params, true);
    const QString M = FDQrytmpA.isActive() && FDQrytmpA.rowCount() > 0 ? FDQrytmpA.value(0).toString() : QString();
    try {
        return NextINCCode(M);
    } catch (const EConvertError &e) {
        throw EConvertError(std::string(e.what()) + " (next code of " + TName.toStdString() + "." +
                            ColName.toStdString() + ")");
    }
}

QString TDMSQL::GetFreeINCCode(const QString &TName, const QString &ColName, const QString &Fliter,
                               const QVariantMap &Params)
{
    const auto threeDigits = [](const QString &code) {
        return code == QLatin1String("01") ? QStringLiteral("001") : code;
    };
    const QString own = threeDigits(GetINCCode(TName, ColName, Fliter, Params));
    if (!own.isEmpty() && !CheckCodeRepeat(TName, ColName, own))
        return own;
    // Past the largest code of the whole table; the largest is compared as text, so a longer code
    // may still hold the next one: step on until a free one.
    QString code = threeDigits(GetINCCode(TName, ColName));
    for (int tries = 0; tries < 1000 && !code.isEmpty(); ++tries) {
        if (!CheckCodeRepeat(TName, ColName, code))
            return code;
        code = NextINCCode(code);
    }
    return QString();
}

int TDMSQL::NextDiagNum(const QString &studyId)
{
    const QString sql = QStringLiteral("select max(diag_num) from study_diag where study_id=:study_id");
    bool ok = false;
    const QVariant greatest = FDConn.scalar(sql, QVariantMap{{QStringLiteral("study_id"), studyId}}, &ok);
    if (!ok) {
        Log->Error(QStringLiteral("SQL execution failed: ") + FDConn.lastError() + QStringLiteral(" | SQL: ") + sql);
        return 1;
    }
    return greatest.isValid() ? greatest.toInt() + 1 : 1;
}

bool TDMSQL::CheckCodeRepeat(const QString &Table, const QString &Column, const QString &Code, const QString &Filter,
                             const QVariantMap &Params)
{
    strSQL = QStringLiteral("select count(*) from %1 where %2=:repeat_code")
                 .arg(Connection::quoteIdentifier(Table), Connection::quoteIdentifier(Column));
    // Bracketed, so an "or" in the condition cannot reach past the code.
    if (!Filter.isEmpty())
        strSQL += QStringLiteral(" and (") + Filter + QLatin1Char(')');
    QVariantMap params = Params;
    params.insert(QStringLiteral("repeat_code"), Code);
    ExeFDQry(FDQrytmpA, strSQL, params, true);
    return FDQrytmpA.isActive() && FDQrytmpA.rowCount() > 0 && FDQrytmpA.value(0).toLongLong() > 0;
}

QString TDMSQL::CheckDataNull(const Dataset &DS, const QString &TName)
{
    strSQL = QStringLiteral("select rf.[field],rf.[name],rf.[required] from require_table rt,require_field rf "
                            "where rt.[id]=rf.[table_id] and rt.[name]=:table_name order by rf.[sort]");
    ExeFDQry(FDQrytmpA, strSQL, {{QStringLiteral("table_name"), TName}}, true);
    if (!FDQrytmpA.isActive())
        return QString();
    for (bool more = FDQrytmpA.first(); more; more = FDQrytmpA.next()) {
        if (FDQrytmpA.asInt(QStringLiteral("required")) != 1)
            continue;
        const QString field = FDQrytmpA.asString(QStringLiteral("field"));
        // A configured column that the row does not carry cannot be filled in the window;
        // blocking on it would make the row impossible to save.
        if (!DS.hasField(field)) {
            Log->Warn(QStringLiteral("Required field %1 is not a column of %2, not checked").arg(field, TName));
            continue;
        }
        // Not trimmed: a value of spaces counts as filled.
        if (DS.asString(field).isEmpty())
            return CaptionText(FDQrytmpA.asString(QStringLiteral("name")));
    }
    return QString();
}

QList<TDMSQL::TRequireCtrl> TDMSQL::LoadRequireCtrlList(const QString &FName)
{
    strSQL = QStringLiteral("select rf.[name],rc.[control],rc.[ctrl_type],rf.[required] from require_field rf,require_ctrl rc "
                            "where rf.[id]=rc.[field_id] and rc.[form]=:form order by rc.[ctrl_type],rf.[sort]");
    ExeFDQry(FDQrytmpA, strSQL, {{QStringLiteral("form"), FName}}, true);
    QList<TRequireCtrl> list;
    if (!FDQrytmpA.isActive())
        return list;
    list.reserve(FDQrytmpA.rowCount());
    for (int r = 0; r < FDQrytmpA.rowCount(); ++r) {
        TRequireCtrl c;
        c.name = CaptionText(FDQrytmpA.valueAt(r, 0).toString());
        c.control = FDQrytmpA.valueAt(r, 1).toString();
        c.ctrl_type = FDQrytmpA.valueAt(r, 2).toString();
        c.required = FDQrytmpA.valueAt(r, 3).toInt() == 1;
        list.append(c);
    }
    return list;
}

void TDMSQL::LoadRequireList()
{
    ExeFDQry(FDQryTable, QStringLiteral("select * from require_table order by sort"), true);
}

bool TDMSQL::SetRecordDefault(Dataset &DataSet, const QString &FieldName)
{
    if (!DataSet.isActive() || DataSet.currentRow() < 0 || !DataSet.hasField(FieldName))
        return false;
    const int keep = DataSet.currentRow();
    auto store = [&](int value) {
        if (!DataSet.edit() || !DataSet.setValue(FieldName, value) || !DataSet.post()) {
            Log->Error(QStringLiteral("Default row not stored: ") + DataSet.lastError());
            DataSet.cancel();
            return false;
        }
        return true;
    };
    // All rows or none: a walk stopped half-way would leave the list without its default.
    Connection *conn = DataSet.connection();
    const bool own = conn && !conn->inTransaction() && conn->beginTransaction();
    // One notification at the end instead of one per row walked.
    DataSet.disableControls();
    bool ok = DataSet.first();
    while (ok) {
        if (!store(0)) {
            ok = false;
            break;
        }
        if (DataSet.currentRow() == DataSet.rowCount() - 1)
            break;
        ok = DataSet.next();
    }
    ok = ok && DataSet.moveTo(keep) && store(1);
    if (own) {
        if (ok)
            ok = conn->commit();
        if (!ok) {
            conn->rollback();
            DataSet.refresh();
            DataSet.moveTo(keep);
        }
    }
    DataSet.enableControls();
    return ok;
}

void TDMSQL::UpdateUpLvLeaf(const QString &p_id)
{
    ExeFDQry(FDQrytmpA, QStringLiteral("update dic_data set leaf=0 where id=:id"), {{QStringLiteral("id"), p_id}}, false);
}

void TDMSQL::deleteMediaFile(const QString &storedPath)
{
    if (storedPath.isEmpty())
        return;
    const QString root = FConfig.ImageFolder;
    if (root.isEmpty()) {
        Log->Warn(QStringLiteral("No image folder, media file not deleted: ") + storedPath);
        return;
    }
    // Stored as "yyyy-mm\name.ext"; anything that would lead out of the image folder is refused.
    const QString rel = QString(storedPath).replace(QLatin1Char('\\'), QLatin1Char('/'));
    const bool drive = rel.size() >= 2 && rel.at(0).isLetter() && rel.at(1) == QLatin1Char(':');
    const QString clean = QDir::cleanPath(rel);
    if (QDir::isAbsolutePath(rel) || drive || clean == QLatin1String("..") || clean.startsWith(QLatin1String("../"))) {
        Log->Warn(QStringLiteral("Media file outside the image folder, not deleted: ") + storedPath);
        return;
    }
    const QFileInfo file(QDir(root).filePath(clean));
    if (!file.exists() && !file.isSymLink())
        return;
    // Symbolic links in the folder tree must not carry the deletion elsewhere either.
    const QString base = QDir(root).canonicalPath();
    const QString real = file.canonicalFilePath();
    if (base.isEmpty() || real.isEmpty() || !real.startsWith(base + QLatin1Char('/'))) {
        Log->Warn(QStringLiteral("Media file outside the image folder, not deleted: ") + storedPath);
        return;
    }
    // A file that cannot be deleted stays; the row goes all the same.
    if (!QFile::remove(file.absoluteFilePath()))
        Log->Warn(QStringLiteral("Media file could not be deleted: ") + file.absoluteFilePath());
}

bool TDMSQL::deleteMediaRow()
{
    deleteMediaFile(FDQryMedia.asString(QStringLiteral("file_path")));
    if (FDQryMedia.remove())
        return true;
    Log->Error(QStringLiteral("Media row not deleted: ") + FDQryMedia.lastError());
    return false;
}

void TDMSQL::DelTempRecord()
{
    // Deletes every row of the image list with its file. A row that cannot be deleted is stepped
    // over, so the walk always ends.
    auto clearMedia = [this] {
        if (!FDQryMedia.isActive())
            return;
        if (FDQryMedia.state() == Dataset::Insert)
            deleteMediaRow(); // an image row not yet stored: its file goes, the row is dropped
        else if (FDQryMedia.state() == Dataset::Edit)
            FDQryMedia.cancel();
        FDQryMedia.first();
        while (FDQryMedia.currentRow() >= 0) {
            if (!deleteMediaRow() && !FDQryMedia.next())
                break;
        }
    };

    if (FDQrySeries.state() == Dataset::Insert) {
        // Captures store their rows for the series as it was at the key press, whatever the image
        // list showed since: read them from the table.
        const QString seriesId = FDQrySeries.asString(QStringLiteral("id"));
        if (!seriesId.isEmpty() && FDQryMedia.state() != Dataset::Insert)
            ExeFDQry(FDQryMedia, QStringLiteral("select * from media_infor where series_id=:series_id order by acqu_num"),
                     {{QStringLiteral("series_id"), seriesId}}, true);
        clearMedia();
        FDQrySeries.cancel();
    }

    if (FDQrySeries.isActive() && FDQrySeries.rowCount() > 0) {
        if (FDQrySeries.state() == Dataset::Edit)
            FDQrySeries.cancel();
        NotRefreshMedia = true;
        // Each series' images are read here rather than through the image list's reload on
        // scrolling, which the flag holds back; so the walk does not depend on that handler.
        FDQrySeries.disableControls();
        const int count = FDQrySeries.rowCount();
        FDQrySeries.first();
        for (int i = 0; i < count; ++i) {
            ExeFDQry(FDQryMedia, QStringLiteral("select * from media_infor where series_id=:series_id order by acqu_num"),
                     {{QStringLiteral("series_id"), FDQrySeries.asString(QStringLiteral("id"))}}, true);
            clearMedia();
            if (i < count - 1 && !FDQrySeries.next())
                break;
        }
        FDQrySeries.first();
        while (FDQrySeries.currentRow() >= 0) {
            if (!FDQrySeries.remove()) {
                Log->Error(QStringLiteral("Series row not deleted: ") + FDQrySeries.lastError());
                if (!FDQrySeries.next())
                    break;
            }
        }
        FDQrySeries.enableControls();
        NotRefreshMedia = false;
    }

    if (FDQryStudyDiag.isActive()) {
        // The list may still hold a stored study's entries (the diagnosis picker loaded them
        // before New or Copy): only the entries of the study being abandoned go.
        const QString abandoned = FDQryStudy.isActive() && FDQryStudy.state() == Dataset::Insert
                                      ? FDQryStudy.asString(QStringLiteral("id"))
                                      : QString();
        FDQryStudyDiag.cancel();
        FDQryStudyDiag.first();
        while (FDQryStudyDiag.currentRow() >= 0) {
            if (!abandoned.isEmpty() && FDQryStudyDiag.asString(QStringLiteral("study_id")) != abandoned) {
                if (!FDQryStudyDiag.next())
                    break;
                continue;
            }
            if (!FDQryStudyDiag.remove()) {
                Log->Error(QStringLiteral("Diagnosis row not deleted: ") + FDQryStudyDiag.lastError());
                if (!FDQryStudyDiag.next())
                    break;
            }
        }
    }
}
