/*
 * Makes files and folders owner-only on Unix by clearing the group and other permission bits;
 * PrivateCreationMask does the same for files created while it lives, restoring the previous umask
 * when destroyed. On Windows each step does nothing and reports success.
 */
#include "privatefile.h"

#include <QDir>
#include <QFile>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace platform {

namespace {

bool removeGroupAndOtherRights(const QString& path)
{
#ifdef Q_OS_WIN
    Q_UNUSED(path)
    return true;
#else
    const QByteArray name = QFile::encodeName(path);
    struct stat info;
    if (::stat(name.constData(), &info) != 0)
        return false;
    const mode_t groupAndOther = S_IRWXG | S_IRWXO;
    if ((info.st_mode & groupAndOther) == 0)
        return true;
    // Masking with 07777 drops the file type bits from st_mode and keeps the permission and
    // special bits, so a mode of 0755 becomes 0700.
    return ::chmod(name.constData(), info.st_mode & 07777 & ~groupAndOther) == 0;
#endif
}

} // namespace

bool makePrivateDirectory(const QString& path)
{
    return QDir().mkpath(path) && removeGroupAndOtherRights(path);
}

bool makePrivateFile(const QString& path)
{
    return removeGroupAndOtherRights(path);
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
