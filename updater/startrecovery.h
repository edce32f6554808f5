#pragma once

#include "installjournal.h"

#include <QString>

namespace update {

// The start of the name of every work folder in the temporary folder.
QString workFolderPrefix();

// The one step that records `version` as installed in the program folder `appDir`, called by the
// install once its copy is complete and by the recovery that finishes one: in the folder's own
// record (util/installedversion.h) and as "ClientVersion" in the settings file itself (not only in
// memory). Both or neither: when either cannot be written, the other is left as it was before and
// the reason goes to `error`; the install then puts its files back.
bool recordInstalledVersion(const QString& appDir, const QString& version, QString* error);

// That step for the program folder `appDir`.
VersionRecorder versionRecorder(const QString& appDir);

// What a start does about runs that were killed before it, while it alone may (see
// recoverAtStart): finishes or undoes an interrupted install in `appDir`, then removes the work
// folders in `tempDir` and the half-written copies and kept files in `appDir` that they left.
// Work that an install still needs (its journal could not be settled) stays. Returns what the
// interrupted install came to.
Recovery cleanUpAfterKilledRuns(
    const QString& appDir, const QString& tempDir, const VersionRecorder& record, const LogWriter& log);

// The lock of this user's work folders: held by a start while it cleans up, and by the update that
// cleaned up for its whole run, so that no start removes the work folder of an update that is
// running. The program folder itself is guarded by the run lock (runlock.h).
QString leftoversLockPath();

// nimbra's start: when no updater works in `appDir` (its run lock) and none of this user's uses a
// work folder (the leftovers lock), cleans up after killed runs (records on the logger
// `loggerName`, the version recorded by recordInstalledVersion()).
void recoverAtStart(const QString& appDir, const QString& loggerName);

} // namespace update
