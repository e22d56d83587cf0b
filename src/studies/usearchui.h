#pragma once
// Pieces the search windows share: the banner over a search window, filling a drop-down from a
// list dataset, and the record count of the status bar.

#include <QString>

class QComboBox;
class QWidget;
namespace platform::data {
class Dataset;
}

// A band across the top of a search window with its caption (title until the caption is set).
QWidget *SearchBanner(QWidget *parent, const QString &title);
// One entry per row: textField shown, keyField as the entry's data; nothing chosen afterwards.
void FillFromList(QComboBox *box, platform::data::Dataset &list, const QString &textField, const QString &keyField);
// The chosen entry's data as text; empty when nothing is chosen.
QString ChosenKey(const QComboBox *box);
