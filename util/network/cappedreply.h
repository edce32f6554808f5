#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkReply;

namespace util {

// Reads a network reply as a stream against a cap on the bytes it delivers to the program, that
// is after Qt has decoded them (a gzip body counts inflated). Qt reads ahead in the background,
// so the reply may hold at most `bufferBytes` unread; once more than `maxBytes` have been
// delivered the reply is aborted and ends like any failed request (finished() with an error).
// The cap is a child of the reply and goes with it.
class CappedReply : public QObject
{
    Q_OBJECT

public:
    // Puts `reply` under the cap, right after the request was sent.
    static CappedReply* attach(QNetworkReply* reply, qint64 maxBytes, qint64 bufferBytes = 64 * 1024);
    // The cap put on `reply`, or null.
    static CappedReply* of(const QNetworkReply* reply);

    // Everything the reply has available now, counted against the cap. Over the cap: nothing, the
    // reply is aborted (its finished() comes before this returns) and exceeded() is true.
    QByteArray read();

    // From now on every readyRead() is read into the body (a version list, a description).
    void collectBody();
    // The body collected so far and what the reply still has available; empty over the cap.
    QByteArray body();

    bool exceeded() const { return over; }
    qint64 delivered() const { return count; }
    // Why the reply failed when it went over the cap, for a log record or an error line.
    QString exceededText() const;

private:
    CappedReply(QNetworkReply* reply, qint64 maxBytes);

    QNetworkReply* reply;
    qint64 maxBytes;
    qint64 count = 0;
    bool over = false;
    QByteArray collected;
};

} // namespace util
