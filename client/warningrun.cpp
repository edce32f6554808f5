/*
 * Groups page calls into runs. Run begins a run when made and ends it when destroyed. Admission
 * passes each run on to WarningWindows and decides whether its end admits waiting windows, with a
 * single-shot timer as the deadline.
 */
#include "warningrun.h"

#include "caller.h"
#include "pagescripts.h"
#include "warningwindows.h"

#include <utility>

namespace warningrun {

void queue(Caller& caller, int status, const QString& text)
{
    caller.addEmergency(status == 0 ? text : pagescripts::queuedCancellation(text));
}

Admission::Admission(WarningWindows& windows, int latestMs)
    : windows(windows)
{
    latest.setSingleShot(true);
    latest.setInterval(latestMs);
    QObject::connect(&latest, &QTimer::timeout, [this] { admitNow(); });
}

void Admission::beginRun()
{
    windows.beginRun();
}

void Admission::endRun(bool burstGoesOn)
{
    if (!burstGoesOn) {
        latest.stop();
        windows.endRun(true);
        return;
    }
    windows.endRun(false);
    // Not restarted while active, so the deadline counts from the first run that left room
    // unfilled.
    if (!latest.isActive())
        latest.start();
}

// An empty run that admits.
void Admission::admitNow()
{
    windows.beginRun();
    windows.endRun(true);
}

Run::Run(Admission& admission, std::function<bool()> burstGoesOn)
    : admission(admission)
    , burstGoesOn(std::move(burstGoesOn))
{
    admission.beginRun();
}

Run::~Run()
{
    admission.endRun(burstGoesOn());
}

} // namespace warningrun
