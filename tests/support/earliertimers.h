#pragma once

#include <QSignalSpy>
#include <QTimer>

// For "nothing happens" checks: waits until every timer of at most `ms` that was started before
// this call has fired, and so whatever it was to do has been done. It waits for a precise timer of
// twice `ms` (a coarse timer may fire up to 5 % late) started now; timers fire in the order they
// are due, so the earlier ones come first. False if even that timer never fired.
inline bool waitForEarlierTimers(int ms)
{
    QTimer marker;
    marker.setSingleShot(true);
    marker.setTimerType(Qt::PreciseTimer);
    QSignalSpy fired(&marker, &QTimer::timeout);
    marker.start(2 * ms);
    return fired.wait(30000 + 2 * ms);
}
