// The demo push server: nimbra's built-in push server address unless told otherwise.
//   nimbra-demo-server [--host ADDRESS] [--port N] [--warning-after S] [--cancel-after S] [--heartbeat S]

#include "buildconfig.h"
#include "demoserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("nimbra demo push server"));
    parser.addHelpOption();
    const QCommandLineOption host(QStringLiteral("host"), QStringLiteral("Address to listen on."),
        QStringLiteral("address"), buildconfig::values().pushHost);
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("Port to listen on."), QStringLiteral("n"),
        QString::number(buildconfig::values().pushPort));
    const QCommandLineOption warningAfter(QStringLiteral("warning-after"),
        QStringLiteral("Seconds from a login to the warning push."), QStringLiteral("s"), QStringLiteral("5"));
    const QCommandLineOption cancelAfter(QStringLiteral("cancel-after"),
        QStringLiteral("Seconds from a warning to its cancellation."), QStringLiteral("s"), QStringLiteral("90"));
    const QCommandLineOption heartbeat(QStringLiteral("heartbeat"), QStringLiteral("Seconds between heartbeats."),
        QStringLiteral("s"), QStringLiteral("30"));
    parser.addOptions({host, port, warningAfter, cancelAfter, heartbeat});
    parser.process(app);

    const auto seconds = [&](const QCommandLineOption& option) {
        bool ok = false;
        const double value = parser.value(option).toDouble(&ok);
        if (!ok || value < 0 || value > 86400) {
            std::fprintf(stderr, "--%s needs a number of seconds\n", qPrintable(option.names().first()));
            std::exit(2);
        }
        return int(value * 1000);
    };
    DemoServer::Options options;
    options.warningAfterMs = seconds(warningAfter);
    options.cancelAfterMs = seconds(cancelAfter);
    options.heartbeatMs = qMax(1000, seconds(heartbeat));

    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    const QHostAddress address(parser.value(host));
    if (!portOk || portNumber > 65535 || address.isNull()) {
        std::fprintf(stderr, "bad --host or --port\n");
        return 2;
    }

    DemoServer server(options);
    QObject::connect(&server, &DemoServer::event, [](const QString& line) {
        std::printf("demo-server: %s\n", qPrintable(line));
        std::fflush(stdout);
    });
    if (!server.listen(address, quint16(portNumber))) {
        std::fprintf(stderr, "demo-server: cannot listen on %s:%u\n", qPrintable(address.toString()), portNumber);
        return 1;
    }
    std::printf("demo-server: listening on %s:%u\n", qPrintable(address.toString()), unsigned(server.port()));
    std::fflush(stdout);
    return app.exec();
}
