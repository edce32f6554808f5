/*
 * Locks in the constructor and unlocks in the destructor.
 */
#include "mutexlocker.h"

#include <QMutex>

mutexlocker::mutexlocker(QMutex* mutex)
    : mutex(mutex)
{
    mutex->lock();
}

mutexlocker::~mutexlocker()
{
    mutex->unlock();
}
