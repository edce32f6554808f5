#pragma once

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace update {

// Writes one record of the log: type 1 is an ERROR record, 0 an INFO record.
using LogWriter = std::function<void(const QString& message, int type)>;

// Records `version` as the installed one; false, with the reason in `error`, when it cannot be
// kept for the next start.
using VersionRecorder = std::function<bool(const QString& version, QString* error)>;

// The note of an install in progress, kept in the program folder from before the first file of a
// package is replaced until the package is wholly copied and its version recorded. A start that
// finds it knows what was being installed, from which unpacked tree, and what was replaced.
struct InstallJournal
{
    // One change of the program folder, noted before it is made. `path` is relative to the
    // program folder. A replaced file's old content is kept beside it under the name `kept` until
    // the install ends; a path without `kept` did not exist before (a file or a folder).
    struct Change
    {
        QString path;
        QString kept;
        bool operator==(const Change& other) const { return path == other.path && kept == other.kept; }
    };

    QString version;
    QString tree; // the unpacked package, in a work folder of the temporary folder
    QList<Change> changes;
};

// The journal's file in the program folder `appDir`.
QString journalPath(const QString& appDir);

// The journal's text: a first line that names the format, the version and the tree, then one line
// per change. Every field is percent-encoded, so that no name can break a line.
QByteArray journalHeader(const QString& version, const QString& tree);
QByteArray journalChangeLine(const InstallJournal::Change& change);

// The journal in `text`; nothing when it is not one. A last line without its line end (the
// writer was killed while it wrote it) is left out: the change it would note was not yet made.
std::optional<InstallJournal> parseJournal(const QByteArray& text);

// Whether `name` is the name of an old file kept beside its replacement.
bool isKeptFileName(const QString& name);

// Whether `tree` is the unpacked tree of one of this user's own work folders directly in
// `tempDir` (a folder named `workFolderPrefix` and six characters, holding "package"), checked
// without following a link anywhere on the way.
bool isOwnWorkTree(const QString& tree, const QString& tempDir, const QString& workFolderPrefix);

// The journal of one install, as it is being written. The copy calls noteNewPath() and
// keepOldFile() before each change of the program folder.
class JournalFile
{
public:
    // Starts the journal of an install of `version` from `tree` into `appDir`, replacing none
    // that is there: the header is written whole or not at all.
    static std::optional<JournalFile> begin(
        const QString& appDir, const QString& version, const QString& tree, QString* error);
    // Goes on with the journal `found` in `appDir` (an install that was interrupted).
    static JournalFile resume(const QString& appDir, const InstallJournal& found);

    // Notes that `path` (a file or a folder) is about to be made where nothing was.
    bool noteNewPath(const QString& path, QString* error);
    // Keeps the file `path` beside itself under a new name and notes it, before it is replaced.
    // A path already noted is left as it is: the first old content is the one to put back.
    bool keepOldFile(const QString& path, QString* error);

    const QString& appDir() const { return folder; }

private:
    bool append(const InstallJournal::Change& change, QString* error);

    QString folder;
    QSet<QString> noted;
};

// Ends an install whose package was wholly copied and recorded: the journal goes first, then
// the old files kept beside their replacements.
void finishInstall(const QString& appDir, const InstallJournal& journal);

// Puts back what the install of `journal` changed in `appDir`, latest change first: each kept
// old file goes back over its replacement, and each new path goes. The journal goes when every
// change was put back. False, with the first failure in `error`, when one could not be.
bool undoInstall(const QString& appDir, const InstallJournal& journal, QString* error);

struct CopyRun;

// How an install of one package ended.
enum class InstallResult
{
    Installed, // wholly copied and recorded
    NotNoted, // the journal could not be written: nothing was changed
    NotCopied, // a file could not be installed: the replaced ones were put back
    NotRecorded, // the version could not be recorded: the replaced files were put back
};

// Installs the unpacked package `tree` over `appDir` as `version`: notes the install in the
// journal, copies the tree (keeping every replaced file beside it), records the version, and
// only then lets go of the journal and the kept files. When the copy or the record fails, the
// replaced files are put back. When even that fails, the journal stays, and so must `tree`:
// the next start finishes or undoes the install (installPending() tells).
InstallResult installTree(
    const QString& tree, const QString& appDir, const QString& version, CopyRun& run, const VersionRecorder& record);

// Whether `appDir` holds the journal of an install that is not over.
bool installPending(const QString& appDir);

// What a start found and did about an install that was interrupted.
enum class Recovery
{
    NothingToDo,
    Finished, // the package is wholly installed and its version recorded
    Undone, // the program folder is back as it was before the install
    Failed, // neither could be done; the journal and the kept files stay for the next start
};

// What a start of the updater or of nimbra does first (while no other start or update runs):
// when the program folder holds the journal of an interrupted install, the copy is finished from
// the kept tree and the version recorded; when that cannot succeed (the tree is gone, a file
// cannot be written, the version cannot be recorded), the replaced files are put back. Then the
// old files kept by installs that ended are removed.
Recovery recoverInterruptedInstall(const QString& appDir, const QString& tempDir, const QString& workFolderPrefix,
    const VersionRecorder& record, const LogWriter& log);

} // namespace update
