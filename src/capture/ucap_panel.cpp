/*
 * A capture panel: a live video view with a placeholder picture stacked over it, four buttons
 * (capture a still, open the capture settings view, record a clip, connect or disconnect), a
 * print-format combo and a thumbnail list of the current study's media with its own menu. The
 * capture, record and view buttons are enabled only by setConnected, so a device must be opened
 * through connectVideo before any of them acts. A still is saved asynchronously: m_pending counts
 * the saves still running, sBBtnCapClick raises it and captureDone lowers it. A clip is written to
 * a month folder under LocalIMG, and its row is stored only when the capture object emits
 * recordingStopped, using the job and thumbnail kept in m_clipJob and m_clipThumb when recording
 * began.
 */
#include "capture/ucap_panel.h"

#include "app/udmctrl.h"
#include "app/uicons.h"
#include "app/ulogs.h"
#include "capture/ucap_view.h"
#include "capture/ucapdevice.h"
#include "capture/ucapfile.h"
#include "db/udmlstsrc.h"
#include "db/udmsql.h"
#include "platform/capture/videoview.h"
#include "platform/imaging/thumbnail.h"
#include "platform/widgets/dblookupcombo.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/thumbnaillist.h"
#include "studies/ucompare.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

using platform::capture::RecordResult;
using platform::capture::VideoCapture;

namespace {

// The method name stored for a recorded clip.
const QString kClipMethod = QStringLiteral("VP8 (WebM)");

// Icons of the 16-pixel list.
constexpr int kIconConnect = 15;
// setConnected switches the connect button between this icon and kIconConnect.
constexpr int kIconDisconnect = 16;

// The live view's place: 322 by 242 where the column has the room, narrower at 4:3 where it
// has not, so the whole frame is always in sight.
class TViewHost : public QWidget
{
public:
    // The fixed vertical policy with height-for-width makes the layout ask heightForWidth for the
    // height, so the box keeps its 4:3 shape as the column narrows.
    explicit TViewHost(QWidget *parent) : QWidget(parent)
    {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
        setMaximumWidth(kWidth);
    }
    bool hasHeightForWidth() const override { return true; }
    // The 2 pixels outside the 4:3 area are kept as they are: width 322 gives 320*3/4+2 = 242,
    // width 200 gives 198*3/4 = 148 (integer division) + 2 = 150, and any width above 322 is
    // capped at 322 and gives 242.
    int heightForWidth(int width) const override { return (qMin(width, kWidth) - 2) * 3 / 4 + 2; }
    QSize sizeHint() const override { return {kWidth, heightForWidth(kWidth)}; }
    // At the 82-pixel minimum the height is 80*3/4+2 = 62.
    QSize minimumSizeHint() const override { return {82, heightForWidth(82)}; }

private:
    static constexpr int kWidth = 322;
};

// A marked picture's thumbnail gets an orange corner, seen at a glance in the list.
void MarkThumbnail(QImage &thumb)
{
    if (thumb.isNull())
        return;
    // The decoded thumbnail may be in a format QPainter cannot paint on, such as an indexed one,
    // so it is converted before drawing.
    thumb = thumb.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&thumb);
    p.setRenderHint(QPainter::Antialiasing);
    // The corner is a third of the height, never under 10 pixels: a 72-pixel thumbnail gets 24, a
    // 20-pixel one gets 10 rather than 6.
    const double side = qMax(10, thumb.height() / 3);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 140, 0));
    // The triangle fills the top-right corner, along the top and right edges.
    p.drawPolygon(QPolygonF({QPointF(thumb.width() - side, 0), QPointF(thumb.width(), 0), QPointF(thumb.width(), side)}));
}

} // namespace

// The panel keeps references to ctrl and sql, and the thumbnail builder below also holds them by
// reference, so both must outlive the panel; lists may be null, in which case the print-format
// combo gets no list source.
TfraCapPanel::TfraCapPanel(TDMCTRL &ctrl, TDMSQL &sql, TDMList *lists, QWidget *parent)
    : QGroupBox(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("tsGrpBoxPicCap"));
    const TLang &lang = ctrl.Lang;
    setTitle(lang.Grpbox_mediacap);
    m_cap = NewVideoCapture(ctrl, this);

    auto *viewHost = new TViewHost(this);
    auto *stack = new QStackedLayout(viewHost);
    // StackAll shows the view and the placeholder together; the raised placeholder covers the
    // video until setConnected hides it.
    stack->setStackingMode(QStackedLayout::StackAll);
    m_view = new platform::capture::VideoView(viewHost);
    m_view->setObjectName(QStringLiteral("ImgEnViewCap"));
    m_view->setCapture(m_cap);
    m_placeholder = new QLabel(viewHost);
    m_placeholder->setObjectName(QStringLiteral("AdvPicImgCap"));
    m_placeholder->setPixmap(NoVideoPicture(QStringLiteral("jpg_capset_320"), ctrl.Lang.Lbl_novideo));
    m_placeholder->setScaledContents(true);
    stack->addWidget(m_view);
    stack->addWidget(m_placeholder);
    m_placeholder->raise();
    // While a clip records: a red mark and its running time over the live view's corner.
    m_recMark = new QLabel(viewHost);
    m_recMark->setObjectName(QStringLiteral("lblRecording"));
    m_recMark->setStyleSheet(QStringLiteral("QLabel { background: rgba(0, 0, 0, 150); color: white; "
                                            "border-radius: 3px; padding: 1px 5px; font-weight: bold; }"));
    // The recording mark sits in the top-left corner of the view host, over the video.
    m_recMark->move(6, 6);
    m_recMark->hide();
    m_recTimer = new QTimer(this);
    // Every 250 ms, so the seconds shown lag the recording by at most a quarter second.
    m_recTimer->setInterval(250);
    connect(m_recTimer, &QTimer::timeout, this, &TfraCapPanel::showRecording);

    auto button = [this](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        return b;
    };
    m_btnCap = button("sBBtnCap", lang.Btn_caputure);
    m_btnView = button("sBBtnView", lang.Btn_picview);
    m_btnRec = button("sBBtnRec", lang.Btn_record);
    m_btnConn = button("sBBtnConn", lang.Btn_connect);
    const QList<QPixmap> &icons = ctrl.ImageList16();
    // An index past the end of the image list gives an empty icon rather than an out-of-range
    // at().
    auto icon = [&icons](int i) { return i < icons.size() ? QIcon(icons.at(i)) : QIcon(); };
    m_btnCap->setIcon(icon(14));
    m_btnView->setIcon(icon(13));
    m_btnRec->setIcon(icon(17));
    m_btnConn->setIcon(icon(kIconDisconnect));

    m_printMod = new platform::widgets::DBLookupCombo(this);
    m_printMod->setObjectName(QStringLiteral("sDBLCbbPrintMod"));
    if (lists)
        m_printMod->setListSource(&lists->FDQryPrintFmt, QStringLiteral("id"), QStringLiteral("name"));
    m_printMod->setDataField(&sql.FDQryStudy, QStringLiteral("pt_ft_id"));

    m_list = new platform::widgets::ThumbnailList(this);
    m_list->setObjectName(QStringLiteral("DBAdvSmthLstBox"));
    m_list->setDeleteText(lang.Btn_del);
    m_list->setThumbnailWidth(96);
    // The builder is called for each row of FDQryMedia to build its thumbnail item; the row's
    // stored icon_image bytes are decoded into the thumbnail.
    m_list->setDataset(&sql.FDQryMedia, [&lang = ctrl.Lang, &sql](const platform::data::Dataset &ds, int row) {
        auto v = [&](const char *f) { return ds.valueAt(row, ds.fieldIndex(QString::fromLatin1(f))); };
        platform::widgets::ThumbnailItem item;
        item.thumbnail = QImage::fromData(v("icon_image").toByteArray());
        item.caption = lang.Grd_acqunum + QLatin1Char(':') + v("acqu_num").toString();
        item.notes = lang.Grd_mediatype + QLatin1Char(':') + MediaTypeText(lang, v("media_type").toString()) +
                     QLatin1Char(',') + lang.Lbl_printsel + QLatin1Char(':') +
                     (v("print_selected").toInt() == 1 ? lang.Lbl_printyes : lang.Lbl_printno);
        item.info = v("acqu_date").toString();
        // A picture with marks says so in its notes and with a corner on its thumbnail.
        if (v("media_type").toString() == QLatin1String("P") && sql.MediaAnnotated(v("id").toString())) {
            item.notes += QLatin1Char(',') + lang.Lbl_annot_marked;
            MarkThumbnail(item.thumbnail);
        }
        // comp_ratio is clamped into 0..100 for the progress bar: 135 shows as 100, a negative
        // value as 0.
        item.progress = qBound(0.0, v("comp_ratio").toDouble(), 100.0);
        return item;
    });
    m_menu = new QMenu(this);
    m_menu->setObjectName(QStringLiteral("PMenuImage"));
    auto addItem = [this](const char *name, const QString &text, void (TfraCapPanel::*slot)()) {
        QAction *a = m_menu->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    m_itemPrint = addItem("MItemPrint", lang.Mnu_selprint, &TfraCapPanel::MItemPrintClick);
    addItem("MItemView", lang.Mnu_viewimage, &TfraCapPanel::MItemViewClick);
    // The picture beside the patient's earlier studies.
    QAction *compare = m_menu->addAction(lang.Btn_compare);
    compare->setObjectName(QStringLiteral("MItemCompare"));
    // Compare needs a current, saved study; a study row still being inserted is refused. The media
    // id is passed only when the current media row is a picture, otherwise an empty id.
    connect(compare, &QAction::triggered, this, [this] {
        const platform::data::Dataset &study = m_sql.FDQryStudy;
        const platform::data::Dataset &media = m_sql.FDQryMedia;
        if (!study.isActive() || study.currentRow() < 0 || study.state() == platform::data::Dataset::Insert)
            return;
        const bool picture = media.isActive() && media.currentRow() >= 0 &&
                             media.asString(QStringLiteral("media_type")) == QLatin1String("P");
        TfrmCompare w(m_ctrl, m_sql, study.asString(QStringLiteral("id")),
                      picture ? media.asString(QStringLiteral("id")) : QString(), this);
        // With no other studies to compare, an information message is shown instead of opening an
        // empty window.
        if (w.StudyCount() == 0) {
            m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_compare_none);
            return;
        }
        w.exec();
    });
    m_menu->addSeparator();
    addItem("MItemDel", lang.Btn_del2, &TfraCapPanel::MItemDelClick);
    m_list->setItemMenu(m_menu);
    // Before the menu opens, the print item's text is set from the current media row, offering to
    // unselect when print_selected is 1 and to select otherwise.
    connect(m_list, &platform::widgets::ThumbnailList::menuAboutToShow, this, [this] {
        const TLang &l = m_ctrl.Lang;
        m_itemPrint->setText(m_sql.FDQryMedia.asInt(QStringLiteral("print_selected")) == 1 ? l.Mnu_unselprint
                                                                                           : l.Mnu_selprint);
    });
    connect(m_list, &platform::widgets::ThumbnailList::itemDoubleClicked, this, [this] { showMedia(); });
    connect(m_list, &platform::widgets::ThumbnailList::deleteRequested, this, &TfraCapPanel::deleteMedia);

    m_pendingLabel = new QLabel(this);
    m_pendingLabel->setObjectName(QStringLiteral("lblCapPending"));
    m_pendingLabel->setAlignment(Qt::AlignCenter);
    m_pendingLabel->hide();

    auto *buttons = new QGridLayout;
    buttons->addWidget(m_btnCap, 0, 0);
    buttons->addWidget(m_btnView, 0, 1);
    buttons->addWidget(m_btnRec, 1, 0);
    buttons->addWidget(m_btnConn, 1, 1);
    auto *root = new QVBoxLayout(this);
    root->addWidget(viewHost);
    root->addLayout(buttons);
    root->addWidget(m_pendingLabel);
    root->addWidget(m_printMod);
    root->addWidget(m_list, 1);

    connect(m_btnConn, &QPushButton::clicked, this, &TfraCapPanel::sBBtnConnClick);
    connect(m_btnCap, &QPushButton::clicked, this, &TfraCapPanel::sBBtnCapClick);
    connect(m_btnView, &QPushButton::clicked, this, &TfraCapPanel::sBBtnViewClick);
    connect(m_btnRec, &QPushButton::clicked, this, &TfraCapPanel::sBBtnRecClick);
    connect(m_cap, &VideoCapture::recordingStopped, this, &TfraCapPanel::recordingStopped);
    // A device lost while streaming: the view keeps its text, the panel is disconnected.
    connect(m_cap, &VideoCapture::deviceLost, this, [this] {
        setConnected(false);
        m_placeholder->hide();
    });
    // The panel starts disconnected, with the capture, record and view buttons disabled.
    setConnected(false);
}

TfraCapPanel::~TfraCapPanel()
{
    // A clip being recorded is finished and kept with its row while the datasets are there.
    if (m_cap->isRecording())
        m_cap->stopRecording();
}

void TfraCapPanel::finishRecording()
{
    if (m_cap->isRecording())
        m_cap->stopRecording(); // recordingStopped stores the clip
}

void TfraCapPanel::installCaptureKey()
{
    // The shortcut belongs to the top-level window, so Ctrl+Q works wherever focus is in that
    // window, and it clicks only an enabled button, going through the same checks as a mouse
    // click.
    auto *key = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q), window());
    key->setContext(Qt::WindowShortcut);
    connect(key, &QShortcut::activated, this, [this] {
        if (m_btnCap->isEnabled())
            m_btnCap->click();
    });
}

void TfraCapPanel::setConnected(bool connected)
{
    const TLang &lang = m_ctrl.Lang;
    m_btnConn->setText(connected ? lang.Btn_disconnect : lang.Btn_connect);
    const QList<QPixmap> &icons = m_ctrl.ImageList16();
    const int icon = connected ? kIconConnect : kIconDisconnect;
    m_btnConn->setIcon(icon < icons.size() ? QIcon(icons.at(icon)) : QIcon());
    for (QPushButton *b : {m_btnCap, m_btnRec, m_btnView})
        b->setEnabled(connected);
    // The record button's text follows the capture object's recording state, so a recording that
    // is still running shows its stop text.
    m_btnRec->setText(m_cap->isRecording() ? lang.Btn_stoprecord : lang.Btn_record);
    m_placeholder->setVisible(!connected);
}

bool TfraCapPanel::connectVideo()
{
    // On success any earlier failure message is cleared from the view.
    if (OpenVideo(*m_cap, m_ctrl.VideoSource, m_ctrl)) {
        m_view->setMessage(QString());
        return true;
    }
    // Never a dead black view without a word: the reason stays in it (and in the log).
    m_view->setMessage(QString(m_ctrl.Lang.Msg_capdev_lost).replace(QStringLiteral("%s"), m_cap->lastError()));
    // The placeholder is hidden so the failure message in the view is what the user sees.
    m_placeholder->hide();
    return false;
}

void TfraCapPanel::sBBtnConnClick()
{
    // With no video inputs at all, the button does nothing.
    if (VideoCapture::videoInputs().isEmpty())
        return;
    // The action is chosen by the button's text, which setConnected keeps in step with the
    // connection state.
    if (m_btnConn->text() == m_ctrl.Lang.Btn_connect) {
        if (connectVideo())
            setConnected(true);
    } else {
        m_cap->disconnectDevice();
        setConnected(false);
    }
}

bool TfraCapPanel::studyAllowsCapture()
{
    platform::data::Dataset &study = m_sql.FDQryStudy;
    if (!study.isActive())
        return false;
    // An inactive study refuses silently; a current row flagged deleted refuses with a message; an
    // active study with no current row is allowed.
    if (study.currentRow() >= 0 && study.asInt(QStringLiteral("deleted")) == 1) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_studyrpt_has_del);
        return false;
    }
    return true;
}

void TfraCapPanel::sBBtnCapClick()
{
    // The enabled check also covers calls that bypass the button, since the button is disabled
    // while no device is connected.
    if (!m_btnCap->isEnabled() || !studyAllowsCapture())
        return;
    // A copy of its own: the stream's buffer goes back at once, the video runs on.
    const QImage frame = m_cap->grabFrame();
    if (frame.isNull())
        return;
    // The counter rises before the save is started and is lowered in captureDone: two quick
    // captures show 2, then 1, then the label hides.
    ++m_pending;
    m_ctrl.SaveCapFileAsync(frame, this, [this](const TCapFile &f) { captureDone(f); });
    showPending();
}

void TfraCapPanel::showPending()
{
    m_pendingLabel->setText(m_ctrl.Lang.Lbl_capsaving + QLatin1Char(' ') + QString::number(m_pending));
    m_pendingLabel->setVisible(m_pending > 0);
}

void TfraCapPanel::captureDone(const TCapFile &f)
{
    --m_pending;
    showPending();
    if (!f.ok())
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error,
                               QString(m_ctrl.Lang.Msg_capture_failed).replace(QStringLiteral("%s"), f.Error));
    // Emitted whether or not the save succeeded, after any error has been shown.
    emit captureStored(f.MediaID);
}

void TfraCapPanel::sBBtnViewClick()
{
    // A running clip is stopped first so recordingStopped stores it, and the device is released so
    // the settings view can use it.
    if (m_cap->isRecording())
        m_cap->stopRecording();
    m_cap->disconnectDevice();
    // The placeholder covers the view while the settings dialog is open.
    m_placeholder->show();
    {
        TfrmCapView view(m_ctrl, this);
        view.exec();
    }
    m_placeholder->hide();
    // The format stays as it was set when connecting.
    if (!ConnectVideo(*m_cap, m_ctrl.VideoSource) || !m_cap->run()) {
        m_view->setMessage(QString(m_ctrl.Lang.Msg_capdev_lost).replace(QStringLiteral("%s"), m_cap->lastError()));
        setConnected(false);
        m_placeholder->hide();
        return;
    }
    setConnected(true);
}

void TfraCapPanel::sBBtnRecClick()
{
    if (m_cap->isRecording()) {
        m_cap->stopRecording(); // recordingStopped stores the clip
        return;
    }
    if (!studyAllowsCapture())
        return;
    const QString root = m_ctrl.LocalIMG;
    const QString month = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM"));
    const QString name = TDMCTRL::GenGUID().toLower() + QStringLiteral(".webm");
    QString error;
    // An empty LocalIMG or a month folder that cannot be created is reported the same way as a
    // failed start below.
    if (root.isEmpty() || !QDir().mkpath(QDir(root).filePath(month)))
        error = QStringLiteral("The month folder cannot be made in ") + root;
    // The clip belongs to the study and series shown now; its number is given when it stops.
    m_clipJob = m_sql.NewCapJob();
    m_sql.ReleaseAcquNum(m_clipJob.SeriesID);
    m_clipJob.AcquNum.clear();
    const QImage first = m_cap->grabFrame();
    // The thumbnail is made from the first frame and stays empty if no frame could be grabbed.
    m_clipThumb = first.isNull() ? QByteArray() : platform::imaging::pngBytes(platform::imaging::thumbnail(first));
    // The stored path is relative to LocalIMG, month folder then file name ("yyyy-MM" + backslash
    // + lower-case GUID + ".webm"); CapFileNativePath turns it into the real file path.
    m_clipPath = month + QLatin1Char('\\') + name;
    if (error.isEmpty() && !m_cap->startRecording(CapFileNativePath(root, m_clipPath)))
        error = m_cap->lastError();
    if (!error.isEmpty()) {
        Log->Error(QStringLiteral("Recording not started: ") + error);
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error,
                               QString(m_ctrl.Lang.Msg_record_failed).replace(QStringLiteral("%s"), error));
        return;
    }
    // From here the button stops the recording, and the clock and timer drive the corner mark
    // until showRecording sees the recording has ended.
    m_btnRec->setText(m_ctrl.Lang.Btn_stoprecord);
    m_recClock.start();
    m_recTimer->start();
    showRecording();
}

void TfraCapPanel::showRecording()
{
    if (!m_cap->isRecording()) {
        m_recTimer->stop();
        m_recMark->hide();
        return;
    }
    // Under an hour the time is minutes:seconds, from an hour hours:minutes:seconds: 125 s shows
    // "02:05", 3725 s shows "1:02:05".
    const qint64 s = m_recClock.elapsed() / 1000;
    const QString time = s >= 3600 ? QStringLiteral("%1:%2:%3").arg(s / 3600).arg(s / 60 % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'))
                                   : QStringLiteral("%1:%2").arg(s / 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
    // The text is rich text: a red dot followed by the time.
    m_recMark->setText(QStringLiteral("<span style=\"color:#ff3030\">\u25CF</span> ") + time);
    m_recMark->adjustSize();
    m_recMark->raise();
    m_recMark->show();
}

void TfraCapPanel::recordingStopped(const RecordResult &r)
{
    m_btnRec->setText(m_ctrl.Lang.Btn_record);
    showRecording(); // the mark goes
    QString id;
    // A clip with no bytes gets no row, and clipStored is emitted with an empty id.
    if (r.bytes > 0) {
        // The clip's size against its frames as 24-bit pictures, like a still's ratio.
        const qint64 raw = qint64(r.width) * r.height * 3 * qMax<qint64>(1, r.frames);
        const int ratio = int(platform::imaging::roundHalfEven(r.bytes * 100, qMax<qint64>(1, raw)));
        id = TDMCTRL::GenGUID();
        TCapFile clip;
        clip.FilePath = m_clipPath;
        clip.CompMethod = kClipMethod;
        clip.LossyComp = 1;
        clip.CompRatio = ratio;
        clip.ThumbPic = m_clipThumb;
        TCapJob job = m_clipJob;
        // The acquisition number is reserved only now, and released after SaveCapRow whether or
        // not the row was stored.
        job.AcquNum = m_sql.ReserveAcquNum(job.SeriesID);
        QString error;
        // If the row is not stored, the id is cleared so listeners are told nothing was stored;
        // the file's path goes to the log.
        if (!m_sql.SaveCapRow(job, id, QStringLiteral("V"), clip, &error)) {
            id.clear();
            Log->Error(QStringLiteral("Clip row not stored for ") + m_clipPath + QStringLiteral(": ") + error);
        }
        m_sql.ReleaseAcquNum(job.SeriesID);
    }
    // The recorder's error is shown as a warning even when a row was stored from the bytes
    // written.
    if (!r.error.isEmpty())
        m_ctrl.Dialogs().warning(this, m_ctrl.Lang.Win_msgbox_cap_warning,
                                 QString(m_ctrl.Lang.Msg_record_failed).replace(QStringLiteral("%s"), r.error));
    emit clipStored(id);
}

void TfraCapPanel::MItemPrintClick()
{
    // Toggles the print selection of the current media row only.
    if (m_sql.FDQryMedia.isActive() && m_sql.FDQryMedia.currentRow() >= 0)
        m_sql.TogglePrintSelected();
}

void TfraCapPanel::MItemViewClick() { showMedia(); }

void TfraCapPanel::MItemDelClick()
{
    if (m_sql.FDQryMedia.isActive() && m_sql.FDQryMedia.currentRow() >= 0)
        deleteMedia(m_sql.FDQryMedia.currentRow());
}

void TfraCapPanel::deleteMedia(int row)
{
    platform::data::Dataset &media = m_sql.FDQryMedia;
    // A row outside the dataset is ignored before any question is asked.
    if (!media.isActive() || row < 0 || row >= media.rowCount())
        return;
    if (!m_ctrl.Dialogs().confirm(this, m_ctrl.Lang.Win_msgbox_cap_warning, m_ctrl.Lang.Msg_media_confirm_del))
        return;
    // The dataset is moved to the row because DeleteMedia acts on the current row; only the
    // RowNotDeleted result shows an error.
    media.moveTo(row);
    if (m_sql.DeleteMedia() == TDMSQL::TMediaDelete::RowNotDeleted)
        m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error,
                               QString(m_ctrl.Lang.Msg_save_failed).replace(QStringLiteral("%s"), media.lastError()));
}

void TfraCapPanel::showMedia()
{
    platform::data::Dataset &media = m_sql.FDQryMedia;
    if (!media.isActive() || media.currentRow() < 0)
        return;
    // Pictures and recorded clips alike open in the image viewer.
    m_ctrl.ImageView(this);
    // Marks stored there show in the list.
    m_list->refresh();
}
