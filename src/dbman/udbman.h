#pragma once
// The database management window: facts of the local database and the image folder, format
// import, backup and restore.

#include "dbman/uget_dir_size.h"

#include <QDateTime>
#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class TDMCTRL;
class TDMSQL;

namespace platform::widgets {
class DBGrid;
}

class TfrmDBMan : public QDialog
{
    Q_OBJECT
public:
    TfrmDBMan(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent = nullptr);
    ~TfrmDBMan() override;

    // The backup file name offered when the window opened.
    QString DefaultBackupFile() const;
    // Where backups go unless the user says otherwise: a folder on another drive than the
    // database's when there is one, the database's folder otherwise.
    QString DefaultBackupFolder() const;

public slots:
    void btnDBFilePathClick();
    void btnSelFmtFileClick();
    void btnImportFmtClick();
    void btnBakFolderClick();
    void btnDBBackupClick();
    void btnSelRecFileClick();
    void btnRecoveryClick();

protected:
    void done(int r) override;

private:
    QWidget *buildLocalTab();
    QWidget *buildImportTab();
    QWidget *buildBackupTab();
    QWidget *buildRecoveryTab();
    void LoadLocal();
    QStringList checkedIds(platform::widgets::DBGrid *grid) const;
    void info(const QString &text);
    void error(const QString &text);
    // Connects the database module's long operations to the progress window while they run.
    void attachProgress();
    void detachProgress();
    void showBackupTarget();
    // Where a file dialog starts: the folder if it exists and is not the database's own (listing
    // that folder is not this window's business), the user's documents otherwise.
    QString dialogFolder(const QString &folder) const;
    bool refuseLiveFile(const QString &file);

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QDateTime m_opened;
    TGetDirSize::StopFlag m_stop;
    int m_progressMax = 0;
    QString m_fmtFile; // the format file FDConnExp holds, empty when it holds none
    QTabWidget *m_tabs;
    QLabel *m_bakTarget = nullptr;
    QLabel *m_studyPeriod, *m_studyCount, *m_studyNum, *m_mediaCount, *m_dbSize, *m_mediaSize;
    QLineEdit *m_dbPath, *m_fmtPath, *m_bakPath, *m_recPath;
    QCheckBox *m_cover, *m_copyImages, *m_restoreImages;
    platform::widgets::DBGrid *m_prtGrid, *m_tabGrid, *m_bakGrid, *m_recGrid;
};
