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
    // Twice, as a crashed instance may have left the segment and a stale attachment count behind;
    // failures here mean nothing and are ignored.
    for (int i = 0; i < 2; ++i) {
        if (memory.attach(QSharedMemory::ReadOnly))
            memory.detach();
    }
    if (memory.create(1, QSharedMemory::ReadWrite))
        return Outcome::Acquired;
    return memory.error() == QSharedMemory::AlreadyExists ? Outcome::AlreadyRunning : Outcome::Failed;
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
