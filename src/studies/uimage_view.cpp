/*
 * Shows one row of the media query, a still picture or a clip, with its recorded facts, an
 * editable caption and print choice, drawing tools for marks on pictures, and buttons that step
 * through the series. TDMCTRL::ImageView checks the row's type, builds the dialog and calls
 * LoadCurrent, and it shows the window only when the file was found and read; FitWindowToPicture
 * sizes the window before exec. LoadCurrent decodes a picture at about screen size and keeps the
 * file's bytes so the view can sharpen the part in sight; for a clip it opens the player, whose
 * signals drive the frame, the bar and the play button. step moves the shared FDQryMedia cursor to
 * another picture row, first saving edits through btnSaveClick, and then reloads. Every method
 * reads that cursor, so any move of it must be followed by LoadCurrent.
 */
#include "studies/uimage_view.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "capture/ucapfile.h"
#include "db/udmsql.h"
#include "platform/capture/clipplayer.h"
#include "platform/imaging/imagecodec.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/annotationview.h"
#include "platform/widgets/imageview.h"
#include "platform/widgets/screenfit.h"
#include "studies/ucompare.h"

#include <QActionGroup>
#include <QCheckBox>
#include <climits>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProxyStyle>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>
#include <QToolButton>
#include <QStatusBar>
#include <QVBoxLayout>

using platform::data::Dataset;
using platform::widgets::named;

namespace {
// Values of the row's media_type; step stops only on kPicture rows, so stepping passes over clips.
const QString kPicture = QStringLiteral("P");
const QString kClip = QStringLiteral("V");
// The panel's fixed width, also added into the window size in FitWindowToPicture.
constexpr int kPanelWidth = 220;

// A clip's bar goes where it is clicked, as players do, rather than a page at a time.
class TSeekBarStyle : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *ret) const override
    {
        // A left click puts the handle at the clicked point.
        if (hint == SH_Slider_AbsoluteSetButtons)
            return Qt::LeftButton;
        // No button moves the bar by a page, so a click never steps by the page step alone.
        if (hint == SH_Slider_PageSetButtons)
            return Qt::NoButton;
        return QProxyStyle::styleHint(hint, option, widget, ret);
    }
};

// A clip's time as minutes, seconds and hundredths.
QString clipTime(qint64 ms)
{
    // Example: 83456 ms gives 83456/60000 = 1 minute, 83 % 60 = 23 seconds and 456/10 = 45
    // hundredths, so "1:23.45"; minutes are not padded and never roll over into hours.
    return QStringLiteral("%1:%2.%3")
        .arg(ms / 60000)
        .arg(ms / 1000 % 60, 2, 10, QLatin1Char('0'))
        .arg(ms % 1000 / 10, 2, 10, QLatin1Char('0'));
}

// The picture decoded no larger than the screen shows it whole (a 100-megapixel JPEG is read at
// an eighth); its pixel ratio makes it keep its own size in the view, so that the zoom still
// counts the file's pixels.
QImage readPicture(const QString &file, const QSize &screen, QSize *full, QByteArray *bytes, QString *why)
{
    QFile f(file);
    // On failure the null image and the reason in why are all the caller gets; bytes and full are
    // left untouched.
    if (!f.open(QIODevice::ReadOnly)) {
        *why = f.errorString();
        return QImage();
    }
    *bytes = f.readAll();
    // A picture slow to decode whole comes first at a lower resolution; the view sharpens it.
    QImage img = platform::imaging::decodeFirstLook(*bytes, screen, full, why);
    // Example: a file 8000 pixels wide decoded at 1000 gets a ratio of 0.125, so the view lays it
    // out 8000 logical pixels wide.
    if (!img.isNull() && img.width() < full->width())
        img.setDevicePixelRatio(double(img.width()) / full->width());
    return img;
}
} // namespace

// Builds the left column (tool rows, view, clip bar), the fixed panel on the right and the status
// bar below, then wires buttons, player signals and keys; nothing is loaded until LoadCurrent.
TfrmImgView::TfrmImgView(TDMCTRL &ctrl, TDMSQL &sql, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql)
{
    setObjectName(QStringLiteral("frmImgView"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_imageview_cap);

    m_view = named<platform::widgets::AnnotationView>("ImgEnView", this);
    m_view->setWheelZoom(true);
    m_view->setFrameShape(QFrame::NoFrame);

    m_panel = named<QGroupBox>("Grpbox_imageinfor", lang.Grpbox_imageinfor, this);
    m_panel->setFixedWidth(kPanelWidth);
    auto *form = new QFormLayout;
    form->setRowWrapPolicy(QFormLayout::DontWrapRows);
    m_acquNum = named<QLabel>("lblAcquNum", m_panel);
    m_lossy = named<QLabel>("lblLossyComp", m_panel);
    m_ratio = named<QLabel>("lblCompRatio", m_panel);
    m_acquDate = named<QLabel>("lblAcquDate", m_panel);
    m_acquDate->setWordWrap(true);
    form->addRow(lang.Grd_acqunum, m_acquNum);
    form->addRow(lang.Lbl_lossycomp, m_lossy);
    form->addRow(lang.Grd_compratio, m_ratio);
    form->addRow(lang.Grd_acqudate, m_acquDate);
    m_print = named<QCheckBox>("chkPrintSel", lang.Lbl_printsel, m_panel);
    m_printOriginal = named<QCheckBox>("chkPrintOriginal", lang.Lbl_print_original, m_panel);
    m_desc = named<QPlainTextEdit>("memMediaDesc", m_panel);
    m_desc->setTabChangesFocus(true);

    // Not auto-default, so Return does not press whichever panel button last had focus.
    auto button = [this](const char *name, const QString &text) {
        auto *b = named<QPushButton>(name, text, m_panel);
        b->setAutoDefault(false);
        return b;
    };
    auto *prior = button("btnPriorImage", lang.Btn_previmage);
    auto *next = button("btnNextImage", lang.Btn_nextimage);
    auto *fit = button("btnFitWindow", lang.Btn_fitwindow);
    auto *actual = button("btnActualSize", lang.Btn_actualsize);
    auto *save = button("btnSave", lang.Btn_save2);
    auto *cancel = button("btnCancel", lang.Btn_cancel2);
    auto pair = [](QWidget *a, QWidget *b) {
        auto *row = new QHBoxLayout;
        row->addWidget(a);
        row->addWidget(b);
        return row;
    };

    auto *panel = new QVBoxLayout(m_panel);
    panel->addLayout(form);
    panel->addWidget(m_print);
    panel->addWidget(m_printOriginal);
    panel->addWidget(new QLabel(lang.Grd_mediadesc, m_panel));
    panel->addWidget(m_desc, 1);
    panel->addLayout(pair(save, cancel));
    panel->addSpacing(12);
    panel->addLayout(pair(prior, next));
    panel->addLayout(pair(fit, actual));

    auto *status = named<QStatusBar>("StatusBar", this);
    status->setSizeGripEnabled(false);
    m_calibration = named<QLabel>("lblCalibration", status);
    m_width = named<QLabel>("lblWidth", status);
    m_height = named<QLabel>("lblHeight", status);
    m_method = named<QLabel>("lblCompMethod", status);
    m_zoom = named<QLabel>("lblZoom", status);
    status->addWidget(m_width);
    status->addWidget(m_height);
    status->addWidget(m_method, 1);
    status->addPermanentWidget(m_calibration);
    status->addPermanentWidget(m_zoom);

    // A clip's controls under the picture: frame back, play or pause, frame forward, its bar.
    m_player = new platform::capture::ClipPlayer(this);
    m_clipBar = named<QWidget>("pnlClip", this);
    auto clipButton = [this](const char *name, const QString &text) {
        auto *b = named<QPushButton>(name, text, m_clipBar);
        b->setAutoDefault(false);
        return b;
    };
    auto *prevFrame = clipButton("btnClipPrevFrame", lang.Btn_clipprevframe);
    m_clipPlay = clipButton("btnClipPlay", lang.Btn_clipplay);
    auto *nextFrame = clipButton("btnClipNextFrame", lang.Btn_clipnextframe);
    m_clipSeek = named<QSlider>("sldClipSeek", m_clipBar);
    m_clipSeek->setOrientation(Qt::Horizontal);
    // The range is in milliseconds, so a page is one second of the clip.
    m_clipSeek->setPageStep(1000);
    auto *seekStyle = new TSeekBarStyle;
    // The widget does not own a style set on it, so the slider is made its parent to delete it.
    seekStyle->setParent(m_clipSeek);
    m_clipSeek->setStyle(seekStyle);
    m_clipTime = named<QLabel>("lblClipTime", m_clipBar);
    // The bar over the whole width, the buttons and the time below it.
    auto *clipRows = new QVBoxLayout(m_clipBar);
    clipRows->setContentsMargins(4, 2, 4, 2);
    clipRows->setSpacing(2);
    clipRows->addWidget(m_clipSeek);
    auto *clipRow = new QHBoxLayout;
    clipRow->addWidget(prevFrame);
    clipRow->addWidget(m_clipPlay);
    clipRow->addWidget(nextFrame);
    clipRow->addStretch(1);
    clipRow->addWidget(m_clipTime);
    clipRows->addLayout(clipRow);
    // Hidden until LoadCurrent opens a clip.
    m_clipBar->hide();
    auto *left = new QVBoxLayout;
    left->setContentsMargins(0, 0, 0, 0);
    left->setSpacing(0);
    left->addWidget(makeTools());
    left->addWidget(m_view, 1);
    left->addWidget(m_clipBar);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 4, 0);
    top->setSpacing(4);
    top->addLayout(left, 1);
    top->addWidget(m_panel);
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->setSpacing(0);
    root->addLayout(top, 1);
    root->addWidget(status);

    connect(save, &QPushButton::clicked, this, &TfrmImgView::btnSaveClick);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(prior, &QPushButton::clicked, this, &TfrmImgView::PriorImage);
    connect(next, &QPushButton::clicked, this, &TfrmImgView::NextImage);
    connect(fit, &QPushButton::clicked, this, &TfrmImgView::FitToWindow);
    // The print choice is the study's: stored as soon as it is made.
    connect(m_printOriginal, &QCheckBox::toggled, this, [this](bool on) {
        // Writes only when the box differs from the stored value and a study is known; a failed
        // write leaves the box as ticked and shows the reason.
        const QString study = currentStudyId();
        QString why;
        if (!study.isEmpty() && on != m_sql.PrintOriginal(study) && !m_sql.SetPrintOriginal(study, on, &why))
            m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, why);
    });
    connect(actual, &QPushButton::clicked, this, &TfrmImgView::ActualSize);
    using platform::capture::ClipPlayer;
    connect(m_clipPlay, &QPushButton::clicked, m_player, &ClipPlayer::togglePlay);
    connect(prevFrame, &QPushButton::clicked, m_player, [this] { m_player->stepFrames(-1); });
    connect(nextFrame, &QPushButton::clicked, m_player, [this] { m_player->stepFrames(1); });
    // Dragged, clicked beside the handle or moved by keys: the frame at that time.
    connect(m_clipSeek, &QSlider::actionTriggered, this, [this] { m_player->seek(m_clipSeek->sliderPosition()); });
    // Each new frame from the player updates the view, the bar and the time label.
    connect(m_player, &ClipPlayer::frameChanged, this, &TfrmImgView::showClipFrame);
    connect(m_player, &ClipPlayer::playingChanged, this, &TfrmImgView::showClipState);
    // The reason goes to the status line, not a dialog, since the window is already open while the
    // clip plays.
    connect(m_player, &ClipPlayer::errorOccurred, this, [this](const QString &text) {
        Log->Warn(QStringLiteral("Clip not played: ") + CurrentFile() + QStringLiteral(" (") + text + QLatin1Char(')'));
        m_method->setText(QString(m_ctrl.Lang.Msg_clip_unplayable).replace(QStringLiteral("%s"), text));
    });
    // Example: a zoom of 1.25 shows "125%".
    connect(m_view, &platform::widgets::ImageView::zoomChanged, this,
            [this](double f) { m_zoom->setText(QString::number(qRound(f * 100)) + QLatin1Char('%')); });
    // Window-wide keys: the caption box keeps its own arrow keys, as a text box claims them first.
    for (const auto &[key, slot] : {std::pair{Qt::Key_Left, &TfrmImgView::PriorImage},
                                    std::pair{Qt::Key_PageUp, &TfrmImgView::PriorImage},
                                    std::pair{Qt::Key_Right, &TfrmImgView::NextImage},
                                    std::pair{Qt::Key_PageDown, &TfrmImgView::NextImage}})
        connect(new QShortcut(QKeySequence(key), this), &QShortcut::activated, this, slot);
    // Asterisk fits the picture to the view; slash shows it at zoom 1.0.
    connect(new QShortcut(QKeySequence(Qt::Key_Asterisk), this), &QShortcut::activated, this, &TfrmImgView::FitToWindow);
    connect(new QShortcut(QKeySequence(Qt::Key_Slash), this), &QShortcut::activated, this, &TfrmImgView::ActualSize);
}

// The file of the row under the cursor, made from the local image root and the stored path; empty
// when the query is closed or has no current row.
QString TfrmImgView::CurrentFile() const
{
    const Dataset &media = m_sql.FDQryMedia;
    if (!media.isActive() || media.currentRow() < 0)
        return QString();
    return CapFileNativePath(m_ctrl.LocalIMG, media.asString(QStringLiteral("file_path")));
}

// Shows the row's facts, then clears the last picture, bytes and clip before loading, so a failure
// leaves no earlier picture behind; Missing means no path or no file, Unreadable means the player
// or decoder failed, with its reason in error.
TfrmImgView::TLoad TfrmImgView::LoadCurrent(QString *error)
{
    showFacts();
    const QString file = CurrentFile();
    TLoad result = TLoad::Ok;
    QString why;
    m_picture = QImage();
    m_pictureSize = QSize();
    m_bytes.clear();
    m_player->close();
    // The row's type, not the file, decides between player and decoder.
    const bool clip = m_sql.FDQryMedia.asString(QStringLiteral("media_type")) == kClip;
    if (file.isEmpty() || !QFileInfo::exists(file)) {
        result = TLoad::Missing;
    } else if (clip) {
        if (m_player->open(file)) {
            m_picture = m_player->frame();
            m_pictureSize = m_picture.size();
        } else {
            why = m_player->lastError();
            result = TLoad::Unreadable;
        }
    } else if (m_picture = readPicture(file, shownSize(), &m_pictureSize, &m_bytes, &why); m_picture.isNull()) {
        result = TLoad::Unreadable;
    }
    // The bar shows only for an opened clip, so a failed clip or any picture hides it.
    m_clipBar->setVisible(m_player->isOpen());
    if (m_player->isOpen()) {
        // The slider holds an int, so durations past INT_MAX milliseconds are cut to that.
        m_clipSeek->setRange(0, int(qMin<qint64>(m_player->duration(), INT_MAX)));
        // An arrow key moves one hundredth of the clip: 60000 ms gives 600 ms; at least 1 ms for
        // clips shorter than 100 ms.
        m_clipSeek->setSingleStep(qMax(1, int(m_player->duration() / 100)));
        // A bar for a clip that cannot seek, or has no length, is shown but cannot be moved.
        m_clipSeek->setEnabled(m_player->isSeekable() && m_player->duration() > 0);
        showClipState();
        showClipFrame();
    }
    // Held whole: nothing to sharpen when zoomed. Held reduced: the part in sight is read again
    // from the file's bytes (on a worker) at the zoom's resolution, and at once at the window's.
    if (m_picture.size() == m_pictureSize)
        m_bytes.clear();
    if (m_bytes.isEmpty())
        m_view->setDetailSource({});
    else
        m_view->setDetailSource([bytes = m_bytes](const QRect &region, const QSize &size) {
            return platform::imaging::decodeRegion(bytes, region, size);
        });
    if (error)
        *error = why;
    m_view->setImage(m_picture);
    // Every load starts fitted, whatever zoom the last picture had.
    m_view->setFitToView(true);
    // Marks belong to a picture that is there to be marked.
    const bool markable = !clip && result == TLoad::Ok;
    QString marksError;
    m_view->setAnnotation(markable ? m_sql.LoadAnnotation(m_sql.FDQryMedia.asString(QStringLiteral("id")), &marksError)
                                   : platform::imaging::Annotation());
    m_view->setEditable(markable);
    m_tools->setEnabled(markable);
    m_edits->setEnabled(markable);
    {
        // Signals blocked so showing the study's stored choice does not run the toggled handler
        // and write it back.
        const QSignalBlocker quiet(m_printOriginal);
        m_printOriginal->setChecked(m_sql.PrintOriginal(currentStudyId()));
    }
    showToolState();
    m_width->setText(m_ctrl.Lang.Lbl_width + QString::number(m_pictureSize.width()));
    m_height->setText(m_ctrl.Lang.Lbl_height + QString::number(m_pictureSize.height()));
    // Overwrites the compression text put there by showFacts.
    if (result == TLoad::Missing)
        m_method->setText(QStringLiteral("file not exist"));
    return result;
}

void TfrmImgView::showClipFrame()
{
    const QImage frame = m_player->frame();
    // Comparing cache keys skips handing the view a frame it already shows.
    if (!frame.isNull() && m_view->image().cacheKey() != frame.cacheKey())
        m_view->setImage(frame);
    // Left alone while the user drags, or the handle would jump back under the pointer.
    if (!m_clipSeek->isSliderDown()) {
        // Blocked so setting the player's position on the bar is not taken as a user's move.
        const QSignalBlocker quiet(m_clipSeek);
        m_clipSeek->setValue(int(m_player->position()));
    }
    m_clipTime->setText(clipTime(m_player->position()) + QStringLiteral(" / ") + clipTime(m_player->duration()));
}

void TfrmImgView::showClipState()
{
    m_clipPlay->setText(m_player->isPlaying() ? m_ctrl.Lang.Btn_clippause : m_ctrl.Lang.Btn_clipplay);
}

// Copies the current row's fields into the panel and the status line; the print box is ticked only
// for a stored 1, lossy shows for any non-zero value.
void TfrmImgView::showFacts()
{
    const Dataset &media = m_sql.FDQryMedia;
    const TLang &lang = m_ctrl.Lang;
    m_acquNum->setText(media.asString(QStringLiteral("acqu_num")));
    m_lossy->setText(media.asInt(QStringLiteral("lossy_comp")) != 0 ? lang.Lbl_lossy : lang.Lbl_lossless);
    m_ratio->setText(media.asString(QStringLiteral("comp_ratio")));
    m_acquDate->setText(media.asString(QStringLiteral("acqu_date")));
    m_print->setChecked(media.asInt(QStringLiteral("print_selected")) == 1);
    m_desc->setPlainText(media.asString(QStringLiteral("media_desc")));
    m_method->setText(lang.Lbl_commpmethod + CompMethodText(lang, media.asString(QStringLiteral("comp_method"))));
}

// Example: a 1920x1040 free area at a pixel ratio of 1.5 gives 2880x1560; with no screen,
// 1920x1080 is assumed.
QSize TfrmImgView::shownSize() const
{
    // The whole picture fitted into the screen, in device pixels.
    const QScreen *s = screen();
    return s ? s->availableGeometry().size() * s->devicePixelRatio() : QSize(1920, 1080);
}

// Example: an 800x600 picture without a clip bar wants 800 + 220 + 12 = 1032 wide and 600 plus the
// status bar, 31 and both tool rows high, then at least 540 (or the tool rows plus 232) wide and
// 420 high; fitToScreen takes it from there.
void TfrmImgView::FitWindowToPicture()
{
    // The picture at its own size beside the panel, as far as the screen allows; a larger
    // picture is fitted into what there is.
    const QSize picture = m_picture.isNull() ? QSize(480, 360) : m_pictureSize;
    const int clipBar = m_clipBar->isVisibleTo(this) ? m_clipBar->sizeHint().height() : 0;
    QSize want(picture.width() + kPanelWidth + 12,
               picture.height() + clipBar + findChild<QStatusBar *>()->sizeHint().height() + 31);
    // Wide enough for the tool rows, high enough for them above the picture.
    const int tools = qMax(m_tools->sizeHint().width(), m_edits->sizeHint().width());
    want.rheight() += m_tools->sizeHint().height() + m_edits->sizeHint().height();
    want = want.expandedTo(QSize(qMax(kPanelWidth + 320, tools + kPanelWidth + 12), 420));
    platform::widgets::fitToScreen(this, want);
}

// True when the caption, the print box or the marks differ from what is stored; false with no
// current row.
bool TfrmImgView::changed() const
{
    const Dataset &media = m_sql.FDQryMedia;
    if (!media.isActive() || media.currentRow() < 0)
        return false;
    return m_desc->toPlainText() != media.asString(QStringLiteral("media_desc")) ||
           m_print->isChecked() != (media.asInt(QStringLiteral("print_selected")) == 1) || m_view->isModified();
}

// Saves the marks first and stops there if they fail, so the caption is not written after a failed
// mark save; the window stays open either way.
void TfrmImgView::btnSaveClick()
{
    Dataset &media = m_sql.FDQryMedia;
    if (!media.isActive() || media.currentRow() < 0)
        return;
    // The marks beside the picture; its file stays as it is.
    if (m_view->isModified()) {
        QString why;
        if (!m_sql.SaveAnnotation(media.asString(QStringLiteral("id")), m_view->annotation(), &why)) {
            m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error,
                                   FormatOr(m_ctrl.Lang.Msg_annot_not_saved, {why}));
            return;
        }
        m_view->setSaved();
    }
    // Nothing written when caption and print box match the row.
    if (m_desc->toPlainText() == media.asString(QStringLiteral("media_desc")) &&
        m_print->isChecked() == (media.asInt(QStringLiteral("print_selected")) == 1))
        return;
    // The chain stops at the first failing step; cancel then drops the half-made edit so the row
    // keeps its stored values.
    if (media.edit() && media.setValue(QStringLiteral("media_desc"), m_desc->toPlainText()) &&
        media.setValue(QStringLiteral("print_selected"), m_print->isChecked() ? 1 : 0) && media.post())
        return;
    const QString error = media.lastError();
    media.cancel();
    Log->Error(QStringLiteral("Image caption not saved: ") + error);
    m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, error);
}

// Moves one picture row in direction (-1 or 1), saving edits first and loading the new row; false
// at either end, when the row cannot be found again or the move fails, leaving the current picture
// shown.
bool TfrmImgView::step(int direction)
{
    Dataset &media = m_sql.FDQryMedia;
    if (!media.isActive() || media.currentRow() < 0)
        return false;
    // Opened on one row (from the image browser): the rest of its series comes in first.
    const QString series = media.asString(QStringLiteral("series_id"));
    // With a single row the query is reloaded as the whole series and the cursor is put back on
    // the same id; edits are saved before the reload replaces the row they are compared with.
    if (media.rowCount() == 1 && !series.isEmpty()) {
        const QString id = media.asString(QStringLiteral("id"));
        if (changed())
            btnSaveClick();
        m_sql.LoadMedia(series);
        if (!media.locate(QStringLiteral("id"), id))
            return false;
    }
    const int type = media.fieldIndex(QStringLiteral("media_type"));
    int row = media.currentRow() + direction;
    // Example: rows P, V, P with the cursor on 0 and direction 1: row 1 is a clip, so row 2 is
    // taken.
    while (row >= 0 && row < media.rowCount() && media.valueAt(row, type).toString() != kPicture)
        row += direction;
    if (row < 0 || row >= media.rowCount())
        return false;
    // Saved before the move, since changed() compares with the row under the cursor.
    if (changed())
        btnSaveClick();
    if (!media.moveTo(row))
        return false;
    QString why;
    // A failed read is reported in the status line; a missing file already shows its text there
    // from LoadCurrent.
    if (LoadCurrent(&why) == TLoad::Unreadable)
        m_method->setText(QString(m_ctrl.Lang.Msg_image_unreadable).replace(QStringLiteral("%s"), CurrentFile()) +
                          QStringLiteral(" (") + why + QLatin1Char(')'));
    return true;
}

platform::widgets::ImageView *TfrmImgView::view() const { return m_view; }

// Looks up the series' study on every call; empty when there is no current row or no matching
// series.
QString TfrmImgView::currentStudyId() const
{
    const Dataset &media = m_sql.FDQryMedia;
    if (!media.isActive() || media.currentRow() < 0)
        return QString();
    return m_sql.FDConn
        .scalar(QStringLiteral("select study_id from series_infor where id=?"), {media.asString(QStringLiteral("series_id"))})
        .toString();
}

// Builds the two tool rows and wires them to the view; the view's askers for label text and
// calibration length are set here too.
QWidget *TfrmImgView::makeTools()
{
    using platform::widgets::AnnotationView;
    const TLang &lang = m_ctrl.Lang;
    m_tools = named<QToolBar>("tbAnnot", this);
    m_tools->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto *group = new QActionGroup(this);
    // The texts are references into the language object, which outlives this loop.
    const struct {
        const char *name;
        const QString &text;
        AnnotationView::Tool tool;
    } tools[] = {
        {"actAnnotSelect", lang.Btn_annot_select, AnnotationView::Tool::Select},
        {"actAnnotArrow", lang.Btn_annot_arrow, AnnotationView::Tool::Arrow},
        {"actAnnotEllipse", lang.Btn_annot_ellipse, AnnotationView::Tool::Ellipse},
        {"actAnnotRect", lang.Btn_annot_rect, AnnotationView::Tool::Rect},
        {"actAnnotFreehand", lang.Btn_annot_freehand, AnnotationView::Tool::Freehand},
        {"actAnnotText", lang.Btn_annot_text, AnnotationView::Tool::Text},
        {"actAnnotLength", lang.Btn_annot_length, AnnotationView::Tool::Length},
        {"actAnnotCalibrate", lang.Btn_annot_calibrate, AnnotationView::Tool::Calibrate},
    };
    for (const auto &t : tools) {
        QAction *a = m_tools->addAction(t.text);
        a->setObjectName(QString::fromLatin1(t.name));
        a->setCheckable(true);
        // The group is exclusive, so only one tool is ticked; Select starts ticked.
        a->setChecked(t.tool == AnnotationView::Tool::Select);
        group->addAction(a);
        // Copied out so the lambda does not hold a reference to the array.
        const AnnotationView::Tool tool = t.tool;
        connect(a, &QAction::triggered, this, [this, tool] { m_view->setTool(tool); });
    }
    // The second row, so that the window stays narrow for a small picture.
    m_edits = named<QToolBar>("tbAnnotEdit", this);
    m_edits->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto action = [this](const char *name, const QString &text) {
        QAction *a = m_edits->addAction(text);
        a->setObjectName(QString::fromLatin1(name));
        return a;
    };
    QAction *colour = action("actAnnotColour", lang.Btn_annot_color);
    m_edits->addWidget(new QLabel(lang.Lbl_annot_width, m_edits));
    m_penWidth = named<QSpinBox>("spnAnnotWidth", m_edits);
    m_penWidth->setRange(1, 40);
    m_penWidth->setValue(int(m_view->penWidth()));
    m_edits->addWidget(m_penWidth);
    m_edits->addSeparator();
    QAction *del = action("actAnnotDelete", lang.Btn_annot_delete);
    QAction *undo = action("actAnnotUndo", lang.Btn_annot_undo);
    QAction *redo = action("actAnnotRedo", lang.Btn_annot_redo);
    m_edits->addSeparator();
    m_showMarks = named<QCheckBox>("chkShowMarks", lang.Lbl_annot_show, m_edits);
    m_showMarks->setChecked(true);
    m_edits->addWidget(m_showMarks);
    m_edits->addSeparator();
    QAction *compare = action("actCompare", lang.Btn_compare);
    m_colour = qobject_cast<QToolButton *>(m_edits->widgetForAction(colour));
    m_delete = qobject_cast<QToolButton *>(m_edits->widgetForAction(del));
    m_undo = qobject_cast<QToolButton *>(m_edits->widgetForAction(undo));
    m_redo = qobject_cast<QToolButton *>(m_edits->widgetForAction(redo));
    // Buttons are renamed from their action's name past its three-letter prefix: "actAnnotUndo"
    // becomes "btnAnnotUndo"; a cast that finds no tool button is skipped.
    for (QToolButton *b : {m_colour, m_delete, m_undo, m_redo})
        if (b)
            b->setObjectName(QStringLiteral("btn") + b->defaultAction()->objectName().mid(3));
    if (QWidget *b = m_edits->widgetForAction(compare))
        b->setObjectName(QStringLiteral("btnCompare"));
    for (QAction *a : group->actions())
        if (QWidget *b = m_tools->widgetForAction(a))
            b->setObjectName(QStringLiteral("btn") + a->objectName().mid(3));

    connect(colour, &QAction::triggered, this, [this] {
        // A cancelled colour dialog leaves the pen colour as it was.
        if (const std::optional<QColor> c = m_ctrl.Dialogs().chooseColour(this, m_view->penColor()))
            m_view->setPenColor(*c);
        showToolState();
    });
    connect(m_penWidth, &QSpinBox::valueChanged, this, [this](int w) { m_view->setPenWidth(w); });
    connect(del, &QAction::triggered, m_view, &platform::widgets::AnnotationView::deleteSelected);
    connect(undo, &QAction::triggered, m_view, &platform::widgets::AnnotationView::undo);
    connect(redo, &QAction::triggered, m_view, &platform::widgets::AnnotationView::redo);
    connect(m_showMarks, &QCheckBox::toggled, m_view, &platform::widgets::AnnotationView::setMarksVisible);
    connect(compare, &QAction::triggered, this, &TfrmImgView::CompareClick);
    connect(m_view, &platform::widgets::AnnotationView::annotationChanged, this, &TfrmImgView::showToolState);
    connect(m_view, &platform::widgets::AnnotationView::selectionChanged, this, [this](int index) {
        // The picked mark's colour and width become the tools' own, to be changed from there.
        if (index >= 0) {
            const platform::imaging::Shape &shape = m_view->annotation().shapes.at(index);
            // Blocked so loading the mark's width does not go back to the view as a new pen width.
            const QSignalBlocker quiet(m_penWidth);
            m_penWidth->setValue(qRound(shape.width));
            m_view->setPenColor(shape.color);
        }
        showToolState();
    });
    m_view->setTextAsker([this](QString *text) {
        // Cancel adds no label.
        const std::optional<QString> answer = m_ctrl.Dialogs().editText(this, m_ctrl.Lang.Msg_annot_text, QString());
        *text = answer.value_or(QString());
        // A blank or whitespace-only label is refused like a cancel.
        return answer && !text->trimmed().isEmpty();
    });
    m_view->setLengthAsker([this](double pixels, double *mm) {
        const std::optional<QString> answer = m_ctrl.Dialogs().editText(
            this, FormatOr(m_ctrl.Lang.Msg_annot_calibrate, {QString::number(qRound(pixels))}), QString());
        bool ok = false;
        *mm = answer ? QString(*answer).replace(QLatin1Char(','), QLatin1Char('.')).trimmed().toDouble(&ok) : 0;
        // Only a positive length calibrates.
        return ok && *mm > 0;
    });
    auto *rows = new QWidget(this);
    auto *lay = new QVBoxLayout(rows);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(m_tools);
    lay->addWidget(m_edits);
    return rows;
}

// Refreshes the colour swatch, the enabled state of delete, undo and redo, and the calibration
// label; called after any change to the marks or the pen.
void TfrmImgView::showToolState()
{
    QPixmap swatch(14, 14);
    swatch.fill(m_view->penColor());
    // The colour button may not exist as a tool button, so each use checks for it.
    if (m_colour)
        m_colour->setIcon(QIcon(swatch));
    if (m_colour)
        m_colour->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    if (m_delete)
        m_delete->setEnabled(m_view->selected() >= 0);
    if (m_undo)
        m_undo->setEnabled(m_view->canUndo());
    if (m_redo)
        m_redo->setEnabled(m_view->canRedo());
    const double mm = m_view->annotation().mmPerPixel;
    // Example: 0.0123456 mm per pixel shows as 0.0123; an uncalibrated picture clears the label.
    m_calibration->setText(mm > 0 ? FormatOr(m_ctrl.Lang.Lbl_annot_calibrated, {QString::number(mm, 'g', 3)}) : QString());
}

// Opens the comparison for the current study and media row; with no study nothing happens, and
// with no other studies to compare a note is shown instead.
void TfrmImgView::CompareClick()
{
    const Dataset &media = m_sql.FDQryMedia;
    const QString study = currentStudyId();
    if (study.isEmpty())
        return;
    TfrmCompare w(m_ctrl, m_sql, study, media.asString(QStringLiteral("id")), this);
    if (w.StudyCount() == 0) {
        m_ctrl.Dialogs().information(this, m_ctrl.Lang.Win_msgbox_cap_info, m_ctrl.Lang.Msg_compare_none);
        return;
    }
    w.exec();
}

// The result of step is not used: at either end the key or button does nothing.
void TfrmImgView::PriorImage() { step(-1); }
void TfrmImgView::NextImage() { step(1); }
void TfrmImgView::FitToWindow() { m_view->setFitToView(true); }
// Zoom 1.0 is one file pixel per screen pixel, since readPicture gave a reduced picture its pixel
// ratio.
void TfrmImgView::ActualSize() { m_view->setZoom(1.0); }

// ---- The context's entry

void TDMCTRL::ImageView(QWidget *parent)
{
    if (!DMSQL)
        return;
    Dataset &media = DMSQL->FDQryMedia;
    if (!media.isActive() || media.currentRow() < 0)
        return;
    const QString type = media.asString(QStringLiteral("media_type"));
    if (type != kPicture && type != kClip) {
        Log->Info(QStringLiteral("Neither a picture nor a clip, not shown: type ") + type);
        return;
    }
    // The dialog lives on the stack and is gone when exec returns.
    TfrmImgView w(*this, *DMSQL, parent);
    QString why;
    switch (w.LoadCurrent(&why)) {
    case TfrmImgView::TLoad::Missing:
        Log->Warn(QStringLiteral("Image file missing: ") + LocalIMG + media.asString(QStringLiteral("file_path")));
        Dialogs().information(parent, Lang.Win_msgbox_cap_info, QStringLiteral("file not exist"));
        return;
    case TfrmImgView::TLoad::Unreadable:
        // A clip gets its own message with the player's reason.
        if (type == kClip) {
            Log->Warn(QStringLiteral("Clip not played: ") + w.CurrentFile() + QStringLiteral(" (") + why + QLatin1Char(')'));
            Dialogs().error(parent, Lang.Win_msgbox_cap_error, QString(Lang.Msg_clip_unplayable).replace(QStringLiteral("%s"), why));
            return;
        }
        Log->Warn(QStringLiteral("Image file not readable: ") + w.CurrentFile() + QStringLiteral(" (") + why +
                  QLatin1Char(')'));
        // The reader's reason on a line of its own: a picture too large to read says so.
        Dialogs().error(parent, Lang.Win_msgbox_cap_error,
                        QString(Lang.Msg_image_unreadable).replace(QStringLiteral("%s"), w.CurrentFile()) +
                            QLatin1Char('\n') + why);
        return;
    case TfrmImgView::TLoad::Ok:
        break;
    }
    // Sized only after a successful load, so it fits the picture just read.
    w.FitWindowToPicture();
    w.exec();
    // A caption typed and not saved is dropped with the window, as Cancel says.
}
