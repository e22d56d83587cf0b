#pragma once
// A drop-down bound to a field that stores a key of a list dataset and shows its text. The
// drop-down shows the text first and further list columns beside it (e.g. code, help code). Typing is allowed: when the
// box is left with text while its dataset is inserting or editing, the text is looked up by code,
// then help code, then shown text (each exact, ignoring case) and a match stores its key; no
// match changes nothing.

#include <QComboBox>
#include <QPointer>
#include <QStringList>
#include <QVariant>

namespace platform::data {
class Dataset;
class DatasetModel;
}

namespace platform::widgets {

class FieldLink;

// The first list row whose fields, tried in order, equal the text ignoring case; -1 when none.
// Each field is tried over all rows before the next one.
int findLookupRow(const platform::data::Dataset &list, const QString &text, const QStringList &fields);

class DBLookupCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit DBLookupCombo(QWidget *parent = nullptr);

    // The stored field; without one the box keeps its key itself.
    void setDataField(platform::data::Dataset *dataset, const QString &field);
    platform::data::Dataset *dataset() const;
    QString field() const;

    // The list: keyField is stored, shownField is shown; the drop-down shows shownField first,
    // then the other dropDownFields in their order; matchFields are tried before shownField when the
    // user types (e.g. {"data_code", "help_code"}).
    void setListSource(platform::data::Dataset *list, const QString &keyField, const QString &shownField,
                       const QStringList &dropDownFields = {}, const QStringList &matchFields = {});
    platform::data::Dataset *listSource() const;
    QString keyField() const { return m_keyField; }
    QString shownField() const { return m_shownField; }

    QVariant keyValue() const;
    // Stores the key (into the field when bound; the dataset goes into edit).
    bool setKeyValue(const QVariant &key);
    // Applies the lookup rule to text as leaving the box does; true when a row matched.
    bool applyTypedText(const QString &text);

    // Shown while no item is chosen (e.g. the required-field text).
    void setEmptyValueText(const QString &text);
    QString emptyValueText() const;

    void showPopup() override;

signals:
    // The stored key changed, by the user or by the dataset (row moved, value set).
    void keyValueChanged(const QVariant &key);

protected:
    void focusOutEvent(QFocusEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void leave(Qt::FocusReason reason);
    void refresh();
    int rowForKey(const QVariant &key) const;
    FieldLink *m_link;
    QPointer<platform::data::Dataset> m_list;
    platform::data::DatasetModel *m_listModel;
    QString m_keyField;
    QString m_shownField;
    QStringList m_matchFields;
    QVariant m_ownKey;  // unbound box
    QVariant m_lastKey; // for keyValueChanged
    bool m_updating = false;
    QMetaObject::Connection m_listReset;
};

} // namespace platform::widgets
