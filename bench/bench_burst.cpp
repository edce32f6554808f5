// nimbra-bench-burst [--warnings N] [--weather W] [--paint-samples M] [--cancelled C] [--cancelled-cards K]
//                    [--slice-ms MS] [--slice-frames F] [--pages DIR]
//
// The main view, the float window and the warning windows in process, with the shipped pages,
// against the fake push server on loopback, during bursts. Prints, one figure a line:
//   - W weather pushes sent at once: the longest time the float window went without a paint
//     from the send until it shows the last push, and how long that took;
//   - N warnings (levels 1 and 2, toasts on) sent at once and a red one right behind them: the
//     time from the send until the red warning's card is open (with the CPU time this process
//     spent until then: the work the path needs, whatever else runs on the machine) and shown,
//     and until its toast is open and shown (the user closes one lesser toast after the card
//     opened, as a user would), and then how long the cancellations of all of them take;
//   - M warnings pushed one at a time (toasts off): the main window's repainted area per
//     warning and the process's CPU time per warning;
//   - C warnings in force (levels 1 and 2: toasts, no cards) cancelled at once and a red warning
//     sent right behind the cancellations: the time from the send until the red warning is listed
//     and until its card is open (with this process's CPU time until then) and shown; then the
//     same behind the cancellations of K level-3 warnings (toasts and cards).
// With --pages the views load the page set DIR (a resources folder) instead of the shipped one, to
// compare page sets. Qt's own messages are dropped so that the figures stand alone on standard output.

#include "alarm.h"
#include "alarmfull.h"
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
#include <QEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPaintEvent>
#include <QTimer>
#include <QWebFrame>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <sys/resource.h>
#include <tuple>

namespace {

QElapsedTimer clockSinceStart;

// Records the paints of one widget: when each came and how many pixels it covered.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget* widget) { widget->installEventFilter(this); }

    QVector<qint64> times; // ms since the start of the program
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            times.append(clockSinceStart.elapsed());
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(r.width()) * r.height();
        }
        return false;
    }
};

double cpuMs()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000.0
        + (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000.0;
}

// Runs the event loop until `condition` holds, looking every few milliseconds; the loop sleeps
// in between, so that the wait itself costs next to no CPU time.
bool waitFor(const std::function<bool()>& condition, int timeoutMs)
{
    if (condition())
        return true;
    QElapsedTimer t;
    t.start();
    QEventLoop loop;
    bool held = false;
    QTimer look;
    QObject::connect(&look, &QTimer::timeout, [&] {
        held = condition();
        if (held || t.elapsed() > timeoutMs)
            loop.quit();
    });
    look.start(5);
    loop.exec();
    return held;
}

void runFor(int ms)
{
    waitFor([] { return false; }, ms);
}

template <typename Window> Window* openWindow(const QString& aid)
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<Window*>(w);
        if (window && window->aid == aid)
            return window;
    }
    return nullptr;
}

template <typename Window> QList<Window*> openWindows()
{
    QList<Window*> found;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(w))
            found.append(window);
    }
    return found;
}

// When the card of warning `aid` opens (with the CPU time this process spent until then) and when
// it shows, in ms from the watch's making; -1 until then.
struct CardWatch
{
    explicit CardWatch(const QString& aid)
        : aid(aid)
        , cpuAtStart(cpuMs())
    {
        since.start();
    }

    // Looks at the card once; true once it has shown.
    bool look()
    {
        AlarmFull* card = openWindow<AlarmFull>(aid);
        if (card && open < 0) {
            open = since.elapsed();
            cpu = cpuMs() - cpuAtStart;
        }
        if (card && card->isVisible() && shown < 0)
            shown = since.elapsed();
        return shown >= 0;
    }

    QString aid;
    QElapsedTimer since;
    double cpuAtStart;
    qint64 open = -1;
    qint64 shown = -1;
    double cpu = -1;
};

QByteArray warningText(const QString& id, int level)
{
    const demo::Area& area = *demo::findArea(QStringLiteral("101010100"));
    demo::Warning w = demo::makeWarning(area, QStringLiteral("02"), level, QDateTime::currentDateTime());
    w.id = id;
    return demo::warningText(w);
}

int readInt(QWebFrame* frame, const char* script)
{
    return frame->evaluateJavaScript(QString::fromLatin1(script)).toInt();
}

// The number of warnings the main page says it lists (its count, as the user reads it).
int listedCount(QWebFrame* index)
{
    return readInt(
        index, "parseInt((document.getElementById('warnings-count').textContent.match(/\\d+/) || ['0'])[0], 10)");
}

// The ids of the warnings the main page lists, in list order.
QStringList listedIds(QWebFrame* index)
{
    return index
        ->evaluateJavaScript(QStringLiteral("Array.prototype.map.call(document.querySelectorAll('#warnings li'),"
                                            " function (e) { return e.getAttribute('data-id'); })"))
        .toStringList();
}

// Cancels every warning the main page lists and closes every warning window, and waits until
// none is left.
void clearWarnings(FakePushServer& server, Caller* caller, QWebFrame* index, int limitMs)
{
    for (const QString& text : caller->getEmergencyCacheAll()) {
        const QString id = QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("id")).toString();
        server.sendFrame(wsdk::MSG_EMERGENCY_CANCEL, 1, demo::cancellationText(id));
    }
    waitFor([&] { return listedCount(index) == 0; }, limitMs);
    for (Alarm* a : openWindows<Alarm>())
        caller->alarm_close(a->aid, true);
    for (AlarmFull* a : openWindows<AlarmFull>())
        caller->alarm_center_close(a->aid, true);
    runFor(1000);
}

// Prints "what  value" or "what  not within ... s".
void printTime(const char* what, qint64 ms, int limitMs)
{
    if (ms < 0)
        std::printf("%-58s not within %d s\n", what, limitMs / 1000);
    else
        std::printf("%-58s %8lld ms\n", what, static_cast<long long>(ms));
}

void printTime(const QByteArray& what, qint64 ms, int limitMs)
{
    printTime(what.constData(), ms, limitMs);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const SettingsSandbox profile; // settings, log and autostart entry stay out of the user's own
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    clockSinceStart.start();

    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption warningsOption(
        QStringLiteral("warnings"), QStringLiteral("Warnings in the burst (N)."), QStringLiteral("N"), "10000");
    QCommandLineOption weatherOption(
        QStringLiteral("weather"), QStringLiteral("Weather pushes in the burst (W)."), QStringLiteral("W"), "10000");
    QCommandLineOption paintOption(QStringLiteral("paint-samples"),
        QStringLiteral("Warnings pushed one at a time (M)."), QStringLiteral("M"), "100");
    QCommandLineOption sliceMsOption(QStringLiteral("slice-ms"),
        QStringLiteral("The push client's read slice in milliseconds (default: built in)."), QStringLiteral("MS"));
    QCommandLineOption sliceFramesOption(QStringLiteral("slice-frames"),
        QStringLiteral("The push client's read slice in frames (default: built in)."), QStringLiteral("F"));
    QCommandLineOption pagesOption(QStringLiteral("pages"),
        QStringLiteral("A page set (a resources folder) to use instead of the shipped one."), QStringLiteral("DIR"));
    QCommandLineOption cancelledOption(QStringLiteral("cancelled"),
        QStringLiteral("Warnings of levels 1 and 2 cancelled at once (C)."), QStringLiteral("C"), "10000");
    QCommandLineOption cancelledCardsOption(QStringLiteral("cancelled-cards"),
        QStringLiteral("Level-3 warnings cancelled at once (K)."), QStringLiteral("K"), "2000");
    parser.addOptions({warningsOption, weatherOption, paintOption, cancelledOption, cancelledCardsOption, sliceMsOption,
        sliceFramesOption, pagesOption});
    parser.process(app);
    const int warnings = parser.value(warningsOption).toInt();
    const int weatherPushes = parser.value(weatherOption).toInt();
    const int paintSamples = parser.value(paintOption).toInt();
    const int cancelled = parser.value(cancelledOption).toInt();
    const int cancelledCards = parser.value(cancelledCardsOption).toInt();
    const int limitMs = 120000;
    const int cancelLimitMs = 300000;
    buildconfig::Values values = buildconfig::values();
    if (parser.isSet(sliceMsOption))
        values.readSliceMs = parser.value(sliceMsOption).toInt();
    if (parser.isSet(sliceFramesOption))
        values.readSliceFrames = parser.value(sliceFramesOption).toInt();
    buildconfig::ScopedOverride slices(values);

    registerShippedPages();
    if (parser.isSet(pagesOption)) {
        const QString pages = QFileInfo(parser.value(pagesOption)).absoluteFilePath();
        QDir::setSearchPaths(QStringLiteral("html"), {pages});
        QDir::setSearchPaths(QStringLiteral("res"), {pages});
        QDir::setSearchPaths(QStringLiteral("images"), {pages + QStringLiteral("/images")});
    }
    FakePushServer server;
    if (!server.listen())
        return 1;
    const demo::Area& beijing = *demo::findArea(QStringLiteral("101010100"));
    Settings& settings = Settings::instance();
    settings.setServerInfos({ServerInfo{QStringLiteral("127.0.0.1"), server.port()}});
    settings.setInfos(QString::fromUtf8(demo::initData()));
    settings.setCacheTime();
    settings.setSubscribies({QString::fromUtf8(demo::placeText(beijing))});
    QObject::connect(&server, &FakePushServer::frameReceived, [&](const ClientFrame& frame) {
        if (frame.type == wsdk::MSG_LOGIN)
            server.sendFrame(wsdk::MSG_LOGIN, 0, "benchclient000000000001");
    });

    auto* caller = new Caller; // the view deletes it
    caller->setDoNotDisturbAll(true);
    auto* floatWindow = new MiniBrowser(caller, nullptr);
    auto* browser = new Browser(caller, nullptr, QStringLiteral("BBCaller"));
    browser->resize(670, 490);
    browser->load(QUrl(QStringLiteral("html:index.html")));
    browser->show();
    floatWindow->show();
    if (!waitFor([&] { return !server.framesOfType(wsdk::MSG_WEATHER).isEmpty(); }, 60000)) {
        std::fprintf(stderr, "the page never asked for weather\n");
        return 1;
    }
    QWebFrame* index = browser->page()->mainFrame();
    QWebFrame* floatFrame = floatWindow->page()->mainFrame();
    runFor(2000);
    std::printf("nimbra burst benchmark: N = %d warnings, W = %d weather pushes, M = %d one at a time\n", warnings,
        weatherPushes, paintSamples);

    // The float window during a burst of weather pushes.
    {
        PaintRecorder paints(floatWindow);
        const QJsonObject weather
            = QJsonDocument::fromJson(demo::weatherText(beijing, QDateTime::currentDateTime())).object();
        QByteArray burst;
        int last = 0;
        for (int i = 0; i < weatherPushes; ++i) {
            QJsonObject w = weather;
            last = 1 + i % 39;
            w.insert(QStringLiteral("t"), QString::number(last));
            burst += FakePushServer::frame(wsdk::MSG_WEATHER, 0, QJsonDocument(w).toJson(QJsonDocument::Compact));
        }
        const qint64 sent = clockSinceStart.elapsed();
        server.send(burst);
        const bool shown = waitFor(
            [&] { return readInt(floatFrame, "parseInt(document.getElementById('temp').textContent,10)") == last; },
            limitMs);
        const qint64 done = clockSinceStart.elapsed();
        qint64 longest = 0;
        qint64 previous = sent;
        for (qint64 t : qAsConst(paints.times)) {
            if (t > done)
                break;
            longest = std::max(longest, t - previous);
            previous = t;
        }
        longest = std::max(longest, done - previous);
        printTime("weather burst: until the float window shows the last", shown ? done - sent : -1, limitMs);
        std::printf("%-58s %8lld ms   (%d paints)\n", "weather burst: longest time without a float window paint",
            static_cast<long long>(longest), paints.times.size());
    }

    // A red warning behind a burst of warnings.
    {
        caller->setDoNotDisturbAll(false);
        runFor(500);
        QByteArray burst;
        for (int i = 0; i < warnings; ++i)
            burst += FakePushServer::frame(
                wsdk::MSG_EMERGENCY, 0, warningText(QStringLiteral("burst-%1").arg(i), 1 + i % 2));
        const QString red = QStringLiteral("red");
        burst += FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, warningText(red, 4));
        CardWatch card(red);
        server.send(burst);
        qint64 toastOpen = -1, toastShown = -1;
        bool closedOne = false;
        waitFor(
            [&] {
                card.look();
                if (card.open >= 0 && !closedOne) {
                    // The user deals with one toast of a lesser warning: a place in the stack is
                    // free (the red one's toast has taken a lesser one's place already).
                    for (Alarm* lesser : openWindows<Alarm>()) {
                        if (lesser->aid != red) {
                            caller->alarm_close(lesser->aid, true);
                            closedOne = true;
                            break;
                        }
                    }
                }
                Alarm* toast = openWindow<Alarm>(red);
                if (toast && toastOpen < 0)
                    toastOpen = card.since.elapsed();
                if (toast && toast->isVisible() && toastShown < 0)
                    toastShown = card.since.elapsed();
                return card.shown >= 0 && toastShown >= 0;
            },
            limitMs);
        printTime("red behind N warnings: its card open", card.open, limitMs);
        std::printf("%-58s %8.0f ms\n", "red behind N warnings: CPU time of this process until then", card.cpu);
        printTime("red behind N warnings: its card shown", card.shown, limitMs);
        printTime("red behind N warnings: its toast open", toastOpen, limitMs);
        printTime("red behind N warnings: its toast shown", toastShown, limitMs);
        waitFor([&] { return listedCount(index) == warnings + 1; }, limitMs);
        for (int i = 0; i < warnings; ++i)
            server.sendFrame(wsdk::MSG_EMERGENCY_CANCEL, 1, demo::cancellationText(QStringLiteral("burst-%1").arg(i)));
        server.sendFrame(wsdk::MSG_EMERGENCY_CANCEL, 1, demo::cancellationText(red));
        QElapsedTimer cancelling;
        cancelling.start();
        const bool emptied = waitFor([&] { return listedCount(index) == 0; }, limitMs);
        printTime("N + 1 cancellations at once: until none is listed", emptied ? cancelling.elapsed() : -1, limitMs);
    }

    // The main window, one warning at a time.
    {
        caller->setDoNotDisturbAll(true);
        for (Alarm* a : openWindows<Alarm>())
            caller->alarm_close(a->aid, true);
        for (AlarmFull* a : openWindows<AlarmFull>())
            caller->alarm_center_close(a->aid, true);
        for (int i = 0; i < 20; ++i) // a list that scrolls
            server.sendFrame(wsdk::MSG_EMERGENCY, 0, warningText(QStringLiteral("base-%1").arg(i), 1 + i % 2));
        waitFor([&] { return listedCount(index) == 20; }, limitMs);
        runFor(1000);
        PaintRecorder paints(browser);
        const double cpuBefore = cpuMs();
        for (int i = 0; i < paintSamples; ++i) {
            server.sendFrame(wsdk::MSG_EMERGENCY, 0, warningText(QStringLiteral("one-%1").arg(i), 1 + i % 2));
            waitFor([&] { return listedCount(index) == 21 + i; }, limitMs);
            runFor(100); // the repaint it asked for
        }
        const double cpu = cpuMs() - cpuBefore;
        std::printf("%-58s %8.0f px   (%d paints)\n", "one at a time: main window repainted area per warning",
            double(paints.pixels) / std::max(1, paintSamples), paints.times.size());
        std::printf(
            "%-58s %8.2f ms\n", "one at a time: CPU per warning (this process)", cpu / std::max(1, paintSamples));
    }

    // A red warning behind the cancellations of many warnings in force.
    caller->setDoNotDisturbAll(false);
    for (const auto& [count, levelOf, label] : {
             std::make_tuple(cancelled, std::function<int(int)>([](int i) { return 1 + i % 2; }), QStringLiteral("C")),
             std::make_tuple(
                 cancelledCards, std::function<int(int)>([](int) { return 3; }), QStringLiteral("K level-3")),
         }) {
        clearWarnings(server, caller, index, limitMs);
        QByteArray burst;
        for (int i = 0; i < count; ++i)
            burst += FakePushServer::frame(
                wsdk::MSG_EMERGENCY, 0, warningText(QStringLiteral("inforce-%1-%2").arg(count).arg(i), levelOf(i)));
        server.send(burst);
        if (!waitFor([&] { return listedCount(index) == count; }, cancelLimitMs)) {
            std::printf("%s warnings were never all listed\n", qPrintable(label));
            continue;
        }
        runFor(3000); // the first toasts and cards are open and shown
        const QString red = QStringLiteral("red-behind-%1").arg(label);
        QByteArray cancellations;
        for (int i = 0; i < count; ++i)
            cancellations += FakePushServer::frame(wsdk::MSG_EMERGENCY_CANCEL, 1,
                demo::cancellationText(QStringLiteral("inforce-%1-%2").arg(count).arg(i)));
        cancellations += FakePushServer::frame(wsdk::MSG_EMERGENCY, 0, warningText(red, 4));
        CardWatch card(red);
        server.send(cancellations);
        qint64 listed = -1;
        waitFor(
            [&] {
                if (listed < 0 && listedCount(index) == 1 && listedIds(index) == QStringList{red})
                    listed = card.since.elapsed();
                return card.look() && listed >= 0;
            },
            cancelLimitMs);
        const QByteArray what = "red behind " + label.toUtf8() + " cancellations: ";
        printTime(what + "it alone is listed", listed, cancelLimitMs);
        printTime(what + "its card open", card.open, cancelLimitMs);
        std::printf("%-58s %8.0f ms\n", (what + "CPU time until then").constData(), card.cpu);
        printTime(what + "its card shown", card.shown, cancelLimitMs);
    }
    std::fflush(stdout);
    delete floatWindow;
    delete browser;
    return 0;
}
