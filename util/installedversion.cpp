/*
 * Reads and writes a one-line version record in a program folder. Reading accepts only a short
 * file whose text compareVersions takes, and writing replaces the file as a whole through
 * QSaveFile.
 */
#include "installedversion.h"

#include "versionorder.h"

#include <QFile>
#include <QSaveFile>

namespace util {

namespace {

// More than any version line: a larger file is not one of ours.
const qint64 longestRecord = 256;

QString pathIn(const QString& programDir)
{
    return programDir + QLatin1Char('/') + installedVersionFileName();
}

} // namespace

QString installedVersionFileName()
{
    return QStringLiteral("installed-version");
}

QString readInstalledVersion(const QString& programDir)
{
    QFile file(pathIn(programDir));
    if (!file.open(QIODevice::ReadOnly))
        return QString();
    // Reading one byte past the limit tells a file that is too long from one exactly at it.
    QByteArray bytes = file.read(longestRecord + 1);
    if (bytes.size() > longestRecord)
        return QString();
    if (bytes.endsWith('\n'))
        bytes.chop(1);
    const QString version = QString::fromLatin1(bytes);
    // The text is kept only when compareVersions yields true for it against itself; otherwise an
    // empty text is returned.
    return compareVersions(version, version) ? version : QString();
}

bool writeInstalledVersion(const QString& programDir, const QString& version, QString* error)
{
    QSaveFile file(pathIn(programDir));
    const QByteArray bytes = version.toUtf8() + '\n';
    // The old file is replaced only when commit() succeeds, so a failed write leaves the previous
    // record in place.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(file.fileName(), file.errorString());
    return false;
}

} // namespace util
