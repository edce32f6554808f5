#include "directorycopy.h"

#include "programnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifndef Q_OS_WIN
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace update {

namespace {

const qint64 copyChunkSize = 256 * 1024;

// A file being written beside its target: hidden, and short whatever the target's name, so that
// it is never longer than any name the folder can hold.
const QString unfinishedPrefix = QStringLiteral(".nimbra-update-");
const QString unfinishedTemplate = unfinishedPrefix + QStringLiteral("XXXXXX");

QString oldImageName(const QString& path)
{
    return path + QStringLiteral(".old");
}

bool existsOrIsLink(const QFileInfo& info)
{
    return info.exists() || info.isSymLink();
}

bool isRunningImage(const QString& path, const CopyRun& run)
{
    return !run.runningImageMoved && !run.runningImage.isEmpty()
        && QDir::cleanPath(QFileInfo(path).absoluteFilePath()) == QDir::cleanPath(run.runningImage);
}

// Keeps the running image at `path` under its ".old" name, removing a stale one first. The image
// stays at `path` as well (a second name for the same file) until its replacement is renamed over
// it, so that there is no moment without an updater; where the file system has no such names it
// is moved aside.
bool keepRunningImageAside(const QString& path)
{
    const QString old = oldImageName(path);
    if (existsOrIsLink(QFileInfo(old)) && !QFile::remove(old))
        return false;
#ifndef Q_OS_WIN
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(old).constData()) == 0)
        return true;
#endif
    return QFile::rename(path, old);
}

QFileDevice::Permissions installedPermissions(const QFileInfo& source, const QFileInfo& target)
{
    QFileDevice::Permissions permissions
        = target.isFile() && !target.isSymLink() ? target.permissions() : source.permissions();
    // The "user" bits say what this process may do, not what the file allows.
    permissions &= ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser);
    permissions |= QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    permissions &= ~QFileDevice::WriteOther;
    const QString name = target.fileName();
    if (name == platform::mainProgramFileName() || name == platform::updaterFileName())
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    return permissions;
}

// Writes all of `bytes` to the open file `out`. Written past Qt's buffer, so that a failure
// keeps its reason (a full disk, a quota, a size limit): Qt's buffered write reports an
// "Unknown error" there.
bool writeAll(QFile& out, const QByteArray& bytes, QString* error)
{
#ifdef Q_OS_WIN
    if (out.write(bytes) == bytes.size() && out.flush())
        return true;
    *error = out.errorString();
    return false;
#else
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(out.handle(), bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            *error = n < 0 ? lastSystemError() : QStringLiteral("nothing could be written");
            return false;
        }
        written += n;
    }
    return true;
#endif
}

bool copyContents(QFile& in, QFile& out, QString* error)
{
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(copyChunkSize);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = in.errorString();
            return false;
        }
        if (!writeAll(out, chunk, error))
            return false;
    }
    return true;
}

QFileInfoList listing(const QString& path, QDir::Filters extra = QDir::Filters())
{
    return QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | extra, QDir::Name | QDir::IgnoreCase);
}

void logCopyFailure(CopyRun& run, const QString& p, const QString& reason)
{
    run.log(QStringLiteral("拷贝文件失败：") + p + QStringLiteral("：") + reason, 1);
}

// Keeps the old file (or notes the new path) in the install's journal, before `p` changes.
bool noteInJournal(CopyRun& run, const QString& p, bool exists, QString* error)
{
    if (!run.journal)
        return true;
    return exists ? run.journal->keepOldFile(p, error) : run.journal->noteNewPath(p, error);
}

bool copyFileEntry(const QFileInfo& entry, const QString& toDir, bool overwrite, CopyRun& run)
{
    const QString p = QDir(toDir).filePath(entry.fileName());
    const bool exists = existsOrIsLink(QFileInfo(p));
    if (overwrite && exists) {
        // The old file is replaced in one step by the copy below, so a failed copy keeps it.
        run.log(QStringLiteral("目标文件存在：") + p + QStringLiteral("，执行删除操作"), 0);
        QCoreApplication::processEvents();
    }
    const bool runningImage = exists && isRunningImage(p, run);
    if (runningImage)
        run.log(QStringLiteral("目标文件存在正在运行：") + p + QStringLiteral("，执行重命名操作"), 0);
    QString error;
    QString staged;
    if (entry.isSymLink())
        error = QStringLiteral("the package entry is a symbolic link");
    else if (exists && !overwrite)
        error = QStringLiteral("the file exists");
    else if (QFileInfo(p).isDir() && !QFileInfo(p).isSymLink())
        error = QStringLiteral("a folder is in the way");
    // The new file is written completely beside its target before anything of the old one moves.
    if (!error.isEmpty() || !stageReplacement(entry.filePath(), p, &staged, &error)) {
        logCopyFailure(run, p, error);
        return false;
    }
    if (runningImage) {
        if (!keepRunningImageAside(p)) {
            error = lastSystemError();
            QFile::remove(staged);
            run.log(QStringLiteral("重命名文件失败：") + p + QStringLiteral("：") + error, 1);
            return false;
        }
        run.runningImageMoved = true;
        run.log(QStringLiteral("重命名文件成功：") + p + QStringLiteral(" -> ") + oldImageName(p), 0);
    }
    if (!noteInJournal(run, p, exists, &error) || !renameOver(staged, p)) {
        if (error.isEmpty())
            error = lastSystemError();
        QFile::remove(staged);
        if (runningImage && !QFileInfo::exists(p)) // moved aside: it goes back
            QFile::rename(oldImageName(p), p);
        logCopyFailure(run, p, error);
        return false;
    }
    run.log(QStringLiteral("拷贝文件成功：") + p, 0);
    if (run.afterEachFile)
        run.afterEachFile();
    QCoreApplication::processEvents();
    return true;
}

// The target folder of a copy, created when missing; never a link to somewhere else.
bool prepareTarget(const QString& toDir, CopyRun& run)
{
    const QFileInfo target(toDir);
    if (target.isSymLink()) {
        run.log(QStringLiteral("目标目录是符号链接，不予跟随：") + toDir, 1);
        return false;
    }
    if (target.isDir())
        return true;
    QString error;
    bool made = noteInJournal(run, target.absoluteFilePath(), false, &error);
#ifdef Q_OS_WIN
    made = made && QDir().mkdir(target.absoluteFilePath());
#else
    // Never writable by group or others, whatever the file-creation mask says (umask 000).
    made = made && ::mkdir(QFile::encodeName(target.absoluteFilePath()).constData(), 0755) == 0;
#endif
    if (!made)
        run.log(QStringLiteral("创建目录失败：") + toDir + QStringLiteral("：")
                + (error.isEmpty() ? lastSystemError() : error),
            1);
    return made;
}

} // namespace

bool stageReplacement(const QString& source, const QString& target, QString* staged, QString* error)
{
    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QTemporaryFile out(targetInfo.absolutePath() + QLatin1Char('/') + unfinishedTemplate);
    if (!out.open()) {
        *error = out.errorString();
        return false;
    }
    if (!copyContents(in, out, error))
        return false;
    if (!out.setPermissions(installedPermissions(sourceInfo, targetInfo))) {
        *error = out.errorString();
        return false;
    }
    out.close();
    out.setAutoRemove(false);
    *staged = out.fileName();
    return true;
}

bool replaceFile(const QString& source, const QString& target, QString* error)
{
    QString staged;
    if (!stageReplacement(source, target, &staged, error))
        return false;
    if (!renameOver(staged, target)) {
        QFile::remove(staged);
        *error = QStringLiteral("%1 cannot be replaced").arg(target);
        return false;
    }
    return true;
}

int removeUnfinishedCopies(const QString& dir)
{
    int removed = 0;
    for (const QFileInfo& entry : listing(dir, QDir::Hidden | QDir::System)) {
        if (entry.isDir() && !entry.isSymLink())
            removed += removeUnfinishedCopies(entry.filePath());
        else if ((isUnfinishedCopyName(entry.fileName()) || isKeptFileName(entry.fileName()))
            && QFile::remove(entry.filePath()))
            ++removed;
    }
    return removed;
}

QStringList removeStaleWorkFolders(const QString& tempDir, const QString& prefix)
{
    QStringList removed;
    const QStringList names = QDir(tempDir).entryList(
        {prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Files | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QString& name : names) {
        if (name.size() != prefix.size() + 6) // QTemporaryDir's six random characters
            continue;
        const QString path = QDir(tempDir).filePath(name);
#ifndef Q_OS_WIN
        struct stat info;
        // lstat: a link is never taken for the folder it points to.
        if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || !S_ISDIR(info.st_mode)
            || info.st_uid != ::getuid())
            continue;
#endif
        if (deleteDirectory(path))
            removed << path;
    }
    return removed;
}

bool isUnfinishedCopyName(const QString& name)
{
    return name.size() == unfinishedTemplate.size() && name.startsWith(unfinishedPrefix);
}

bool renameOver(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    QFile::remove(to);
    return QFile::rename(from, to);
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

QString lastSystemError()
{
#ifdef Q_OS_WIN
    return QStringLiteral("system error");
#else
    return QString::fromLocal8Bit(std::strerror(errno));
#endif
}

bool copyDirectory(const QString& fromDir, const QString& toDir, bool overwrite, CopyRun& run)
{
    if (!prepareTarget(toDir, run))
        return false;
    const QFileInfoList entries = listing(fromDir);
    for (const QFileInfo& entry : entries) {
        QCoreApplication::processEvents();
        if (entry.isDir() && !entry.isSymLink()) {
            if (!copyDirectory(entry.filePath(), QDir(toDir).filePath(entry.fileName()), overwrite, run))
                return false;
            continue;
        }
        if (!copyFileEntry(entry, toDir, overwrite, run))
            return false;
    }
    return true;
}

bool deleteDirectory(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isDir() || info.isSymLink())
        return false;
    QDir dir(path);
    const QFileInfoList entries = listing(path, QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) {
        QCoreApplication::processEvents();
        if (entry.isDir() && !entry.isSymLink()) {
            deleteDirectory(entry.filePath());
            dir.rmdir(entry.fileName());
        } else {
            dir.remove(entry.fileName()); // a link goes as a link
        }
        QCoreApplication::processEvents();
    }
    return !QFileInfo::exists(path) || QDir().rmdir(path);
}

} // namespace update
