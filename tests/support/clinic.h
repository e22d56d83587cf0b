#pragma once
// Ids the shipped seed scripts give, and a builder of clinic rows (patients, visits, studies,
// series, images) for tests that need a filled database.

#include <QString>
#include <QVariant>

class TDMSQL;

namespace seed {
inline const QString AdminId = QStringLiteral("79C9968F-F0BB-49F9-9733-66917BE28EE3");
// The dictionary type of the program's functions (the permission tree).
inline const QString FuncTypeId = QStringLiteral("FE03F8B8-7377-4E6C-9793-9B0B469B518F");
} // namespace seed

struct ClinicData {
    TDMSQL &sql;
    int n = 0;
    // A study of a new patient with a visit; with a series unless told otherwise, and a media
    // row per image. Ids are P<n>, V<n>, S<n>, SE<n>, M<n>_<i>; gives the study's id.
    QString study(const QString &date, const QVariant &negative = QVariant(), int deleted = 0, bool series = true,
                  int images = 0);
};
