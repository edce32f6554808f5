/*
 * Keeps a journal file in the program folder so that an install over it can be finished or undone
 * after a kill. installTree writes the header through JournalFile::begin, then the copy calls
 * keepOldFile or noteNewPath before each change, and each call appends one percent-encoded line.
 * The old content of a replaced file lives on beside it under a random hidden name, as a hard link
 * on POSIX or as a copy on Windows. On success finishInstall removes the journal and then the kept
 * files; on failure undoInstall walks the changes backward. At a later start
 * recoverInterruptedInstall reads the journal and either resumes the copy from the recorded tree
 * or undoes it.
 */
#include "installjournal.h"

#include "directorycopy.h"
#include "programnames.h"
#include "textescape.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSaveFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace update {

namespace {

// The first two space-separated words of the header; parseJournal rejoins header words 0 and 1
// with one space and compares them to this, so the line must hold exactly one space.
const QByteArray formatLine = "nimbra-install 1";
const QString keptPrefix = QStringLiteral(".nimbra-kept-");
const int randomLength = 6;

// parseJournal splits every line on spaces, so it relies on this encoding leaving no space or line
// end inside a field; unfield reverses it and reads the bytes as UTF-8.
QByteArray field(const QString& text)
{
    return util::percentEncodeQueryValue(text).toLatin1();
}

QString unfield(const QByteArray& bytes)
{
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

// Each of the randomLength characters is drawn from the letters and digits of the table; sizeof
// counts the closing NUL, hence the minus one, so the terminator is never picked.
QString randomName(const QString& prefix)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    QString name = prefix;
    for (int i = 0; i < randomLength; ++i)
        name += QLatin1Char(letters[QRandomGenerator::global()->bounded(int(sizeof(letters) - 1))]);
    return name;
}

// Whether the relative path `path` names something inside the folder it is relative to.
bool isInsideFolder(const QString& path)
{
    // Rejects an empty or absolute path and any empty, "." or ".." step, so "a//b", "./a" and
    // "a/../b" all fail and no journal line can reach outside the program folder.
    if (path.isEmpty() || path.startsWith(QLatin1Char('/')))
        return false;
    for (const QString& step : path.split(QLatin1Char('/')))
        if (step.isEmpty() || step == QLatin1String(".") || step == QLatin1String(".."))
            return false;
    return true;
}

// A second name for the file `path` (never what a link points to), beside it.
bool linkBeside(const QString& path, QString* kept, QString* error)
{
    // Up to 16 random names are tried. On POSIX only EEXIST (the name is taken) moves on to the
    // next try; any other failure stops at once. A hard link keeps the old content reachable under
    // the new name after a rename replaces the original.
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QString name = randomName(keptPrefix);
        const QString target = QFileInfo(path).absolutePath() + QLatin1Char('/') + name;
#ifndef Q_OS_WIN
        if (::link(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) == 0) {
            *kept = name;
            return true;
        }
        if (errno == EEXIST)
            continue;
        *error = QStringLiteral("%1 cannot be kept: %2").arg(path, lastSystemError());
        return false;
#else
        // QFile::copy refuses an existing target, so here every failure moves on to the next name,
        // and after 16 the generic error below is returned.
        if (QFile::copy(path, target)) {
            *kept = name;
            return true;
        }
#endif
    }
    *error = QStringLiteral("%1 cannot be kept").arg(path);
    return false;
}

// Whether `path` is a folder of this user's own, not a link.
bool isOwnFolder(const QString& path)
{
#ifndef Q_OS_WIN
    // lstat does not follow a link, so a link to a folder fails S_ISDIR; the owner must also be
    // the real user id.
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode)
        && info.st_uid == ::getuid();
#else
    const QFileInfo info(path);
    return info.isDir() && !info.isSymLink();
#endif
}

// A missing path counts as removed. A real folder goes only when it is empty (rmdir); a file or
// any link, even a link to a folder, is removed as a link. Undo runs latest first, so the new
// entries inside a new folder are gone before the folder's own turn.
bool removePath(const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return true;
    if (info.isDir() && !info.isSymLink())
        return QDir().rmdir(path);
    return QFile::remove(path);
}

} // namespace

QString journalPath(const QString& appDir)
{
    return appDir + QStringLiteral("/.nimbra-install");
}

QByteArray journalHeader(const QString& version, const QString& tree)
{
    // Four space-separated words, which is exactly what parseJournal's header.size() == 4 check
    // expects.
    return formatLine + ' ' + field(version) + ' ' + field(tree) + '\n';
}

QByteArray journalChangeLine(const InstallJournal::Change& change)
{
    // Two words for a new path, three for a replaced one; parseJournal tells the two kinds apart
    // by that count.
    QByteArray line = "change " + field(change.path);
    if (!change.kept.isEmpty())
        line += ' ' + field(change.kept);
    return line + '\n';
}

std::optional<InstallJournal> parseJournal(const QByteArray& text)
{
    // Splitting gives one piece more than there are line ends: "h\nc a\n" leaves two lines after
    // removeLast, and "h\nc a\nc b" drops the partial "c b".
    QList<QByteArray> lines = text.split('\n');
    lines.removeLast(); // what follows the last line end: empty, or a line cut short
    if (lines.isEmpty())
        return std::nullopt;
    const QList<QByteArray> header = lines.takeFirst().split(' ');
    if (header.size() != 4 || header.at(0) + ' ' + header.at(1) != formatLine)
        return std::nullopt;
    InstallJournal journal;
    journal.version = unfield(header.at(2));
    journal.tree = unfield(header.at(3));
    for (const QByteArray& line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        // One malformed change line rejects the whole journal rather than being skipped.
        if (parts.size() < 2 || parts.size() > 3 || parts.at(0) != "change")
            return std::nullopt;
        InstallJournal::Change change{unfield(parts.at(1)), parts.size() == 3 ? unfield(parts.at(2)) : QString()};
        // Paths must stay inside the folder and kept names must match the kept pattern, so an undo
        // driven by a journal never renames or removes anything else.
        if (!isInsideFolder(change.path) || (parts.size() == 3 && !isKeptFileName(change.kept)))
            return std::nullopt;
        journal.changes.append(change);
    }
    return journal;
}

bool isKeptFileName(const QString& name)
{
    // Only the length, the prefix and the absence of a slash are checked; the random characters
    // themselves are not.
    return name.size() == keptPrefix.size() + randomLength && name.startsWith(keptPrefix)
        && !name.contains(QLatin1Char('/'));
}

bool isOwnWorkTree(const QString& tree, const QString& tempDir, const QString& workFolderPrefix)
{
    const QFileInfo treeInfo(tree);
    const QString folder = treeInfo.path();
    const QString folderName = QFileInfo(folder).fileName();
    // cleanPath(tree) == tree rejects "." or ".." steps, doubled slashes and a trailing slash, so
    // the comparisons of names work on the real path. The tree must be exactly tempDir, then
    // prefix plus six characters, then "package".
    return treeInfo.fileName() == QLatin1String("package") && QDir::cleanPath(tree) == tree
        && QFileInfo(folder).path() == QDir::cleanPath(tempDir) && folderName.startsWith(workFolderPrefix)
        && folderName.size() == workFolderPrefix.size() + randomLength && isOwnFolder(folder) && isOwnFolder(tree);
}

std::optional<JournalFile> JournalFile::begin(
    const QString& appDir, const QString& version, const QString& tree, QString* error)
{
    // A journal already there, even a dangling link, is refused, so the notes of an earlier
    // install are never overwritten.
    if (installPending(appDir)) {
        *error = QStringLiteral("an earlier install in %1 is not over").arg(appDir);
        return std::nullopt;
    }
    // QSaveFile writes to a temporary file and renames it on commit, so a kill leaves either no
    // journal or the whole header.
    QSaveFile file(journalPath(appDir));
    if (!file.open(QIODevice::WriteOnly) || file.write(journalHeader(version, tree)) < 0 || !file.commit()) {
        *error = QStringLiteral("the install cannot be noted in %1: %2").arg(journalPath(appDir), file.errorString());
        return std::nullopt;
    }
    JournalFile journal;
    journal.folder = appDir;
    return journal;
}

JournalFile JournalFile::resume(const QString& appDir, const InstallJournal& found)
{
    JournalFile journal;
    journal.folder = appDir;
    for (const InstallJournal::Change& change : found.changes)
        journal.noted.insert(change.path);
    return journal;
}

bool JournalFile::append(const InstallJournal::Change& change, QString* error)
{
    // One short write at the end of the file: a kill leaves either the whole line or a line cut
    // short, which the reader leaves out.
    QFile file(journalPath(folder));
    const QByteArray line = journalChangeLine(change);
    // The file is opened for each line in append mode, unbuffered. noted is updated only after the
    // whole line was written, so a failed write leaves the path unnoted.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)
        || file.write(line) != line.size()) {
        *error = QStringLiteral("the install cannot be noted in %1: %2").arg(file.fileName(), file.errorString());
        return false;
    }
    noted.insert(change.path);
    return true;
}

bool JournalFile::noteNewPath(const QString& path, QString* error)
{
    // For example "<appDir>/lib/a.so" gives "lib/a.so". This key is shared with keepOldFile, so a
    // path is noted once whichever call comes first.
    const QString relative = QDir(folder).relativeFilePath(path);
    if (noted.contains(relative))
        return true;
    return append({relative, QString()}, error);
}

bool JournalFile::keepOldFile(const QString& path, QString* error)
{
    const QString relative = QDir(folder).relativeFilePath(path);
    // An already noted path returns true without keeping a second copy. Whether it was new or
    // kept, undo already knows how to restore it; this also covers a resumed run that replaces the
    // same files again.
    if (noted.contains(relative))
        return true;
    QString kept;
    // Kept first, noted second: a kill in between leaves a kept file that nothing names, which
    // the next start removes; the file itself is still the old one.
    if (!linkBeside(path, &kept, error))
        return false;
    if (!append({relative, kept}, error)) {
        // When the note cannot be written, the kept link is removed again so that no unnamed kept
        // file stays; the false return tells the caller not to replace the file.
        QFile::remove(QFileInfo(path).absolutePath() + QLatin1Char('/') + kept);
        return false;
    }
    return true;
}

void finishInstall(const QString& appDir, const InstallJournal& journal)
{
    // Removing the journal first means that a kill during the loop can no longer lead a start to
    // undo a finished install. Failures to remove kept files are ignored.
    QFile::remove(journalPath(appDir));
    for (const InstallJournal::Change& change : journal.changes) {
        if (!change.kept.isEmpty())
            QFile::remove(
                QFileInfo(QDir(appDir).filePath(change.path)).absolutePath() + QLatin1Char('/') + change.kept);
    }
}

bool undoInstall(const QString& appDir, const InstallJournal& journal, QString* error)
{
    bool all = true;
    // Going backward removes a new folder only after the new entries inside it. After a failure
    // the loop still goes on, but only the first message is kept.
    for (int i = journal.changes.size() - 1; i >= 0; --i) {
        const InstallJournal::Change& change = journal.changes.at(i);
        const QString path = QDir(appDir).filePath(change.path);
        if (change.kept.isEmpty()) {
            if (removePath(path))
                continue;
            if (all)
                *error = QStringLiteral("%1 cannot be removed").arg(path);
        } else {
            const QString kept = QFileInfo(path).absolutePath() + QLatin1Char('/') + change.kept;
            // renameOver puts the kept content back under the original name in one step, which
            // also removes the kept name.
            if (!QFileInfo(kept).isFile() || renameOver(kept, path))
                continue; // no kept file: the old one was never replaced
            if (all)
                *error = QStringLiteral("%1 cannot be put back: %2").arg(path, lastSystemError());
        }
        all = false;
    }
    // The journal is removed only when every change was put back; otherwise it stays for the next
    // start.
    if (all)
        QFile::remove(journalPath(appDir));
    return all;
}

namespace {

// A missing or unreadable file and malformed content both give nullopt.
std::optional<InstallJournal> readJournal(const QString& appDir)
{
    QFile file(journalPath(appDir));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parseJournal(file.readAll());
}

// Puts back what the install noted in the journal of `appDir`, with a record of the outcome.
void undoWithRecord(const QString& appDir, const LogWriter& log)
{
    // The preset text is the reason logged when the journal cannot be read; undoInstall overwrites
    // it when an undo fails.
    QString error = QStringLiteral("the install's journal cannot be read");
    const std::optional<InstallJournal> journal = readJournal(appDir);
    if (journal && undoInstall(appDir, *journal, &error))
        log(QStringLiteral("已恢复安装前的文件"), 0);
    else
        log(QStringLiteral("恢复原有文件失败：") + error, 1);
}

} // namespace

bool installPending(const QString& appDir)
{
    const QFileInfo info(journalPath(appDir));
    // exists() follows links, so a dangling link is caught by isSymLink; any entry under the
    // journal's name counts as pending.
    return info.exists() || info.isSymLink();
}

InstallResult installTree(
    const QString& tree, const QString& appDir, const QString& version, CopyRun& run, const VersionRecorder& record)
{
    QString error;
    std::optional<JournalFile> journal = JournalFile::begin(appDir, version, tree, &error);
    if (!journal) {
        run.log(QStringLiteral("更新文件移动失败：") + error, 1);
        return InstallResult::NotNoted;
    }
    // run.journal points into this local optional and is reset right after the copy, so run never
    // keeps a pointer to it.
    run.journal = &*journal;
    const bool copied = copyDirectory(tree, appDir, true, run);
    run.journal = nullptr;
    if (!copied) {
        run.log(QStringLiteral("更新文件移动失败"), 1);
        undoWithRecord(appDir, run.log);
        return InstallResult::NotCopied;
    }
    if (!record(version, &error)) {
        run.log(QStringLiteral("记录版本%1失败：%2").arg(version, error), 1);
        undoWithRecord(appDir, run.log);
        return InstallResult::NotRecorded;
    }
    // The journal is read back to learn the kept names appended during the copy; when it cannot be
    // read, only the journal is removed and any kept files stay.
    if (const std::optional<InstallJournal> done = readJournal(appDir))
        finishInstall(appDir, *done);
    else
        QFile::remove(journalPath(appDir));
    return InstallResult::Installed;
}

namespace {

// The old updater image that an interrupted run kept as a second name: no updater runs now
// that would still need it.
void removeOldUpdaterImage(const QString& appDir)
{
    // The running image moved aside by CopyRun under the updater's name with ".old" appended.
    QFile::remove(appDir + QLatin1Char('/') + platform::updaterFileName() + QStringLiteral(".old"));
}

} // namespace

Recovery recoverInterruptedInstall(const QString& appDir, const QString& tempDir, const QString& workFolderPrefix,
    const VersionRecorder& record, const LogWriter& log)
{
    const QFileInfo info(journalPath(appDir));
    if (!info.exists() && !info.isSymLink())
        return Recovery::NothingToDo;
    // A journal that is a symbolic link is never read; it is reported like an unreadable one and
    // nothing is changed.
    std::optional<InstallJournal> journal = info.isSymLink() ? std::nullopt : readJournal(appDir);
    if (!journal) {
        log(QStringLiteral("未完成的安装记录无法读取：") + info.filePath(), 1);
        return Recovery::Failed;
    }
    log(QStringLiteral("发现未完成的安装：%1，继续安装").arg(journal->version), 0);
    // When the tree fails this check, no resume is tried and the undo below logs the preset
    // reason.
    const bool treeKept = isOwnWorkTree(journal->tree, tempDir, workFolderPrefix);
    QString error = QStringLiteral("the unpacked package %1 is gone").arg(journal->tree);
    if (treeKept) {
        JournalFile writer = JournalFile::resume(appDir, *journal);
        CopyRun run;
        run.log = log;
        run.journal = &writer;
        // Files already replaced are replaced again by the same ones; the first old content
        // stays the one to put back.
        if (!copyDirectory(journal->tree, appDir, true, run))
            error = QStringLiteral("a file cannot be installed");
        else if (record(journal->version, &error)) {
            // Read again to include the changes appended during the resumed copy, with the journal
            // as found as the fallback.
            finishInstall(appDir, readJournal(appDir).value_or(*journal));
            // The parent of "package" is the whole work folder.
            deleteDirectory(QFileInfo(journal->tree).path());
            removeOldUpdaterImage(appDir);
            log(QStringLiteral("未完成的安装已完成：%1").arg(journal->version), 0);
            return Recovery::Finished;
        }
    }
    log(QStringLiteral("未完成的安装%1无法完成：%2，恢复原有文件").arg(journal->version, error), 1);
    // Read again so the undo also covers paths noted during a resumed copy that failed.
    journal = readJournal(appDir).value_or(*journal);
    if (!undoInstall(appDir, *journal, &error)) {
        log(QStringLiteral("恢复原有文件失败：") + error, 1);
        return Recovery::Failed;
    }
    // The work folder is deleted only when it passed isOwnWorkTree.
    if (treeKept)
        deleteDirectory(QFileInfo(journal->tree).path());
    removeOldUpdaterImage(appDir);
    log(QStringLiteral("已恢复安装前的文件"), 0);
    return Recovery::Undone;
}

} // namespace update
