#pragma once

class QMutex;

// Holds a mutex locked for the lifetime of the object.
class mutexlocker
{
public:
    explicit mutexlocker(QMutex* mutex);
    ~mutexlocker();
    mutexlocker(const mutexlocker&) = delete;
    mutexlocker& operator=(const mutexlocker&) = delete;

private:
    QMutex* mutex;
};
