#pragma once
// The row filter of a dataset: comparisons of fields with literals joined by and/or/not, as in
//   sex='2' and name='O''Brien'    deleted<>1 or code like '01%'    memo is null
// Literals are single-quoted text (quotes doubled) or numbers; only loaded rows are tested.

#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace platform::data {

struct FilterNode;

class DatasetFilter
{
public:
    DatasetFilter();
    ~DatasetFilter();
    DatasetFilter(DatasetFilter &&) noexcept;
    DatasetFilter &operator=(DatasetFilter &&) noexcept;

    // Parses the text; an empty text is a filter that passes every row.
    bool parse(const QString &text, QString *error = nullptr);
    // Resolves the field names; fieldIndex gives -1 for an unknown name.
    bool resolve(const std::function<int(const QString &)> &fieldIndex, QString *error = nullptr);
    bool isEmpty() const;
    // Text comparisons ignore case when set (numbers compare as numbers either way).
    void setCaseInsensitive(bool on) { m_caseInsensitive = on; }
    bool matches(const QList<QVariant> &row) const;

private:
    std::unique_ptr<FilterNode> m_root;
    bool m_caseInsensitive = false;
};

} // namespace platform::data
