#pragma once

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

class QTcpSocket;
class w_wraper;

// The connection to the push server. Connects to the first server of the stored list and falls
// over to the next one on a socket error or when an attempt is still unanswered at the next tick,
// logs in with the stored client identifier, sends the pages' requests as frames and turns each
// server message into a signal chosen by its type.
// A timer (started by the first beginConnect) replaces a dead connection; whatever ended a
// connection (an error, a close, a broken stream, a failed write, silence), the next attempt
// waits for that timer's tick. A connection that brings no byte for the silence limit is dropped.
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
    void createSocket();
    // Writes a whole frame (see write).
    void sendFrame(std::vector<char> frame);
    // Sends the frame `build` makes from the area id's UTF-8 bytes: dropped silently unless
    // connected, and with one diagnostic line when the area id is too long for a frame.
    void sendAreaRequest(
        const char* sender, const QString& areaid, const std::function<std::vector<char>(const std::string&)>& build);
    void registerHandler(int type, void (tcpclient::*method)(wsdk::result));
    void readIntoQueue();
    bool drainQueue(); // false when the stream broke
    void retireSocket(QTcpSocket* old);
    void deleteRetiredSockets();
    // Ends the current connection (if any) and leaves the next attempt to the tick.
    void dropConnection();
    // The silence timer's timeout: no byte arrived for the silence limit.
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
    QTimer timer;
    QTimer silence; // single-shot, restarted by every received byte while connected
    std::vector<std::unique_ptr<w_wraper>> wrappers;
    // Sockets replaced while read() was draining: read() may still be running inside one of
    // their signals, so they are released only once it has finished.
    QVector<QTcpSocket*> retiredSockets;

    friend class TestTcpClient;
};
