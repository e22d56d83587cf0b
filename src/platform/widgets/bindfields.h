#pragma once
// Binding a window's data-aware controls from a table of (control objectName, field) rows, and
// creating a control with its objectName in one expression.

#include <QString>
#include <QStringList>
#include <QWidget>

#include <initializer_list>
#include <utility>

namespace platform::data {
class Dataset;
}

namespace platform::widgets {

struct FieldBinding
{
    const char *control; // objectName of a data-aware control under the window
    const char *field;   // field of the dataset
};

// Binds each listed control found under root to its field. Gives the objectNames that could not
// be bound: no such child, a child that is no data-aware control, or a field that the dataset,
// when open, does not have. A window's test asserts
// that the list is empty.
QStringList bindFields(QWidget *root, platform::data::Dataset *dataset, std::initializer_list<FieldBinding> table);

// Binds one control; false when it is no data-aware control of the kit.
bool bindField(QWidget *control, platform::data::Dataset *dataset, const QString &field);

// new W(args...) with its objectName set, e.g. named<DBEdit>("edtName", page).
template <class W, class... Args>
W *named(const char *objectName, Args &&...args)
{
    auto *w = new W(std::forward<Args>(args)...);
    w->setObjectName(QString::fromLatin1(objectName));
    return w;
}

} // namespace platform::widgets
