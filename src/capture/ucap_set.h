#pragma once
// The capture settings window: the device, its input, format and controls, the picture format
// of saved images; a live view to try them. Save writes the "Capture" keys.

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TDMCTRL;

namespace platform::capture {
class VideoCapture;
class VideoView;
} // namespace platform::capture

class TfrmCapSetting : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCapSetting(TDMCTRL &ctrl, QWidget *parent = nullptr);
    ~TfrmCapSetting() override;

    platform::capture::VideoCapture *capture() const { return m_cap; }

public slots:
    void btnConnectClick();
    void btnInputSourceClick();
    void btnVideoFormatClick();
    void btnVideoPropClick();
    void btnMediaPathClick();
    void btnSaveClick();
    // Offered while no capture device is found: lists the test pattern from now on (stored as
    // [Capture] TestSource) and chooses it.
    void btnTestSourceClick();

private:
    void showSize();
    void fillDevices(int chosen);
    void setConnected(bool connected);
    bool connectForPage();

    TDMCTRL &m_ctrl;
    platform::capture::VideoCapture *m_cap = nullptr;
    platform::capture::VideoView *m_view = nullptr;
    QLabel *m_overlay = nullptr;
    QComboBox *m_devices = nullptr;
    QComboBox *m_picFormat = nullptr;
    QLabel *m_size = nullptr;
    QLineEdit *m_mediaPath = nullptr;
    QPushButton *m_connect = nullptr;
    QPushButton *m_input = nullptr;
    QPushButton *m_format = nullptr;
    QPushButton *m_prop = nullptr;
    QPushButton *m_testSource = nullptr;
};
