/*
 * Appends the Windows executable suffix to a base name where needed.
 */
#include "programnames.h"

namespace platform {

QString programFileName(const QString& baseName)
{
#ifdef Q_OS_WIN
    return baseName + QStringLiteral(".exe");
#else
    return baseName;
#endif
}

} // namespace platform
