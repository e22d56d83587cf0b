/*
 * Shows a study's picture beside pictures from the same patient's other studies. The constructor
 * shows the given picture and loads the prior studies into FDQryPriorStudy. A change of study row
 * runs ShowStudy, which loads that study's media into the icon list and shows the first through
 * ShowPicture. showPicture reads each picture's file, date and study number from the database. A
 * check box stores, through SetReferenceMedia, whether the shown earlier picture is marked for
 * this study. A sync box makes zoom and scrolling of either view follow the other through follow,
 * with m_following preventing feedback. An event filter places both captions at the top left again
 * whenever a view is resized.
 */
#include "studies/ucompare.h"

#include "app/udmctrl.h"
#include "app/ulogs.h"
#include "capture/ucapfile.h"
#include "db/udmsql.h"
#include "platform/imaging/imagecodec.h"
#include "platform/widgets/annotationview.h"
#include "platform/widgets/bindfields.h"
#include "platform/widgets/dbgrid.h"
#include "platform/widgets/dialogservice.h"
#include "platform/widgets/screenfit.h"

#include <QCheckBox>
#include <QEvent>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollBar>
#include <QSplitter>
#include <QVBoxLayout>

using platform::widgets::AnnotationView;
using platform::widgets::DBGrid;
using platform::widgets::GridColumn;
using platform::widgets::ImageView;
using platform::widgets::named;

namespace {
// The picture decoded no larger than a screen shows it, keeping its own size in the view.
QImage readShown(const QString &file, QSize *full)
{
    QFile f(file);
    // An unopenable file gives a null image; showPicture logs it.
    if (!f.open(QIODevice::ReadOnly))
        return QImage();
    QImage img = platform::imaging::decodeToShow(f.readAll(), QSize(1920, 1080), full);
    // When decoding shrank the picture, the device pixel ratio restores its full logical size. A
    // 4000-pixel-wide picture decoded at 1920 gets ratio 0.48, so deviceIndependentSize reports
    // 4000, which follow relies on.
    if (!img.isNull() && img.width() < full->width())
        img.setDevicePixelRatio(double(img.width()) / full->width());
    return img;
}
} // namespace

// m_studyId is kept for the reference marks; the given mediaId is only shown.
TfrmCompare::TfrmCompare(TDMCTRL &ctrl, TDMSQL &sql, const QString &studyId, const QString &mediaId, QWidget *parent)
    : QDialog(parent), m_ctrl(ctrl), m_sql(sql), m_studyId(studyId)
{
    setObjectName(QStringLiteral("frmCompare"));
    const TLang &lang = ctrl.Lang;
    setWindowTitle(lang.Win_compare_cap);

    // Left: the earlier studies and the pictures of the chosen one.
    auto *side = new QWidget(this);
    auto *sideRows = new QVBoxLayout(side);
    sideRows->setContentsMargins(4, 4, 0, 4);
    sideRows->addWidget(new QLabel(lang.Lbl_compare_earlier, side));
    m_studies = named<DBGrid>("grdPriorStudy", side);
    // The grid works directly on the SQL module's prior-study dataset, so the grid and ShowStudy
    // share its current row.
    m_studies->setDataset(&m_sql.FDQryPriorStudy);
    m_studies->setColumns({GridColumn(QStringLiteral("study_date"), lang.Grd_studydate, 88, Qt::AlignLeft | Qt::AlignVCenter, true),
                           GridColumn(QStringLiteral("study_num"), lang.Grd_studynum, 96, Qt::AlignLeft | Qt::AlignVCenter, true),
                           GridColumn(QStringLiteral("parts"), lang.Grd_studyparts, 70, Qt::AlignLeft | Qt::AlignVCenter, true),
                           GridColumn(QStringLiteral("study_diag"), lang.Grd_studydiagnosis, 150, Qt::AlignLeft | Qt::AlignVCenter, true)});
    sideRows->addWidget(m_studies, 3);
    m_pictures = named<QListWidget>("lstPriorMedia", side);
    m_pictures->setViewMode(QListView::IconMode);
    m_pictures->setIconSize(QSize(96, 72));
    m_pictures->setResizeMode(QListView::Adjust);
    m_pictures->setMovement(QListView::Static);
    sideRows->addWidget(m_pictures, 2);
    m_reference = named<QCheckBox>("chkPrintReference", lang.Lbl_compare_reference, side);
    // Disabled until an earlier picture is shown, since a mark needs one.
    m_reference->setEnabled(false);
    sideRows->addWidget(m_reference);
    m_sync = named<QCheckBox>("chkSyncView", lang.Lbl_compare_sync, side);
    m_sync->setChecked(true);
    sideRows->addWidget(m_sync);

    // Right: today's picture and the earlier one, each with its date and study number over it.
    auto makeView = [this](const char *name, const char *captionName, QLabel **caption) {
        // Each view is read-only with wheel zoom. The caption is a child of the view, so it sits
        // over the picture, and mouse events pass through it. The filter lets eventFilter place
        // the captions again on resize.
        auto *v = named<AnnotationView>(name, this);
        v->setEditable(false);
        v->setWheelZoom(true);
        v->setFrameShape(QFrame::NoFrame);
        *caption = named<QLabel>(captionName, v);
        (*caption)->setStyleSheet(QStringLiteral("QLabel { background: rgba(0,0,0,160); color: white; padding: 3px 6px; }"));
        (*caption)->setAttribute(Qt::WA_TransparentForMouseEvents);
        v->installEventFilter(this);
        return v;
    };
    m_current = makeView("ImgCurrent", "lblCurrentCaption", &m_currentCaption);
    m_earlier = makeView("ImgEarlier", "lblEarlierCaption", &m_earlierCaption);
    auto *views = new QSplitter(Qt::Horizontal, this);
    views->addWidget(m_current);
    views->addWidget(m_earlier);
    views->setChildrenCollapsible(false);

    auto *split = new QSplitter(Qt::Horizontal, this);
    split->addWidget(side);
    split->addWidget(views);
    split->setStretchFactor(1, 1);
    // Initial widths of 440 for the list side and 840 for the pictures add up to the 1280 target
    // width.
    split->setSizes({440, 840});
    auto *root = new QVBoxLayout(this);
    root->setContentsMargins(0, 0, 0, 0);
    root->addWidget(split);

    // Any change of the dataset's row, from the grid or from moveTo, shows that study; -1 on an
    // empty set is ignored.
    connect(&m_sql.FDQryPriorStudy, &platform::data::Dataset::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ShowStudy(row);
    });
    connect(m_pictures, &QListWidget::currentRowChanged, this, [this](int row) {
        if (row >= 0)
            ShowPicture(row);
    });
    connect(m_reference, &QCheckBox::toggled, this, [this](bool on) {
        // Writes only when the box differs from the stored state, so a toggle that matches the
        // database costs nothing. A failed write shows the connection's last error.
        if (!m_earlierId.isEmpty() && on != m_sql.IsReferenceMedia(m_studyId, m_earlierId) &&
            !m_sql.SetReferenceMedia(m_studyId, m_earlierId, on))
            m_ctrl.Dialogs().error(this, m_ctrl.Lang.Win_msgbox_cap_error, m_sql.FDConn.lastError());
    });
    connect(m_sync, &QCheckBox::toggled, this, &TfrmCompare::SetSync);
    // Each view's zoom and both scroll bars drive follow from that view to the other, in both
    // directions; m_following stops the other view's resulting signals from echoing back.
    for (ImageView *v : {static_cast<ImageView *>(m_current), static_cast<ImageView *>(m_earlier)}) {
        ImageView *other = v == m_current ? m_earlier : m_current;
        auto sync = [this, v, other] { follow(v, other); };
        connect(v, &ImageView::zoomChanged, this, sync);
        connect(v->horizontalScrollBar(), &QScrollBar::valueChanged, this, sync);
        connect(v->verticalScrollBar(), &QScrollBar::valueChanged, this, sync);
    }

    // Today's picture, and the patient's other studies.
    showPicture(m_current, m_currentCaption, mediaId);
    const QString patient =
        m_sql.FDConn.scalar(QStringLiteral("select patient_id from study_infor where id=?"), {studyId}).toString();
    m_sql.LoadPriorStudies(patient, studyId);
    platform::widgets::fitToScreen(this, QSize(1280, 720));
    // Shows the dataset's current study when it has one, otherwise the first.
    if (StudyCount() > 0)
        ShowStudy(m_sql.FDQryPriorStudy.currentRow() < 0 ? 0 : m_sql.FDQryPriorStudy.currentRow());
}

int TfrmCompare::StudyCount() const
{
    // An inactive dataset counts as having no studies.
    return m_sql.FDQryPriorStudy.isActive() ? m_sql.FDQryPriorStudy.rowCount() : 0;
}

void TfrmCompare::ShowStudy(int Row)
{
    platform::data::Dataset &studies = m_sql.FDQryPriorStudy;
    if (Row < 0 || Row >= StudyCount())
        return;
    // Moving the dataset fires currentRowChanged, whose handler calls ShowStudy again with the row
    // now current, so the loading below runs once.
    if (studies.currentRow() != Row) {
        studies.moveTo(Row); // comes back here through the row signal
        return;
    }
    m_sql.LoadPriorMedia(studies.asString(QStringLiteral("id")));
    const platform::data::Dataset &media = m_sql.FDQryPriorMedia;
    // Signals are blocked while the list is refilled, so clearing and adding items does not call
    // ShowPicture for each row; the first picture is shown explicitly below.
    const QSignalBlocker quiet(m_pictures);
    m_pictures->clear();
    for (int r = 0; media.isActive() && r < media.rowCount(); ++r) {
        auto *item = new QListWidgetItem(
            QIcon(QPixmap::fromImage(QImage::fromData(media.valueAt(r, media.fieldIndex(QStringLiteral("icon_image"))).toByteArray()))),
            media.valueAt(r, media.fieldIndex(QStringLiteral("acqu_num"))).toString(), m_pictures);
        // Each item keeps its media id for ShowPicture.
        item->setData(Qt::UserRole, media.valueAt(r, media.fieldIndex(QStringLiteral("id"))));
    }
    if (m_pictures->count() > 0) {
        m_pictures->setCurrentRow(0);
        ShowPicture(0);
    } else {
        // A study without pictures clears the earlier view and unchecks and disables the reference
        // box, with its signals blocked so the database is not written.
        m_earlierId.clear();
        showPicture(m_earlier, m_earlierCaption, QString());
        const QSignalBlocker quiet(m_reference);
        m_reference->setChecked(false);
        m_reference->setEnabled(false);
    }
}

void TfrmCompare::ShowPicture(int Index)
{
    if (Index < 0 || Index >= m_pictures->count())
        return;
    // When called directly, the list is synced silently so its signal does not call ShowPicture
    // again.
    if (m_pictures->currentRow() != Index) {
        const QSignalBlocker quiet(m_pictures);
        m_pictures->setCurrentRow(Index);
    }
    m_earlierId = m_pictures->item(Index)->data(Qt::UserRole).toString();
    showPicture(m_earlier, m_earlierCaption, m_earlierId);
    // Blocked so that setting the box from the database does not write the value back.
    const QSignalBlocker quiet(m_reference);
    m_reference->setEnabled(true);
    m_reference->setChecked(m_sql.IsReferenceMedia(m_studyId, m_earlierId));
    // A newly shown earlier picture takes the current view's zoom and position.
    if (m_sync->isChecked())
        follow(m_current, m_earlier);
}

void TfrmCompare::showPicture(AnnotationView *view, QLabel *caption, const QString &mediaId)
{
    QString file, date, number;
    platform::data::Statement st = m_sql.FDConn.prepare(
        QStringLiteral("select mi.file_path, si.study_date, si.study_num from media_infor mi join series_infor se on "
                       "se.id=mi.series_id join study_infor si on si.id=se.study_id where mi.id=?"));
    // An empty id, a failed statement or no matching row leaves file, date and number empty, so
    // the view is cleared and the caption hidden.
    if (!mediaId.isEmpty() && st.isValid() && st.bindPositional({mediaId}) && st.step() == platform::data::Statement::Row) {
        file = CapFileNativePath(m_ctrl.LocalIMG, st.value(0).toString());
        // Only the first ten characters of the stored study date are kept.
        date = st.value(1).toString().left(10);
        number = st.value(2).toString();
    }
    QSize full;
    const QImage img = file.isEmpty() ? QImage() : readShown(file, &full);
    if (!file.isEmpty() && img.isNull())
        Log->Warn(QStringLiteral("Comparison picture not readable: ") + file);
    view->setImage(img);
    // Annotations are loaded for a real media id; an empty id gives an empty annotation.
    view->setAnnotation(mediaId.isEmpty() ? platform::imaging::Annotation() : m_sql.LoadAnnotation(mediaId));
    view->setFitToView(true);
    // The caption reads date, two spaces, then the study number, and is hidden when there is no
    // date.
    caption->setText(date.isEmpty() ? QString() : date + QStringLiteral("  ") + number);
    caption->setVisible(!caption->text().isEmpty());
    caption->adjustSize();
    placeCaptions();
}

void TfrmCompare::SetSync(bool On)
{
    // Setting the box emits toggled, which calls SetSync again with matching state and then
    // follows, so the box and the sync state never disagree.
    if (m_sync->isChecked() != On)
        m_sync->setChecked(On); // comes back here
    else if (On)
        follow(m_current, m_earlier);
}

void TfrmCompare::follow(ImageView *from, ImageView *to)
{
    // Nothing to align when sync is off or either picture is missing; m_following ends the
    // recursion started by the target view's own signals.
    if (m_following || !m_sync->isChecked() || from->image().isNull() || to->image().isNull())
        return;
    m_following = true;
    if (from->fitToView()) {
        to->setFitToView(true);
    } else {
        // The same part of each picture in sight, whatever their sizes.
        const double ratio = from->image().deviceIndependentSize().width() / to->image().deviceIndependentSize().width();
        to->setZoom(from->zoom() * ratio);
        // Positions are copied as fractions of each bar's range: from at 300 of 600 puts to at
        // half its maximum. A source bar with maximum 0 sets the target to 0.
        for (auto [f, t] : {std::pair{from->horizontalScrollBar(), to->horizontalScrollBar()},
                            std::pair{from->verticalScrollBar(), to->verticalScrollBar()}})
            t->setValue(f->maximum() > 0 ? qRound(double(f->value()) / f->maximum() * t->maximum()) : 0);
    }
    m_following = false;
}

void TfrmCompare::placeCaptions()
{
    // Both captions sit 8 pixels in from the view's top left and are raised above the view's other
    // children.
    m_currentCaption->move(8, 8);
    m_earlierCaption->move(8, 8);
    m_currentCaption->raise();
    m_earlierCaption->raise();
}

bool TfrmCompare::eventFilter(QObject *watched, QEvent *event)
{
    // Only resizes of the two views re-place the captions; every event still goes on to the base
    // filter.
    if (event->type() == QEvent::Resize && (watched == m_current || watched == m_earlier))
        placeCaptions();
    return QDialog::eventFilter(watched, event);
}
