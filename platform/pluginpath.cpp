/*
 * Builds Qt's plug-in search list with the application directory first, and applies it.
 */
#include "pluginpath.h"

#include <QCoreApplication>
#include <QDir>

namespace platform {

QStringList pluginPaths(const QString& applicationDir, const QStringList& qtPaths)
{
    QStringList paths{applicationDir};
#ifndef Q_OS_WIN
    const QString cleanDir = QDir::cleanPath(applicationDir);
    for (const QString& path : qtPaths) {
        // Cleaned paths are compared so the application directory is not listed twice under
        // another spelling; other duplicates are dropped by exact text.
        if (QDir::cleanPath(path) != cleanDir && !paths.contains(path))
            paths.append(path);
    }
#else
    Q_UNUSED(qtPaths)
#endif
    return paths;
}

void setPluginPaths()
{
    QCoreApplication::setLibraryPaths(
        pluginPaths(QCoreApplication::applicationDirPath(), QCoreApplication::libraryPaths()));
}

} // namespace platform
