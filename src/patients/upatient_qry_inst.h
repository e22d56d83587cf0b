#pragma once
// The patient search: parts of a name, phone, identity and insurance number and address, the
// patients found and their count. The window that embeds it gives it its texts.

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class TDMSQL;
class TLang;

namespace platform::widgets {
class DBGrid;
}

class TfraPatientQuery : public QWidget
{
    Q_OBJECT
public:
    explicit TfraPatientQuery(TDMSQL &sql, QWidget *parent = nullptr);
    void SetCaptions(const TLang &lang);

    QLineEdit *sEdtName() const { return m_name; }
    platform::widgets::DBGrid *grid() const { return m_grid; }
    QString countText() const;

public slots:
    void sBBtnQueryClick();

signals:
    // A found patient was double-clicked.
    void patientChosen();

private:
    TDMSQL &m_sql;
    QLineEdit *m_name, *m_phone, *m_idNum, *m_insId, *m_address;
    QLabel *m_countCaption, *m_count;
    QPushButton *m_query;
    platform::widgets::DBGrid *m_grid;
};
