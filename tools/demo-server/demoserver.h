#pragma once

#include "demodata.h"
#include "fakepushserver.h"

#include <QHash>
#include <QHostAddress>
#include <QObject>
#include <QTimer>

// The demo push server: logs clients in (assigning identifiers), sends the full subscription list
// on each login, answers initialisation, weather, weather debug, subscription and warning
// subscription requests from the demo data, sends a heartbeat after every heartbeatMs without other
// traffic, and pushes one warning to each
// client a few seconds after its login (or as soon as it subscribes to warnings, when that comes
// later; again after a reconnect, with the same id) until it cancels it later. The wire work is the fake push server's;
// this class only decides what to say.
class DemoServer : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int warningAfterMs = 5000; // from a login to the push of the client's warning
        int cancelAfterMs = 90000; // from the first push of a warning to its cancellation
        int heartbeatMs = 30000; // a heartbeat after this long without other traffic
        QStringList firstPlaces = {QStringLiteral("101010100")}; // a new client's subscriptions
        // Clients without an open connection that are remembered for their return (the oldest
        // goes first); one that comes back after it was forgotten is a new client.
        int offlineClientsKept = 1000;
    };

    explicit DemoServer(const Options& options, QObject* parent = nullptr);

    bool listen(const QHostAddress& address, quint16 port);
    quint16 port() const { return wire.port(); }

signals:
    // One line about what happened, for the console (never an identifier or a frame).
    void event(const QString& line);

private:
    struct Client
    {
        QVector<demo::Area> places;
        QStringList warningAreas;
        QStringList warningKinds;
        demo::Warning warning; // its id is empty until the warning is made
        bool cancelled = false;
        bool warningDue = false; // its time came before it had a warning subscription
        int connection = 0; // the connection of its latest login
    };

    void onFrame(const ClientFrame& frame);
    void login(const ClientFrame& frame);
    void subscribe(Client& client, const ClientFrame& frame);
    void desubscribe(Client& client, const ClientFrame& frame);
    void subscribeWarnings(Client& client, const ClientFrame& frame);
    void pushWarning(const QString& iden, int connection);
    void cancelWarning(const QString& iden);
    QString newIdentifier() const;
    void connectionClosed(int number);
    void keepOffline(const QString& iden);

    Options options;
    FakePushServer wire;
    QHash<QString, Client> clients; // by identifier
    QHash<int, QString> logins; // connection number to identifier
    QStringList offline; // identifiers of clients without a connection, oldest first
};
