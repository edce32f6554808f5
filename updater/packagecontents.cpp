/*
 * Unpacks a ZIP package into a folder in two passes. checkEntries first reads every entry's header
 * without unpacking it, rejecting unsafe names, symbolic links and a damaged list of entries,
 * counting files and adding up declared sizes. unpackPackage refuses an empty package or one whose
 * declared total exceeds maxBytes, then reopens the archive, and unpackEntry writes each entry
 * while counting the real bytes against both its declared size and maxBytes. Folders are made
 * private to the user; files get owner write and read for all, plus execute for all when the entry
 * lets its owner execute it.
 */
#include "packagecontents.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace update {

namespace {

bool hasDriveLetter(const QString& name)
{
    // A letter and a colon at the start, as in "C:x" or "c:/x", which Windows reads as a drive.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return drive.match(name).hasMatch();
}

const qint64 chunkSize = 64 * 1024;

// Checks every entry of the archive; counts its files and adds up what its entries say they
// unpack to.
bool checkEntries(const QString& archive, int* files, qint64* declared, QString* reason)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        *reason = QStringLiteral("the package is not a readable ZIP archive");
        return false;
    }
    *files = 0;
    *declared = 0;
    // goToNextFile returning false ends the loop both at the last entry and on an error;
    // getZipError afterwards tells which.
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        if (!zip.getCurrentFileInfo(&info)) {
            *reason = QStringLiteral("an entry of the package cannot be read");
            return false;
        }
        const QString unsafe = unsafeEntryReason(info.name);
        if (!unsafe.isEmpty()) {
            *reason = QStringLiteral("the entry \"%1\" has %2").arg(info.name, unsafe);
            return false;
        }
        if (info.isSymbolicLink()) {
            *reason = QStringLiteral("the entry \"%1\" is a symbolic link").arg(info.name);
            return false;
        }
        // Names ending in '/' are folder entries and are not counted as files, but their declared
        // size is still added.
        if (!info.name.endsWith(QLatin1Char('/')))
            ++*files;
        *declared += qint64(info.uncompressedSize);
    }
    if (zip.getZipError() != UNZ_OK) {
        *reason = QStringLiteral("the package's list of entries is damaged");
        return false;
    }
    return true;
}

// Makes the folder `path` and the missing ones above it, private to the user whatever the mask.
bool makeFolder(const QString& path)
{
    // Recurses up to the first existing real folder, then makes each missing one on the way back
    // down with mode 0700; it fails when any step exists as a file or a link, so nothing is made
    // through a link.
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return true;
    if (info.exists() || info.isSymLink() || !makeFolder(info.absolutePath()))
        return false;
#ifdef Q_OS_WIN
    return QDir().mkdir(path);
#else
    return ::mkdir(QFile::encodeName(path).constData(), 0700) == 0;
#endif
}

// Unpacks the current entry of `zip` below `dir`, adding what it writes to *written.
bool unpackEntry(QuaZip& zip, const QString& dir, qint64 maxBytes, qint64* written, QString* reason)
{
    QuaZipFileInfo64 info;
    zip.getCurrentFileInfo(&info);
    const QString path = dir + QLatin1Char('/') + info.name;
    if (info.name.endsWith(QLatin1Char('/'))) {
        if (!makeFolder(QDir::cleanPath(path))) {
            *reason = QStringLiteral("the folder \"%1\" cannot be made").arg(info.name);
            return false;
        }
        return true;
    }
    QuaZipFile in(&zip);
    QFile out(path);
    // The parents are made first, then the target must not be a link, because opening it for
    // writing would write through the link.
    if (!makeFolder(QFileInfo(path).absolutePath()) || QFileInfo(path).isSymLink() || !in.open(QIODevice::ReadOnly)
        || !out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *reason = QStringLiteral("the entry \"%1\" cannot be unpacked").arg(info.name);
        return false;
    }
    qint64 entryBytes = 0;
    while (true) {
        const QByteArray chunk = in.read(chunkSize);
        if (chunk.isEmpty())
            break;
        entryBytes += chunk.size();
        *written += chunk.size();
        // Checked before the chunk is written, so no byte beyond a limit reaches the disk. For
        // example, with maxBytes 100 and two entries of 60, the second stops when written reaches
        // 120, and the package message replaces the entry one.
        if (entryBytes > qint64(info.uncompressedSize) || *written > maxBytes) {
            *reason = QStringLiteral("the entry \"%1\" unpacks to more than it says").arg(info.name);
            if (*written > maxBytes)
                *reason = QStringLiteral("the package unpacks to more than %1 bytes").arg(maxBytes);
            return false;
        }
        if (out.write(chunk) != chunk.size()) {
            *reason = QStringLiteral("the entry \"%1\" cannot be written: %2").arg(info.name, out.errorString());
            return false;
        }
    }
    in.close();
    // Fewer bytes than declared, or an error that closing the entry reports, marks the entry
    // damaged.
    if (in.getZipError() != UNZ_OK || entryBytes != qint64(info.uncompressedSize)) {
        *reason = QStringLiteral("the entry \"%1\" is damaged").arg(info.name);
        return false;
    }
    // Only the owner-execute bit of the archive counts; every other bit is dropped, so no unpacked
    // file is writable by group or others.
    const bool executable = info.getPermissions() & QFileDevice::ExeOwner;
    QFileDevice::Permissions permissions
        = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (executable)
        permissions |= QFileDevice::ExeOwner | QFileDevice::ExeGroup | QFileDevice::ExeOther;
    if (!out.flush() || !out.setPermissions(permissions)) {
        *reason = QStringLiteral("the entry \"%1\" cannot be written: %2").arg(info.name, out.errorString());
        return false;
    }
    return true;
}

} // namespace

QString unsafeEntryReason(const QString& name)
{
    // The name is refused for the first rule it breaks; the reason is empty when it passes every
    // rule.
    if (name.isEmpty())
        return QStringLiteral("no name");
    // A NUL ends the name the file system sees ("nimbra\0.txt" would be written as "nimbra"),
    // and no other control character belongs in a file name either.
    for (const QChar c : name) {
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("a control character (U+%1) in its name").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("a backslash in its path");
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("an absolute path");
    if (hasDriveLetter(name))
        return QStringLiteral("a drive letter");
    // Only a whole ".." step counts: "a/../b" is refused while "a/..b" passes.
    if (name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QStringLiteral("a \"..\" step in its path");
    return QString();
}

bool unpackPackage(const QString& archive, const QString& dir, qint64 maxBytes, QString* reason)
{
    int files = 0;
    qint64 declared = 0;
    if (!checkEntries(archive, &files, &declared, reason))
        return false;
    if (files == 0) {
        *reason = QStringLiteral("the package holds no files");
        return false;
    }
    if (declared > maxBytes) {
        *reason = QStringLiteral("the package unpacks to %1 bytes, more than %2").arg(declared).arg(maxBytes);
        return false;
    }
    // A second, separate opening of the archive for the unpacking pass.
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip) || !makeFolder(dir)) {
        *reason = QStringLiteral("the package could not be unpacked");
        return false;
    }
    qint64 written = 0;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        if (!unpackEntry(zip, dir, maxBytes, &written, reason))
            return false;
    }
    if (zip.getZipError() != UNZ_OK) {
        *reason = QStringLiteral("the package was unpacked only partly");
        return false;
    }
    return true;
}

} // namespace update
