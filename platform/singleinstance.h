#pragma once

#include <QString>

namespace platform {

// Where the single-instance lock of `baseKey` lives: "<baseKey>.lock" in the user's runtime folder
// `runtimeDir` ($XDG_RUNTIME_DIR), or, when there is none, "<baseKey>-<uid>.lock" in the shared
// temporary folder `tempDir`, the user id keeping users apart.
QString singleInstanceLockPath(const QString& baseKey, const QString& runtimeDir, const QString& tempDir, uint uid);

// The same for the current user and environment.
QString singleInstanceLockPath(const QString& baseKey);

// Whether some process holds the lock at `lockPath` now: an instance runs. Only looks (the
// system's table of locks), so that it never keeps an instance that is starting from its lock.
bool isLockHeld(const QString& lockPath);

// Keeps one instance of a program running per user: the instance holds an advisory lock (flock)
// on its lock file while it runs. The kernel releases the lock however the process ends, so no
// instance that ended can keep the next one out, and programs the instance starts do not inherit
// it. Only a lock that another process holds means another instance runs.
class SingleInstance
{
public:
    enum class Outcome
    {
        Acquired,
        AlreadyRunning,
        CannotTell, // the lock file cannot be opened or locked: see errorString()
    };

    explicit SingleInstance(const QString& lockPath);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    Outcome acquire();

    // What went wrong when acquire() gave CannotTell.
    QString errorString() const;

    // Gives the lock up (also done by the destructor), so that a new instance can start.
    void release();

private:
    Outcome fail(const QString& what);

    QString path;
    int fd = -1;
    QString error;
};

} // namespace platform
