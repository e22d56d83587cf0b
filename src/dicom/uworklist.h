#pragma once
// The hospital's worklist: the node it is asked at and what is asked for (kept in Lumora.ini),
// the query on a thread of its own (on demand and every few minutes), and the entries fetched,
// kept in the database until the next answer so that the task list shows them while the
// worklist cannot be reached.

#include "platform/dicom/worklist.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>

class TDMCTRL;
class TDMSQL;

struct TWorklistSettings {
    QString aeTitle, host;
    int port = 104;
    bool ownStationOnly = true; // entries scheduled for this station's AE title only
    int daysBefore = 0, daysAfter = 0; // the days asked for around today (0, 0: today)
    int refreshMinutes = 0;     // 0: only when asked
    bool mpps = false;          // report performed procedure steps
    QString mppsAeTitle, mppsHost; // where to; empty: the worklist node
    int mppsPort = 0;
    bool configured() const { return !aeTitle.isEmpty() && !host.isEmpty(); }
};

class TWorklistService : public QObject
{
    Q_OBJECT
public:
    TWorklistService(TDMCTRL &ctrl, TDMSQL &sql, QObject *parent = nullptr);
    ~TWorklistService() override;

    TWorklistSettings Settings() const;
    // Stores the settings (checked first); false with *error naming the field that is wrong.
    bool SaveSettings(const TWorklistSettings &settings, QString *error = nullptr);
    // The modality of this station's workstation type, as its pictures are sent.
    QString Modality();
    // What this station asks for with the settings, on today's date.
    platform::dicom::WorklistQuery Query(const TWorklistSettings &settings, const QDate &today = QDate::currentDate());
    platform::dicom::Node Node(const TWorklistSettings &settings);
    // Where performed procedure steps are reported.
    platform::dicom::Node MppsNode(const TWorklistSettings &settings);

    // Asks the worklist on the query thread; refreshed tells the outcome. Ignored while a query runs.
    void Refresh();
    // The same, this thread waiting (scripts and tests). False with *error.
    bool RefreshNow(QString *error = nullptr);
    bool Busy() const { return m_busy; }

    // Replaces the fetched entries with these; false when they could not be stored.
    bool StoreEntries(const QList<platform::dicom::WorklistEntry> &entries);
    // The line under the task list: how many entries came when, or that the worklist cannot be
    // reached (and since when the entries shown were fetched). Empty without a worklist node.
    QString StateText();
    bool Reachable() const { return m_lastError.isEmpty(); }
    QString LastError() const { return m_lastError; }

signals:
    void refreshed(bool ok, const QString &error);

private:
    void finished(const platform::dicom::WorklistResult &result);
    void arm();

    TDMCTRL &m_ctrl;
    TDMSQL &m_sql;
    QTimer m_timer;
    bool m_busy = false;
    QString m_lastError;
    QDateTime m_lastSuccess;
};
