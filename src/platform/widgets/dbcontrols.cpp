/*
 * Holds a character-filtering validator and data-aware controls that each pair a Qt widget with a
 * FieldLink. The link is built with the control's refresh, which reads the current field value and
 * redraws the widget, and user changes go back through the link's write. The m_updating flags mark
 * a refresh, so a change signal raised while showing the field is not written back. DBEdit also
 * emits left on every Enter or real focus loss, changed or not.
 */
#include "platform/widgets/dbcontrols.h"

#include "platform/data/dataset.h"
#include "platform/widgets/fieldlink.h"

#include <QFocusEvent>
#include <QKeyEvent>

namespace platform::widgets {

using platform::data::Dataset;

// ---- character filters

CharFilterValidator::CharFilterValidator(CharFilter filter, QObject *parent)
    : QValidator(parent)
    , m_filter(filter)
{
}

QString CharFilterValidator::filtered(CharFilter filter, const QString &text)
{
    if (filter == CharFilter::None)
        return text;
    QString out;
    out.reserve(text.size());
    for (QChar ch : text) {
        const char16_t c = ch.unicode();
        if (c >= u'0' && c <= u'9') {
            out += ch;
            continue;
        }
        // Only ASCII lower-case letters are upper-cased, by subtracting 32; with DigitsAndX,
        // "12x-3" gives "12X3". Digits pass under every filter, and Digits keeps nothing else,
        // through the default branch.
        const char16_t up = (c >= u'a' && c <= u'z') ? char16_t(c - 32) : c;
        switch (filter) {
        case CharFilter::DigitsAndU:
            if (up == u'U')
                out += QChar(up);
            break;
        case CharFilter::DigitsAndX:
            if (up == u'X')
                out += QChar(up);
            break;
        case CharFilter::DigitsAndLetters:
            if (up >= u'A' && up <= u'Z')
                out += QChar(up);
            break;
        default:
            break;
        }
    }
    return out;
}

QValidator::State CharFilterValidator::validate(QString &input, int &pos) const
{
    // Drop what is not allowed and keep the cursor after the characters that stayed.
    const QString before = filtered(m_filter, input.left(pos));
    input = before + filtered(m_filter, input.mid(pos));
    pos = int(before.size());
    return Acceptable;
}

void CharFilterValidator::fixup(QString &input) const
{
    input = filtered(m_filter, input);
}

void setCharFilter(QLineEdit *edit, CharFilter filter)
{
    if (!edit)
        return;
    // The old validator is deleted only when the edit owns it; one parented elsewhere is left
    // alone.
    const QValidator *old = edit->validator();
    edit->setValidator(filter == CharFilter::None ? nullptr : new CharFilterValidator(filter, edit));
    if (old && old->parent() == edit)
        delete old;
    if (filter != CharFilter::None)
        edit->setText(CharFilterValidator::filtered(filter, edit->text()));
}

namespace {

QString textOf(const QVariant &v)
{
    // Null and invalid values show as empty text, and byte arrays are decoded as UTF-8.
    if (!v.isValid() || v.isNull())
        return QString();
    if (v.typeId() == QMetaType::QByteArray)
        return QString::fromUtf8(v.toByteArray());
    return v.toString();
}

// Empty text is stored as NULL, as the data-entry windows expect of an untouched box.
QVariant storedText(const QString &text)
{
    return text.isEmpty() ? QVariant() : QVariant(text);
}

} // namespace

// ---- DBEdit

DBEdit::DBEdit(QWidget *parent)
    : QLineEdit(parent)
    , m_link(new FieldLink(this, [this] { refresh(); }))
{
    // textEdited fires for the user's typing but not for setText in refresh, so each keystroke
    // writes the field and a refresh never writes back.
    connect(this, &QLineEdit::textEdited, this, [this](const QString &text) {
        if (m_link->isBound())
            m_link->write(storedText(text));
    });
    // Enter and focus-out are told below, changed or not; this is a finish told from elsewhere
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (!m_leaving)
            emit left();
    });
}

void DBEdit::keyPressEvent(QKeyEvent *event)
{
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // m_leaving marks the Enter handling so any editingFinished it raises does not emit left too;
    // left is then emitted once, after the key was handled.
    m_leaving = enter;
    QLineEdit::keyPressEvent(event);
    m_leaving = false;
    if (enter)
        emit left();
}

void DBEdit::focusOutEvent(QFocusEvent *event)
{
    m_leaving = true;
    QLineEdit::focusOutEvent(event);
    m_leaving = false;
    // A menu or another window over the box comes back to it: that is no leaving.
    if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason)
        emit left();
}

void DBEdit::setDataField(Dataset *dataset, const QString &field)
{
    m_link->setDataField(dataset, field);
}

Dataset *DBEdit::dataset() const
{
    return m_link->dataset();
}

QString DBEdit::field() const
{
    return m_link->field();
}

void DBEdit::setCharFilter(CharFilter filter)
{
    m_filter = filter;
    // Signals stay blocked while the filter is installed and the text re-filtered, then refresh
    // shows the field value again.
    const bool blocked = blockSignals(true);
    widgets::setCharFilter(this, filter);
    blockSignals(blocked);
    refresh();
}

void DBEdit::refresh()
{
    if (!m_link->isBound())
        return;
    const QString t = textOf(m_link->value());
    if (t != text()) {
        setText(t);
        // Only a box without the focus is scrolled back to the start, so someone typing keeps
        // their cursor.
        if (!hasFocus())
            setCursorPosition(0); // a long text shows its beginning
    }
}

// ---- DBMemo

DBMemo::DBMemo(QWidget *parent)
    : QPlainTextEdit(parent)
    , m_link(new FieldLink(this, [this] { refresh(); }))
{
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        if (!m_updating && m_link->isBound())
            m_link->write(storedText(toPlainText()));
    });
}

void DBMemo::setDataField(Dataset *dataset, const QString &field)
{
    m_link->setDataField(dataset, field);
}

Dataset *DBMemo::dataset() const
{
    return m_link->dataset();
}

QString DBMemo::field() const
{
    return m_link->field();
}

void DBMemo::refresh()
{
    if (!m_link->isBound())
        return;
    const QString t = textOf(m_link->value());
    if (t == toPlainText())
        return;
    // setPlainText raises textChanged; m_updating keeps the lambda from writing the shown value
    // back to the field.
    m_updating = true;
    setPlainText(t);
    m_updating = false;
}

// ---- DBSpinBox

DBSpinBox::DBSpinBox(QWidget *parent)
    : QSpinBox(parent)
    , m_link(new FieldLink(this, [this] { refresh(); }))
{
    connect(this, &QSpinBox::valueChanged, this, [this](int v) {
        if (!m_updating && m_link->isBound())
            m_link->write(v);
    });
    setFocusPolicy(Qt::StrongFocus); // the wheel changes the value only once the box has the focus
    // The link gets interpretText as its commit callback, which turns typed but not yet
    // interpreted text into the value.
    m_link->setCommit([this] { interpretText(); });
}

void DBSpinBox::setDataField(Dataset *dataset, const QString &field)
{
    m_link->setDataField(dataset, field);
}

Dataset *DBSpinBox::dataset() const
{
    return m_link->dataset();
}

QString DBSpinBox::field() const
{
    return m_link->field();
}

void DBSpinBox::refresh()
{
    if (!m_link->isBound())
        return;
    const QVariant v = m_link->value();
    m_updating = true;
    // The field is read as text and then as a number, and truncated: " 12.7" shows 12, non-numeric
    // text shows 0 and an invalid value shows the minimum; setValue then clamps to the range.
    setValue(v.isValid() ? int(v.toString().trimmed().toDouble()) : minimum());
    m_updating = false;
}

// ---- DBCheckBox

DBCheckBox::DBCheckBox(QWidget *parent)
    : QCheckBox(parent)
    , m_link(new FieldLink(this, [this] { refresh(); }))
{
    connect(this, &QCheckBox::toggled, this, [this](bool on) {
        if (!m_updating && m_link->isBound())
            m_link->write(on ? m_checked : m_unchecked);
    });
}

void DBCheckBox::setDataField(Dataset *dataset, const QString &field)
{
    m_link->setDataField(dataset, field);
}

Dataset *DBCheckBox::dataset() const
{
    return m_link->dataset();
}

QString DBCheckBox::field() const
{
    return m_link->field();
}

void DBCheckBox::setValues(const QVariant &checkedValue, const QVariant &uncheckedValue)
{
    m_checked = checkedValue;
    m_unchecked = uncheckedValue;
    refresh();
}

void DBCheckBox::refresh()
{
    if (!m_link->isBound())
        return;
    const QVariant v = m_link->value();
    m_updating = true;
    // A null or invalid field unticks the box. A value matching neither stored value also unticks
    // it, and a click then overwrites the field with one of the two.
    setChecked(v.isValid() && !v.isNull() && v.toString() == m_checked.toString());
    m_updating = false;
}

// ---- DBText

DBText::DBText(QWidget *parent)
    : QLabel(parent)
    , m_link(new FieldLink(this, [this] { refresh(); }))
{
    setTextFormat(Qt::PlainText);
    setTextInteractionFlags(Qt::TextSelectableByMouse);
}

void DBText::setDataField(Dataset *dataset, const QString &field)
{
    m_link->setDataField(dataset, field);
}

Dataset *DBText::dataset() const
{
    return m_link->dataset();
}

QString DBText::field() const
{
    return m_link->field();
}

void DBText::setFormatter(std::function<QString(const QVariant &)> formatter)
{
    m_formatter = std::move(formatter);
    refresh();
}

void DBText::refresh()
{
    if (!m_link->isBound())
        return;
    const QVariant v = m_link->value();
    // A formatter, when set, gets the raw value, null included; without one the text comes from
    // textOf.
    setText(m_formatter ? m_formatter(v) : textOf(v));
}

} // namespace platform::widgets
