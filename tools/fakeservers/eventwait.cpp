/*
 * Polls the condition while running Qt event processing, up to a deadline. Each round also flushes
 * deferred deletes, so objects queued with deleteLater are destroyed, and then sleeps at most 10
 * ms. runEventsFor is the same loop with a condition that never holds.
 */
#include "eventwait.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace fakeservers {

bool waitFor(const std::function<bool()>& done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs, Qt::PreciseTimer);
    while (!done()) {
        const qint64 remaining = deadline.remainingTime();
        if (remaining <= 0)
            return done();
        QCoreApplication::processEvents(QEventLoop::AllEvents, int(remaining));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        if (!done() && !deadline.hasExpired())
            QThread::msleep(ulong(qMin<qint64>(10, deadline.remainingTime())));
    }
    return true;
}

void runEventsFor(int ms)
{
    waitFor([] { return false; }, ms);
}

} // namespace fakeservers
