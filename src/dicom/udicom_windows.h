#pragma once
// The windows of sending to the archive: the node settings page, the sending queue window, and
// what the study report window gets (the Send button, sending automatically on Save).

#include "dicom/udicom.h"

#include <QDialog>
#include <QFrame>

#include <memory>

class QCheckBox;
class QLabel;
class QLineEdit;
class QSpinBox;
class QTableWidget;
class TDMCTRL;
class TLang;

// The settings page of the archive nodes: this station's AE title, the list of nodes, a node's
// fields, Echo, and sending automatically when a study is saved.
class TfraDicomNodes : public QFrame
{
    Q_OBJECT
public:
    // service: the program's; a page opened without one makes its own.
    TfraDicomNodes(TDMCTRL &ctrl, TDicomService *service, QWidget *parent = nullptr);
    ~TfraDicomNodes() override;

public slots:
    void btnNewClick();
    void btnSaveClick();
    void btnDeleteClick();
    void btnEchoClick();

private:
    void load(const QString &currentId = QString());
    void showNode(int row);
    TDicomNode edited() const;

    TDMCTRL &m_ctrl;
    std::unique_ptr<TDicomService> m_own;
    TDicomService *m_service;
    QList<TDicomNode> m_nodes;
    QString m_currentId;
    QLineEdit *m_station, *m_name, *m_ae, *m_host;
    QSpinBox *m_port;
    QCheckBox *m_auto;
    QTableWidget *m_list;
    QLabel *m_echo;
};

// The sending queue: every study queued, its node, state, tries and the last reason; Retry and
// Cancel on the chosen row.
class TfrmDicomQueue : public QDialog
{
    Q_OBJECT
public:
    TfrmDicomQueue(TDMCTRL &ctrl, TDicomService &service, QWidget *parent = nullptr);

    static QString StateText(const TLang &lang, TDicomState state);

public slots:
    void Refresh();
    void btnRetryClick();
    void btnCancelClick();

private:
    QString currentId() const;
    TDMCTRL &m_ctrl;
    TDicomService &m_service;
    QTableWidget *m_grid;
};

void RegisterDicomWindows();
