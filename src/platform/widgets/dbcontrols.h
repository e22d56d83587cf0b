#pragma once
// Controls bound to one field of a dataset. Each shows the field of the current row and follows
// row moves and field changes; a change by the user puts the dataset into edit and writes the
// field at once, so a post from anywhere sees it. Without a dataset they are plain controls.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QValidator>

#include <functional>

namespace platform::data {
class Dataset;
}

namespace platform::widgets {

class FieldLink;

// What a line edit lets the user type.
enum class CharFilter {
    None,
    Digits,           // 0-9
    DigitsAndU,       // 0-9 and U (u is taken as U)
    DigitsAndX,       // 0-9 and X, shown upper-case
    DigitsAndLetters, // 0-9 and A-Z, shown upper-case
};

// Accepts only the filter's characters, upper-casing letters; pasted text keeps its allowed
// characters only.
class CharFilterValidator : public QValidator
{
    Q_OBJECT
public:
    explicit CharFilterValidator(CharFilter filter, QObject *parent = nullptr);
    CharFilter filter() const { return m_filter; }
    State validate(QString &input, int &pos) const override;
    void fixup(QString &input) const override;
    // The text with disallowed characters dropped and letters upper-cased.
    static QString filtered(CharFilter filter, const QString &text);

private:
    CharFilter m_filter;
};

// Sets (or with CharFilter::None removes) the filter of any line edit.
void setCharFilter(QLineEdit *edit, CharFilter filter);

class DBEdit : public QLineEdit
{
    Q_OBJECT
public:
    explicit DBEdit(QWidget *parent = nullptr);
    void setDataField(platform::data::Dataset *dataset, const QString &field);
    platform::data::Dataset *dataset() const;
    QString field() const;
    void setCharFilter(CharFilter filter);
    CharFilter charFilter() const { return m_filter; }

signals:
    // The user left the box (the focus went elsewhere, or Enter), changed or not: rules tied to
    // leaving a field run on every leave, unlike editingFinished, which needs a change.
    void left();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void refresh();
    FieldLink *m_link;
    CharFilter m_filter = CharFilter::None;
    bool m_leaving = false;
};

class DBMemo : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit DBMemo(QWidget *parent = nullptr);
    void setDataField(platform::data::Dataset *dataset, const QString &field);
    platform::data::Dataset *dataset() const;
    QString field() const;

private:
    void refresh();
    FieldLink *m_link;
    bool m_updating = false;
};

// NULL shows the minimum; typing puts the dataset into edit.
class DBSpinBox : public QSpinBox
{
    Q_OBJECT
public:
    explicit DBSpinBox(QWidget *parent = nullptr);
    void setDataField(platform::data::Dataset *dataset, const QString &field);
    platform::data::Dataset *dataset() const;
    QString field() const;

private:
    void refresh();
    FieldLink *m_link;
    bool m_updating = false;
};

// Ticked when the field equals the checked value (as text, so 1 and "1" both tick); the user's
// click stores checkedValue or uncheckedValue (1 and 0 unless set, e.g. "1"/"0" for text columns).
class DBCheckBox : public QCheckBox
{
    Q_OBJECT
public:
    explicit DBCheckBox(QWidget *parent = nullptr);
    void setDataField(platform::data::Dataset *dataset, const QString &field);
    platform::data::Dataset *dataset() const;
    QString field() const;
    void setValues(const QVariant &checkedValue, const QVariant &uncheckedValue);

private:
    void refresh();
    FieldLink *m_link;
    QVariant m_checked = 1;
    QVariant m_unchecked = 0;
    bool m_updating = false;
};

// Read-only text of a field, optionally formatted (e.g. a date-time, a user name for an id).
class DBText : public QLabel
{
    Q_OBJECT
public:
    explicit DBText(QWidget *parent = nullptr);
    void setDataField(platform::data::Dataset *dataset, const QString &field);
    platform::data::Dataset *dataset() const;
    QString field() const;
    void setFormatter(std::function<QString(const QVariant &)> formatter);

private:
    void refresh();
    FieldLink *m_link;
    std::function<QString(const QVariant &)> m_formatter;
};

} // namespace platform::widgets
