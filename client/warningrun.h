#pragma once

#include <QString>
#include <QTimer>

#include <functional>

class Caller;
class WarningWindows;

// A run of warnings and cancellations: what the push client handed on in one slice reaches the
// main page as one run, taken in one call of the page, and the warning windows let waiting
// windows in only after the run's closes.
namespace warningrun {

// How long the runs of a burst that goes on may leave room unfilled.
constexpr int latestAdmissionMs = 1000;

// Queues a warning result for the main page in the bridge's warning queue: the text of a warning
// (status 0) as it stands, that of a cancellation (any other status) marked as one.
void queue(Caller& caller, int status, const QString& text);

// When the room that runs' closes free is filled. A run's closes admit no waiting window; the
// room is filled at the end of the run, unless the burst it belongs to goes on: the next slices
// may cancel the very warnings that would be let in (a mass cancellation), so the room is filled
// at the end of the burst's last run, and at the latest `latestMs` after the first run that
// left it unfilled, so that a server that never stops sending holds no window back for long.
class Admission
{
public:
    Admission(WarningWindows& windows, int latestMs);
    Admission(const Admission&) = delete;
    Admission& operator=(const Admission&) = delete;

    void beginRun();
    // `burstGoesOn`: the push client has more of the burst to hand on.
    void endRun(bool burstGoesOn);

private:
    void admitNow();

    WarningWindows& windows;
    QTimer latest; // single-shot: runs left room unfilled
};

// One run, from its making to its end; `burstGoesOn` is asked at the end.
class Run
{
public:
    Run(Admission& admission, std::function<bool()> burstGoesOn);
    ~Run();
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

private:
    Admission& admission;
    std::function<bool()> burstGoesOn;
};

} // namespace warningrun
