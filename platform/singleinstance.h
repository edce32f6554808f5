#pragma once

#include <QSharedMemory>
#include <QString>

namespace platform {

// The key of the single-instance segment for `baseKey`. SysV shared-memory keys are machine-wide
// on Linux, so the user id is appended there: each user runs one instance of their own.
QString singleInstanceKey(const QString& baseKey);

// Keeps one instance of a program running per user: a one-byte shared-memory segment exists while
// the instance runs. Only a segment that already exists means another instance runs; any other
// failure is a failure of its own, which the caller reports.
class SingleInstance
{
public:
    enum class Outcome
    {
        Acquired,
        AlreadyRunning,
        Failed,
    };

    explicit SingleInstance(const QString& baseKey);
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // Creates the segment. A segment left behind by an instance that was killed is taken away
    // first: attaching and detaching removes a segment that nobody else holds.
    Outcome acquire();

    // What went wrong when acquire() gave Failed.
    QString errorString() const;

    // Gives the segment up (also done by the destructor), so that a new instance can start.
    void release();

private:
    // Takes away a segment nobody holds, then creates the segment.
    bool create();

    QSharedMemory memory;
};

} // namespace platform
