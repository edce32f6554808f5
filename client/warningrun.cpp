#include "warningrun.h"

#include "caller.h"
#include "pagescripts.h"
#include "warningwindows.h"

namespace warningrun {

void queue(Caller& caller, int status, const QString& text)
{
    caller.addEmergency(status == 0 ? text : pagescripts::queuedCancellation(text));
}

AdmissionHold::AdmissionHold(WarningWindows& windows)
    : windows(windows)
{
    windows.beginRun();
}

AdmissionHold::~AdmissionHold()
{
    windows.endRun();
}

} // namespace warningrun
