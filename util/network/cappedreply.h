#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QNetworkReply;
class QTimer;

namespace util {

// Reads a network reply as a stream against a cap on the bytes it delivers to the program, that
// is after they have been decoded (a gzip body counts inflated). The reply reads ahead in the
// background, so it may hold at most `bufferBytes` unread: a reply of BoundedAccessManager holds
// no more whatever the server sends, whereas Qt's own client may buffer a chunked body, a head
// or an inflated body beyond it. Once more than `maxBytes` have been delivered, or the reply says
// that its body will be larger, the reply is aborted and ends like any failed request (finished()
// with an error).
// Time limits, once set, end a reply that delivers too little in the same way: every reply ends.
// The cap is a child of the reply and goes with it.
class CappedReply : public QObject
{
    Q_OBJECT

public:
    struct TimeLimits
    {
        int idleMs; // a reply that delivers nothing for this long fails
        // From its first byte on, a reply that delivers fewer than minBytes in any window of
        // rateWindowMs fails: a server that sends a byte now and then never trips the idle limit.
        int rateWindowMs;
        qint64 minBytes;
    };

    // Puts `reply` under the cap, right after the request was sent.
    static CappedReply* attach(QNetworkReply* reply, qint64 maxBytes, qint64 bufferBytes = 64 * 1024);
    // The cap put on `reply`, or null.
    static CappedReply* of(const QNetworkReply* reply);

    // Puts the reply under `limits` from now on. The cap counts only what is read through it, so
    // the reply must be read as it arrives (collectBody(), or read() at each readyRead()).
    void limitTime(const TimeLimits& limits);

    // Everything the reply has available now, counted against the cap. Over the cap: nothing, the
    // reply is aborted (its finished() comes before this returns) and exceeded() is true.
    // Over a time limit the reply is aborted the same way, from a timer.
    QByteArray read();

    // From now on every readyRead() is read into the body (a version list, a description).
    void collectBody();
    // The body collected so far and what the reply still has available; empty over the cap.
    QByteArray body();

    // True once the reply went over the cap or a time limit.
    bool exceeded() const { return !failure.isEmpty(); }
    qint64 delivered() const { return count; }
    // Why the reply failed when it went over a limit, for a log record or an error line.
    QString exceededText() const { return failure; }

private:
    CappedReply(QNetworkReply* reply, qint64 maxBytes);

    QString overCapText() const;
    void fail(const QString& reason);
    void failInTime(const QString& reason);
    void counted(qint64 bytes);
    void checkRate();
    void stopTimers();

    QNetworkReply* reply;
    qint64 maxBytes;
    qint64 count = 0;
    QString failure;
    QByteArray collected;
    TimeLimits limits{};
    QTimer* idleTimer = nullptr; // null until limitTime()
    QTimer* rateTimer = nullptr; // starts with the first byte
    qint64 windowBytes = 0; // delivered in the current window of rateTimer
};

} // namespace util
