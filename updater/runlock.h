#pragma once

#include "singleinstance.h"

#include <QString>

#include <memory>

namespace update {

// Where the lock of the updater runs on the program folder `applicationDir` lives: a single-
// instance lock of the user's (platform/singleinstance.h) whose name is made from the folder's
// canonical path, so each program folder has a lock of its own and the folder itself gets no file.
QString runLockPath(const QString& applicationDir);

// Takes the lock of the program folder for the whole run: one updater at a time installs into a
// folder, so an older package that is slow to come never lands over a newer one. Null when another
// run holds it. When the lock cannot be had for another reason (see `problem`), the run goes on
// without it, as it did before the lock existed; the check right before the copy still holds.
std::unique_ptr<platform::SingleInstance> takeRunLock(const QString& applicationDir, QString* problem);

} // namespace update
