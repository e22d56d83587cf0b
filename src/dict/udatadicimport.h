#pragma once
// Importing dictionary items from a delimited text file into a list dictionary or under a tree
// node, all lines or none.

#include "db/udmsql.h"

#include <QDialog>

class QLineEdit;
class QProgressBar;
class QRadioButton;
class QTableWidget;
class TDMCTRL;

class TfrmDataDicImport : public QDialog
{
    Q_OBJECT
public:
    TfrmDataDicImport(TDMCTRL &ctrl, TDMSQL &sql, const TDMSQL::TDicImportTarget &target, const QString &label,
                      QWidget *parent = nullptr);

public slots:
    void btnSelectClick();
    // True when the file was imported (the window then closes).
    bool btnImportClick();

private:
    bool refuse(const QString &message);
    // The first rows of the chosen file as they will be stored; empty when it cannot be read.
    void showPreview();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    TDMSQL::TDicImportTarget m_target;
    QLineEdit *m_path;
    QRadioButton *m_clearOld;
    QProgressBar *m_progress;
    QTableWidget *m_preview;
    QString m_previewed; // the path the preview shows
};
