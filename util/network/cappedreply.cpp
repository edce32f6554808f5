#include "cappedreply.h"

#include <QNetworkReply>

namespace util {

CappedReply::CappedReply(QNetworkReply* reply, qint64 maxBytes)
    : QObject(reply)
    , reply(reply)
    , maxBytes(maxBytes)
{ }

CappedReply* CappedReply::attach(QNetworkReply* reply, qint64 maxBytes, qint64 bufferBytes)
{
    reply->setReadBufferSize(bufferBytes);
    return new CappedReply(reply, maxBytes);
}

CappedReply* CappedReply::of(const QNetworkReply* reply)
{
    return reply->findChild<CappedReply*>(QString(), Qt::FindDirectChildrenOnly);
}

QByteArray CappedReply::read()
{
    const qint64 available = reply->isReadable() ? reply->bytesAvailable() : 0; // an aborted reply is closed
    if (over || available <= 0)
        return QByteArray();
    // One byte past the cap tells a reply over the cap from one that just fills it.
    QByteArray chunk = reply->read(qMin(available, maxBytes - count + 1));
    count += chunk.size();
    if (count > maxBytes) {
        over = true;
        collected.clear();
        reply->abort();
        return QByteArray();
    }
    return chunk;
}

void CappedReply::collectBody()
{
    connect(reply, &QNetworkReply::readyRead, this, [this] { collected += read(); });
}

QByteArray CappedReply::body()
{
    collected += read();
    return over ? QByteArray() : collected;
}

QString CappedReply::exceededText() const
{
    return QStringLiteral("the reply is larger than %1 bytes").arg(maxBytes);
}

} // namespace util
