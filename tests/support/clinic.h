#pragma once
// Ids the shipped seed scripts give, and a builder of clinic rows (patients, visits, studies,
// series, images) for tests that need a filled database.

#include "support/testenv.h"

#include <QString>
#include <QVariant>

#include <memory>

class TDMList;
class TDMSQL;
class TLang;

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

// A fresh database with the administrator logged in and the lookup lists made and installed as
// DMList while it lives. ok tells whether the database opened.
struct ListsDb {
    DbFixture db;
    std::unique_ptr<TDMList> lists;
    bool ok = false;
    ListsDb();
    ~ListsDb();
    TDMSQL &sql() { return *db.sql; }
    const TLang &lang();
    QVariant scalar(const QString &s, const QVariantList &params = {});
    bool exec(const QString &s, const QVariantList &params = {});
};
