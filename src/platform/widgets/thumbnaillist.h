#pragma once
// A list of pictures with text: each item shows a thumbnail at the left, a caption, notes, an
// info line, a progress bar with its value written as "%.0f%%", a separator line and a delete
// button. Items come from the rows of a dataset through a provider, so the list always shows
// what the dataset holds; the selection follows the dataset's current row both ways.

#include <QHash>
#include <QImage>
#include <QListView>
#include <QPointer>
#include <QStyledItemDelegate>

#include <functional>

class QMenu;

namespace platform::data {
class Dataset;
class DatasetModel;
}

namespace platform::widgets {

struct ThumbnailItem
{
    QImage thumbnail;
    QString caption;
    QString notes;
    QString info;
    double progress = -1; // 0..100; negative: no bar
};

class ThumbnailList : public QListView
{
    Q_OBJECT
public:
    using Provider = std::function<ThumbnailItem(const platform::data::Dataset &dataset, int row)>;

    explicit ThumbnailList(QWidget *parent = nullptr);

    void setDataset(platform::data::Dataset *dataset, Provider provider);
    platform::data::Dataset *dataset() const;
    int count() const;
    ThumbnailItem item(int row) const; // built on demand and kept until the row changes

    void setDeleteText(const QString &text); // caption of the items' delete button
    QString deleteText() const { return m_deleteText; }
    void setThumbnailWidth(int width);       // 96 unless set
    int thumbnailWidth() const { return m_thumbWidth; }
    // Opened on right click only when the list has rows.
    void setItemMenu(QMenu *menu);

    // Builds every item again (what the provider shows changed outside the dataset).
    void refresh();

    // Where an item's delete button sits, in viewport coordinates.
    QRect deleteButtonRect(int row) const;

signals:
    void itemDoubleClicked(int row);
    // The delete button of an item was pressed; the list removes nothing itself.
    void deleteRequested(int row);
    void menuAboutToShow(int row);

protected:
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    class Delegate;
    friend class Delegate;
    void syncFromDataset();
    void invalidate();

    platform::data::DatasetModel *m_model;
    Delegate *m_delegate;
    Provider m_provider;
    mutable QHash<int, ThumbnailItem> m_cache;
    QPointer<QMenu> m_menu;
    QString m_deleteText = QStringLiteral("Delete");
    int m_thumbWidth = 96;
    bool m_syncing = false;
};

} // namespace platform::widgets
