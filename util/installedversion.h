#pragma once

#include <QString>

namespace util {

// The file in the program folder that records the version installed there. The build and
// `cmake --install` lay it down, the updater rewrites it after each package it has copied. It
// holds the version and a line end.
QString installedVersionFileName();

// The version recorded in `programDir`, or an empty text when none is (no file, an unreadable one,
// or one that holds no version).
QString readInstalledVersion(const QString& programDir);

// Records `version` in `programDir`, replacing the file at once (never half-written). Returns
// false, with the reason in `error` when given, when it cannot be written.
bool writeInstalledVersion(const QString& programDir, const QString& version, QString* error = nullptr);

} // namespace util
