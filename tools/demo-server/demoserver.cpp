/*
 * Runs the demo push protocol on FakePushServer. Every frame reaches onFrame, which lets login
 * through and drops any other request from a connection that has not logged in. Three containers
 * share the state: logins maps each open connection to a client identifier, clients holds each
 * identifier's places and warning state, and offline lists identifiers without an open connection,
 * oldest first, for eviction. Login starts a timer that pushes one level-3 warning, and that push
 * starts a second timer that cancels it. Both timers check the client's current connection or
 * state before acting.
 */
#include "demoserver.h"

#include "msgtype.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRandomGenerator>

namespace {

const QByteArray unknownArea = QByteArrayLiteral("unknown area");

// A JSON array of strings, or nothing when the text is anything else.
bool readStringArray(const QByteArray& text, QStringList* out)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(text, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return false;
    out->clear();
    for (const QJsonValue& value : document.array()) {
        if (!value.isString())
            return false;
        *out << value.toString();
    }
    return true;
}

int indexOfArea(const QVector<demo::Area>& areas, const QString& areaid)
{
    for (int i = 0; i < areas.size(); ++i) {
        if (areas.at(i).areaid == areaid)
            return i;
    }
    return -1;
}

} // namespace

DemoServer::DemoServer(const Options& options, QObject* parent)
    : QObject(parent)
    , options(options)
{
    connect(&wire, &FakePushServer::frameReceived, this, &DemoServer::onFrame);
    connect(&wire, &FakePushServer::connectionAccepted, this,
        [this](int number) { emit event(QStringLiteral("connection %1 accepted").arg(number)); });
    connect(&wire, &FakePushServer::connectionClosed, this, &DemoServer::connectionClosed);
    wire.setHeartbeatInterval(options.heartbeatMs);
}

bool DemoServer::listen(const QHostAddress& address, quint16 port)
{
    return wire.listen(address, port);
}

void DemoServer::connectionClosed(int number)
{
    const QString iden = logins.take(number);
    const auto it = clients.constFind(iden);
    // key(iden, 0) returning 0 means no other open connection still maps to this identifier; only
    // then is the record queued for eviction. A connection that never logged in yields an empty
    // iden that is not in clients, so it is skipped.
    if (it != clients.cend() && logins.key(iden, 0) == 0)
        keepOffline(iden); // its last connection closed
    emit event(QStringLiteral("connection %1 closed").arg(number));
}

void DemoServer::keepOffline(const QString& iden)
{
    offline.removeOne(iden);
    offline << iden;
    // qMax turns a negative limit into 0, which evicts every offline record. The removeOne above
    // moves a repeated identifier to the newest end instead of listing it twice.
    while (offline.size() > qMax(0, options.offlineClientsKept))
        clients.remove(offline.takeFirst());
}

void DemoServer::onFrame(const ClientFrame& frame)
{
    wire.clearFrames(); // each frame is handled here; nothing needs the record
    if (!frame.wellFormed) {
        emit event(QStringLiteral("connection %1: malformed frame dropped").arg(frame.connection));
        return;
    }
    if (frame.type == wsdk::MSG_LOGIN) {
        login(frame);
        return;
    }
    const auto who = logins.constFind(frame.connection);
    if (who == logins.cend()) {
        emit event(QStringLiteral("connection %1: request before login dropped").arg(frame.connection));
        return;
    }
    Client& client = clients[*who];
    const QDateTime now = QDateTime::currentDateTime();
    // Looked up for every request type, but only the weather cases use it; an unknown id answers
    // status 1 with "unknown area".
    const demo::Area* area = demo::findArea(QString::fromUtf8(frame.areaId));
    switch (frame.type) {
    case wsdk::MSG_INITCLIENT:
        wire.sendFrameTo(frame.connection, wsdk::MSG_INITCLIENT, 0, demo::initData());
        break;
    case wsdk::MSG_WEATHER:
        if (area)
            wire.sendFrameTo(frame.connection, wsdk::MSG_WEATHER, 0, demo::weatherText(*area, now));
        else
            wire.sendFrameTo(frame.connection, wsdk::MSG_WEATHER, 1, unknownArea);
        break;
    case wsdk::MSG_WEATHER_DEBUG:
        if (area)
            wire.sendFrameTo(
                frame.connection, wsdk::MSG_WEATHER_DEBUG, 0, demo::weatherDebugText(*area, now, frame.debugSK));
        else
            wire.sendFrameTo(frame.connection, wsdk::MSG_WEATHER_DEBUG, 1, unknownArea);
        break;
    case wsdk::MSG_SUBSCRIBE:
        subscribe(client, frame);
        break;
    case wsdk::MSG_DESUBSCRIBE:
        desubscribe(client, frame);
        break;
    case wsdk::MSG_SUBSCRIBE_EMERGENCY:
        subscribeWarnings(client, frame);
        break;
    default:
        emit event(QStringLiteral("connection %1: frame of type %2 ignored").arg(frame.connection).arg(frame.type));
        break;
    }
}

void DemoServer::login(const ClientFrame& frame)
{
    QString iden = QString::fromUtf8(frame.iden);
    // An empty identifier, or one whose record was evicted, gets a fresh identifier and a record
    // seeded from options.firstPlaces, skipping ids not in the catalogue.
    const bool known = !iden.isEmpty() && clients.contains(iden);
    if (!known) {
        iden = newIdentifier();
        Client& fresh = clients[iden];
        for (const QString& areaid : options.firstPlaces) {
            if (const demo::Area* area = demo::findArea(areaid))
                fresh.places << *area;
        }
    }
    offline.removeOne(iden);
    Client& client = clients[iden];
    client.connection = frame.connection;
    // A client may log in on several connections, each mapped to the same identifier.
    // client.connection holds the newest, which the warning timers check.
    logins.insert(frame.connection, iden);
    // The list first, so that the client has stored it when its page starts after the reply.
    wire.sendFrameTo(frame.connection, wsdk::MSG_SUBSCRIBED, 0, demo::subscriptionList(client.places));
    wire.sendFrameTo(frame.connection, wsdk::MSG_LOGIN, 0, iden.toUtf8());
    emit event(QStringLiteral("connection %1: %2 client logged in")
                   .arg(frame.connection)
                   .arg(known ? QStringLiteral("known") : QStringLiteral("new")));
    const int connection = frame.connection;
    // The timer captures the connection, so the push does nothing if the client has since moved to
    // another connection.
    QTimer::singleShot(options.warningAfterMs, this, [this, iden, connection] { pushWarning(iden, connection); });
}

void DemoServer::subscribe(Client& client, const ClientFrame& frame)
{
    const demo::Area* area = demo::findArea(QString::fromUtf8(frame.areaId));
    if (!area) {
        wire.sendFrameTo(frame.connection, wsdk::MSG_SUBSCRIBE, 1, unknownArea);
        return;
    }
    // A place already subscribed is not added twice, but the reply is still status 0 with its
    // place text.
    if (indexOfArea(client.places, area->areaid) < 0)
        client.places << *area;
    wire.sendFrameTo(frame.connection, wsdk::MSG_SUBSCRIBE, 0, demo::placeText(*area));
}

void DemoServer::desubscribe(Client& client, const ClientFrame& frame)
{
    const demo::Area* area = demo::findArea(QString::fromUtf8(frame.areaId));
    if (!area) {
        wire.sendFrameTo(frame.connection, wsdk::MSG_DESUBSCRIBE, 1, unknownArea);
        return;
    }
    const int at = indexOfArea(client.places, area->areaid);
    // Removing a place that was not subscribed still replies with status 0.
    if (at >= 0)
        client.places.remove(at);
    wire.sendFrameTo(frame.connection, wsdk::MSG_DESUBSCRIBE, 0, demo::placeText(*area));
}

void DemoServer::subscribeWarnings(Client& client, const ClientFrame& frame)
{
    QStringList areas;
    QStringList kinds;
    // Both arrays must parse as string arrays, or nothing changes. On success the two lists
    // replace the old ones entirely.
    if (!readStringArray(frame.areaArray, &areas) || !readStringArray(frame.emergencyArray, &kinds)) {
        wire.sendFrameTo(frame.connection, wsdk::MSG_SUBSCRIBE_EMERGENCY, 1, "bad warning subscription");
        return;
    }
    client.warningAreas = areas;
    client.warningKinds = kinds;
    wire.sendFrameTo(frame.connection, wsdk::MSG_SUBSCRIBE_EMERGENCY, 0, demo::warningSubscriptionText(areas, kinds));
    // An earlier push that found no usable subscription left warningDue set, so it is retried now.
    if (client.warningDue)
        pushWarning(logins.value(frame.connection), frame.connection);
}

// The client's warning: for the first place it receives warnings for, of the rainstorm kind when
// it takes that kind, at the orange level (a toast and a card).
void DemoServer::pushWarning(const QString& iden, int connection)
{
    const auto it = clients.find(iden);
    // These guards drop a push for an unknown client, a replaced or closed connection, or a
    // warning that is already cancelled.
    if (it == clients.end() || it->connection != connection || !wire.isOpen(connection) || it->cancelled)
        return;
    Client& client = *it;
    // The warning is made only on the first successful push; later pushes resend it, and only that
    // first push starts the cancel timer.
    if (client.warning.id.isEmpty()) {
        const demo::Area* area = nullptr;
        // Uses the first warning area found in the catalogue, skipping unknown ids.
        for (const QString& areaid : qAsConst(client.warningAreas)) {
            if ((area = demo::findArea(areaid)))
                break;
        }
        if (!area || client.warningKinds.isEmpty()) {
            client.warningDue = true; // pushed once the client subscribes to warnings
            return;
        }
        client.warningDue = false;
        const QString kind
            = client.warningKinds.contains(QStringLiteral("02")) ? QStringLiteral("02") : client.warningKinds.first();
        client.warning = demo::makeWarning(*area, kind, 3, QDateTime::currentDateTime());
        QTimer::singleShot(options.cancelAfterMs, this, [this, iden] { cancelWarning(iden); });
    }
    wire.sendFrameTo(connection, wsdk::MSG_EMERGENCY, 0, demo::warningText(client.warning));
    emit event(QStringLiteral("connection %1: warning pushed").arg(connection));
}

void DemoServer::cancelWarning(const QString& iden)
{
    const auto it = clients.find(iden);
    if (it == clients.end() || it->cancelled)
        return;
    it->cancelled = true;
    // Goes to the client's latest connection with status 1 and the warning's id. cancelled stays
    // set, which stops later pushes and cancels.
    wire.sendFrameTo(it->connection, wsdk::MSG_EMERGENCY_CANCEL, 1, demo::cancellationText(it->warning.id));
    emit event(QStringLiteral("connection %1: warning cancelled").arg(it->connection));
}

QString DemoServer::newIdentifier() const
{
    QByteArray bytes(12, Qt::Uninitialized);
    // Twelve system-random bytes, filled as three 32-bit words and hex-encoded into 24 characters.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), 3);
    return QString::fromLatin1(bytes.toHex());
}
