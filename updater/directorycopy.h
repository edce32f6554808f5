#pragma once

#include "installjournal.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace update {

// What a copy over the application directory needs besides the two folders. One per run: the
// running image is moved aside at most once.
struct CopyRun
{
    LogWriter log;
    // The updater's own running image, captured when it started. The first time a package brings
    // a file for this path, the running image is moved aside to the same name with ".old"
    // appended (a stale ".old" is removed first); from then on the path holds an ordinary file.
    QString runningImage;
    bool runningImageMoved = false;
    // The journal of the install, when there is one: every file replaced is kept beside it and
    // noted, and every new file or folder noted, before the change is made.
    JournalFile* journal = nullptr;
    // Called after each file is in place (a seam for tests that end a copy part-way).
    std::function<void()> afterEachFile;
};

// Copies the tree below `fromDir` over `toDir`, creating missing folders one level at a time and,
// with `overwrite`, replacing existing files. Entries are handled in name order ignoring case;
// hidden files are not copied. Every file is replaced atomically: it is written beside its
// target under a temporary name and then renamed over it, so a failed copy leaves the old file
// in place. Symbolic links are never followed, neither in the source nor in the target. Stops
// at the first failure and returns false, after an ERROR record that names the reason; what was
// installed before stays (the journal, when there is one, says what to put back).
bool copyDirectory(const QString& fromDir, const QString& toDir, bool overwrite, CopyRun& run);

// Removes the folder `path` with everything in it, hidden entries included. A symbolic link is
// removed as a link; what it points to is left untouched. Returns true when `path` is gone,
// false when it did not exist or could not be removed.
bool deleteDirectory(const QString& path);

// Replaces (or creates) `target` with a copy of the regular file `source`, atomically. The new
// file keeps the permissions of the file it replaces (or takes those of the source), is never
// writable by others, and the two programs keep their execute permission.
bool replaceFile(const QString& source, const QString& target, QString* error);

// The first half of replaceFile: writes the copy of `source` completely beside `target` under a
// hidden temporary name (in `staged`), with the permissions it will have. Nothing of it stays
// when this fails.
bool stageReplacement(const QString& source, const QString& target, QString* staged, QString* error);

// Whether `name` is one the copy gives a file while it is being written.
bool isUnfinishedCopyName(const QString& name);

// Renames `from` over `to`; an existing `to` (a file or a link, never what a link points to) is
// replaced in one step.
bool renameOver(const QString& from, const QString& to);

// Why the last system call failed, in words.
QString lastSystemError();

// Removes the folders in `tempDir` whose names start with `prefix` that belong to this user: the
// work folders of runs that were killed. Links and what they point to, files and other users'
// folders stay. Returns the folders removed.
QStringList removeStaleWorkFolders(const QString& tempDir, const QString& prefix);

// Removes the half-written copies and the kept old files that a run which was killed left below
// `dir` (never following links); returns how many. Call it only when no install is to be finished
// or undone there.
int removeUnfinishedCopies(const QString& dir);

} // namespace update
