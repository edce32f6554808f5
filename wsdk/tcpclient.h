#pragma once

#include "failurelog.h"
#include "protocol.h"
#include "result.h"
#include "serverinfo.h"
#include "threadsafequeue.h"

#include <QAbstractSocket>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QTimer>
#include <QVector>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QElapsedTimer;
class QHostInfo;
class QTcpSocket;
class w_wraper;

namespace wsdk {
class ConnectAttempt;
}

// The connection to the push server. Connects to the first server of the stored list and falls
// over to the next one on a socket error or when an attempt is still unanswered at the next tick,
// each address of a host name being a server of its own (in the resolver's order),
// logs in with the stored client identifier, sends the pages' requests as frames and turns each
// server message into a signal chosen by its type.
// A timer (started by the first beginConnect) replaces a dead connection; whatever ended a
// connection (an error, a close, a reset, a broken stream, a failed write, silence), the next
// attempt waits for that timer's tick. Each attempt is one connect() of its own
// (wsdk::ConnectAttempt), so a server that accepts and resets at once costs one connection per
// tick; the socket takes over the connection only once it is up. A connection that completes no
// frame for the silence limit is dropped, whatever bytes it brings: the bytes of a frame that
// never ends keep nothing alive.
// Failures and the recovery reach the log "Error" as well as standard output, a failure that
// repeats at most once per buildconfig's failureRepeatLogMs (logging::FailureLog).
//
// Everything runs on the GUI thread. The signals carry wsdk::result by value and must stay
// direct connections (the type is not registered for queued delivery).
class tcpclient : public QObject
{
    Q_OBJECT

public:
    enum State
    {
        STATE_DISCONNECTED = 0,
        STATE_CONNECTING = 1,
        STATE_CONNECTED = 2,
    };

    // Loads the server list from the settings. An empty list stops the program: the caller
    // writes the built-in list first.
    tcpclient();
    ~tcpclient() override;

    int state; // one of State; readable by the owner

    // Received data waits to be handed on in a later slice: a burst goes on.
    bool hasUnfedData();

signals:
    void login_s(wsdk::result result); // never emitted
    void login_success_s();
    void heartbeat_s(wsdk::result result); // never emitted
    void weather_s(wsdk::result result);
    void weatherDebug_s(wsdk::result result);
    void subscribe_s(wsdk::result result);
    void subscribed_s(wsdk::result result);
    void desubscribe_s(wsdk::result result);
    void emergency_s(wsdk::result result);
    void emem_cancel_s(wsdk::result result);
    void initclient_s(wsdk::result result);
    void subscribeEmergency_s(wsdk::result result);
    void alread_init_s(); // never emitted
    void init_me(); // never emitted
    // At the end of each turn of the event loop that completed at least one frame, after the
    // signals of its messages: a receiver that only collected what they brought acts on it here,
    // and its work counts towards the turn's share of time (see buildconfig's read slice).
    void handedOn_s();
    // The connection became live (true: the server accepted a log-in on it) or a live connection
    // ended (false), whatever ended it. Emitted on each such change, at the moment it is known.
    void live_s(bool live);

public slots:
    void beginConnect();
    void connected();
    void disconnected();
    void error(QAbstractSocket::SocketError e);
    void checkState();
    void write(char* bytes, int len);
    void read();
    // The requests. Each is dropped silently unless the state is STATE_CONNECTED.
    void subscribe(QString areaid, double lat, double lng);
    void desubscribe(QString areaid, double lat, double lng);
    void subscribeEmergency(QString areaArray, QString emergencyArray);
    void weather(QString areaid, double lat, double lng);
    void weatherDebug(QString areaid, double lat, double lng, short currSK, short debugSK);
    void initclient();

private:
    // Looks up a host name and hands the answer (its addresses in the resolver's order, or the
    // error) to `done`, on this thread. QHostInfo unless a test replaces it.
    using HostLookup = std::function<void(const QString& host, std::function<void(const QHostInfo&)> done)>;

    void createSocket();
    // Connects the socket to the head of the server list; a host name is looked up first.
    void connectToHead();
    // Starts one connection attempt to `server` (an address); the socket takes the connection over
    // once it is up.
    void connectSocketTo(const ServerInfo& server);
    void attemptSucceeded();
    void attemptFailed(QAbstractSocket::SocketError e, const QString& text);
    // Ends a pending attempt (if any) without waiting for its outcome.
    void dropAttempt();
    // What error() does, for a failure described by `e` and `text`.
    void connectionFailed(QAbstractSocket::SocketError e, const QString& text);
    // Records a failure of kind `reason` of the connection to the head of the list in the log:
    // "lost" when the server had answered the log-in on it, "failed" otherwise. The connection
    // is back when the server answers a log-in.
    void logFailure(const QString& reason);
    // A live connection ended: live_s(false) once.
    void endLive();
    // "host:port" of the head of the list, the server in use or being tried.
    QString headName() const;
    // The answer of the lookup numbered `lookup` for the head `server`: the head becomes one
    // server per address, and the first of them is tried.
    void hostLookedUp(unsigned lookup, const ServerInfo& server, const QHostInfo& info);
    // Writes a whole frame (see write).
    void sendFrame(std::vector<char> frame);
    // Sends the frame `build` makes from the area id's UTF-8 bytes: dropped silently unless
    // connected, and with one diagnostic line when the area id is too long for a frame.
    void sendAreaRequest(
        const char* sender, const QString& areaid, const std::function<std::vector<char>(const std::string&)>& build);
    void registerHandler(int type, void (tcpclient::*method)(wsdk::result));
    void readIntoQueue();
    // Feeds received data to the protocol for a bounded amount of work (at most `maxFrames` frames
    // and buildconfig's readSliceMs, at least one frame), counting the frames it completed into
    // `frames`; false when the stream broke.
    bool drainSlice(int maxFrames, const QElapsedTimer& clock, int& frames);
    void dropUnfedData();
    void retireSocket(QTcpSocket* old);
    void deleteRetiredSockets();
    // Ends the current connection (if any) and leaves the next attempt to the tick.
    void dropConnection();
    // Restarts the silence timer when the stream completed at least one frame.
    void noteCompletedFrames(int frames);
    // The silence timer's timeout: no frame was completed for the silence limit.
    void dropSilentConnection();
    // At a tick that finds an attempt still pending: it counts as a failure of that server.
    void abandonPendingAttempt();

    // The message handlers, one w_wraper each.
    void onLogin(wsdk::result r);
    void onHeartbeat(wsdk::result r);
    void onWeather(wsdk::result r);
    void onSubscribe(wsdk::result r);
    void onDesubscribe(wsdk::result r);
    void onSubscribed(wsdk::result r);
    void onWeatherDebug(wsdk::result r);
    void onEmergency(wsdk::result r);
    void onInitclient(wsdk::result r);
    void onSubscribeEmergency(wsdk::result r);

    QTcpSocket* socket = nullptr;
    wsdk::protocol protocol;
    QVector<ServerInfo> servers; // fail-over list; the head is the server to try next
    threadsafequeue readQueue; // received chunks waiting to be fed to protocol
    QMutex mutex; // guards the reading step and busy
    bool busy = false; // read() is draining readQueue
    // The chunk being fed and how much of it has been; the rest waits for the next slice.
    QVector<char> pending;
    int pendingPos = 0;
    bool continuationQueued = false; // a queued call of read() will feed the next slice
    int sliceFrames = 1; // the frame limit of the next slice (see wsdk::nextSliceFrames)
    unsigned streams = 0; // connections that came up; a change during a slice means a new stream
    QTimer timer;
    HostLookup lookupHost;
    unsigned lookups = 0; // lookups started; an answer to an earlier one is out of date
    QTimer silence; // single-shot, restarted by every completed frame while connected
    wsdk::ConnectAttempt* attempt = nullptr; // the attempt under way, a child of the client
    unsigned attempts = 0; // connection attempts made (connect() calls)
    bool answered = false; // the server answered the log-in on the current connection
    bool live = false; // the server accepted a log-in on the current connection (see live_s)
    logging::FailureLog failures;
    std::vector<std::unique_ptr<w_wraper>> wrappers;
    // Sockets replaced while read() was draining: read() may still be running inside one of
    // their signals, so they are released only once it has finished.
    QVector<QTcpSocket*> retiredSockets;

    friend class TestTcpClient;
};
