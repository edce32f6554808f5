/*
 * Starts a single-shot timer at construction, so the limit counts from then; the flag is set
 * before passed() is emitted.
 */
#include "rundeadline.h"

namespace update {

RunDeadline::RunDeadline(int limitMs, QObject* parent)
    : QObject(parent)
    , limitMs(limitMs)
{
    timer.setSingleShot(true);
    timer.setTimerType(Qt::CoarseTimer);
    connect(&timer, &QTimer::timeout, this, [this] {
        passedAlready = true;
        emit passed();
    });
    timer.start(limitMs);
}

QString RunDeadline::text() const
{
    // Divided as a double, so 1500 ms shows as 1.5.
    return QStringLiteral("the update did not end within %1 s").arg(limitMs / 1000.0);
}

} // namespace update
