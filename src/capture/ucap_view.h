#pragma once
// The large live view: the stored device and format in a view that fills the window, the
// settings in its status bar; the wheel zooms. It only shows video.

#include <QDialog>

class TDMCTRL;

namespace platform::capture {
class VideoCapture;
class VideoView;
} // namespace platform::capture

class TfrmCapView : public QDialog
{
    Q_OBJECT
public:
    explicit TfrmCapView(TDMCTRL &ctrl, QWidget *parent = nullptr);

    platform::capture::VideoCapture *capture() const { return m_cap; }
    platform::capture::VideoView *view() const { return m_view; }

    // The short names of the picture formats, in the order of PicFormat.
    static QString PicFormatShortName(int PicFormat);

private:
    platform::capture::VideoCapture *m_cap = nullptr;
    platform::capture::VideoView *m_view = nullptr;
};
