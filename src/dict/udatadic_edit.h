#pragma once
// The edit windows of one dictionary type and one dictionary item. Both edit the current row of
// the module's dataset in place; the opener posts on OK and cancels otherwise.

#include <QDialog>
#include <QStringList>

class QCheckBox;
class QLineEdit;
class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class DBEdit;
}

class Tfrmdatadic_type_edit : public QDialog
{
    Q_OBJECT
public:
    Tfrmdatadic_type_edit(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    // The first refusal, or empty when the row may be stored.
    QString Validate();
    // Controls that could not be bound to their fields (none when the window is right).
    QStringList UnboundFields() const { return m_unbound; }

public slots:
    void btnSaveClick();

private:
    QStringList m_unbound;
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    bool m_inserting;
    QString m_oldCode, m_oldSysName;
};

class Tfrmdatadic_edit : public QDialog
{
    Q_OBJECT
public:
    // parentText: the chosen tree node, or the dictionary's name for a list.
    Tfrmdatadic_edit(TDMCTRL &ctrl, TDMSQL &sql, const QString &typeId, const QString &parentText,
                     QWidget *parent = nullptr);
    QString Validate();
    QStringList UnboundFields() const { return m_unbound; }

public slots:
    void btnSaveClick();
    // Leaving the value: the help code becomes the value's pinyin initials.
    void edtValueExit();

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QString m_typeId;
    bool m_inserting;
    QString m_oldCode, m_oldHelp;
    QStringList m_unbound;
};
