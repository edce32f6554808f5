// How long the updater's window stops answering when a description arrives: the real window
// in-process against a loopback server, with descriptions up to the cap that are hardest to lay
// out. A timer ticks every 5 ms meanwhile; the longest gap between two ticks, from the request
// until the text has been laid out and painted, is the time the window could not answer input.
// Prints one line per description: its kind, its size, the longest stall in milliseconds.
#include "buildconfig.h"
#include "dialog.h"
#include "fakehttpserver.h"
#include "settingssandbox.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>

#include <cstdio>

namespace {

struct Description
{
    const char* kind;
    QByteArray body;
};

QByteArray repeatedTo(const QByteArray& pattern, int size)
{
    QByteArray bytes;
    while (bytes.size() < size)
        bytes += pattern;
    bytes.truncate(size);
    return bytes;
}

// The longest stall of the window while it fetches and shows `body`.
qint64 longestStall(const QByteArray& body, const QString& appDir)
{
    FakeHttpServer server;
    server.listen();
    server.setHandler([body](const FakeHttpServer::Request& request) {
        return request.path() == QLatin1String("/getversiondesc") ? FakeHttpServer::Reply::ok(body)
                                                                  : FakeHttpServer::Reply::never();
    });
    buildconfig::Values values = buildconfig::builtIn();
    values.updatePackageUrlTemplate = server.baseUrl() + QStringLiteral("/downloadfile?version=%1");
    values.updateDescriptionUrlTemplate = server.baseUrl() + QStringLiteral("/getversiondesc?version=%1");
    buildconfig::ScopedOverride override(values);
    update::Environment environment;
    environment.applicationDir = appDir;
    environment.runningImage = appDir + QStringLiteral("/updater");
    environment.starter = [](const QString&, const QStringList&, QString*) { return true; };
    environment.exit = [](int) {};

    Dialog dialog({QStringLiteral("2.0")}, nullptr, environment);
    dialog.show();
    auto* text = dialog.findChild<QTextEdit*>();
    const QString first = text->toPlainText();
    QElapsedTimer clock;
    clock.start();
    qint64 last = 0;
    qint64 longest = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        longest = qMax(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    tick.start(5);
    // Until two seconds after the text changed, or after the server answered when the description
    // is refused (or 10 minutes).
    qint64 doneAt = -1;
    QObject::connect(&server, &FakeHttpServer::requestReceived, [&] { doneAt = clock.elapsed(); });
    while (clock.elapsed() < 600000) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        if (text->toPlainText() != first && doneAt < 0)
            doneAt = clock.elapsed();
        if (doneAt >= 0 && clock.elapsed() - doneAt > 2000)
            break;
    }
    return qMax(longest, clock.elapsed() - last);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    SettingsSandbox sandbox;
    QTemporaryDir dir;
    qputenv("TMPDIR", QFile::encodeName(dir.path()));
    const QString appDir = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(appDir);
    const int cap = int(buildconfig::builtIn().updateTextMaxBytes);
    const QList<Description> descriptions{
        {"words", repeatedTo("a list of the changes in this version, ", cap)},
        {"one line without a break", repeatedTo("a", cap)},
        {"Chinese without a blank", repeatedTo("更新日志", cap)},
        {"long words", repeatedTo(QByteArray(190, 'w') + ' ', cap)},
        {"one line, over the cap", repeatedTo("a", 16 * cap)},
    };
    for (const Description& description : descriptions) {
        const qint64 stall = longestStall(description.body, appDir);
        std::printf("%-28s %8d bytes  longest stall %6lld ms\n", description.kind, int(description.body.size()), stall);
        std::fflush(stdout);
    }
    return 0;
}
