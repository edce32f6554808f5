// Peak memory of taking each hostile reply an update server (or anyone on the way to it) can
// send: a chunked body whose first chunk claims 0x7fffffffffffffff bytes, a header line that
// never ends, a gzip bomb and an endless body. Each of the three replies the programs fetch (the
// version list, a description, a package) is fetched as they fetch it, with the same cap, read
// buffer and time limits, once through Qt's own HTTP client (what the programs used before) and
// once through the bounded one they use now. Every fetch runs in a child process of its own,
// watched from here: a child whose resident set passes the ceiling is stopped and shown as over
// it, and so is one that has not ended within the time limit ("still running").
//
//     bench_update_attacks            the table
//     bench_update_attacks --fetch CLIENT REPLY ATTACK    one fetch (the child)
#include "boundedaccessmanager.h"
#include "buildconfig.h"
#include "cappedreply.h"
#include "fakehttpserver.h"
#include "peakmemory.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QThread>

#include <cstdio>
#include <memory>
#include <sys/resource.h>

namespace {

const qint64 ceilingBytes = qint64(1) << 30;
const int timeLimitMs = 45000;
const qint64 packageBufferBytes = 256 * 1024; // what the updater lets a package reply hold

const QStringList clients{QStringLiteral("qt"), QStringLiteral("bounded")};
const QStringList replies{QStringLiteral("list"), QStringLiteral("description"), QStringLiteral("package")};
const QStringList attacks{QStringLiteral("none"), QStringLiteral("chunked-size lie"),
    QStringLiteral("endless header line"), QStringLiteral("gzip bomb"), QStringLiteral("endless body")};

FakeHttpServer::Reply attackReply(const QString& attack)
{
    using Reply = FakeHttpServer::Reply;
    if (attack == QLatin1String("chunked-size lie"))
        return Reply::chunkedLie("1.0.0.5,");
    if (attack == QLatin1String("endless header line"))
        return Reply::endlessHead("x");
    if (attack == QLatin1String("gzip bomb"))
        return Reply::gzipBomb();
    if (attack == QLatin1String("endless body"))
        return Reply::endless("1.0.0.5,");
    return Reply::ok("1.0.0.5,1.0.0.6");
}

double megabytes(qint64 bytes)
{
    return double(bytes) / (1 << 20);
}

// The child: one fetch, then its peak resident set and how the fetch ended on standard output.
int fetch(int argc, char** argv)
{
    // However the watch is late, a child never takes more than this much address space.
    const rlimit limit{rlim_t(3) << 30, rlim_t(3) << 30};
    setrlimit(RLIMIT_AS, &limit);
    QCoreApplication app(argc, argv);
    const QString client = QString::fromLatin1(argv[2]);
    const QString kind = QString::fromLatin1(argv[3]);
    const QString attack = QString::fromLatin1(argv[4]);
    FakeHttpServer server;
    server.listen();
    server.replyAlways(attackReply(attack));

    const buildconfig::Values& built = buildconfig::builtIn();
    const bool package = kind == QLatin1String("package");
    std::unique_ptr<QNetworkAccessManager> manager(
        client == QLatin1String("qt") ? new QNetworkAccessManager : new util::BoundedAccessManager);
    QNetworkReply* reply = manager->get(QNetworkRequest(QUrl(server.baseUrl() + QStringLiteral("/fetch"))));
    util::CappedReply* capped = util::CappedReply::attach(reply,
        package ? built.updatePackageMaxBytes : built.updateTextMaxBytes, package ? packageBufferBytes : 64 * 1024);
    capped->limitTime({package ? built.updateDownloadIdleMs : built.updateTextIdleMs, built.updateMinRateWindowMs,
        built.updateMinRateBytes});
    if (package) // written out as it comes, as the updater does: here to nowhere
        QObject::connect(reply, &QNetworkReply::readyRead, capped, [capped] { capped->read(); });
    else
        capped->collectBody();
    QObject::connect(reply, &QNetworkReply::finished, &app, &QCoreApplication::quit);
    app.exec();
    const QString ended = capped->exceeded()       ? capped->exceededText()
        : reply->error() != QNetworkReply::NoError ? reply->errorString()
                                                   : QStringLiteral("received");
    std::printf("%lld %s\n", peakmemory::peakBytes(), qPrintable(ended));
    return 0;
}

struct Outcome
{
    qint64 peak = 0;
    QString ended;
};

// Runs one fetch in a child and watches its resident set.
Outcome watch(const QString& client, const QString& kind, const QString& attack)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--fetch"), client, kind, attack});
    child.waitForStarted(60000);
    const qint64 pid = child.processId();
    Outcome outcome;
    QElapsedTimer clock;
    clock.start();
    while (!child.waitForFinished(20)) {
        outcome.peak = qMax(outcome.peak, peakmemory::peakBytesOf(pid));
        const bool over = outcome.peak > ceilingBytes;
        if (over || clock.elapsed() > timeLimitMs) {
            outcome.ended = over ? QStringLiteral("stopped: over the ceiling")
                                 : QStringLiteral("stopped: still running after %1 s").arg(timeLimitMs / 1000);
            child.kill();
            child.waitForFinished(60000);
            return outcome;
        }
    }
    if (child.exitStatus() != QProcess::NormalExit) {
        outcome.ended = QStringLiteral("crashed (out of address space?)");
        return outcome;
    }
    const QStringList said = QString::fromLocal8Bit(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
    outcome.peak = qMax(outcome.peak, said.value(0).toLongLong());
    outcome.ended = said.mid(1).join(QLatin1Char(' '));
    return outcome;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && qstrcmp(argv[1], "--fetch") == 0)
        return fetch(argc, argv);
    QCoreApplication app(argc, argv);
    std::printf("peak resident set of a process taking one reply (ceiling %.0f MB, time limit %d s)\n",
        megabytes(ceilingBytes), timeLimitMs / 1000);
    std::printf("%-12s %-20s %-8s %10s  %s\n", "reply", "attack", "client", "peak MB", "how it ended");
    bool bounded = true;
    for (const QString& kind : replies) {
        for (const QString& attack : attacks) {
            for (const QString& client : clients) {
                const Outcome outcome = watch(client, kind, attack);
                std::printf("%-12s %-20s %-8s %10.1f  %s\n", qPrintable(kind), qPrintable(attack), qPrintable(client),
                    megabytes(outcome.peak), qPrintable(outcome.ended));
                std::fflush(stdout);
                if (client == QLatin1String("bounded") && outcome.ended.startsWith(QLatin1String("stopped")))
                    bounded = false;
            }
        }
    }
    return bounded ? 0 : 1;
}
