#pragma once
// The settings window: a bar on the left with the three kinds of settings, and the page of the
// kind chosen on the right. Every press makes a fresh page, so a page always shows what is stored.

#include <QDialog>

class QFrame;
class QHBoxLayout;
class QToolBox;
class TDMCTRL;
class TDMSQL;

class TfrmSysSetting : public QDialog
{
    Q_OBJECT
public:
    TfrmSysSetting(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);

    // The page shown now (a TfraSysSetSys, TfraSysSetWS, TfraSysSetInput or TfraDicomNodes).
    QFrame *currentPage() const { return m_page; }

public slots:
    void btnSysParamClick();
    void btnWSParamClick();
    void btnFrmInputClick();
    void btnDicomNodesClick();

private:
    void showPage(QFrame *page);

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QToolBox *m_bar;
    QHBoxLayout *m_body;
    QFrame *m_page = nullptr;
};
