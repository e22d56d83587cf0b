// Media rows of captured files.

#include "db/udmsql.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "capture/ucapfile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>

QString TDMSQL::NextAcquNum(const QString &SeriesID)
{
    // Compared as numbers: as text "99" would stay the greatest after "100".
    const QString sql = QStringLiteral("select max(cast(acqu_num as integer)) from media_infor where series_id=:series_id");
    bool ok = false;
    const QVariant greatest = FDConn.scalar(sql, QVariantMap{{QStringLiteral("series_id"), SeriesID}}, &ok);
    if (!ok)
        Log->Error(QStringLiteral("SQL execution failed: ") + FDConn.lastError() + QStringLiteral(" | SQL: ") + sql);
    const qlonglong next = (greatest.isValid() ? greatest.toLongLong() : 0) + 1;
    return QStringLiteral("%1").arg(next, 2, 10, QLatin1Char('0'));
}

bool TDMSQL::SaveFileInfoToDB(const QString &ID, const QString &FilePath, const QString &CompMethod, int LossyComp,
                              int CompRatio, const QByteArray &ThumbPic, QString *Error)
{
    return saveMediaRow(ID, QStringLiteral("P"), FilePath, CompMethod, LossyComp, CompRatio, ThumbPic, Error);
}

bool TDMSQL::SaveClipInfoToDB(const QString &ID, const QString &FilePath, const QString &CompMethod, int CompRatio,
                              const QByteArray &ThumbPic, QString *Error)
{
    return saveMediaRow(ID, QStringLiteral("V"), FilePath, CompMethod, 1, CompRatio, ThumbPic, Error);
}

bool TDMSQL::saveMediaRow(const QString &ID, const QString &MediaType, const QString &FilePath,
                          const QString &CompMethod, int LossyComp, int CompRatio, const QByteArray &ThumbPic,
                          QString *Error)
{
    if (Error)
        Error->clear();
    if (!FDQryMedia.isActive()) {
        Log->Warn(QStringLiteral("Image list not open, no media row for: ") + FilePath);
        return false;
    }
    const QString seriesId = FDQrySeries.isActive() && FDQrySeries.currentRow() >= 0
                                 ? FDQrySeries.asString(QStringLiteral("id"))
                                 : QString();
    const QDateTime now = QDateTime::currentDateTime();
    const struct {
        const char *field;
        QVariant value;
    } values[] = {
        {"id", ID},
        {"series_id", seriesId},
        {"media_type", MediaType},
        {"machine_id", DMCTRL ? DMCTRL->WSID : QString()},
        {"visual", 1},
        {"file_path", FilePath},
        {"lossy_comp", LossyComp},
        {"comp_method", CompMethod},
        {"comp_ratio", CompRatio},
        {"content_date", now},
        {"acqu_num", NextAcquNum(seriesId)},
        {"acqu_date", now},
        {"icon_image", ThumbPic},
        {"print_selected", 0},
    };
    bool ok = FDQryMedia.append();
    for (const auto &v : values) {
        if (!ok)
            break;
        ok = FDQryMedia.setValue(QLatin1String(v.field), v.value);
    }
    ok = ok && FDQryMedia.post();
    if (!ok) {
        const QString why = FDQryMedia.lastError();
        // Only our new row is dropped: a refused append leaves another row's edit as it was.
        if (FDQryMedia.state() == platform::data::Dataset::Insert)
            FDQryMedia.cancel();
        Log->Error(QStringLiteral("Media row not stored for ") + FilePath + QStringLiteral(": ") + why);
        if (Error)
            *Error = why;
    }
    return ok;
}

TDMSQL::TMediaDelete TDMSQL::DeleteMedia()
{
    if (!FDQryMedia.isActive() || FDQryMedia.currentRow() < 0)
        return TMediaDelete::RowNotDeleted;
    const QString stored = FDQryMedia.asString(QStringLiteral("file_path"));
    const QString root = DMCTRL ? DMCTRL->LocalIMG : QString();
    // Only files inside the image folder are ours to delete.
    const QString file = CapFileNativePath(root, stored);
    Log->Info(QStringLiteral("Delete image: ") + (file.isEmpty() ? root + stored : file));
    TMediaDelete result = TMediaDelete::Deleted;
    const QFileInfo info(file);
    if (file.isEmpty() || (!info.exists() && !info.isSymLink())) {
        Log->Warn(QStringLiteral("Image file missing, record only: ") + (file.isEmpty() ? root + stored : file));
        result = TMediaDelete::FileMissing;
    } else if (!QFile::remove(file)) {
        Log->Warn(QStringLiteral("Image file delete failed: ") + file);
        result = TMediaDelete::FileNotDeleted;
    }
    if (!FDQryMedia.remove()) {
        Log->Error(QStringLiteral("Media row not deleted: ") + FDQryMedia.lastError());
        return TMediaDelete::RowNotDeleted;
    }
    const QString seriesId = FDQrySeries.isActive() && FDQrySeries.currentRow() >= 0
                                 ? FDQrySeries.asString(QStringLiteral("id"))
                                 : QString();
    LoadMedia(seriesId);
    FDQryMedia.first();
    return result;
}

bool TDMSQL::TogglePrintSelected()
{
    if (!FDQryMedia.isActive() || FDQryMedia.currentRow() < 0)
        return false;
    const int next = FDQryMedia.asInt(QStringLiteral("print_selected")) == 1 ? 0 : 1;
    if (!FDQryMedia.setValue(QStringLiteral("print_selected"), next) || !FDQryMedia.post()) {
        Log->Error(QStringLiteral("Media row not stored: ") + FDQryMedia.lastError());
        FDQryMedia.cancel();
        return false;
    }
    return true;
}
