#include "privatefile.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace platform {

bool makePrivateDirectory(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
#ifdef Q_OS_WIN
    return true;
#else
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
#endif
}

bool makePrivateFile(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path)
    return true;
#else
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

PrivateCreationMask::PrivateCreationMask()
{
#ifndef Q_OS_WIN
    previous = ::umask(S_IRWXG | S_IRWXO);
#endif
}

PrivateCreationMask::~PrivateCreationMask()
{
#ifndef Q_OS_WIN
    ::umask(static_cast<mode_t>(previous));
#endif
}

} // namespace platform
