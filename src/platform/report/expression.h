#pragma once
// What a report shows: named datasets (rows of named fields) and named variables, and the
// expressions in brackets that templates write to reach them:
//   [检查信息."检查号"]   a field of a dataset (the row being printed, else its first row)
//   [HName]              a variable; its value is itself an expression, usually a quoted text
//   ['text' + [x]]       quoted texts (inner quotes doubled), numbers, '+' joins texts
//   [Page] [TotalPages]  page numbers;  [Date]  today
//   [FormatDate('yyyy-MM-dd', 检查信息."检查日期")]
// An expression that names something unknown is left in the text as written, so that a wrong
// name shows on the page instead of vanishing.

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

namespace platform::report {

struct DataTable {
    QStringList fields;
    QList<QVariantList> rows;
    int fieldIndex(const QString &name) const;
};

class ReportData
{
public:
    void setDataset(const QString &name, const DataTable &table);
    const DataTable *dataset(const QString &name) const;
    QStringList datasetNames() const { return m_datasetOrder; }
    // Sets a variable to an expression (quotedText() gives one for a plain text).
    void setVariable(const QString &name, const QString &expression);
    void clearVariables() { m_variables.clear(); }
    std::optional<QString> variable(const QString &name) const;
    QStringList variableNames() const { return m_variables.keys(); }

private:
    QHash<QString, DataTable> m_datasets;
    QStringList m_datasetOrder;
    QHash<QString, QString> m_variables;
};

// text as a quoted expression: 'it''s'.
QString quotedText(const QString &text);

struct EvalContext {
    const ReportData *data = nullptr;
    QHash<QString, int> rows; // dataset -> the row being printed
    int page = 1;
    QString totalPages; // the count, or a stand-in replaced once pagination is done
};

// The value of one expression (without brackets); nothing when it names something unknown or
// cannot be read.
std::optional<QString> evaluate(const QString &expression, const EvalContext &ctx);
// text with every [expression] replaced by its value; unknown ones stay as written and are
// added to *unresolved when given.
QString expandText(const QString &text, const EvalContext &ctx, QStringList *unresolved = nullptr);
// Like expandText, with values HTML-escaped: for rich text.
QString expandHtml(const QString &html, const EvalContext &ctx, QStringList *unresolved = nullptr);

} // namespace platform::report
