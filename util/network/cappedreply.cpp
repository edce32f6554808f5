#include "cappedreply.h"

#include "httpgetreply.h"

#include <QNetworkReply>
#include <QTimer>

namespace util {

CappedReply::CappedReply(QNetworkReply* reply, qint64 maxBytes)
    : QObject(reply)
    , reply(reply)
    , maxBytes(maxBytes)
{
    connect(reply, &QNetworkReply::finished, this, &CappedReply::stopTimers);
}

CappedReply* CappedReply::attach(QNetworkReply* reply, qint64 maxBytes, qint64 bufferBytes)
{
    reply->setReadBufferSize(bufferBytes);
    auto* capped = new CappedReply(reply, maxBytes);
    // A body that says it will be larger than the cap fails before its bytes are even read.
    if (auto* bounded = qobject_cast<HttpGetReply*>(reply))
        connect(bounded, &HttpGetReply::bodyAnnounced, capped, [capped](qint64 bytes) {
            if (bytes > capped->maxBytes)
                capped->fail(capped->overCapText());
        });
    return capped;
}

CappedReply* CappedReply::of(const QNetworkReply* reply)
{
    return reply->findChild<CappedReply*>(QString(), Qt::FindDirectChildrenOnly);
}

void CappedReply::limitTime(const TimeLimits& timeLimits)
{
    if (reply->isFinished() || idleTimer)
        return;
    limits = timeLimits;
    idleTimer = new QTimer(this);
    idleTimer->setSingleShot(true);
    connect(idleTimer, &QTimer::timeout, this,
        [this] { failInTime(QStringLiteral("no data received for %1 ms").arg(limits.idleMs)); });
    idleTimer->start(limits.idleMs);
    rateTimer = new QTimer(this);
    connect(rateTimer, &QTimer::timeout, this, &CappedReply::checkRate);
}

QByteArray CappedReply::read()
{
    const qint64 available = reply->isReadable() ? reply->bytesAvailable() : 0; // an aborted reply is closed
    if (exceeded() || available <= 0)
        return QByteArray();
    // One byte past the cap tells a reply over the cap from one that just fills it.
    QByteArray chunk = reply->read(qMin(available, maxBytes - count + 1));
    count += chunk.size();
    if (count > maxBytes) {
        fail(overCapText());
        return QByteArray();
    }
    counted(chunk.size());
    return chunk;
}

void CappedReply::collectBody()
{
    connect(reply, &QNetworkReply::readyRead, this, [this] { collected += read(); });
}

QByteArray CappedReply::body()
{
    collected += read();
    return exceeded() ? QByteArray() : collected;
}

QString CappedReply::overCapText() const
{
    return QStringLiteral("the reply is larger than %1 bytes").arg(maxBytes);
}

// Ends the reply as failed: its finished() comes before this returns.
void CappedReply::fail(const QString& reason)
{
    if (exceeded())
        return;
    failure = reason;
    collected.clear();
    stopTimers();
    reply->abort();
}

// A time limit that falls due as the reply ends has not been missed.
void CappedReply::failInTime(const QString& reason)
{
    if (!reply->isFinished())
        fail(reason);
}

void CappedReply::counted(qint64 bytes)
{
    if (!idleTimer || bytes <= 0 || reply->isFinished())
        return;
    idleTimer->start();
    if (!rateTimer->isActive())
        rateTimer->start(limits.rateWindowMs);
    windowBytes += bytes;
}

void CappedReply::checkRate()
{
    if (windowBytes < limits.minBytes) {
        failInTime(
            QStringLiteral("fewer than %1 bytes received in %2 ms").arg(limits.minBytes).arg(limits.rateWindowMs));
        return;
    }
    windowBytes = 0;
}

void CappedReply::stopTimers()
{
    if (!idleTimer)
        return;
    idleTimer->stop();
    rateTimer->stop();
}

} // namespace util
