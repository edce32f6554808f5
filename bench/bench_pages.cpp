// nimbra-bench-pages [--warnings N] [--samples S] [--weather W] [--budget SECONDS] [--toasts] [--toasts-only]
//
// The main view end to end: an in-process Browser with the shipped pages and the float window,
// against the fake push server on loopback. Prints, one figure a line:
//   - push -> page handler entered and push -> warning listed, p50/p99, with 0 and with N warnings
//     in force (toasts off unless --toasts; each sample is a new warning, cancelled after);
//   - the time to list a burst of N warnings;
//   - weather push -> float window updated, p50/p99;
//   - RSS after N and after 2N warnings pushed (distinct ids, toasts on), stopping early when
//     the budget runs out;
//   - RSS before and after W weather pushes, and the settings-file writes they caused.
// Memory is read once the view has gone quiet, after its idle collection of script garbage.
// Each phase that pushes toasts or weather stops early when the budget runs out, and says so.
// --toasts-only measures the memory with toasts on alone, so that the earlier phases' heap does
// not count in it.
// Qt's own messages are dropped so that the figures stand alone on standard output.

#include "browser.h"
#include "buildconfig.h"
#include "caller.h"
#include "demodata.h"
#include "fakepushserver.h"
#include "minibrowser.h"
#include "msgtype.h"
#include "pagefixture.h"
#include "settings.h"
#include "settingssandbox.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QWebFrame>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <limits>
#include <sys/inotify.h>
#include <unistd.h>
#include <vector>

namespace {

// Stamps what the pages report, published into them beside "BBCaller".
class Probe : public QObject
{
    Q_OBJECT

public:
    QElapsedTimer clock;
    qint64 entered = -1;
    qint64 done = -1;
    int listed = -1;

public slots:
    void enter() { entered = clock.nsecsElapsed(); }
    // The page handler has returned; `count` is read afterwards, outside the time taken.
    void finish()
    {
        done = clock.nsecsElapsed();
        listed = -1;
    }
};

const char* indexHooks = "(function(){"
                         "function wrap(name){var f=window[name];window[name]=function(a,b){"
                         "BenchProbe.enter();f(a,b);BenchProbe.finish();};}"
                         "wrap('w_emergency_new');wrap('w_emergency_cancel');})()";
const char* floatHooks = "(function(){var f=window.w_weather;window.w_weather=function(a,b,c){"
                         "BenchProbe.enter();f(a,b,c);BenchProbe.finish();};})()";

long rssKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

double percentile(std::vector<qint64> values, double p)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t at = std::min(values.size() - 1, std::size_t(p * double(values.size() - 1) + 0.5));
    return double(values[at]) / 1e6;
}

void printLatency(const char* what, const std::vector<qint64>& samples)
{
    std::printf("%-52s p50 %8.3f ms   p99 %8.3f ms   (%zu samples)\n", what, percentile(samples, 0.50),
        percentile(samples, 0.99), samples.size());
}

// Counts the writes that reach one file, each of the file's size at that moment, and the shortest
// time between two of them.
class FileWrites
{
public:
    explicit FileWrites(const QString& path)
        : path(path)
    {
        fd = inotify_init1(IN_NONBLOCK);
        if (fd >= 0)
            inotify_add_watch(
                fd, QFile::encodeName(QFileInfo(path).absolutePath()).constData(), IN_CLOSE_WRITE | IN_MOVED_TO);
    }
    ~FileWrites()
    {
        if (fd >= 0)
            ::close(fd);
    }
    // Takes the events since the last call; `now` (ms) files them into per-second windows.
    void poll(qint64 nowMs)
    {
        char buffer[8192];
        // One save of the file shows as two events: the written copy is closed, then renamed into
        // place. Polls come after every push, milliseconds apart, and saves at least the store's
        // delay apart, so every poll that sees the file's events counts one write.
        const QByteArray name = QFile::encodeName(QFileInfo(path).fileName());
        bool written = false;
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                if (e->len && name == e->name)
                    written = true;
                at += ssize_t(sizeof(inotify_event) + e->len);
            }
        }
        if (written) {
            if (writes > 0)
                shortestGapMs = std::min(shortestGapMs, nowMs - lastMs);
            lastMs = nowMs;
            ++writes;
            bytes += QFileInfo(path).size();
        }
    }
    long writes = 0;
    qint64 bytes = 0;
    qint64 shortestGapMs = std::numeric_limits<qint64>::max(); // between two writes
    qint64 lastMs = 0;

private:
    QString path;
    int fd = -1;
};

int readInt(QWebFrame* frame, const char* script)
{
    return frame->evaluateJavaScript(QString::fromLatin1(script)).toInt();
}

struct Bench
{
    FakePushServer server;
    Caller* caller = nullptr;
    Browser* browser = nullptr;
    MiniBrowser* floatWindow = nullptr;
    Probe probe;
    int nextId = 0;
    qint64 budgetNs = 0;

    QWebFrame* indexFrame() const { return browser->page()->mainFrame(); }

    bool waitFor(const std::function<bool()>& condition, int timeoutMs = 60000)
    {
        QElapsedTimer t;
        t.start();
        while (!condition()) {
            if (t.elapsed() > timeoutMs)
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        }
        return true;
    }

    QByteArray warningText(const QString& id, int level)
    {
        const demo::Area& area = *demo::findArea(QStringLiteral("101010100"));
        demo::Warning w = demo::makeWarning(area, QStringLiteral("02"), level, QDateTime::currentDateTime());
        w.id = id;
        return demo::warningText(w);
    }

    // Pushes one frame and waits until the page handler has run; returns {entered, done} in ns.
    std::pair<qint64, qint64> pushAndWait(int type, int status, const QByteArray& data)
    {
        probe.entered = probe.done = -1;
        const qint64 start = probe.clock.nsecsElapsed();
        server.sendFrame(type, status, data);
        waitFor([&] { return probe.done >= 0; });
        probe.listed = listedNow();
        return {probe.entered - start, probe.done - start};
    }

    void latency(const char* label, int samples, int warmUp = 0)
    {
        for (int i = 0; i < warmUp; ++i) {
            const QString id = QStringLiteral("warm-up-%1").arg(++nextId);
            pushAndWait(wsdk::MSG_EMERGENCY, 0, warningText(id, 1 + i % 2));
            pushAndWait(wsdk::MSG_EMERGENCY_CANCEL, 1, demo::cancellationText(id));
        }
        std::vector<qint64> entered;
        std::vector<qint64> listed;
        for (int i = 0; i < samples; ++i) {
            const QString id = QStringLiteral("sample-%1").arg(++nextId);
            const int before = probe.listed;
            const auto t = pushAndWait(wsdk::MSG_EMERGENCY, 0, warningText(id, 1 + i % 2));
            if (probe.listed != before + 1 && before >= 0)
                std::printf("warning %s was not listed\n", qPrintable(id));
            entered.push_back(t.first);
            listed.push_back(t.second);
            pushAndWait(wsdk::MSG_EMERGENCY_CANCEL, 1, demo::cancellationText(id));
        }
        printLatency(qPrintable(QStringLiteral("push -> handler entered, %1").arg(QLatin1String(label))), entered);
        printLatency(qPrintable(QStringLiteral("push -> warning listed,  %1").arg(QLatin1String(label))), listed);
    }

    // Pushes `count` new warnings in bursts; returns how many were listed before the budget (timed
    // from `since`, when given) ran out.
    int fill(int count, int level, const QElapsedTimer* since)
    {
        const int start = listedNow();
        int sent = 0;
        while (sent < count) {
            const int burst = std::min(100, count - sent);
            for (int i = 0; i < burst; ++i) {
                filled.push_back(QStringLiteral("fill-%1").arg(++nextId));
                server.sendFrame(wsdk::MSG_EMERGENCY, 0, warningText(filled.back(), level));
            }
            sent += burst;
            if (!waitFor([&] { return listedNow() >= start + sent; }, 600000))
                break;
            if (since && since->nsecsElapsed() > budgetNs)
                break;
        }
        return listedNow() - start;
    }

    // The warnings the page lists: its list holds entries only around what is scrolled to, so this
    // is the page's own count of the warnings in force.
    int listedNow() const { return readInt(indexFrame(), "pageState.state.warningOrder.length"); }

    // Cancels every warning `fill` listed.
    void cancelFilled()
    {
        for (const QString& id : filled)
            server.sendFrame(wsdk::MSG_EMERGENCY_CANCEL, 1, demo::cancellationText(id));
        filled.clear();
        waitFor([&] { return listedNow() == 0; }, 600000);
    }

    std::vector<QString> filled;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const SettingsSandbox profile; // settings, log and autostart entry stay out of the user's own
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption warningsOption(QStringLiteral("warnings"), QStringLiteral("Warnings in force (N)."),
        QStringLiteral("N"), QStringLiteral("5000"));
    QCommandLineOption samplesOption(QStringLiteral("samples"), QStringLiteral("Samples per latency figure."),
        QStringLiteral("S"), QStringLiteral("200"));
    QCommandLineOption weatherOption(
        QStringLiteral("weather"), QStringLiteral("Weather pushes (W)."), QStringLiteral("W"), QStringLiteral("10000"));
    QCommandLineOption budgetOption(QStringLiteral("budget"),
        QStringLiteral("Seconds the weather phase and the toast phase may each take."), QStringLiteral("SECONDS"),
        QStringLiteral("120"));
    QCommandLineOption toastsOption(QStringLiteral("toasts"), QStringLiteral("Toasts on for the latency figures."));
    QCommandLineOption toastsOnlyOption(QStringLiteral("toasts-only"),
        QStringLiteral("Only the memory with toasts on, in a process that has done nothing else."));
    parser.addOptions({warningsOption, samplesOption, weatherOption, budgetOption, toastsOption, toastsOnlyOption});
    parser.process(app);
    const int warnings = parser.value(warningsOption).toInt();
    const int samples = parser.value(samplesOption).toInt();
    const int weatherPushes = parser.value(weatherOption).toInt();

    registerShippedPages();
    Bench bench;
    bench.probe.clock.start();
    // Memory is read once the view has gone quiet: after its idle delay it collects the garbage
    // that running scripts leaves behind, as the program does between bursts of pushes.
    const auto settledRssKiB = [&bench] {
        bench.waitFor([] { return false; }, buildconfig::values().scriptIdleCollectMs + 500);
        return rssKiB();
    };
    bench.budgetNs = qint64(parser.value(budgetOption).toDouble() * 1e9);
    if (!bench.server.listen())
        return 1;
    const demo::Area& beijing = *demo::findArea(QStringLiteral("101010100"));
    Settings& settings = Settings::instance();
    settings.setServerInfos({ServerInfo{QStringLiteral("127.0.0.1"), bench.server.port()}});
    settings.setInfos(QString::fromUtf8(demo::initData()));
    settings.setCacheTime();
    settings.setSubscribies({QString::fromUtf8(demo::placeText(beijing))});
    QObject::connect(&bench.server, &FakePushServer::frameReceived, [&](const ClientFrame& frame) {
        if (frame.type == wsdk::MSG_LOGIN)
            bench.server.sendFrame(wsdk::MSG_LOGIN, 0, "benchclient000000000001");
    });

    bench.caller = new Caller; // the view deletes it
    bench.caller->setDoNotDisturbAll(!parser.isSet(toastsOption));
    bench.floatWindow = new MiniBrowser(bench.caller, nullptr);
    bench.browser = new Browser(bench.caller, nullptr, QStringLiteral("BBCaller"));
    bench.browser->resize(670, 490);
    bench.browser->load(QUrl(QStringLiteral("html:index.html")));
    // Logged in and the page started: it has asked for the weather of its place.
    if (!bench.waitFor([&] { return !bench.server.framesOfType(wsdk::MSG_WEATHER).isEmpty(); })) {
        std::fprintf(stderr, "the page never asked for weather\n");
        return 1;
    }
    bench.indexFrame()->addToJavaScriptWindowObject(QStringLiteral("BenchProbe"), &bench.probe);
    bench.indexFrame()->evaluateJavaScript(QString::fromLatin1(indexHooks));
    std::printf("nimbra page benchmark: N = %d warnings, %d samples, W = %d weather pushes, toasts %s\n", warnings,
        samples, weatherPushes, parser.isSet(toastsOption) ? "on" : "off");

    if (!parser.isSet(toastsOnlyOption)) {
        bench.latency("0 in force", samples, 50); // the first pushes also load images and warm the script engine
        QElapsedTimer burst;
        burst.start();
        const int filled = bench.fill(warnings, 1, nullptr);
        std::printf(
            "%-52s %8.1f ms   (%d listed)\n", "burst of N warnings listed", double(burst.nsecsElapsed()) / 1e6, filled);
        bench.latency(qPrintable(QStringLiteral("%1 in force").arg(filled)), samples);

        // Weather: the float window follows every push for the place shown.
        QWebFrame* floatFrame = bench.floatWindow->page()->mainFrame();
        floatFrame->addToJavaScriptWindowObject(QStringLiteral("BenchProbe"), &bench.probe);
        floatFrame->evaluateJavaScript(QString::fromLatin1(floatHooks));
        const QString settingsFile = QSettings().fileName();
        FileWrites writes(settingsFile);
        const long rssBeforeWeather = settledRssKiB();
        std::vector<qint64> floatUpdated;
        QElapsedTimer storm;
        storm.start();
        const QJsonObject weather
            = QJsonDocument::fromJson(demo::weatherText(beijing, QDateTime::currentDateTime())).object();
        int weatherDone = 0;
        for (int i = 0; i < weatherPushes && storm.nsecsElapsed() < bench.budgetNs; ++i, ++weatherDone) {
            QJsonObject w = weather;
            w.insert(QStringLiteral("t"), QString::number(i % 40));
            const auto t = bench.pushAndWait(wsdk::MSG_WEATHER, 0, QJsonDocument(w).toJson(QJsonDocument::Compact));
            const int shown = readInt(floatFrame, "parseInt(document.getElementById('temp').textContent,10)");
            if (shown != i % 40)
                std::printf("float window shows %d after a push of %d\n", shown, i % 40);
            floatUpdated.push_back(t.second);
            writes.poll(storm.elapsed());
        }
        const qint64 stormMs = storm.elapsed();
        bench.waitFor([] { return false; }, 1500); // a delayed write lands
        writes.poll(storm.elapsed());
        printLatency("weather push -> float window updated", floatUpdated);
        std::printf("%-52s %8ld KiB -> %ld KiB (%d pushed%s)\n", "RSS before -> after W weather pushes",
            rssBeforeWeather, settledRssKiB(), weatherDone, weatherDone < weatherPushes ? ", budget ran out" : "");
        std::printf("%-52s %ld writes in %.1f s, shortest gap %lld ms, %.0f bytes per push\n",
            "settings file under the storm", writes.writes, double(stormMs) / 1000,
            writes.writes > 1 ? static_cast<long long>(writes.shortestGapMs) : -1LL,
            weatherDone ? double(writes.bytes) / weatherDone : 0.0);
    }

    // Toasts on: RSS after N and 2N distinct warnings pushed, from none in force.
    bench.cancelFilled();
    bench.caller->setDoNotDisturbAll(false);
    QElapsedTimer toastPhase;
    toastPhase.start();
    const long rssStart = settledRssKiB();
    const int first = bench.fill(warnings, 2, &toastPhase);
    const long rssHalf = settledRssKiB();
    const int second = first == warnings ? bench.fill(warnings, 2, &toastPhase) : 0;
    const long rssFull = settledRssKiB();
    std::printf("%-52s %8ld KiB -> %ld KiB (%d pushed) -> %ld KiB (%d pushed), %.1f s%s\n",
        "RSS with toasts on: start -> N -> 2N", rssStart, rssHalf, first, rssFull, first + second,
        double(toastPhase.elapsed()) / 1000, first + second < 2 * warnings ? " (budget ran out)" : "");
    std::fflush(stdout);
    delete bench.floatWindow; // it uses the bridge, which the view deletes
    delete bench.browser;
    return 0;
}

#include "bench_pages.moc"
