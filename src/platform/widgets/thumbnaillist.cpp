/*
 * A list view that draws each dataset row as a card through its private delegate and keeps its
 * selection and the dataset's current row in step. A DatasetModel supplies the rows. item() asks
 * the provider for a row's picture and texts and caches the result until the model reports that
 * row changed or the list is invalidated. The delegate lays out and paints each card and turns a
 * press and release on the same row's button into deleteRequested. currentChanged moves the
 * dataset, and syncFromDataset moves the selection back, with m_syncing breaking the loop between
 * them.
 */
#include "platform/widgets/thumbnaillist.h"

#include "platform/data/dataset.h"
#include "platform/data/datasetmodel.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStyleOptionProgressBar>

namespace platform::widgets {

using platform::data::Dataset;
using platform::data::DatasetModel;

namespace {
constexpr int kPad = 6;
}

class ThumbnailList::Delegate : public QStyledItemDelegate
{
public:
    explicit Delegate(ThumbnailList *list)
        : QStyledItemDelegate(list)
        , m_list(list)
    {
    }

    int lineHeight(const QStyleOptionViewItem &option) const { return option.fontMetrics.height(); }

    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &) const override
    {
        const int lh = lineHeight(option);
        // Example: with a line height of 16, the text column needs 5·16 + 6 = 86 px and the
        // thumbnail 96·3/4 = 72 px, so a row is 86 + 12 + 1 = 99 px high.
        const int text = 4 * lh + lh + 3 * 2; // caption, notes, info, bar, button
        const int thumb = m_list->m_thumbWidth * 3 / 4;
        // As wide as the list shows, so that the delete button at the right end stays in sight
        // when a scroll bar takes its room.
        const int width = qMax(m_list->m_thumbWidth + 120, m_list->viewport()->width());
        return QSize(width, qMax(text, thumb) + 2 * kPad + 1);
    }

    struct Layout
    {
        QRect thumb, caption, notes, info, bar, button;
        int separatorY;
    };

    Layout layout(const QRect &r, const QFontMetrics &fm) const
    {
        Layout l;
        const int lh = fm.height();
        const int tw = m_list->m_thumbWidth;
        // The thumbnail box takes the full row height less the padding and the separator pixel, so
        // its shape follows the row height rather than 3:4.
        l.thumb = QRect(r.left() + kPad, r.top() + kPad, tw, r.height() - 2 * kPad - 1);
        // The text column starts 2 px beyond the usual padding. Its width never falls below 10,
        // even on a very narrow row.
        const int x = l.thumb.right() + kPad + 2;
        const int w = qMax(10, r.right() - kPad - x);
        int y = r.top() + kPad;
        l.caption = QRect(x, y, w, lh);
        y += lh + 2;
        l.notes = QRect(x, y, w, lh);
        y += lh + 2;
        l.info = QRect(x, y, w, lh);
        y += lh + 4;
        // The caption with the style's button margins and frame on both sides, and a little air.
        const QStyle *style = m_list->style();
        const int bw = fm.horizontalAdvance(m_list->m_deleteText) +
                       2 * (style->pixelMetric(QStyle::PM_ButtonMargin) + style->pixelMetric(QStyle::PM_DefaultFrameWidth)) + 8;
        // The button starts one pixel above the bar and is 2 px taller, so the centres of the two
        // line up.
        l.button = QRect(r.right() - kPad - bw, y - 1, bw, lh + 4);
        // The bar fills the column up to 8 px left of the button.
        l.bar = QRect(x, y, qMax(10, l.button.left() - 8 - x), lh + 2);
        // The separator uses the row's last pixel, the one reserved by the +1 in sizeHint.
        l.separatorY = r.bottom();
        return l;
    }

    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        QStyleOptionViewItem option = opt;
        initStyleOption(&option, index);
        // Painting goes through the cache, so the provider is called only for rows not yet built.
        const ThumbnailItem item = m_list->item(index.row());
        QStyle *style = option.widget ? option.widget->style() : QApplication::style();
        p->save();
        // background and selection
        const bool selected = option.state & QStyle::State_Selected;
        if (selected)
            p->fillRect(option.rect, option.palette.color(QPalette::Highlight).lighter(185));
        else if (option.state & QStyle::State_MouseOver)
            p->fillRect(option.rect, option.palette.color(QPalette::AlternateBase));
        const Layout l = layout(option.rect, option.fontMetrics);

        // thumbnail, kept in proportion and centred in its box
        p->fillRect(l.thumb, option.palette.color(QPalette::Mid).lighter(160));
        if (!item.thumbnail.isNull()) {
            QSize s = item.thumbnail.size();
            // Example: a 200×100 image in a 96×87 box scales to 96×48 and is placed 19 px below
            // the box top.
            s.scale(l.thumb.size(), Qt::KeepAspectRatio);
            const QRect target(l.thumb.left() + (l.thumb.width() - s.width()) / 2,
                               l.thumb.top() + (l.thumb.height() - s.height()) / 2, s.width(), s.height());
            p->setRenderHint(QPainter::SmoothPixmapTransform);
            p->drawImage(target, item.thumbnail);
        }
        p->setPen(option.palette.color(QPalette::Mid));
        // The rectangle is shrunk by one because a one-pixel pen draws one pixel past the right
        // and bottom edges.
        p->drawRect(l.thumb.adjusted(0, 0, -1, -1));

        // texts
        const QColor text = option.palette.color(QPalette::Text);
        QFont bold = option.font;
        bold.setBold(true);
        p->setFont(bold);
        p->setPen(text);
        p->drawText(l.caption, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(bold).elidedText(item.caption, Qt::ElideRight, l.caption.width()));
        p->setFont(option.font);
        p->drawText(l.notes, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(item.notes, Qt::ElideRight, l.notes.width()));
        p->setPen(option.palette.color(QPalette::PlaceholderText));
        p->drawText(l.info, Qt::AlignLeft | Qt::AlignVCenter,
                    option.fontMetrics.elidedText(item.info, Qt::ElideRight, l.info.width()));

        // progress bar with its value
        if (item.progress >= 0) {
            QStyleOptionProgressBar bar;
            bar.rect = l.bar;
            bar.minimum = 0;
            bar.maximum = 100;
            // The bar value is clamped and rounded, so 42.6 fills to 43. The text is formatted
            // from the unclamped value.
            bar.progress = int(qBound(0.0, item.progress, 100.0) + 0.5);
            bar.text = QString::asprintf("%.0f%%", item.progress);
            bar.textVisible = true;
            bar.textAlignment = Qt::AlignCenter;
            bar.state = QStyle::State_Enabled | QStyle::State_Horizontal;
            bar.palette = option.palette;
            bar.fontMetrics = option.fontMetrics;
            style->drawControl(QStyle::CE_ProgressBar, &bar, p, option.widget);
        }

        // delete button
        QStyleOptionButton button;
        button.rect = l.button;
        button.text = m_list->m_deleteText;
        // Only the row whose press began on its button is drawn sunken, until the release.
        button.state = QStyle::State_Enabled | (m_pressedRow == index.row() ? QStyle::State_Sunken : QStyle::State_Raised);
        button.palette = option.palette;
        button.fontMetrics = option.fontMetrics;
        style->drawControl(QStyle::CE_PushButton, &button, p, option.widget);

        // separator
        p->setPen(option.palette.color(QPalette::Midlight));
        p->drawLine(option.rect.left() + kPad, l.separatorY, option.rect.right() - kPad, l.separatorY);
        p->restore();
    }

    bool editorEvent(QEvent *event, QAbstractItemModel *, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override
    {
        // Moves and double clicks go on to the view unhandled.
        if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonRelease)
            return false;
        auto *me = static_cast<QMouseEvent *>(event);
        const Layout l = layout(option.rect, option.fontMetrics);
        const bool onButton = me->button() == Qt::LeftButton && l.button.contains(me->position().toPoint());
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressedRow = onButton ? index.row() : -1;
            return false; // the press still selects the item
        }
        // A delete counts only when a left press and its release both fall on the same row's
        // button; releasing elsewhere cancels it. Returning true consumes that release.
        const bool clicked = onButton && m_pressedRow == index.row();
        m_pressedRow = -1;
        if (clicked)
            emit m_list->deleteRequested(index.row());
        return clicked;
    }

    ThumbnailList *m_list;
    // The row with a pending press on its button, or -1. One value serves all rows because only
    // one press is pending at a time.
    int m_pressedRow = -1;
};

ThumbnailList::ThumbnailList(QWidget *parent)
    : QListView(parent)
    , m_model(new DatasetModel(nullptr, this))
    , m_delegate(new Delegate(this))
{
    setModel(m_model);
    setItemDelegate(m_delegate);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Items follow the list's width (a cached uniform size would keep the first one).
    setResizeMode(QListView::Adjust);
    // Items are as wide as the viewport, so horizontal scrolling is never needed.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Tracking the mouse lets State_MouseOver reach the delegate as the pointer moves without a
    // button held.
    setMouseTracking(true);
    // The view moves its current index while rows change (the model says so); the list follows
    // the dataset again once the rows settle.
    connect(m_model, &DatasetModel::rowsSettled, this, [this] {
        invalidate();
        syncFromDataset();
    });
    connect(m_model, &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex &tl, const QModelIndex &br, const QList<int> &roles) {
                // A change that only moves the current row keeps the cached items. Any other
                // change drops the rows in its range, so the provider builds them again.
                if (roles.size() == 1 && roles.first() == DatasetModel::CurrentRowRole)
                    return;
                for (int r = tl.row(); r <= br.row(); ++r)
                    m_cache.remove(r);
            });
}

void ThumbnailList::setDataset(Dataset *dataset, Provider provider)
{
    // Disconnects every connection from the old dataset to this list, including currentRowChanged.
    if (Dataset *old = m_model->dataset())
        disconnect(old, nullptr, this, nullptr);
    m_provider = std::move(provider);
    m_model->setDataset(dataset);
    if (dataset)
        connect(dataset, &Dataset::currentRowChanged, this, &ThumbnailList::syncFromDataset);
    // Cached items are keyed by row number, and those numbers now refer to another dataset.
    invalidate();
    syncFromDataset();
}

Dataset *ThumbnailList::dataset() const
{
    return m_model->dataset();
}

int ThumbnailList::count() const
{
    return m_model->rowCount();
}

ThumbnailItem ThumbnailList::item(int row) const
{
    const Dataset *ds = m_model->dataset();
    // An empty item paints as a blank card with no bar, because its progress is -1.
    if (!ds || !m_provider || row < 0 || row >= m_model->rowCount())
        return {};
    auto it = m_cache.constFind(row);
    if (it != m_cache.constEnd())
        return it.value();
    ThumbnailItem item = m_provider(*ds, row);
    // The cache is keyed by row number, so it follows row positions rather than records.
    m_cache.insert(row, item);
    return item;
}

void ThumbnailList::setDeleteText(const QString &text)
{
    m_deleteText = text;
    viewport()->update();
}

void ThumbnailList::setThumbnailWidth(int width)
{
    // Widths below 16 become 16. The re-layout is needed because sizeHint and the layout depend on
    // this width.
    m_thumbWidth = qMax(16, width);
    scheduleDelayedItemsLayout();
}

void ThumbnailList::setItemMenu(QMenu *menu)
{
    m_menu = menu;
}

QRect ThumbnailList::deleteButtonRect(int row) const
{
    const QModelIndex idx = m_model->index(row, 0);
    if (!idx.isValid())
        return {};
    // Uses the same layout as painting, so hit tests match what is drawn.
    return m_delegate->layout(visualRect(idx), fontMetrics()).button;
}

void ThumbnailList::refresh() { invalidate(); }

void ThumbnailList::invalidate()
{
    m_cache.clear();
    viewport()->update();
}

void ThumbnailList::syncFromDataset()
{
    const Dataset *ds = m_model->dataset();
    // Without a dataset, or with an inactive one, row is -1 and the selection is cleared.
    const int row = ds && ds->isActive() ? ds->currentRow() : -1;
    // While the model is changing, nothing is done; rowsSettled calls this again once the rows
    // settle.
    if (m_syncing || m_model->isChanging() || !selectionModel())
        return;
    m_syncing = true;
    if (row < 0 || row >= m_model->rowCount()) {
        selectionModel()->clear();
    } else {
        const QModelIndex idx = m_model->index(row, 0);
        // setCurrentIndex calls currentChanged, which returns early because m_syncing is set.
        selectionModel()->setCurrentIndex(idx, QItemSelectionModel::ClearAndSelect);
        scrollTo(idx);
    }
    m_syncing = false;
}

void ThumbnailList::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    QListView::currentChanged(current, previous);
    if (m_syncing || m_model->isChanging() || !current.isValid())
        return;
    Dataset *ds = m_model->dataset();
    // If the dataset refuses the move, the selection is put back on the dataset's row.
    if (ds && ds->currentRow() != current.row() && !ds->moveTo(current.row()))
        syncFromDataset();
}

void ThumbnailList::mouseDoubleClickEvent(QMouseEvent *event)
{
    const QModelIndex idx = indexAt(event->position().toPoint());
    // A double click on the delete button goes to the base view and emits no itemDoubleClicked.
    if (idx.isValid() && !deleteButtonRect(idx.row()).contains(event->position().toPoint())) {
        emit itemDoubleClicked(idx.row());
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void ThumbnailList::contextMenuEvent(QContextMenuEvent *event)
{
    if (!m_menu || count() == 0)
        return;
    // The event position is in the list's coordinates; indexAt needs the viewport's.
    const QModelIndex idx = indexAt(viewport()->mapFrom(this, event->pos()));
    if (idx.isValid())
        setCurrentIndex(idx);
    // A right click on empty space keeps the current item, so the row can be -1 when no item is
    // current.
    emit menuAboutToShow(currentIndex().row());
    m_menu->popup(event->globalPos());
}

} // namespace platform::widgets
