/*
 * Builds the capture settings dialog and drives its own VideoCapture: the device box, the device
 * pages, a 400x300 live view under a no-video picture, the picture format box and the image folder
 * field. The device pages connect through connectForPage first, and the format page writes the
 * chosen size and format straight into the context, so a later Connect here opens with them even
 * before Save. setConnected keeps the Connect button text, the overlay and the three device
 * buttons in step, and btnConnectClick tells the two states apart by that text. Save writes the
 * "Capture" keys and copies the source and picture format into the context.
 */
#include "capture/ucap_set.h"

#include "app/udmctrl.h"
#include "app/uicons.h"
#include "app/ulogs.h"
#include "capture/ucapdevice.h"
#include "platform/capture/videoview.h"
#include "platform/widgets/dialogservice.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedLayout>
#include <QTabWidget>

#include <limits>

namespace {

// The picture formats in the order of PicFormat.
const char *const kPicFormats[] = {"JPEG(*.jpg)", "JPEG2000(*.jp2)", "JPEG2000CS(*.j2k)", "PNG(*.png)",
                                   "TIFF(*.tiff)", "BMP(*.bmp)",      "TGA(*.tga)",        "HD Photo(*.wdp)"};

} // namespace

TfrmCapSetting::TfrmCapSetting(TDMCTRL &ctrl, QWidget *parent) : QDialog(parent), m_ctrl(ctrl)
{
    setObjectName(QStringLiteral("frmCapSetting"));
    const TLang &lang = ctrl.Lang;
    m_cap = NewVideoCapture(ctrl, this);

    // Every label and button made here gets its object name together with its text.
    auto label = [this](const char *name, const QString &text) {
        auto *l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };

    auto *tabs = new QTabWidget(this);
    tabs->setObjectName(QStringLiteral("PCtrlVideo"));
    auto *page = new QWidget(tabs);
    tabs->addTab(page, lang.PCtrl_videooption);

    m_devices = new QComboBox(page);
    m_devices->setObjectName(QStringLiteral("cbbVideoSource"));
    m_devices->setEditable(false);
    m_size = label("lblVideoSizeValue", QString());
    m_input = button("btnInputSource", lang.Btn_inputsource);
    m_format = button("btnVideoFormat", lang.Btn_videoformat);
    m_prop = button("btnVideoProp", lang.Btn_videoprop);
    m_connect = button("btnConnect", lang.Btn_connect);
    m_testSource = button("btnTestSource", lang.Btn_testsource);
    // Shown while the box has no current item, that is when no video input is listed.
    m_devices->setPlaceholderText(lang.Lbl_nocapdevice);

    // The live view with the picture laid over it while not connected.
    auto *viewHost = new QWidget(page);
    viewHost->setFixedSize(400, 300);
    auto *stack = new QStackedLayout(viewHost);
    // StackAll keeps the view and the picture both visible; the layout raises its current widget,
    // the view, which is why the picture is raised afterwards to lie on top.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_view = new platform::capture::VideoView(viewHost);
    m_view->setObjectName(QStringLiteral("ImgEnView"));
    m_view->setCapture(m_cap);
    m_overlay = new QLabel(viewHost);
    m_overlay->setObjectName(QStringLiteral("AdvPicImgSet"));
    m_overlay->setPixmap(NoVideoPicture(QStringLiteral("jpg_capset_400"), m_ctrl.Lang.Lbl_novideo));
    m_overlay->setScaledContents(true);
    stack->addWidget(m_view);
    stack->addWidget(m_overlay);
    m_overlay->raise();

    m_picFormat = new QComboBox(page);
    m_picFormat->setObjectName(QStringLiteral("cbbPicFormat"));
    // Items are added in PicFormat order, so a box index is the stored PicFormat value.
    for (const char *f : kPicFormats)
        m_picFormat->addItem(QString::fromLatin1(f));
    m_mediaPath = new QLineEdit(page);
    m_mediaPath->setObjectName(QStringLiteral("edtMediaPath"));
    m_mediaPath->setReadOnly(true);
    auto *browse = button("btnMediaPath", lang.Btn_dbfilepath);

    auto *grid = new QGridLayout(page);
    grid->addWidget(label("lblVideoSource", lang.Lbl_videosource), 0, 0);
    grid->addWidget(m_devices, 0, 1, 1, 2);
    grid->addWidget(m_testSource, 0, 3);
    grid->addWidget(label("lblVideoSize", lang.Lbl_videosize), 1, 0);
    grid->addWidget(m_size, 1, 1, 1, 3);
    auto *deviceButtons = new QHBoxLayout;
    for (QPushButton *b : {m_input, m_format, m_prop, m_connect})
        deviceButtons->addWidget(b);
    grid->addLayout(deviceButtons, 2, 0, 1, 4);
    grid->addWidget(viewHost, 3, 0, 1, 4, Qt::AlignCenter);
    grid->addWidget(label("lblOutputFmt", lang.Lbl_outputfmt), 4, 0);
    grid->addWidget(m_picFormat, 4, 1, 1, 3);
    grid->addWidget(label("lblMediaFilePath", lang.Lbl_mediafilepath), 5, 0);
    grid->addWidget(m_mediaPath, 5, 1, 1, 2);
    grid->addWidget(browse, 5, 3);

    auto *save = button("btnSave", lang.Btn_save2);
    auto *cancel = button("btnCancel", lang.Btn_cancel2);
    auto *bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(save);
    bottom->addWidget(cancel);
    auto *root = new QVBoxLayout(this);
    root->addWidget(tabs);
    root->addLayout(bottom);

    connect(m_connect, &QPushButton::clicked, this, &TfrmCapSetting::btnConnectClick);
    connect(m_input, &QPushButton::clicked, this, &TfrmCapSetting::btnInputSourceClick);
    connect(m_format, &QPushButton::clicked, this, &TfrmCapSetting::btnVideoFormatClick);
    connect(m_prop, &QPushButton::clicked, this, &TfrmCapSetting::btnVideoPropClick);
    connect(browse, &QPushButton::clicked, this, &TfrmCapSetting::btnMediaPathClick);
    connect(save, &QPushButton::clicked, this, &TfrmCapSetting::btnSaveClick);
    connect(m_testSource, &QPushButton::clicked, this, &TfrmCapSetting::btnTestSourceClick);
    connect(cancel, &QPushButton::clicked, this, &TfrmCapSetting::reject);
    // A device lost while streaming: its text stays in the view, the window is disconnected.
    connect(m_cap, &platform::capture::VideoCapture::deviceLost, this, [this] {
        setConnected(false);
        m_overlay->hide();
    });

    // What the window shows when it opens.
    m_mediaPath->setText(ctrl.LocalIMG);
    // The stored source is clamped into the listed devices by fillDevices.
    fillDevices(ctrl.VideoSource);
    // A stored format index past the list falls back to the first entry, JPEG.
    m_picFormat->setCurrentIndex(ctrl.PicFormat < m_picFormat->count() ? ctrl.PicFormat : 0);
    showSize();
}

TfrmCapSetting::~TfrmCapSetting() = default;

void TfrmCapSetting::showSize()
{
    // The format, width and height come from the context, not from the device; format F at 640 by
    // 480 reads "F:640X480".
    m_size->setText(QStringLiteral("%1:%2X%3").arg(m_ctrl.VideoFormat).arg(m_ctrl.VideoWidth).arg(m_ctrl.VideoHeight));
}

void TfrmCapSetting::setConnected(bool connected)
{
    // While connected the input, format and properties buttons are disabled and the picture is
    // hidden; disconnected reverses both.
    m_connect->setText(connected ? m_ctrl.Lang.Btn_disconnect : m_ctrl.Lang.Btn_connect);
    m_overlay->setVisible(!connected);
    for (QPushButton *b : {m_input, m_format, m_prop})
        b->setEnabled(!connected);
}

void TfrmCapSetting::btnConnectClick()
{
    // The state is read from the button text, so it must equal Lang.Btn_connect exactly while
    // disconnected.
    if (m_connect->text() == m_ctrl.Lang.Btn_connect) {
        Log->InfoFmt(QStringLiteral("Capture device connect: source=%d resolution=%dx%d format=%s"),
                     {m_devices->currentIndex(), m_ctrl.VideoWidth, m_ctrl.VideoHeight, m_ctrl.VideoFormat});
        // OpenVideo disconnects again when the format or run step fails, so a failed attempt
        // leaves the button on Connect and the next press starts over; the picture is hidden so
        // the error in the view can be read.
        if (!OpenVideo(*m_cap, m_devices->currentIndex(), m_ctrl)) {
            m_overlay->hide();
            m_view->setMessage(QString(m_ctrl.Lang.Msg_capdev_lost).replace(QStringLiteral("%s"), m_cap->lastError()));
            return;
        }
        // Clears the text a previous failed attempt left in the view.
        m_view->setMessage(QString());
        setConnected(true);
    } else {
        Log->Info(QStringLiteral("Capture device disconnect"));
        m_cap->disconnectDevice();
        setConnected(false);
    }
}

// Connects without running the device so its pages can be shown; ConnectVideo returns at once when
// already connected.
bool TfrmCapSetting::connectForPage()
{
    if (!ConnectVideo(*m_cap, m_devices->currentIndex()))
        return false;
    // The page starts from the stored format (or the nearest the device offers).
    if (!m_cap->isRunning())
        m_cap->setVideoFormat(m_ctrl.VideoWidth, m_ctrl.VideoHeight, m_ctrl.VideoFormat);
    return true;
}

void TfrmCapSetting::btnInputSourceClick()
{
    if (connectForPage())
        platform::capture::showInputSourceDialog(*m_cap, this, DeviceDialogTexts(m_ctrl.Lang, m_ctrl.Lang.Btn_inputsource));
}

void TfrmCapSetting::btnVideoFormatClick()
{
    if (!connectForPage())
        return;
    // A cancelled page leaves the context and the size line unchanged.
    if (!platform::capture::showVideoFormatDialog(*m_cap, this, DeviceDialogTexts(m_ctrl.Lang, m_ctrl.Lang.Btn_videoformat)))
        return;
    int w = 0, h = 0;
    QString format;
    // The size and format are read back from the device and go into the context at once; they
    // reach the settings file only through Save.
    m_cap->videoFormat(&w, &h, &format);
    m_ctrl.VideoWidth = w;
    m_ctrl.VideoHeight = h;
    m_ctrl.VideoFormat = format;
    showSize();
}

void TfrmCapSetting::btnVideoPropClick()
{
    if (connectForPage())
        platform::capture::showVideoPropertiesDialog(*m_cap, this, DeviceDialogTexts(m_ctrl.Lang, m_ctrl.Lang.Btn_videoprop));
}

void TfrmCapSetting::btnMediaPathClick()
{
    // The field changes only when the dialog yields a folder; it starts from the current field
    // text.
    if (const auto folder = m_ctrl.Dialogs().chooseFolder(this, m_ctrl.Lang.Lbl_mediafilepath, m_mediaPath->text()))
        m_mediaPath->setText(*folder);
}

void TfrmCapSetting::fillDevices(int chosen)
{
    // The list includes the test pattern once it is enabled.
    const QStringList devices = platform::capture::VideoCapture::videoInputs();
    m_devices->clear();
    m_devices->addItems(devices);
    if (!devices.isEmpty())
        m_devices->setCurrentIndex(qBound(0, chosen, int(devices.size()) - 1));
    // With no device all four buttons are disabled, and only then can the test pattern button
    // appear, as long as the pattern is not enabled yet.
    for (QPushButton *b : {m_connect, m_input, m_format, m_prop})
        b->setEnabled(!devices.isEmpty());
    // Without a camera the station can still be tried on the test pattern.
    m_testSource->setVisible(devices.isEmpty() && !platform::capture::VideoCapture::testSourceEnabled());
}

void TfrmCapSetting::btnTestSourceClick()
{
    QString error;
    // The setting is stored first; when that fails nothing else changes.
    if (!m_ctrl.SaveIniValue(QStringLiteral("Capture"), QStringLiteral("TestSource"), QStringLiteral("1"), &error)) {
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error,
                               QString(m_ctrl.Lang.Msg_save_failed).replace(QStringLiteral("%s"), error));
        return;
    }
    // Both the context flag and the layer's switch are set: NewVideoCapture copies the flag into
    // the switch, so connections made later keep listing the pattern; the refill below then
    // selects it as the last entry and hides this button.
    m_ctrl.VideoTestSource = true;
    platform::capture::VideoCapture::setTestSourceEnabled(true);
    Log->Info(QStringLiteral("Capture test pattern offered as a video input"));
    // The pattern comes after every real device: the last one listed.
    fillDevices(std::numeric_limits<int>::max());
}

void TfrmCapSetting::btnSaveClick()
{
    const QString section = QStringLiteral("Capture");
    // qMax turns the -1 of an empty box into 0.
    const int source = qMax(0, m_devices->currentIndex());
    const int picFormat = qMax(0, m_picFormat->currentIndex());
    // Keys are written in this order; the loop stops at the first failed write, leaving the keys
    // before it written.
    const struct {
        const char *key;
        QString value;
    } keys[] = {{"VideoSource", QString::number(source)},
                {"VideoFormat", m_ctrl.VideoFormat},
                {"VideoWidth", QString::number(m_ctrl.VideoWidth)},
                {"VideoHeight", QString::number(m_ctrl.VideoHeight)},
                {"PicFormat", QString::number(picFormat)}};
    QString error;
    for (const auto &k : keys)
        if (!m_ctrl.SaveIniValue(section, QLatin1String(k.key), k.value, &error))
            break;
    // The context takes the chosen source and picture format even when a write failed.
    m_ctrl.VideoSource = quint8(source);
    m_ctrl.PicFormat = quint8(picFormat);
    // Neither outcome closes the window.
    if (!error.isEmpty()) {
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error,
                               QString(m_ctrl.Lang.Msg_save_failed).replace(QStringLiteral("%s"), error));
        return;
    }
    Log->Info(QStringLiteral("Capture settings saved"));
}
