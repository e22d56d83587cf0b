// The audit trail: one appended row per thing a user did to a patient's record, a study or the
// accounts, chained by hash so that a removed, altered or reordered row is found.

#include "db/udmsql.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/ulikepattern.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonArray>

#include <deque>
#include <openssl/evp.h>
#include <string>
#include <string_view>
#include <future>
#include <sqlcipher/sqlite3.h>
#include <utility>
#include <vector>

using platform::data::Connection;
using platform::data::RowWrite;
using platform::data::Statement;

namespace {

// The tables whose rows the datasets write are recorded; a row's patient and study come from
// its own columns.
struct TAuditedTable {
    const char *table;
    const char *patientColumn; // nullptr: none, or "=" the row's key
    const char *studyColumn;
};
constexpr TAuditedTable kAudited[] = {
    {"patient_infor", "=", nullptr},         {"patient_status", "patient_id", nullptr},
    {"visit_infor", "patient_id", nullptr},  {"patient_app", "patient_id", nullptr},
    {"study_infor", "patient_id", "="},      {"series_infor", nullptr, "study_id"},
    {"media_infor", nullptr, nullptr},       {"study_diag", nullptr, "study_id"},
    {"user_list", nullptr, nullptr},         {"user_auth", nullptr, nullptr},
};

const TAuditedTable *auditedTable(const QString &table)
{
    for (const TAuditedTable &t : kAudited)
        if (table.compare(QLatin1String(t.table), Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

// A value as the detail shows it: secrets never, pictures by their size.
QJsonValue detailValue(const QString &column, const QVariant &v)
{
    if (!v.isValid() || v.isNull())
        return QJsonValue::Null;
    if (column.compare(QLatin1String("password"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("***");
    if (v.typeId() == QMetaType::QByteArray)
        return QStringLiteral("<%1 bytes>").arg(v.toByteArray().size());
    return v.toString();
}

QString currentUserId() { return DMCTRL ? DMCTRL->UserID : QString(); }
QString currentUserName() { return DMCTRL ? DMCTRL->UDisName : QString(); }
QString currentWorkstation() { return DMCTRL ? DMCTRL->WSID : QString(); }

const char *const kActions[] = {"login", "login_failed", "open",   "insert", "update",  "delete",   "undelete",
                                "print", "pdf",          "export", "copy",   "backup",  "restore",  "password",
                                "send",  "sign",
                                // the hospital's worklist: an entry performed, an examination reported
                                "worklist", "mpps",
                                // two registrations of one patient made one
                                "merge"};

} // namespace

QStringList TDMSQL::AuditActions()
{
    QStringList list;
    for (const char *a : kActions)
        list << QString::fromLatin1(a);
    return list;
}

QString TDMSQL::AuditDetail(const QVariantMap &Fields)
{
    return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(Fields)).toJson(QJsonDocument::Compact));
}

QString TDMSQL::AuditHash(const QString &PrevHash, qint64 Seq, const QString &Time, const QString &UserID,
                          const QString &UserName, const QString &WSID, const QString &Action, const QString &PatientID,
                          const QString &StudyID, const QString &Detail)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    const QChar sep(0x1f); // the unit separator: no field can shift into its neighbour
    const QString text = QStringList{PrevHash, QString::number(Seq), Time, UserID, UserName, WSID, Action,
                                     PatientID, StudyID, Detail}
                             .join(sep);
    h.addData(text.toUtf8());
    return QString::fromLatin1(h.result().toHex());
}

bool TDMSQL::Audit(const QString &Action, const QString &PatientID, const QString &StudyID, const QString &Detail,
                   QString *Error)
{
    return appendAudit(currentUserId(), currentUserName(), Action, PatientID, StudyID, Detail, Error);
}

bool TDMSQL::AuditAs(const QString &UserID, const QString &UserName, const QString &Action, const QString &Detail,
                     QString *Error)
{
    return appendAudit(UserID, UserName, Action, QString(), QString(), Detail, Error);
}

bool TDMSQL::appendAudit(const QString &user, const QString &userName, const QString &Action, const QString &PatientID,
                         const QString &StudyID, const QString &Detail, QString *Error)
{
    const auto fail = [&](const QString &why) {
        if (Error)
            *Error = why;
        if (Log)
            Log->Error(QStringLiteral("Audit row not written (%1): %2").arg(Action, why));
        return false;
    };
    if (!FDConn.isOpen())
        return fail(QStringLiteral("the database is not open"));
    // Alone, the row takes the write lock first, so that no other writer takes its place in the
    // chain between reading the last row and appending this one.
    std::unique_ptr<platform::data::Transaction> own;
    if (!FDConn.inTransaction()) {
        own = std::make_unique<platform::data::Transaction>(FDConn);
        if (!own->isActive())
            return fail(FDConn.lastError());
    }
    qint64 seq = 1;
    QString prev;
    {
        Statement last = FDConn.prepare(QStringLiteral("SELECT seq, hash FROM audit_log ORDER BY seq DESC LIMIT 1"));
        if (!last.isValid())
            return fail(FDConn.lastError());
        const Statement::StepResult r = last.step();
        if (r == Statement::Error)
            return fail(last.errorText());
        if (r == Statement::Row) {
            seq = last.value(0).toLongLong() + 1;
            prev = last.value(1).toString();
        }
    }
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz"));
    const QString ws = currentWorkstation();
    const QString hash = AuditHash(prev, seq, time, user, userName, ws, Action, PatientID, StudyID, Detail);
    const auto orNull = [](const QString &s) { return s.isEmpty() ? QVariant() : QVariant(s); };
    if (!FDConn.execute(QStringLiteral("INSERT INTO audit_log (seq, log_time, user_id, user_name, ws_id, action, "
                                       "patient_id, study_id, detail, hash) VALUES (?,?,?,?,?,?,?,?,?,?)"),
                        {seq, time, orNull(user), orNull(userName), orNull(ws), Action, orNull(PatientID),
                         orNull(StudyID), orNull(Detail), hash}))
        return fail(FDConn.lastError());
    if (own && !own->commit())
        return fail(FDConn.lastError());
    return true;
}

bool TDMSQL::AuditStudyNum(const QString &Action, const QString &StudyNum, const QString &Detail, QString *Error)
{
    QString study, patient;
    {
        Statement q = FDConn.prepare(QStringLiteral("SELECT id, patient_id FROM study_infor WHERE study_num=? "
                                                    "ORDER BY deleted, rowid DESC LIMIT 1"));
        if (q.isValid() && q.bind(1, StudyNum) && q.step() == Statement::Row) {
            study = q.value(0).toString();
            patient = q.value(1).toString();
        }
    }
    QVariantMap d{{QStringLiteral("study_num"), StudyNum}};
    if (!Detail.isEmpty())
        d.insert(QStringLiteral("detail"), Detail);
    return Audit(Action, patient, study, AuditDetail(d), Error);
}

bool TDMSQL::InstallAudit()
{
    // Installed here rather than in the scripts: a trigger body holds ';', which the scripts
    // keep for ending statements. Dropping them takes a tool outside the program, and the chain
    // shows what such a tool changed.
    const bool ok =
        FDConn.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS audit_log_no_update BEFORE UPDATE ON audit_log "
                                      "BEGIN SELECT RAISE(ABORT, 'audit rows cannot be changed'); END")) &&
        FDConn.execute(QStringLiteral("CREATE TRIGGER IF NOT EXISTS audit_log_no_delete BEFORE DELETE ON audit_log "
                                      "BEGIN SELECT RAISE(ABORT, 'audit rows cannot be deleted'); END"));
    if (!ok) {
        Log->Error(QStringLiteral("Audit guards not installed: ") + FDConn.lastError());
        return false;
    }
    FDConn.setWriteObserver([this](const RowWrite &w, QString *error) {
        const TAuditedTable *t = auditedTable(w.table);
        if (!t)
            return true;
        const auto col = [&](const char *c) {
            if (!c)
                return QString();
            return QLatin1String(c) == QLatin1String("=") ? w.key.toString() : w.row.value(QString::fromLatin1(c)).toString();
        };
        QString patient = col(t->patientColumn), study = col(t->studyColumn);
        const QString table = w.table.toLower();
        if (table == QLatin1String("media_infor")) {
            study = FDConn.scalar(QStringLiteral("SELECT study_id FROM series_infor WHERE id=?"),
                                  {w.row.value(QStringLiteral("series_id"))})
                        .toString();
        }
        if (patient.isEmpty() && !study.isEmpty())
            patient = FDConn.scalar(QStringLiteral("SELECT patient_id FROM study_infor WHERE id=?"), {study}).toString();
        QString action = w.kind == RowWrite::Insert ? QStringLiteral("insert")
                         : w.kind == RowWrite::Delete ? QStringLiteral("delete")
                                                      : QStringLiteral("update");
        QJsonObject changes;
        for (const RowWrite::Change &c : w.changes) {
            changes.insert(c.column, w.kind == RowWrite::Insert
                                         ? detailValue(c.column, c.after)
                                         : QJsonValue(QJsonArray{detailValue(c.column, c.before), detailValue(c.column, c.after)}));
            // A study marked deleted (or taken back) is a deletion, not an edit.
            if (table == QLatin1String("study_infor") && w.kind == RowWrite::Update &&
                c.column.compare(QLatin1String("deleted"), Qt::CaseInsensitive) == 0)
                action = c.after.toInt() != 0 ? QStringLiteral("delete") : QStringLiteral("undelete");
        }
        QVariantMap d{{QStringLiteral("table"), table}, {QStringLiteral("id"), w.key.toString()}};
        if (!changes.isEmpty())
            d.insert(QStringLiteral("changes"), changes.toVariantMap());
        // Inside the caller's transaction the record waits for its commit, with the others of
        // the same patient: one Save, one row.
        if (w.deferred) {
            FPendingAudit.append({action, patient, study, d});
            return true;
        }
        return Audit(action, patient, study, AuditDetail(d), error);
    });
    FDConn.setTransactionObserver([this](platform::data::TransactionEvent e, QString *error) {
        if (e != platform::data::TransactionEvent::BeforeCommit) {
            FPendingAudit.clear();
            return true;
        }
        return flushPendingAudit(error);
    });
    return true;
}

bool TDMSQL::flushPendingAudit(QString *Error)
{
    const QList<TPendingAudit> pending = std::exchange(FPendingAudit, {});
    // One row per patient, in the order the patients were first written; the study when all
    // its writes name the same one.
    QStringList patients;
    for (const TPendingAudit &p : pending)
        if (!patients.contains(p.PatientID))
            patients << p.PatientID;
    for (const QString &patient : std::as_const(patients)) {
        QList<const TPendingAudit *> rows;
        for (const TPendingAudit &p : pending)
            if (p.PatientID == patient)
                rows << &p;
        QStringList studies, actions;
        QVariantList details;
        for (const TPendingAudit *p : std::as_const(rows)) {
            if (!p->StudyID.isEmpty() && !studies.contains(p->StudyID))
                studies << p->StudyID;
            actions << p->Action;
            details << p->Detail;
        }
        QString action = QStringLiteral("update");
        for (const char *strongest : {"delete", "undelete"})
            if (actions.contains(QLatin1String(strongest))) {
                action = QLatin1String(strongest);
                break;
            }
        if (actions.count(QStringLiteral("insert")) == actions.size())
            action = QStringLiteral("insert");
        const QString detail = rows.size() == 1 ? AuditDetail(rows.first()->Detail)
                                                : AuditDetail({{QStringLiteral("rows"), details}});
        if (!Audit(action, patient, studies.size() == 1 ? studies.first() : QString(), detail, Error))
            return false;
    }
    return true;
}

namespace {

// Rows read for the chain check: each row's hashed text (its fields after the previous row's
// hash) and its stored hash, back to back in one buffer.
struct TChainBatch {
    std::string prevHash; // the stored hash of the row before the first
    std::string text;
    std::vector<qint64> seq;
    std::vector<std::pair<size_t, size_t>> fields, hash; // offset, length in text
};

// SHA-256 in lower-case hex, as AuditHash gives it, through the crypto library's own code for
// the processor (Qt's is several times slower, and a million rows are checked at once).
class TSha256Hex
{
public:
    TSha256Hex() : FCtx(EVP_MD_CTX_new()), FMd(EVP_MD_fetch(nullptr, "SHA256", nullptr)) {}
    ~TSha256Hex()
    {
        EVP_MD_free(FMd);
        EVP_MD_CTX_free(FCtx);
    }
    TSha256Hex(const TSha256Hex &) = delete;
    TSha256Hex &operator=(const TSha256Hex &) = delete;
    bool ok() const { return FCtx && FMd; }
    // False only when the library fails.
    bool hash(std::string_view a, std::string_view b, char out[64])
    {
        static const char digits[] = "0123456789abcdef";
        unsigned char md[EVP_MAX_MD_SIZE];
        unsigned int n = 0;
        if (EVP_DigestInit_ex2(FCtx, FMd, nullptr) != 1 || EVP_DigestUpdate(FCtx, a.data(), a.size()) != 1 ||
            EVP_DigestUpdate(FCtx, b.data(), b.size()) != 1 || EVP_DigestFinal_ex(FCtx, md, &n) != 1 || n != 32)
            return false;
        for (unsigned int i = 0; i < n; ++i) {
            out[2 * i] = digits[md[i] >> 4];
            out[2 * i + 1] = digits[md[i] & 15];
        }
        return true;
    }

private:
    EVP_MD_CTX *FCtx;
    EVP_MD *FMd;
};

// The first row of the batch whose stored hash is not the hash of the stored hash before it and
// its own fields; -1 when every row matches. Each row needs only its neighbour's stored hash, so
// batches are checked side by side while the next ones are read.
qint64 firstAltered(const TChainBatch &b)
{
    std::string_view prev(b.prevHash);
    char hex[64];
    TSha256Hex sha;
    for (size_t i = 0; i < b.seq.size(); ++i) {
        // A library that cannot hash makes every row unproven: the first is reported.
        if (!sha.ok() || !sha.hash(prev, std::string_view(b.text).substr(b.fields[i].first, b.fields[i].second), hex))
            return b.seq[i];
        const std::string_view stored = std::string_view(b.text).substr(b.hash[i].first, b.hash[i].second);
        if (stored != std::string_view(hex, sizeof hex))
            return b.seq[i];
        prev = stored;
    }
    return -1;
}

} // namespace

TDMSQL::TAuditCheck TDMSQL::VerifyAuditChain()
{
    TAuditCheck r;
    Statement q = FDConn.prepare(QStringLiteral("SELECT seq, log_time, user_id, user_name, ws_id, action, patient_id, "
                                                "study_id, detail, hash FROM audit_log ORDER BY seq"));
    if (!q.isValid()) {
        r.Why = TAuditCheck::TWhy::Unreadable;
        return r;
    }
    // The stored text is hashed as it stands, byte for byte, as AuditHash hashes it.
    sqlite3_stmt *st = q.handle();
    constexpr size_t kBatchRows = 8192;
    const char sep = 0x1f;
    std::deque<std::future<qint64>> checking;
    qint64 altered = -1;
    const auto settle = [&](size_t keep) {
        while (checking.size() > keep) {
            const qint64 bad = checking.front().get();
            checking.pop_front();
            if (altered < 0 && bad >= 0)
                altered = bad;
        }
    };
    TChainBatch batch;
    const auto fresh = [&](std::string prevHash) {
        batch = TChainBatch();
        batch.prevHash = std::move(prevHash);
        batch.text.reserve(kBatchRows * 320);
        batch.seq.reserve(kBatchRows);
        batch.fields.reserve(kBatchRows);
        batch.hash.reserve(kBatchRows);
    };
    fresh(std::string());
    const auto dispatch = [&] {
        if (batch.seq.empty())
            return;
        std::string lastHash = batch.text.substr(batch.hash.back().first, batch.hash.back().second);
        checking.push_back(std::async(std::launch::async, [b = std::move(batch)] { return firstAltered(b); }));
        fresh(std::move(lastHash));
        // A few batches in flight: the reading never waits for the hashing, memory stays small.
        settle(4);
    };
    qint64 expected = 1;
    for (;;) {
        const int rc = sqlite3_step(st);
        if (rc == SQLITE_DONE)
            break;
        if (rc != SQLITE_ROW) {
            settle(0);
            r.Why = TAuditCheck::TWhy::Unreadable;
            return r;
        }
        const qint64 seq = sqlite3_column_int64(st, 0);
        if (seq != expected) {
            settle(0);
            if (altered >= 0 && altered < seq) {
                r.BrokenSeq = altered;
                r.Why = TAuditCheck::TWhy::Altered;
            } else {
                r.BrokenSeq = seq;
                r.Why = TAuditCheck::TWhy::Missing;
            }
            r.Rows = seq - 1;
            return r;
        }
        const size_t start = batch.text.size();
        for (int c = 0; c < 9; ++c) {
            batch.text.push_back(sep);
            const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(st, c));
            if (text)
                batch.text.append(text, size_t(sqlite3_column_bytes(st, c)));
        }
        const size_t fieldsEnd = batch.text.size();
        const auto *stored = reinterpret_cast<const char *>(sqlite3_column_text(st, 9));
        if (stored)
            batch.text.append(stored, size_t(sqlite3_column_bytes(st, 9)));
        batch.seq.push_back(seq);
        batch.fields.emplace_back(start, fieldsEnd - start);
        batch.hash.emplace_back(fieldsEnd, batch.text.size() - fieldsEnd);
        ++expected;
        if (batch.seq.size() == kBatchRows)
            dispatch();
        if (altered >= 0)
            break;
    }
    dispatch();
    settle(0);
    r.Rows = expected - 1;
    if (altered >= 0) {
        r.BrokenSeq = altered;
        r.Why = TAuditCheck::TWhy::Altered;
    }
    return r;
}

int TDMSQL::LoadAuditLog(const TAuditFilter &Filter, int Limit)
{
    QString sql = QStringLiteral(
        "SELECT a.seq, a.log_time, a.user_name, a.ws_id, a.action, p.name patient_name, s.study_num, a.detail,\n"
        "a.user_id, a.patient_id, a.study_id\n"
        "FROM audit_log a LEFT JOIN patient_infor p ON p.id=a.patient_id LEFT JOIN study_infor s ON s.id=a.study_id\n"
        "WHERE 1=1");
    QVariantMap params;
    if (!Filter.From.isEmpty()) {
        sql += QStringLiteral(" AND a.log_time>=:t_from");
        params.insert(QStringLiteral("t_from"), Filter.From);
    }
    if (!Filter.To.isEmpty()) {
        // Times are stored to the millisecond: the last second given is included whole.
        sql += QStringLiteral(" AND a.log_time<=:t_to");
        params.insert(QStringLiteral("t_to"), Filter.To + QStringLiteral(".999"));
    }
    if (!Filter.User.isEmpty()) {
        sql += QStringLiteral(" AND (a.user_id IN (SELECT id FROM user_list WHERE id=:u OR code=:u OR logon_name=:u "
                              "OR display_name LIKE :ul ESCAPE '\\') OR (a.user_id IS NULL AND a.user_name=:u))");
        params.insert(QStringLiteral("u"), Filter.User);
        params.insert(QStringLiteral("ul"), containsPattern(Filter.User));
    }
    if (!Filter.Patient.isEmpty()) {
        sql += QStringLiteral(" AND a.patient_id IN (SELECT id FROM patient_infor WHERE id=:p OR name LIKE :pl ESCAPE '\\')");
        params.insert(QStringLiteral("p"), Filter.Patient);
        params.insert(QStringLiteral("pl"), containsPattern(Filter.Patient));
    }
    if (!Filter.Action.isEmpty()) {
        sql += QStringLiteral(" AND a.action=:act");
        params.insert(QStringLiteral("act"), Filter.Action);
    }
    sql += QStringLiteral("\nORDER BY a.seq DESC");
    if (Limit > 0) {
        sql += QStringLiteral(" LIMIT :lim");
        params.insert(QStringLiteral("lim"), Limit);
    }
    ExeFDQry(FDQryAudit, sql, params, true);
    return FDQryAudit.isActive() ? FDQryAudit.rowCount() : 0;
}
