#pragma once
// The tie between one control and one field of a dataset: the control is told when the shown
// value may have changed (row moved, field set, row posted or cancelled, reopened), and writes
// through here, which puts the dataset into edit.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>

namespace platform::data {
class Dataset;
}

namespace platform::widgets {

class FieldLink : public QObject
{
    Q_OBJECT
public:
    explicit FieldLink(QObject *owner, std::function<void()> refresh);

    void setDataField(platform::data::Dataset *dataset, const QString &field);
    platform::data::Dataset *dataset() const;
    QString field() const;
    bool isBound() const;  // a dataset and a field name were given
    bool hasValue() const; // the dataset is open, has the field and a current row

    QVariant value() const; // NULL (invalid) when there is no value
    // True while the dataset is inserting or editing.
    bool isEditing() const;
    // Browse -> edit, as typing into a control does; false when the dataset refuses.
    bool beginEdit();
    // Writes the value unless it is already there; false when the dataset refused.
    bool write(const QVariant &value);

    // What the control does to hand over text still being typed (as leaving it does); run
    // before a button, shortcut or accelerator acts while the control has the focus.
    void setCommit(std::function<void()> commit);
    void commitPending();

private:
    void changed();
    QPointer<platform::data::Dataset> m_dataset;
    QString m_field;
    std::function<void()> m_refresh;
    std::function<void()> m_commit;
    bool m_busy = false;
};

// True when the two field values are the same for a user (NULL equals only NULL).
bool sameValue(const QVariant &a, const QVariant &b);

} // namespace platform::widgets
