/*
 * The pure functions afterFailure and afterSuccess compute the next history and what to note.
 * FailureLog keeps one history, feeds it times from its monotonic clock and writes the note, so
 * every state change goes through those two functions.
 */
#include "failurelog.h"

namespace logging {

FailureStep afterFailure(const FailureHistory& before, const QString& key, qint64 nowMs, qint64 repeatMs)
{
    FailureStep step{FailureNote::None, before};
    step.after.failing = true;
    // Expired records go first, so a key is held back only while its last record is recent: with
    // repeatMs 60000, a record at 0 still holds back a failure at 59999 and is gone at 60000.
    for (auto it = step.after.recordedMs.begin(); it != step.after.recordedMs.end();) {
        if (nowMs - it.value() >= repeatMs)
            it = step.after.recordedMs.erase(it);
        else
            ++it;
    }
    if (step.after.recordedMs.contains(key)) {
        ++step.after.unrecorded;
        return step;
    }
    step.note = FailureNote::Failure;
    step.after.recordedMs.insert(key, nowMs);
    step.after.owesRecovery = true;
    // The count restarts at every record of any key, so it counts all kinds since the last record.
    step.after.unrecorded = 0;
    return step;
}

FailureStep afterSuccess(const FailureHistory& before)
{
    FailureStep step{FailureNote::None, before};
    if (before.failing && before.owesRecovery)
        step.note = FailureNote::Recovery;
    step.after.failing = false;
    step.after.owesRecovery = false;
    return step;
}

FailureLog::FailureLog(qint64 repeatMs)
    : log(QStringLiteral("Error"))
    , repeatMs(repeatMs)
{
    clock.start();
}

void FailureLog::failed(const QString& key, const QString& text)
{
    // Read before the step, because a recording step resets unrecorded to 0.
    const int counted = history.unrecorded;
    const FailureStep step = afterFailure(history, key, clock.elapsed(), repeatMs);
    history = step.after;
    if (step.note != FailureNote::Failure)
        return;
    if (counted > 0)
        log.error(text + QStringLiteral(" (failed %1 more times since the last record)").arg(counted));
    else
        log.error(text);
}

void FailureLog::succeeded(const QString& text)
{
    const FailureStep step = afterSuccess(history);
    history = step.after;
    if (step.note == FailureNote::Recovery)
        log.info(text);
}

} // namespace logging
