#pragma once
// Prepared reports kept in a file of their own, so that a report can be opened again exactly as
// it was prepared (and corrected) without the study's data. The file is a header, a checksum and
// the pages serialised; pictures travel as the file bytes they were read from.

#include "platform/report/prepared.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace platform::report {

inline constexpr const char *PreparedFileSuffix = "lrp";

QByteArray savePrepared(const PreparedReport &report);
// The report held in bytes, or nothing with *error saying what is wrong with them.
std::optional<PreparedReport> loadPrepared(const QByteArray &bytes, QString *error);

bool writePreparedFile(const PreparedReport &report, const QString &path, QString *error);
std::optional<PreparedReport> readPreparedFile(const QString &path, QString *error);

} // namespace platform::report
