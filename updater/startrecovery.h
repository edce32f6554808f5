#pragma once

#include "installjournal.h"

#include <QString>

namespace update {

// The start of the name of every work folder in the temporary folder.
QString workFolderPrefix();

// Records `version` as "ClientVersion" in the settings file itself (not only in memory); when
// the file cannot be written, the value in memory stays the one before and the reason goes to
// `error`.
bool recordClientVersion(const QString& version, QString* error);

// What a start does about runs that were killed before it, while it alone may (see
// recoverAtStart): finishes or undoes an interrupted install in `appDir`, then removes the work
// folders in `tempDir` and the half-written copies and kept files in `appDir` that they left.
// Work that an install still needs (its journal could not be settled) stays. Returns what the
// interrupted install came to.
Recovery cleanUpAfterKilledRuns(
    const QString& appDir, const QString& tempDir, const VersionRecorder& record, const LogWriter& log);

// The lock that a start holds while it cleans up, and an update for its whole run, so that no
// start touches the work of an update that is running.
QString leftoversLockPath();

// nimbra's start: when no update runs, cleans up after killed runs (records on the logger
// `loggerName`, the version recorded in the settings).
void recoverAtStart(const QString& appDir, const QString& loggerName);

} // namespace update
