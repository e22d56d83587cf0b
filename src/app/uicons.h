#pragma once
// The shared icon lists and the named pictures of the windows, from the program's resources.

#include <QList>
#include <QPixmap>
#include <QStringList>

// Resource names of the two icon lists, in list order: the index is what buttons refer to.
const QStringList &IconNames16();
const QStringList &IconNames32();

// The 16 x 16 (22 entries) and 32 x 32 (53 entries) lists. An entry whose resource is missing
// is a null pixmap, so that the indexes of the others stay right.
QList<QPixmap> LoadIconList16();
QList<QPixmap> LoadIconList32();

// A named picture ("png_wait_64", "jpg_about_335", "png_logon_240_150" ...); null when unknown.
QPixmap LoadPicture(const QString &name);
// The picture of the live view without a camera, with text (the language's "no video") under
// the crossed-out camera.
QPixmap NoVideoPicture(const QString &name, const QString &text);
