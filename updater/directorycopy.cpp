#include "directorycopy.h"

#include "programnames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#ifndef Q_OS_WIN
#include <cstdio>
#endif

namespace update {

namespace {

const qint64 copyChunkSize = 256 * 1024;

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

// Moves the running image at `path` aside to its ".old" name, removing a stale one first.
bool moveRunningImageAside(const QString& path)
{
    const QString old = oldImageName(path);
    if (existsOrIsLink(QFileInfo(old)) && !QFile::remove(old))
        return false;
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

bool copyContents(QFile& in, QFile& out, QString* error)
{
    while (!in.atEnd()) {
        const QByteArray chunk = in.read(copyChunkSize);
        if (chunk.isEmpty() && in.error() != QFileDevice::NoError) {
            *error = in.errorString();
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            *error = out.errorString();
            return false;
        }
    }
    if (!out.flush()) {
        *error = out.errorString();
        return false;
    }
    return true;
}

// Renames `from` over `to`; an existing `to` (a file or a link, never what a link points to) is
// replaced in one step.
bool renameOver(const QString& from, const QString& to)
{
#ifdef Q_OS_WIN
    QFile::remove(to);
    return QFile::rename(from, to);
#else
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
#endif
}

QFileInfoList listing(const QString& path, QDir::Filters extra = QDir::Filters())
{
    return QDir(path).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | extra, QDir::Name | QDir::IgnoreCase);
}

bool copyFileEntry(const QFileInfo& entry, const QString& toDir, bool overwrite, CopyRun& run)
{
    const QString p = QDir(toDir).filePath(entry.fileName());
    bool exists = existsOrIsLink(QFileInfo(p));
    if (overwrite && exists) {
        // The old file is replaced in one step by the copy below, so a failed copy keeps it.
        run.log(QStringLiteral("目标文件存在：") + p + QStringLiteral("，执行删除操作"), 0);
        QCoreApplication::processEvents();
    }
    if (exists && isRunningImage(p, run)) {
        run.log(QStringLiteral("目标文件存在正在运行：") + p + QStringLiteral("，执行重命名操作"), 0);
        if (!moveRunningImageAside(p)) {
            run.log(QStringLiteral("重命名文件失败：") + p, 1);
            return false;
        }
        run.runningImageMoved = true;
        exists = false;
        run.log(QStringLiteral("重命名文件成功：") + p + QStringLiteral(" -> ") + oldImageName(p), 0);
    }
    QString error;
    if (entry.isSymLink() || (exists && !overwrite) || !replaceFile(entry.filePath(), p, &error)) {
        run.log(QStringLiteral("拷贝文件失败：") + p, 1);
        return false;
    }
    run.log(QStringLiteral("拷贝文件成功：") + p, 0);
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
    return QDir().mkdir(target.absoluteFilePath());
}

} // namespace

bool replaceFile(const QString& source, const QString& target, QString* error)
{
    const QFileInfo sourceInfo(source);
    const QFileInfo targetInfo(target);
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = in.errorString();
        return false;
    }
    QTemporaryFile out(
        targetInfo.absolutePath() + QStringLiteral("/.") + targetInfo.fileName() + QStringLiteral(".XXXXXX"));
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
    if (!renameOver(out.fileName(), target)) {
        *error = QStringLiteral("%1 cannot be replaced").arg(target);
        return false;
    }
    out.setAutoRemove(false);
    return true;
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
