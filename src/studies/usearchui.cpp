/*
 * Builds the pieces the search windows share: a coloured caption band that takes over the window's
 * title whenever it changes, a drop-down filled with one entry per dataset row, and reading back
 * the chosen entry's key.
 */
#include "studies/usearchui.h"

#include "platform/data/dataset.h"

#include <QComboBox>
#include <QLabel>
#include <QWidget>

QWidget *SearchBanner(QWidget *parent, const QString &title)
{
    auto *banner = new QLabel(title, parent);
    banner->setObjectName(QStringLiteral("imgBanner"));
    banner->setFixedHeight(56);
    banner->setIndent(20);
    banner->setStyleSheet(QStringLiteral("QLabel#imgBanner { color: white; font-size: 16pt; font-weight: bold;"
                                         " background: qlineargradient(x1:0, y1:0, x2:1, y2:0,"
                                         " stop:0 #1f5f8b, stop:0.6 #3a8dc4, stop:1 #b9dcf2); }"));
    // The launcher gives the window its caption after it is made; the band follows it.
    QObject::connect(parent, &QWidget::windowTitleChanged, banner, &QLabel::setText);
    return banner;
}

void FillFromList(QComboBox *box, platform::data::Dataset &list, const QString &textField, const QString &keyField)
{
    box->clear();
    // An inactive list leaves the box empty.
    if (list.isActive()) {
        const int text = list.fieldIndex(textField), key = list.fieldIndex(keyField);
        for (int r = 0; r < list.rowCount(); ++r)
            box->addItem(list.valueAt(r, text).toString(), list.valueAt(r, key));
    }
    // Nothing is chosen after filling, so ChosenKey returns empty until the user picks an entry.
    box->setCurrentIndex(-1);
}

QString ChosenKey(const QComboBox *box) { return box->currentIndex() < 0 ? QString() : box->currentData().toString(); }
