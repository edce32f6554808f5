// The demo server: the push server on nimbra's built-in push address and the version and update
// server on its built-in update address, unless told otherwise.
//   nimbra-demo-server [--host ADDRESS] [--port N] [--warning-after S] [--cancel-after S] [--heartbeat S]
//                      [--http-host ADDRESS] [--http-port N] [--announce V1,V2,...] [--packages DIR]

#include "buildconfig.h"
#include "demohttp.h"
#include "demoserver.h"

#include <QCommandLineParser>
#include <QCoreApplication>

#include <cstdio>

// Reads the options into a DemoServer::Options and a DemoHttpOptions, then starts both servers. A
// bad value exits with code 2 and a port that cannot be bound exits with 1, before the event loop
// runs. Both servers live on main's stack for the whole run of app.exec().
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
    const QCommandLineOption heartbeat(QStringLiteral("heartbeat"),
        QStringLiteral("Seconds without other traffic before a heartbeat."), QStringLiteral("s"), QStringLiteral("30"));
    const QCommandLineOption httpHost(QStringLiteral("http-host"),
        QStringLiteral("Address the version and update server listens on."), QStringLiteral("address"),
        buildconfig::values().updateHost);
    const QCommandLineOption httpPort(QStringLiteral("http-port"),
        QStringLiteral("Port of the version and update server."), QStringLiteral("n"),
        QString::number(buildconfig::values().updatePort));
    const QCommandLineOption announce(QStringLiteral("announce"),
        QStringLiteral("Versions the version check announces, comma-separated (none by default)."),
        QStringLiteral("versions"));
    const QCommandLineOption packages(QStringLiteral("packages"),
        QStringLiteral("Folder with <version>.txt descriptions and <version>.zip packages for the updater."),
        QStringLiteral("dir"));
    parser.addOptions({host, port, warningAfter, cancelAfter, heartbeat, httpHost, httpPort, announce, packages});
    parser.process(app);

    // Turns a seconds option into milliseconds and accepts fractions, so "--warning-after 2.5"
    // gives 2500. Anything that is not a number, or lies outside 0..86400, ends the process with
    // code 2. The upper bound keeps value * 1000 (at most 86400000) inside an int.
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
    // A heartbeat below one second is raised to 1000 ms, so "--heartbeat 0" still gives one
    // heartbeat a second instead of a zero interval.
    options.heartbeatMs = qMax(1000, seconds(heartbeat));

    bool portOk = false;
    const uint portNumber = parser.value(port).toUInt(&portOk);
    // A QHostAddress built from text that is not an address is null, which catches a bad --host. A
    // failed toUInt or a number above 65535 catches a bad --port.
    const QHostAddress address(parser.value(host));
    if (!portOk || portNumber > 65535 || address.isNull()) {
        std::fprintf(stderr, "bad --host or --port\n");
        return 2;
    }

    // Both HTTP settings are checked before either server listens, so a bad HTTP flag exits before
    // any socket is opened.
    DemoHttpOptions httpOptions;
    // Without --announce the list keeps its default. With it, "1.2,1.3" becomes two entries, and
    // an empty value becomes one empty entry.
    if (parser.isSet(announce))
        httpOptions.announced = parser.value(announce).split(QLatin1Char(','));
    httpOptions.packageDir = parser.value(packages);
    // portOk is set again here by toUInt, this time for the HTTP port.
    const uint httpPortNumber = parser.value(httpPort).toUInt(&portOk);
    const QHostAddress httpAddress(parser.value(httpHost));
    if (!portOk || httpPortNumber > 65535 || httpAddress.isNull()) {
        std::fprintf(stderr, "bad --http-host or --http-port\n");
        return 2;
    }

    DemoServer server(options);
    // Each event line is flushed at once, so it reaches a pipe or log as it happens rather than
    // when the process exits.
    QObject::connect(&server, &DemoServer::event, [](const QString& line) {
        std::printf("demo-server: %s\n", qPrintable(line));
        std::fflush(stdout);
    });
    if (!server.listen(address, quint16(portNumber))) {
        std::fprintf(stderr, "demo-server: cannot listen on %s:%u\n", qPrintable(address.toString()), portNumber);
        return 1;
    }
    // server.port() reads back the bound port, so with "--port 0" the line shows the port that was
    // actually picked.
    std::printf("demo-server: listening on %s:%u\n", qPrintable(address.toString()), unsigned(server.port()));

    FakeHttpServer http;
    // The handler captures httpOptions by reference. This holds because app.exec() runs while
    // main's locals are still alive.
    http.setHandler([&httpOptions](const FakeHttpServer::Request& request) {
        const FakeHttpServer::Reply reply = demoHttpReply(request, httpOptions);
        std::printf(
            "demo-server: http %s %s -> %d\n", request.method.constData(), qPrintable(request.path()), reply.status);
        std::fflush(stdout);
        return reply;
    });
    // Each request is answered as it comes; the server keeps no record of them.
    QObject::connect(&http, &FakeHttpServer::requestReceived, &http, [&http] { http.clearRequests(); });
    // FakeHttpServer::listen takes the port first and the address second, the reverse of
    // DemoServer::listen.
    if (!http.listen(quint16(httpPortNumber), httpAddress)) {
        std::fprintf(
            stderr, "demo-server: cannot listen on %s:%u\n", qPrintable(httpAddress.toString()), httpPortNumber);
        return 1;
    }
    std::printf(
        "demo-server: version and update server on %s:%u\n", qPrintable(httpAddress.toString()), unsigned(http.port()));
    std::fflush(stdout);
    return app.exec();
}
