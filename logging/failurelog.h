#pragma once

#include "log.h"

#include <QElapsedTimer>
#include <QMap>
#include <QString>

namespace logging {

// What the log has been told about something that fails and recovers (the push connection, the
// version check), so that a failure that repeats does not flood it.
struct FailureHistory
{
    // The kinds of failure recorded within the repeat interval, each with the time of its record.
    QMap<QString, qint64> recordedMs;
    bool failing = false; // a failure came after the last success
    bool owesRecovery = false; // a failure was recorded and no recovery since
    int unrecorded = 0; // failures counted, not recorded, since the last failure record
};

enum class FailureNote
{
    None,
    Failure, // record the failure
    Recovery, // record that it works again
};

struct FailureStep
{
    FailureNote note = FailureNote::None;
    FailureHistory after;
};

// The rule. A failure is recorded unless a failure of the same kind (`key`) was recorded less than
// `repeatMs` before: then it is only counted. So a new kind of failure is recorded at once, and
// one that repeats (also between short recoveries, also taking turns with another kind) at most
// once per interval. A success that ends a failure with a record is recorded once; any other
// success is not.
FailureStep afterFailure(const FailureHistory& before, const QString& key, qint64 nowMs, qint64 repeatMs);
FailureStep afterSuccess(const FailureHistory& before);

// Applies the rule and writes the records through the logger "Error": failures at ERROR, each
// with the number of failures only counted since the previous failure record, recoveries at INFO.
// Time is measured from construction on a monotonic clock.
class FailureLog
{
public:
    explicit FailureLog(qint64 repeatMs);

    // A failure of kind `key`; `text` is the record (the count of unrecorded ones is appended).
    void failed(const QString& key, const QString& text);
    // Success; `text` is the record when it ends a recorded failure.
    void succeeded(const QString& text);

private:
    Logger log;
    QElapsedTimer clock;
    qint64 repeatMs;
    FailureHistory history;
};

} // namespace logging
