/*
 * Opens the large live view: its own VideoCapture from NewVideoCapture, a zoomable VideoView and a
 * status bar of caption and value pairs for source, width, height and picture format. The window
 * is sized from the stored frame size and the device is opened with the stored source and format;
 * a failed open leaves the window up with the error text in the view.
 */
#include "capture/ucap_view.h"

#include "app/udmctrl.h"
#include "capture/ucapdevice.h"
#include "platform/capture/videoview.h"
#include "platform/widgets/screenfit.h"

#include <QLabel>
#include <QStatusBar>
#include <QVBoxLayout>

QString TfrmCapView::PicFormatShortName(int PicFormat)
{
    static const char *const names[] = {"JPG", "JPG2000", "JPG2000CS", "PNG", "TIFF", "BMP", "TGA", "HDP"};
    // Index 3 gives "PNG"; any index outside the table gives an empty string.
    return PicFormat >= 0 && PicFormat < int(std::size(names)) ? QString::fromLatin1(names[PicFormat]) : QString();
}

TfrmCapView::TfrmCapView(TDMCTRL &ctrl, QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmCapView"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_capview_cap);
    m_cap = NewVideoCapture(ctrl, this);
    m_view = new platform::capture::VideoView(this);
    m_view->setObjectName(QStringLiteral("ImgEnView"));
    m_view->setWheelZoom(true);
    m_view->setCapture(m_cap);

    auto *status = new QStatusBar(this);
    status->setObjectName(QStringLiteral("sStatusBar"));
    status->setSizeGripEnabled(false);
    const QString panels[] = {lang.Btn_inputsource,    QString::number(ctrl.VideoSource),
                              lang.Lbl_width,          QString::number(ctrl.VideoWidth),
                              lang.Lbl_height,         QString::number(ctrl.VideoHeight),
                              lang.Lbl_commpmethod,    PicFormatShortName(ctrl.PicFormat),
                              lang.Btn_videocompress,  QString()};
    int i = 0;
    for (const QString &text : panels) {
        auto *panel = new QLabel(text, status);
        panel->setObjectName(QStringLiteral("stsPanel%1").arg(i++));
        // Empty panels take stretch 1, so the last, empty value panel, or the value of an unknown
        // picture format, takes up the spare width.
        status->addWidget(panel, text.isEmpty() ? 1 : 0);
    }

    auto *root = new QVBoxLayout(this);
    // The window takes the stored frame size, at least the status panels' width and at most what
    // the screen has (the view scales the picture).
    root->setSizeConstraint(QLayout::SetNoConstraint);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addWidget(m_view, 1);
    root->addWidget(status);
    // A stored 640x480 asks for 648x536, or wider when the status panels need more, before
    // fitToScreen fits it to the screen.
    platform::widgets::fitToScreen(
        this, QSize(qMax(int(ctrl.VideoWidth) + 8, status->sizeHint().width()), int(ctrl.VideoHeight) + 56));

    if (!OpenVideo(*m_cap, ctrl.VideoSource, ctrl))
        m_view->setMessage(QString(lang.Msg_capdev_lost).replace(QStringLiteral("%s"), m_cap->lastError()));
}
