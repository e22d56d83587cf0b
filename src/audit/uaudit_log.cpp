/*
 * Shows the audit rows in a filterable grid and turns their stored codes and JSON details into
 * readable text. kActionTexts pairs each action code with a language text for AuditActionText, and
 * AuditDetailText unpacks a JSON detail through detailText; both are installed as formatters on
 * the grid's action and detail columns. The constructor builds the filters with the last 30 days
 * preset and runs the first query. btnQueryClick turns the filters into a TAuditFilter for
 * LoadAuditLog, btnVerifyClick reports TDMSQL's check of the hash chain, and btnExportClick
 * records an export audit row before writing the shown rows to a workbook or a CSV file.
 */
#include "audit/uaudit_log.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "db/udmsql.h"
#include "platform/data/datasetmodel.h"
#include "platform/widgets/datebox.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"
#include "queries/uquery_export.h"

#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Each entry pairs a stored code with a pointer to the TLang member that holds its text; the
// member is read at each lookup.
const struct {
    const char *code;
    QString TLang::*text;
} kActionTexts[] = {
    {"login", &TLang::Lbl_auditact_login},       {"login_failed", &TLang::Lbl_auditact_login_failed},
    {"open", &TLang::Lbl_auditact_open},         {"insert", &TLang::Lbl_auditact_insert},
    {"update", &TLang::Lbl_auditact_update},     {"delete", &TLang::Lbl_auditact_delete},
    {"undelete", &TLang::Lbl_auditact_undelete}, {"print", &TLang::Lbl_auditact_print},
    {"pdf", &TLang::Lbl_auditact_pdf},           {"export", &TLang::Lbl_auditact_export},
    {"copy", &TLang::Lbl_auditact_copy},         {"backup", &TLang::Lbl_auditact_backup},
    {"restore", &TLang::Lbl_auditact_restore},   {"password", &TLang::Lbl_auditact_password},
    {"send", &TLang::Lbl_auditact_send},         {"sign", &TLang::Lbl_auditact_sign},
    {"worklist", &TLang::Lbl_auditact_worklist}, {"mpps", &TLang::Lbl_auditact_mpps},
    {"merge", &TLang::Lbl_auditact_merge},
};
} // namespace

QString AuditActionText(const TLang &lang, const QString &action)
{
    // A linear search over the table. A code that is found but whose text is empty, and a code not
    // in the table, both read as the code itself, so "merge" with no text shows "merge".
    for (const auto &a : kActionTexts)
        if (action == QLatin1String(a.code))
            return (lang.*a.text).isEmpty() ? action : lang.*a.text;
    return action;
}

namespace {
// Declared ahead because AuditDetailText, defined first, calls it.
QString detailText(const QJsonObject &o);
}

QString AuditDetailText(const QString &detail)
{
    // Anything that is not a JSON object, whether plain text, an array or broken JSON, is shown as
    // it was stored.
    const QJsonDocument doc = QJsonDocument::fromJson(detail.toUtf8());
    return doc.isObject() ? detailText(doc.object()) : detail;
}

namespace {
QString detailText(const QJsonObject &o)
{
    // The rows one store wrote, each as a detail of its own.
    if (o.value(QStringLiteral("rows")).isArray()) {
        QStringList rows;
        // Each row goes through this same function; a row that is not an object becomes an empty
        // object and so an empty part between the separators.
        for (const QJsonValue &r : o.value(QStringLiteral("rows")).toArray())
            rows << detailText(r.toObject());
        return rows.join(QStringLiteral(" | "));
    }
    // Null and absent values show as ∅. An array joins its items' plain texts with commas, and a
    // nested object inside it gives empty text. Other values go through QVariant, so true prints
    // "true" and 3 prints "3".
    const auto text = [](const QJsonValue &v) {
        if (v.isNull() || v.isUndefined())
            return QStringLiteral("∅");
        if (v.isArray()) {
            QStringList items;
            for (const QJsonValue &x : v.toArray())
                items << x.toVariant().toString();
            return items.join(QStringLiteral(", "));
        }
        return v.toVariant().toString();
    };
    QStringList parts;
    // The row first (table and id), then what changed, then the rest.
    const QString row = (o.value(QStringLiteral("table")).toString() + QLatin1Char(' ') + o.value(QStringLiteral("id")).toString())
                            .trimmed();
    // Trimmed so that a detail with only one of table and id leaves no stray space, and one with
    // neither adds no row part.
    if (!row.isEmpty())
        parts << row;
    // A changes value that is not an object gives none. Entries come in QJsonObject's sorted key
    // order, and a two-item array reads as old → new, so {"name":["A","B"]} gives "name: A → B";
    // any other value reads "key: value".
    const QJsonObject changes = o.value(QStringLiteral("changes")).toObject();
    for (auto it = changes.begin(); it != changes.end(); ++it) {
        const QJsonArray pair = it.value().toArray();
        parts << (it.value().isArray() && pair.size() == 2
                      ? QStringLiteral("%1: %2 → %3").arg(it.key(), text(pair.at(0)), text(pair.at(1)))
                      : QStringLiteral("%1: %2").arg(it.key(), text(it.value())));
    }
    // The remaining keys, in key order. For example
    // {"table":"patient","id":"7","changes":{"name":["A","B"]},"by":"x"} gives "patient 7; name: A
    // → B; by: x".
    for (auto it = o.begin(); it != o.end(); ++it)
        if (it.key() != QLatin1String("table") && it.key() != QLatin1String("id") && it.key() != QLatin1String("changes"))
            parts << QStringLiteral("%1: %2").arg(it.key(), text(it.value()));
    return parts.join(QStringLiteral("; "));
}
} // namespace

TfrmAuditLog::TfrmAuditLog(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent) : QDialog(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("frmAuditLog"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Btn_btnAuditLog);
    resize(1100, 640);

    const auto label = [this](const QString &text) { return new QLabel(text, this); };
    const auto edit = [this](const char *name) {
        auto *e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setClearButtonEnabled(true);
        return e;
    };
    m_from = new platform::widgets::DateBox(this);
    m_from->setObjectName(QStringLiteral("edtFrom"));
    m_from->setAllowEmpty(true);
    // Opens on the last 30 days up to today; either box may be emptied to leave that end of the
    // range open.
    m_from->setDate(QDate::currentDate().addDays(-30));
    m_to = new platform::widgets::DateBox(this);
    m_to->setObjectName(QStringLiteral("edtTo"));
    m_to->setAllowEmpty(true);
    m_to->setDate(QDate::currentDate());
    m_user = edit("edtUser");
    m_patient = edit("edtPatient");
    m_action = new QComboBox(this);
    m_action->setObjectName(QStringLiteral("cbbAction"));
    // This entry carries empty data, so choosing it puts an empty Action into the filter.
    m_action->addItem(lang.Lbl_auditall, QString());
    // Each code is the item's data and its language text is what is shown, so the filter gets the
    // stored code.
    for (const QString &a : TDMSQL::AuditActions())
        m_action->addItem(AuditActionText(lang, a), a);
    for (QLineEdit *e : {m_user, m_patient})
        connect(e, &QLineEdit::returnPressed, this, &TfrmAuditLog::btnQueryClick);

    auto makeButton = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        // With auto-default off, a focused button does not become the default, so Enter in a text
        // box runs the query only through returnPressed.
        b->setAutoDefault(false);
        return b;
    };
    auto *query = makeButton("btnQuery", lang.Btn_auditquery);
    auto *verify = makeButton("btnVerify", lang.Btn_auditverify);
    auto *exportButton = makeButton("btnExport", lang.Btn_auditexport);
    auto *close = makeButton("btnClose", lang.Btn_close);
    connect(query, &QPushButton::clicked, this, &TfrmAuditLog::btnQueryClick);
    connect(verify, &QPushButton::clicked, this, &TfrmAuditLog::btnVerifyClick);
    connect(exportButton, &QPushButton::clicked, this, &TfrmAuditLog::btnExportClick);
    connect(close, &QPushButton::clicked, this, &TfrmAuditLog::reject);

    auto *filters = new QGridLayout;
    filters->addWidget(label(lang.Lbl_auditfrom), 0, 0);
    filters->addWidget(m_from, 0, 1);
    filters->addWidget(label(lang.Lbl_auditto), 0, 2);
    filters->addWidget(m_to, 0, 3);
    filters->addWidget(label(lang.Lbl_auditaction), 0, 4);
    filters->addWidget(m_action, 0, 5);
    filters->addWidget(label(lang.Lbl_audituser), 1, 0);
    filters->addWidget(m_user, 1, 1);
    filters->addWidget(label(lang.Lbl_auditpatient), 1, 2);
    filters->addWidget(m_patient, 1, 3);
    filters->addWidget(query, 1, 5);
    filters->setColumnStretch(6, 1);

    using platform::widgets::GridColumn;
    m_grid = new platform::widgets::DBGrid(this);
    m_grid->setObjectName(QStringLiteral("grdAudit"));
    m_grid->setDataset(&sql.FDQryAudit);
    m_grid->setColumns({GridColumn(QStringLiteral("log_time"), lang.Grd_audittime, 170),
                        GridColumn(QStringLiteral("user_name"), lang.Grd_audituser, 110),
                        GridColumn(QStringLiteral("ws_id"), lang.Grd_auditws, 110),
                        GridColumn(QStringLiteral("action"), lang.Grd_auditaction, 90),
                        GridColumn(QStringLiteral("patient_name"), lang.Grd_auditpatient, 100),
                        GridColumn(QStringLiteral("study_num"), lang.Grd_auditstudy, 110),
                        GridColumn(QStringLiteral("detail"), lang.Grd_auditdetail)});
    m_grid->horizontalHeader()->setStretchLastSection(true);
    // lang refers to ctrl.Lang, which the formatter reads every time it runs, so the controller
    // must outlive the grid.
    m_grid->datasetModel()->setFormatter(QStringLiteral("action"),
                                         [&lang](const QVariant &v) { return AuditActionText(lang, v.toString()); });
    m_grid->datasetModel()->setFormatter(QStringLiteral("detail"),
                                         [](const QVariant &v) { return AuditDetailText(v.toString()); });

    m_rows = new QLabel(this);
    m_rows->setObjectName(QStringLiteral("lblRows"));
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_rows);
    buttons->addStretch(1);
    buttons->addWidget(verify);
    buttons->addWidget(exportButton);
    buttons->addWidget(close);
    auto *root = new QVBoxLayout(this);
    root->addLayout(filters);
    root->addWidget(m_grid, 1);
    root->addLayout(buttons);

    // Runs the query once so the window opens on the preset 30 days.
    btnQueryClick();
}

TfrmAuditLog::~TfrmAuditLog() { m_sql.FDQryAudit.close(); }

void TfrmAuditLog::btnQueryClick()
{
    TDMSQL::TAuditFilter f;
    // An emptied box gives an invalid date and leaves that end of the filter empty. The times
    // 00:00:00 and 23:59:59 make both end days count in full.
    if (m_from->date().isValid())
        f.From = m_from->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
    if (m_to->date().isValid())
        f.To = m_to->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    // A range given backwards covers the days between its ends.
    if (!f.From.isEmpty() && !f.To.isEmpty() && m_from->date() > m_to->date()) {
        // The ends swap along with their times, so a range from day 10 back to day 3 becomes day 3
        // at 00:00:00 to day 10 at 23:59:59.
        f.From = m_to->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 00:00:00");
        f.To = m_from->date().toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 23:59:59");
    }
    f.User = m_user->text().trimmed();
    f.Patient = m_patient->text().trimmed();
    f.Action = m_action->currentData().toString();
    // At most MaxRows rows are loaded; the returned count replaces %s in the row label.
    const int n = m_sql.LoadAuditLog(f, MaxRows);
    m_rows->setText(QString(m_ctrl.Lang.Lbl_auditrows).replace(QStringLiteral("%s"), QString::number(n)));
}

void TfrmAuditLog::btnVerifyClick()
{
    const TLang &lang = m_ctrl.Lang;
    const TDMSQL::TAuditCheck r = m_sql.VerifyAuditChain();
    using TWhy = TDMSQL::TAuditCheck::TWhy;
    if (r.ok()) {
        // Rows is capped at INT_MAX for the int argument in the log, while the message box shows
        // the full count.
        Log->InfoFmt(QStringLiteral("Audit chain verified: %d rows"), {int(qMin<qint64>(r.Rows, INT_MAX))});
        m_ctrl.Dialogs().information(this, lang.Win_msgbox_cap_info,
                                     QString(lang.Msg_audit_chain_ok).replace(QStringLiteral("%s"), QString::number(r.Rows)));
        return;
    }
    // Unreadable and Missing each pick their own text, and any other reason reads as altered;
    // BrokenSeq fills the %s.
    const QString text = r.Why == TWhy::Unreadable ? lang.Msg_audit_chain_unreadable
                         : r.Why == TWhy::Missing   ? lang.Msg_audit_chain_missing
                                                    : lang.Msg_audit_chain_altered;
    Log->Error(QStringLiteral("Audit chain broken at row %1").arg(r.BrokenSeq));
    m_ctrl.Dialogs().warning(this, lang.Win_msgbox_cap_warning,
                             QString(text).replace(QStringLiteral("%s"), QString::number(r.BrokenSeq)));
}

void TfrmAuditLog::btnExportClick()
{
    const TLang &L = m_ctrl.Lang;
    // The workbook and CSV entries of the export filter.
    const QStringList entries = L.Msg_xlsfilter.split(QStringLiteral(";;")).mid(0, 2);
    QString selected;
    const std::optional<QString> answer =
        m_ctrl.Dialogs().saveFile(this, L.Btn_export, L.Lbl_nonamed, entries.join(QStringLiteral(";;")), &selected);
    if (!answer)
        return;
    // A name ending in .csv is written as CSV whatever entry was left selected.
    const bool csv = answer->endsWith(QStringLiteral(".csv"), Qt::CaseInsensitive) ||
                     (entries.size() > 1 && selected == entries.at(1) &&
                      !answer->endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive));
    const QString path = ExportFileName(*answer, csv ? QStringLiteral("csv") : QStringLiteral("xlsx"));
    // The table is taken from the grid, so the file holds the rows the current filter shows, at
    // most MaxRows.
    const platform::report::GridTable table = GridTableOf(m_grid, windowTitle());
    QString error;
    // The audit rows leave the program with a record of their own.
    const bool written =
        m_sql.Audit(QStringLiteral("export"), QString(), QString(),
                    TDMSQL::AuditDetail({{QStringLiteral("title"), windowTitle()},
                                         {QStringLiteral("file"), QDir::toNativeSeparators(path)},
                                         {QStringLiteral("rows"), table.rowCount}}),
                    &error) &&
        platform::report::exportGrid(table, csv ? platform::report::GridFormat::Csv : platform::report::GridFormat::Xlsx,
                                     path, &error);
    // Both failures take this path, and the message names only the reason held in error.
    if (!written) {
        Log->Error(QStringLiteral("Audit rows not exported: ") + error);
        m_ctrl.Dialogs().error(this, L.Win_msgbox_cap_error, QString(L.Msg_export_failed).replace(QStringLiteral("%s"), error));
        return;
    }
    Log->Info(QStringLiteral("Audit rows exported: ") + QDir::toNativeSeparators(path));
}
