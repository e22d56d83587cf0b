#pragma once
// The result table of a saved query: the rows of the last statement run, laid out by the
// query's display settings and column properties; re-run, locate, font and row height (stored
// back into the query), print setup, preview, print and export.

#include <QDialog>
#include <QFont>
#include <QPrinter>
#include <memory>

class QLabel;
class TDMCTRL;
class TDMList;
class TDMSQL;

namespace platform::report {
class Report;
}
namespace platform::widgets {
class DBGrid;
}

class TfrmQueryTable : public QDialog
{
    Q_OBJECT
public:
    TfrmQueryTable(TDMCTRL &ctrl, TDMSQL &sql, TDMList &lists, QWidget *parent = nullptr);
    ~TfrmQueryTable() override;

    platform::widgets::DBGrid *grid() const { return m_grid; }
    int titleHeight() const { return m_titleHeight; }
    QString paramLine() const;

    // The toolbar's commands.
    void Query();
    bool Locate();
    void ChooseFont();
    void SetRowHeight();
    void PrintSetup();
    void Preview();
    void Print();
    bool Export();

    // The grid laid out for printing (preview and print use it); prepared.
    std::unique_ptr<platform::report::Report> PrintedReport();

private:
    void tellPrintFailed(const QString &why);
    void applyLayout();
    void applyColumnProps();
    void applyFont(const QFont &font, const QColor &color);
    void setRowHeight(int h);
    void refreshLines();
    // Columns stretch to the grid's width only while every title still fits its share.
    void fitColumns();
    bool eventFilter(QObject *watched, QEvent *event) override;

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMList &m_lists;
    platform::widgets::DBGrid *m_grid;
    QLabel *m_title, *m_param, *m_maker, *m_date, *m_count;
    QFont m_font;
    QColor m_color = Qt::black;
    int m_titleHeight = 24;
    bool m_autoFit = false;
    QString m_madeAt;
    QPageLayout m_pageLayout;
};
