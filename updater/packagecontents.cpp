#include "packagecontents.h"

#include <QRegularExpression>
#include <quazip.h>
#include <quazipfileinfo.h>

#include <JlCompress.h>

namespace update {

namespace {

bool hasDriveLetter(const QString& name)
{
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    return drive.match(name).hasMatch();
}

// Checks every entry of the archive; counts its entries and, of those, its files.
bool checkEntries(const QString& archive, int* entries, int* files, QString* reason)
{
    QuaZip zip(archive);
    if (!zip.open(QuaZip::mdUnzip)) {
        *reason = QStringLiteral("the package is not a readable ZIP archive");
        return false;
    }
    *entries = 0;
    *files = 0;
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
        ++*entries;
        if (!info.name.endsWith(QLatin1Char('/')))
            ++*files;
    }
    if (zip.getZipError() != UNZ_OK) {
        *reason = QStringLiteral("the package's list of entries is damaged");
        return false;
    }
    return true;
}

} // namespace

QString unsafeEntryReason(const QString& name)
{
    if (name.isEmpty())
        return QStringLiteral("no name");
    if (name.contains(QLatin1Char('\\')))
        return QStringLiteral("a backslash in its path");
    if (name.startsWith(QLatin1Char('/')))
        return QStringLiteral("an absolute path");
    if (hasDriveLetter(name))
        return QStringLiteral("a drive letter");
    if (name.split(QLatin1Char('/')).contains(QStringLiteral("..")))
        return QStringLiteral("a \"..\" step in its path");
    return QString();
}

bool unpackPackage(const QString& archive, const QString& dir, QString* reason)
{
    int entries = 0;
    int files = 0;
    if (!checkEntries(archive, &entries, &files, reason))
        return false;
    if (files == 0) {
        *reason = QStringLiteral("the package holds no files");
        return false;
    }
    const QStringList unpacked = JlCompress::extractDir(archive, dir);
    if (unpacked.isEmpty()) {
        *reason = QStringLiteral("the package could not be unpacked");
        return false;
    }
    if (unpacked.size() < entries) {
        *reason = QStringLiteral("the package was unpacked only partly");
        return false;
    }
    return true;
}

} // namespace update
