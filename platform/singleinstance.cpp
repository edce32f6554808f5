#include "singleinstance.h"

#ifndef Q_OS_WIN
#include <unistd.h>
#endif

namespace platform {

QString singleInstanceKey(const QString& baseKey)
{
#ifdef Q_OS_WIN
    return baseKey;
#else
    return baseKey + QLatin1Char('-') + QString::number(::getuid());
#endif
}

SingleInstance::SingleInstance(const QString& baseKey)
    : memory(singleInstanceKey(baseKey))
{ }

SingleInstance::~SingleInstance()
{
    release();
}

SingleInstance::Outcome SingleInstance::acquire()
{
    if (create())
        return Outcome::Acquired;
    if (memory.error() != QSharedMemory::AlreadyExists)
        return Outcome::Failed;
    // The segment's key comes from a key file that creating it has just made. A segment that a
    // killed instance left under the same key, after its key file had gone, could not be taken
    // away before; it can now.
    if (create())
        return Outcome::Acquired;
    return memory.error() == QSharedMemory::AlreadyExists ? Outcome::AlreadyRunning : Outcome::Failed;
}

bool SingleInstance::create()
{
    // Twice, as a crashed instance may have left the segment and a stale attachment count behind;
    // failures here mean nothing and are ignored. A segment another instance holds stays.
    for (int i = 0; i < 2; ++i) {
        if (memory.attach(QSharedMemory::ReadOnly))
            memory.detach();
    }
    return memory.create(1, QSharedMemory::ReadWrite);
}

QString SingleInstance::errorString() const
{
    return memory.errorString();
}

void SingleInstance::release()
{
    if (memory.isAttached())
        memory.detach();
}

} // namespace platform
