#pragma once
// The main window: the launcher of every function and the workbench of today's work.

#include <QMainWindow>
#include <QList>

class QLabel;
class QPushButton;
class QTableView;
class TDMCTRL;
class TDMSQL;
class TLang;

class Tfmain : public QMainWindow
{
    Q_OBJECT
public:
    Tfmain(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);

    // The sixteen launcher buttons in their order.
    const QList<QPushButton *> &LauncherButtons() const { return m_buttons; }
    QPushButton *LauncherButton(const QString &name) const;
    // Opens the function of a launcher button after the permission check.
    void LaunchFunction(QPushButton *button);
    // Weekday name, Sunday first.
    static QString WeekdayName(const QDate &date, const TLang &lang);

    QTableView *gridReport() const { return m_grid; }

private:
    void buildTopStrip(QWidget *host);
    void buildGreeting(QWidget *host);
    void buildLauncher(QWidget *host);
    void buildWorkbench(QWidget *host);
    void buildStatusBar();
    void placeOnScreen();
    void applyFunctionCaptions();
    void refreshWorkstation();
    // What a function window may have changed (or restored) behind the main window: the
    // workstation type's name and the hospital texts; the logged-in user's names, duty and rights.
    void reloadSettings();
    void reloadUser();
    void loadFigures();
    void openAddress(const QString &address);

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QList<QPushButton *> m_buttons;
    QLabel *m_hello = nullptr;
    QLabel *m_wsnum = nullptr;
    QLabel *m_duty = nullptr;
    QList<QLabel *> m_status;
    QList<QLabel *> m_figures;
    QTableView *m_grid = nullptr;
};
