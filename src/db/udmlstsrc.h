#pragma once
// The lookup-list module: the pick lists of the record windows and their remembered defaults.
// Each list is a dataset that lookup boxes show directly; reloading a list reruns the same
// dataset, so the boxes bound to it stay bound. Operations that fill plain boxes and grid columns
// return the entries; the window puts them into its control (dict/ulookupfill.h).

#include "db/udmsql.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// Entries for a plain drop-down, a list or a grid column's pick list.
struct TPickItems {
    QStringList texts;
    QVariantList keys;       // empty when no stored column was asked for
    int defaultIndex = -1;   // the entry marked default; -1 none
};

// One saved query as the query list shows it.
struct TQueryListItem {
    QString id, name, code, title, description;
};

class TDMList
{
public:
    explicit TDMList(TDMSQL &sql);
    TDMList(const TDMList &) = delete;
    TDMList &operator=(const TDMList &) = delete;

    // The default entry of each list that has one; empty until a load found one.
    struct TCbbDefaultItem {
        QString Sex, IDType, InsType, Military, Branch, Contry, Div1, Div2, Div3, Occ, Nation, Relig, Special,
            Route, Pregnancy, AgeType, Negative, PrintFmt;
    } CbbDefaultItem;

    using TList = TDMSQL::TNamedDataset;
    TList FDQrySex, FDQryIDType, FDQryInsType, FDQryMilitary, FDQryBranch, FDQryContry, FDQryDiv1, FDQryDiv2,
        FDQryDiv3, FDQryOcc, FDQryNation, FDQryRelig, FDQrySpecial, FDQryRoute, FDQryPregnancy, FDQryAgeType,
        FDQryDept, FDQryNegative, FDQryBodyParts, FDQryLaterality, FDQryPPos, FDQryAOT, FDQryPrintFmt, FDQryPhys;
    TDMSQL::TNamedDataset FDQryTmp;
    QString strSQL;

    void LoadPatientCbb();
    void LoadPatientVisitCbb();
    // WSID: the workstation whose print formats are listed.
    void LoadStudyReportCbb(const QString &WSID);
    void LoadSex();
    void LoadAdminDiv2(const QString &PID);
    void LoadAdminDiv3(const QString &PID);
    // The enabled body parts of one workstation type.
    void LoadBodyParts(const QString &WSTypeID);

    // Users by display name, keyed by id; no default.
    TPickItems LoadOperateList();
    // The one entry of this workstation.
    static TPickItems LoadWSList(const QString &WSDisplayName, const QString &WSID);
    QList<TQueryListItem> LoadQueryList();
    // The column "name" of what InitSQL gives; the text is written by the installation and runs
    // only when it reads.
    TPickItems LoadQueryParam(const QString &InitSQL);
    TPickItems PKListSex();
    TPickItems PKListBodyPart();
    TPickItems PKListLaterality();
    TPickItems PKListStudyDiag();

    // Runs SQL on FDQryTmp: the shown column's texts, the stored column's values when named,
    // and the first entry whose DefaultCol is 1 (0 without a DefaultCol, -1 when none or no row).
    TPickItems FillFromSQL(const QString &SQL, const QString &ShownCol, const QString &StoredCol = QString(),
                           const QString &DefaultCol = QString());

private:
    // Opens a list; with a target, remembers Column of its first default row (kept otherwise).
    void loadList(TList &list, const QString &SQL, const QVariantMap &params = {}, QString *target = nullptr,
                  const QString &column = QStringLiteral("data_code"));
    void loadDic(TList &list, const char *sysName, QString *target);

    TDMSQL &m_sql;
};

extern TDMList *DMList;
