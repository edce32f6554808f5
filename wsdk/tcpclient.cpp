/*
 * The push client. It walks the configured server list and resolves host names into one entry per
 * address. Each entry is connected to through a ConnectAttempt whose descriptor a QTcpSocket
 * adopts, and the client then logs in. readyRead data goes into a queue that read() drains through
 * the protocol in time-bounded slices, and the handlers re-emit messages as signals. A repeating
 * timer runs checkState(), which replaces a dead or stalled connection, and a single-shot silence
 * timer drops a connection that completes no frame. A failure removes the head of the list so the
 * next tick tries the next server. The busy flag keeps a nested read() from draining twice and
 * holds back the deletion of replaced sockets.
 */
#include "tcpclient.h"

#include "buildconfig.h"
#include "connectattempt.h"
#include "diagnostic.h"
#include "keepalive.h"
#include "msgtype.h"
#include "mutexlocker.h"
#include "readslice.h"
#include "settings.h"
#include "w_wraper.h"

#include <QElapsedTimer>
#include <QHostAddress>
#include <QHostInfo>
#include <QTcpSocket>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <unistd.h>

namespace {

// Only these three errors get their own prefix; every other error is logged as "other".
QByteArray errorPrefix(QAbstractSocket::SocketError e)
{
    switch (e) {
    case QAbstractSocket::ConnectionRefusedError:
        return "tcpclient::error{ QAbstractSocket::ConnectionRefusedError: ";
    case QAbstractSocket::RemoteHostClosedError:
        return "tcpclient::error{ QAbstractSocket::RemoteHostClosedError: ";
    case QAbstractSocket::HostNotFoundError:
        return "tcpclient::error{ QAbstractSocket::HostNotFoundError: ";
    default:
        return "tcpclient::error{ other: ";
    }
}

// The 16-bit count of an area frame cannot describe a longer area id: such a request is dropped.
bool areaIdFits(const QByteArray& areaid, const char* sender)
{
    // maxAreaIdBytes is 65535, the largest count a uint16 holds.
    if (areaid.size() <= wsdk::maxAreaIdBytes)
        return true;
    logging::diagnosticLine(QString::fromUtf8(QByteArray("tcpclient::") + sender + ": area id of "
        + QByteArray::number(areaid.size()) + " bytes is too long for a frame (at most "
        + QByteArray::number(wsdk::maxAreaIdBytes) + "), request dropped"));
    return false;
}

std::string utf8(const QString& text)
{
    return text.toUtf8().toStdString();
}

// Stops the program when no push server is configured: there would be nothing to connect to.
[[noreturn]] void stopWithoutServers()
{
    // stdout is flushed first so its pending output comes before the message; _Exit then ends the
    // process without running destructors or exit handlers.
    std::fflush(stdout);
    std::fputs("ASSERT failure in tcpclient: \"ss.length() != 0\", no push server is configured\n", stderr);
    std::fflush(stderr);
    std::_Exit(EXIT_FAILURE);
}

} // namespace

tcpclient::tcpclient()
    : QObject(nullptr)
    , state(STATE_DISCONNECTED)
    , failures(buildconfig::values().failureRepeatLogMs)
{
    createSocket();

    // Each type gets its own wrapper; both emergency types share onEmergency(), which tells them
    // apart by r.type.
    registerHandler(wsdk::MSG_LOGIN, &tcpclient::onLogin);
    registerHandler(wsdk::MSG_HEARTBEAT, &tcpclient::onHeartbeat);
    registerHandler(wsdk::MSG_WEATHER, &tcpclient::onWeather);
    registerHandler(wsdk::MSG_SUBSCRIBE, &tcpclient::onSubscribe);
    registerHandler(wsdk::MSG_DESUBSCRIBE, &tcpclient::onDesubscribe);
    registerHandler(wsdk::MSG_SUBSCRIBED, &tcpclient::onSubscribed);
    registerHandler(wsdk::MSG_WEATHER_DEBUG, &tcpclient::onWeatherDebug);
    registerHandler(wsdk::MSG_EMERGENCY, &tcpclient::onEmergency);
    registerHandler(wsdk::MSG_EMERGENCY_CANCEL, &tcpclient::onEmergency);
    registerHandler(wsdk::MSG_INITCLIENT, &tcpclient::onInitclient);
    registerHandler(wsdk::MSG_SUBSCRIBE_EMERGENCY, &tcpclient::onSubscribeEmergency);

    const QVector<ServerInfo> ss = Settings::instance().getServerInfos();
    if (ss.length() == 0)
        stopWithoutServers();
    servers = ss;

    // connectToHead() resolves through this member; with the client as context, Qt does not call
    // back once the client is destroyed.
    lookupHost = [this](const QString& host, std::function<void(const QHostInfo&)> done) {
        QHostInfo::lookupHost(host, this, std::move(done));
    };

    // The timer repeats, so checkState() runs every reconnectIntervalMs.
    connect(&timer, &QTimer::timeout, this, &tcpclient::checkState);
    timer.setInterval(buildconfig::values().reconnectIntervalMs);

    // Single-shot: each completed frame restarts it, so it fires only after silenceLimitMs without
    // one.
    silence.setSingleShot(true);
    silence.setInterval(buildconfig::values().silenceLimitMs);
    connect(&silence, &QTimer::timeout, this, &tcpclient::dropSilentConnection);
}

tcpclient::~tcpclient()
{
    timer.stop();
    // Deleting the attempt closes any descriptor it still holds.
    delete attempt;
    if (socket) {
        // Disconnected first, so that signals the socket sends while it is destroyed do not reach
        // this half-destroyed client.
        socket->disconnect(this);
        delete socket;
    }
    deleteRetiredSockets();
}

void tcpclient::createSocket()
{
    // The old socket is cut off from the client so its late signals are ignored, and it is retired
    // rather than deleted at once.
    if (socket) {
        socket->disconnect(this);
        retireSocket(socket);
    }
    socket = new QTcpSocket();
    connect(socket, &QTcpSocket::connected, this, &tcpclient::connected);
    connect(socket, &QTcpSocket::disconnected, this, &tcpclient::disconnected);
    connect(socket, &QTcpSocket::errorOccurred, this, &tcpclient::error);
    connect(socket, &QTcpSocket::readyRead, this, &tcpclient::read);
}

void tcpclient::retireSocket(QTcpSocket* old)
{
    // While read() is draining, old sockets wait in retiredSockets until read() has cleared busy.
    if (busy)
        retiredSockets.append(old);
    else
        old->deleteLater();
}

void tcpclient::deleteRetiredSockets()
{
    for (QTcpSocket* old : qAsConst(retiredSockets))
        old->deleteLater();
    retiredSockets.clear();
}

void tcpclient::registerHandler(int type, void (tcpclient::*method)(wsdk::result))
{
    // wrappers owns each wrapper; the protocol keeps only its pointer, which lives as long as the
    // client.
    wrappers.push_back(std::make_unique<w_wraper>(this, method));
    protocol.registerHandler(type, wrappers.back().get());
}

void tcpclient::beginConnect()
{
    // Refilled from the settings once every server has been tried and removed.
    if (servers.isEmpty())
        servers = Settings::instance().getServerInfos();
    // Only a disconnected client starts a new connection; the timer runs either way so that later
    // ticks retry.
    if (!servers.isEmpty() && state == STATE_DISCONNECTED) {
        state = STATE_CONNECTING;
        if (socket->isOpen())
            socket->abort();
        socket->disconnectFromHost();
        connectToHead();
    }
    if (!timer.isActive())
        timer.start();
}

void tcpclient::connectToHead()
{
    const ServerInfo server = servers.first();
    // A literal address needs no lookup; a host name gives a null QHostAddress.
    if (!QHostAddress(server.host).isNull()) {
        connectSocketTo(server);
        return;
    }
    // Each lookup gets a number; hostLookedUp() ignores any answer whose number is no longer
    // current.
    const unsigned lookup = ++lookups;
    lookupHost(server.host, [this, lookup, server](const QHostInfo& info) { hostLookedUp(lookup, server, info); });
}

void tcpclient::hostLookedUp(unsigned lookup, const ServerInfo& server, const QHostInfo& info)
{
    if (lookup != lookups || state != STATE_CONNECTING || servers.isEmpty() || servers.first().host != server.host
        || servers.first().port != server.port)
        return; // a tick or an error has moved on meanwhile
    QVector<ServerInfo> candidates;
    for (const QHostAddress& address : info.addresses())
        candidates.append(ServerInfo{address.toString(), server.port});
    // A name that resolves to nothing is dropped from the list, so the next tick tries the next
    // server.
    if (candidates.isEmpty()) {
        logging::diagnosticLine(
            QString::fromUtf8(errorPrefix(QAbstractSocket::HostNotFoundError) + info.errorString().toUtf8() + " }"));
        logFailure(info.errorString());
        state = STATE_DISCONNECTED;
        servers.removeFirst();
        return;
    }
    servers.removeFirst();
    // Prepending from the last keeps the resolver's order: addresses A, B in place of S in S, T
    // give A, B, T, and a failed address is removed on its own.
    for (int i = candidates.size() - 1; i >= 0; --i)
        servers.prepend(candidates[i]);
    connectSocketTo(servers.first());
}

void tcpclient::connectSocketTo(const ServerInfo& server)
{
    // Only one attempt exists at a time, so only the newest one's signals reach the client.
    dropAttempt();
    ++attempts;
    attempt = new wsdk::ConnectAttempt(QHostAddress(server.host), quint16(server.port), this);
    connect(attempt, &wsdk::ConnectAttempt::succeeded, this, &tcpclient::attemptSucceeded);
    connect(attempt, &wsdk::ConnectAttempt::failed, this, &tcpclient::attemptFailed);
    attempt->start();
}

void tcpclient::attemptSucceeded()
{
    // Taken before dropAttempt(), since destroying the attempt closes any descriptor it still
    // holds.
    const qintptr descriptor = attempt->takeDescriptor();
    dropAttempt();
    // The socket did not take the descriptor, so it is closed here and the failure goes the usual
    // way.
    if (!socket->setSocketDescriptor(descriptor, QAbstractSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(int(descriptor));
        connectionFailed(socket->error(), socket->errorString());
        return;
    }
    // The adopted socket is already connected, so the login sequence runs from here.
    connected();
}

void tcpclient::attemptFailed(QAbstractSocket::SocketError e, const QString& text)
{
    dropAttempt();
    connectionFailed(e, text);
}

void tcpclient::dropAttempt()
{
    if (!attempt)
        return;
    attempt->disconnect(this);
    attempt->deleteLater(); // it may be the sender of the signal being handled
    attempt = nullptr;
}

void tcpclient::connected()
{
    // live comes only from a LOGIN answer, so a new connection starts as not live.
    endLive();
    state = STATE_CONNECTED;
    // Until the LOGIN answer arrives, logFailure() reports this connection as failed rather than
    // lost.
    answered = false;
    // Whatever the previous connection left unread must not be taken for this one's stream.
    dropUnfedData();
    // drainSlice() compares streams to notice a connection that came up while a handler ran.
    ++streams;
    // A frame half received on the previous connection must not absorb this stream's first bytes.
    protocol.reset();
    const buildconfig::Values& built = buildconfig::values();
    if (!wsdk::enableKeepAlive(*socket, {built.keepAliveIdleSecs, built.keepAliveIntervalSecs, built.keepAliveProbes}))
        logging::diagnosticLine(QStringLiteral("tcpclient::connected{ TCP keep-alive could not be turned on }"));
    // From here the server has silenceLimitMs to complete a frame, or dropSilentConnection() ends
    // the connection.
    silence.start();
    sendFrame(protocol.packLogin(utf8(Settings::instance().getIden())));
}

void tcpclient::disconnected()
{
    endLive();
    state = STATE_DISCONNECTED;
    silence.stop();
}

void tcpclient::endLive()
{
    if (!live)
        return;
    live = false;
    emit live_s(false);
}

void tcpclient::error(QAbstractSocket::SocketError e)
{
    connectionFailed(e, socket->errorString());
}

void tcpclient::connectionFailed(QAbstractSocket::SocketError e, const QString& text)
{
    logging::diagnosticLine(QString::fromUtf8(errorPrefix(e) + text.toUtf8() + " }"));
    logFailure(text);
    // The head server is removed, so the next tick's checkState() connects to the next one with a
    // fresh socket.
    state = STATE_DISCONNECTED;
    silence.stop();
    if (!servers.isEmpty())
        servers.removeFirst();
}

void tcpclient::checkState()
{
    // A live connection needs nothing on this tick.
    if (state == STATE_CONNECTED && socket->state() == QAbstractSocket::ConnectedState)
        return;
    // Messages that the ended connection brought are still being handled: a new connection would
    // drop them, so it waits for a tick after they are done.
    if (!busy && hasUnfedData())
        return;
    // Still connecting at a tick means the head server gave no answer within a whole interval.
    if (state == STATE_CONNECTING)
        abandonPendingAttempt();
    dropAttempt();
    if (socket->isOpen()) {
        socket->disconnectFromHost();
        socket->abort();
        socket->close();
    }
    endLive();
    state = STATE_DISCONNECTED;
    ++lookups; // an answer still to come is for the attempt given up here
    // Every reconnection gets a fresh socket; the old one is retired.
    createSocket();
    beginConnect();
}

void tcpclient::write(char* bytes, int len)
{
    if (len <= 0)
        return;
    // A partial write is followed by another for the rest; a write of nothing or an error drops
    // the connection.
    for (;;) {
        const qint64 n = socket->write(bytes, len);
        if (n == len)
            return;
        if (n <= 0) {
            logFailure(QStringLiteral("a write to the server failed"));
            dropConnection();
            return;
        }
        bytes += n;
        len -= int(n);
    }
}

void tcpclient::read()
{
    {
        // The mutex guards the queue and busy across the two locked sections.
        mutexlocker lock(&mutex);
        readIntoQueue();
        if (busy)
            return; // an outer call is draining and takes this chunk in turn
        busy = true;
    }
    const buildconfig::Values& built = buildconfig::values();
    QElapsedTimer clock;
    clock.start();
    // sliceFrames is kept within 1 and readSliceFrames; a readSliceFrames of 0 still gives a limit
    // of 1.
    const int limit = std::clamp(sliceFrames, 1, std::max(1, built.readSliceFrames));
    int frames = 0;
    const bool intact = drainSlice(limit, clock, frames);
    if (frames > 0)
        emit handedOn_s();
    // With readSliceMs at 8, the budget handed on is 8,000,000 ns.
    sliceFrames = wsdk::nextSliceFrames(
        limit, frames, clock.nsecsElapsed(), qint64(built.readSliceMs) * 1000000, built.readSliceFrames);
    {
        mutexlocker lock(&mutex);
        busy = false;
        // A socket does not signal readyRead again while its readyRead is being handled, so what
        // arrived during a handler's nested event loop is still waiting in the socket.
        readIntoQueue();
    }
    // Only now, with busy cleared, can the retired sockets be deleted.
    deleteRetiredSockets();
    if (!intact) {
        logging::diagnosticLine(
            QString::fromUtf8("tcpclient::read{ broken stream: a frame announced a length below 0 or above "
                + QByteArray::number(wsdk::maxBodyLength) + " bytes; reconnecting at the next tick }"));
        logFailure(QStringLiteral("the server sent a broken stream"));
        // The connection is aborted at once, and the next tick's checkState() reconnects.
        dropConnection();
        return;
    }
    // continuationQueued keeps at most one continuation waiting in the event loop.
    if (hasUnfedData() && !continuationQueued) {
        // The rest waits for the next turn of the event loop: painting, timers and input first.
        continuationQueued = true;
        QMetaObject::invokeMethod(
            this,
            [this] {
                continuationQueued = false;
                read();
            },
            Qt::QueuedConnection);
    }
}

bool tcpclient::hasUnfedData()
{
    // Data is unfed while the current chunk is partly taken or more chunks are queued.
    return pendingPos < pending.size() || !readQueue.isEmpty();
}

void tcpclient::dropConnection()
{
    silence.stop();
    if (socket->isOpen())
        socket->abort();
    // Disconnected, so the next checkState() tick replaces the socket and connects again.
    state = STATE_DISCONNECTED;
    if (!timer.isActive())
        timer.start();
}

void tcpclient::noteCompletedFrames(int frames)
{
    // Empty and too short frames count too; frames completed after the connection ended do not
    // restart the timer.
    if (frames > 0 && state == STATE_CONNECTED)
        silence.start();
}

void tcpclient::dropSilentConnection()
{
    // A timeout that fires after the connection has already ended is ignored.
    if (state != STATE_CONNECTED)
        return;
    logging::diagnosticLine(QStringLiteral("tcpclient::read{ no complete frame received for %1 ms: the connection "
                                           "is taken as broken; reconnecting at the next tick }")
                                .arg(silence.interval()));
    logFailure(QStringLiteral("no complete frame received for %1 ms").arg(silence.interval()));
    dropConnection();
}

void tcpclient::abandonPendingAttempt()
{
    if (servers.isEmpty())
        return;
    logFailure(QStringLiteral("no answer before the next attempt"));
    // The unanswered server is removed, so the next attempt goes to the next one.
    const ServerInfo server = servers.takeFirst();
    logging::diagnosticLine(QStringLiteral("tcpclient::checkState{ no answer from %1:%2 before the tick; trying "
                                           "the next server }")
                                .arg(server.host)
                                .arg(server.port));
}

void tcpclient::logFailure(const QString& reason)
{
    // A connection counts as lost only once the server has answered its login; before that it
    // failed.
    const QString way = state == STATE_CONNECTED && answered ? QStringLiteral("lost") : QStringLiteral("failed");
    failures.failed(reason, QStringLiteral("push connection to %1 %2: %3").arg(headName(), way, reason));
    // Every failure also ends the live state.
    endLive();
}

QString tcpclient::headName() const
{
    if (servers.isEmpty())
        return QStringLiteral("(no server)");
    return QStringLiteral("%1:%2").arg(servers.first().host).arg(servers.first().port);
}

void tcpclient::readIntoQueue()
{
    const qint64 available = socket->bytesAvailable();
    if (available <= 0)
        return;
    // One read takes at most INT_MAX bytes; the loop stops early when the socket gives nothing
    // more.
    QVector<char> chunk(int(std::min<qint64>(available, std::numeric_limits<int>::max())));
    int got = 0;
    while (got < chunk.size()) {
        const qint64 n = socket->read(chunk.data() + got, chunk.size() - got);
        if (n <= 0)
            break;
        got += int(n);
    }
    // Shrinks to the bytes actually read, and a read of nothing queues no chunk.
    chunk.resize(got);
    if (chunk.isEmpty())
        return;
    readQueue.push(chunk);
}

bool tcpclient::drainSlice(int maxFrames, const QElapsedTimer& clock, int& frames)
{
    const int budgetMs = buildconfig::values().readSliceMs;
    // The first frame is handled even when the budget is already spent, so each slice makes
    // progress.
    while (frames < maxFrames && (frames == 0 || clock.elapsed() < budgetMs)) {
        if (pendingPos >= pending.size()) {
            pending = readQueue.pop();
            pendingPos = 0;
            // An empty chunk means nothing is left to feed, and the slice ends intact.
            if (pending.isEmpty())
                return true;
        }
        // A copy that shares the bytes: they stay valid when a handler's reconnection clears the queue.
        const QVector<char> chunk = pending;
        const int from = pendingPos;
        const unsigned stream = streams;
        // Messages of types without a handler come back in the step and are dropped here.
        const wsdk::protocol::Step step = protocol.feedUpTo(
            reinterpret_cast<const unsigned char*>(chunk.constData()) + from, chunk.size() - from, 1);
        frames += step.frames;
        // pendingPos is left alone here, since the new connection's dropUnfedData() has already
        // reset it.
        if (stream != streams)
            continue; // a new connection came up meanwhile and dropped whatever the old one left
        noteCompletedFrames(step.frames);
        // consumed counts from `from`, the position this call started at.
        pendingPos = from + step.consumed;
        if (step.broken) {
            // The protocol took the rest of the chunk; the queued chunks belong to the same broken
            // stream.
            dropUnfedData();
            return false;
        }
    }
    return true;
}

void tcpclient::dropUnfedData()
{
    readQueue.clear();
    pending.clear();
    pendingPos = 0;
}

void tcpclient::sendFrame(std::vector<char> frame)
{
    write(frame.data(), int(frame.size()));
}

void tcpclient::sendAreaRequest(
    const char* sender, const QString& areaid, const std::function<std::vector<char>(const std::string&)>& build)
{
    // Requests made while not connected are dropped, not queued.
    if (state != STATE_CONNECTED)
        return;
    const QByteArray id = areaid.toUtf8();
    if (!areaIdFits(id, sender))
        return;
    sendFrame(build(id.toStdString()));
}

void tcpclient::subscribe(QString areaid, double lat, double lng)
{
    // The lambda captures by reference, which holds because sendAreaRequest() calls it before
    // returning.
    sendAreaRequest("subscribe", areaid, [&](const std::string& id) { return protocol.packSubscribe(id, lat, lng); });
}

void tcpclient::desubscribe(QString areaid, double lat, double lng)
{
    sendAreaRequest(
        "desubscribe", areaid, [&](const std::string& id) { return protocol.packDesubscribe(id, lat, lng); });
}

void tcpclient::subscribeEmergency(QString areaArray, QString emergencyArray)
{
    if (state != STATE_CONNECTED)
        return;
    sendFrame(protocol.packSubscribeEmergency(utf8(areaArray), utf8(emergencyArray)));
}

void tcpclient::weather(QString areaid, double lat, double lng)
{
    sendAreaRequest("weather", areaid, [&](const std::string& id) { return protocol.packWeather(id, lat, lng); });
}

void tcpclient::weatherDebug(QString areaid, double lat, double lng, short currSK, short debugSK)
{
    sendAreaRequest("weatherDebug", areaid,
        [&](const std::string& id) { return protocol.packWeatherDebug(id, lat, lng, currSK, debugSK); });
}

void tcpclient::initclient()
{
    if (state != STATE_CONNECTED)
        return;
    wsdk::result r;
    r.type = wsdk::MSG_INITCLIENT;
    r.status = 0;
    r.length = 0;
    // No data: an 11-byte frame that announces 7.
    sendFrame(protocol.packResult(r));
}

void tcpclient::onLogin(wsdk::result r)
{
    // Any LOGIN answer, a refused one included, counts as an answer and ends the failure report.
    answered = true;
    failures.succeeded(QStringLiteral("push connection to %1 is back").arg(headName()));
    // A non-zero status leaves the client not live and keeps the stored identifier.
    if (r.status != 0)
        return;
    if (!live) {
        live = true;
        emit live_s(true);
    }
    // The text of the answer is stored as the identifier that the next login sends.
    Settings::instance().setIden(wsdk::resultText(r));
    // With stored infos the login is reported as done; without them the client asks for
    // INITCLIENT.
    if (!Settings::instance().getInfos().isEmpty())
        emit login_success_s();
    else
        initclient();
}

// A heartbeat does its work by completing a frame, which restarts the silence timer in
// drainSlice().
void tcpclient::onHeartbeat(wsdk::result) { }

void tcpclient::onWeather(wsdk::result r)
{
    emit weather_s(r);
}

void tcpclient::onSubscribe(wsdk::result r)
{
    emit subscribe_s(r);
}

void tcpclient::onDesubscribe(wsdk::result r)
{
    emit desubscribe_s(r);
}

void tcpclient::onSubscribed(wsdk::result r)
{
    emit subscribed_s(r);
}

void tcpclient::onWeatherDebug(wsdk::result r)
{
    emit weatherDebug_s(r);
}

void tcpclient::onEmergency(wsdk::result r)
{
    // A type outside these two emits nothing.
    if (r.type == wsdk::MSG_EMERGENCY)
        emit emergency_s(r);
    else if (r.type == wsdk::MSG_EMERGENCY_CANCEL)
        emit emem_cancel_s(r);
}

void tcpclient::onInitclient(wsdk::result r)
{
    emit initclient_s(r);
}

void tcpclient::onSubscribeEmergency(wsdk::result r)
{
    emit subscribeEmergency_s(r);
}
