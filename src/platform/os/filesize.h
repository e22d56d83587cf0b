#pragma once
// Sizes of files and folder trees, safe to ask from any thread.

#include <QString>

namespace platform::os {

// The size of the file at path; 0 for a folder, a symbolic link (not followed) or nothing.
qint64 fileSize(const QString &path);

// The sum of the sizes of every file below folder, at any depth. Symbolic links are neither
// followed nor counted, so a link cannot lead the walk out of the folder or round in a circle.
// 0 for an empty or missing folder; a subfolder that cannot be read adds nothing.
qint64 folderSize(const QString &folder);

} // namespace platform::os
