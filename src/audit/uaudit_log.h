#pragma once
// The audit window: the audit rows filtered by time, user, patient and action, their export, and
// the check of their hash chain.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class TDMCTRL;
class TDMSQL;
struct TLang;

namespace platform::widgets {
class DBGrid;
class DateBox;
} // namespace platform::widgets

// What a stored action code reads as in the program's language; an unknown code as stored.
QString AuditActionText(const TLang &lang, const QString &action);
// A stored detail as the window shows it: "table id; column: old → new; key: value".
QString AuditDetailText(const QString &detail);

class TfrmAuditLog : public QDialog
{
    Q_OBJECT
public:
    TfrmAuditLog(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    ~TfrmAuditLog() override;

    // The most rows the window shows at once: the newest that match.
    static constexpr int MaxRows = 10000;

    platform::widgets::DBGrid *grid() const { return m_grid; }

public slots:
    void btnQueryClick();
    void btnVerifyClick();
    void btnExportClick();

private:
    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    platform::widgets::DateBox *m_from = nullptr;
    platform::widgets::DateBox *m_to = nullptr;
    QLineEdit *m_user = nullptr;
    QLineEdit *m_patient = nullptr;
    QComboBox *m_action = nullptr;
    QLabel *m_rows = nullptr;
    platform::widgets::DBGrid *m_grid = nullptr;
};
