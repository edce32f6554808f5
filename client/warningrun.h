#pragma once

#include <QString>

class Caller;
class WarningWindows;

// A run of warnings and cancellations: what the push client handed on in one slice reaches the
// main page as one run, taken in one call of the page, and the warning windows admit waiting
// windows once, after the run's closes.
namespace warningrun {

// Queues a warning result for the main page in the bridge's warning queue: the text of a warning
// (status 0) as it stands, that of a cancellation (any other status) marked as one.
void queue(Caller& caller, int status, const QString& text);

// While one lives, closes of warning windows admit no waiting window; when the outermost goes,
// the room they freed is filled once.
class AdmissionHold
{
public:
    explicit AdmissionHold(WarningWindows& windows);
    ~AdmissionHold();
    AdmissionHold(const AdmissionHold&) = delete;
    AdmissionHold& operator=(const AdmissionHold&) = delete;

private:
    WarningWindows& windows;
};

} // namespace warningrun
