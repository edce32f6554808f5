#include "demodata.h"
#include "pagescripts.h"
#include "recordingbridge.h"

#include <QFile>
#include <QJSEngine>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

const QString beijing = QStringLiteral("101010100");
const QString shanghai = QStringLiteral("101020100");
const QString guangzhou = QStringLiteral("101280101");
const QDateTime noon(QDate(2024, 7, 16), QTime(12, 0));

// The ids and area ids that name what every script object has: the pages must take each as an
// ordinary key.
const QStringList awkwardIds{QStringLiteral("hasOwnProperty"), QStringLiteral("__proto__"),
    QStringLiteral("constructor"), QStringLiteral("toString"), QStringLiteral("valueOf"),
    QStringLiteral("propertyIsEnumerable")};

// The catalogue's place `areaid`; a place of that id near Beijing when the catalogue has none.
demo::Area area(const QString& areaid)
{
    if (const demo::Area* known = demo::findArea(areaid))
        return *known;
    return {areaid, areaid, QString(), 39.5, 116.5};
}

QString placeText(const QString& areaid)
{
    return QString::fromUtf8(demo::placeText(area(areaid)));
}

// One server text for the page, and the way it arrives.
struct Feed
{
    enum Route
    {
        Queued, // through the bridge's warning queue, taken at once
        Burst, // through the queue, taken with the next queued text or at the end
        Cancelled, // as the argument of a cancellation
        // through the queue as native code queues a cancellation that came with a non-zero
        // status, taken with the next queued text or at the end
        MarkedBurst,
    };
    Route route;
    QString text;
};
using Feeds = QVector<Feed>;

// A warning of Beijing with its own `id`, `level` and time of issue (`hhmm` on the test's day).
Feed warning(const QString& id, int level, const QString& hhmm, Feed::Route route = Feed::Queued)
{
    demo::Warning w = demo::makeWarning(area(beijing), QStringLiteral("02"), level,
        QDateTime(noon.date(), QTime::fromString(hhmm, QStringLiteral("hh:mm"))));
    w.id = id;
    return {route, QString::fromUtf8(demo::warningText(w))};
}

Feed cancellation(const QString& id, Feed::Route route = Feed::Cancelled)
{
    return {route, QString::fromUtf8(demo::cancellationText(id))};
}

// A cancellation of `id` with a text of its own (not necessarily one that says it cancels), queued
// as native code queues a result with a non-zero status.
Feed marked(const QString& id, const QString& text = QString())
{
    return {Feed::MarkedBurst, text.isNull() ? QString::fromUtf8(demo::cancellationText(id)) : text};
}

Feed raw(const QString& text)
{
    return {Feed::Queued, text};
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

} // namespace

Q_DECLARE_METATYPE(Feeds)

// The main page's state script, alone in a script engine that has no DOM at all, with the shared
// helpers and a recording bridge published as "BBCaller": a script that touched the DOM would
// fail here with a reference error.
class PageStateUnderTest
{
public:
    PageStateUnderTest()
    {
        bridge->now = noon;
        QJSValue global = engine.globalObject();
        global.setProperty(QStringLiteral("window"), global);
        global.setProperty(QStringLiteral("BBCaller"), engine.newQObject(bridge));
        for (const char* name : {"common.js", "pagestate.js"}) {
            QFile file(QStringLiteral(NIMBRA_APP_DIR "/resources/js/") + QLatin1String(name));
            if (!file.open(QIODevice::ReadOnly))
                errors << file.fileName() + QStringLiteral(": ") + file.errorString();
            run(QString::fromUtf8(file.readAll()), QLatin1String(name));
        }
    }

    QJSValue run(const QString& script, const QString& name = QStringLiteral("test"))
    {
        const QJSValue result = engine.evaluate(script, name);
        if (result.isError())
            errors << name + QStringLiteral(": ") + result.toString();
        return result;
    }

    // Calls pageState.`function` with `text` as its argument.
    void take(const char* function, const QString& text)
    {
        const QJSValue result = engine.globalObject()
                                    .property(QStringLiteral("pageState"))
                                    .property(QLatin1String(function))
                                    .call({text});
        if (result.isError())
            errors << QLatin1String(function) + QStringLiteral(": ") + result.toString();
    }

    QStringList list(const QString& expression) { return run(expression).toVariant().toStringList(); }
    QStringList warningOrder()
    {
        return list(QStringLiteral("pageState.state.warningOrder.map(function (w) { return w.id; })"));
    }
    QStringList warningsHeld() { return sorted(list(QStringLiteral("pageState.state.warnings.keys()"))); }
    QStringList places()
    {
        return list(QStringLiteral("pageState.state.places.map(function (p) { return p.areaid; })"));
    }
    QString current() { return run(QStringLiteral("pageState.state.current")).toString(); }
    bool ready() { return run(QStringLiteral("pageState.state.ready")).toBool(); }

    // The first argument of every call of `slot`, in order.
    QStringList firstArguments(const QString& slot) const
    {
        QStringList found;
        for (const RecordingBridge::Call& call : bridge->callsOf(slot))
            found << call.args.value(0).toString();
        return found;
    }

    // The page started with `areaids` followed and the catalogue in, as after a login.
    void connect(const QStringList& areaids)
    {
        for (const QString& id : areaids)
            bridge->subscriptions << placeText(id);
        bridge->infosText = QString::fromUtf8(demo::initData());
        run(QStringLiteral("pageState.load(); pageState.setConnected(true); pageState.takeInfos();"));
        bridge->clearCalls();
    }

    QStringList errors;
    QObject owner; // owns the bridge, so that the engine never collects it
    RecordingBridge* bridge = new RecordingBridge(&owner);
    QJSEngine engine;
};

class TestPageState : public QObject
{
    Q_OBJECT

private slots:
    void initialisationData_data();
    void initialisationData();
    void warningsInForce_data();
    void warningsInForce();
    void placesFollowed_data();
    void placesFollowed();
    void weatherIntake_data();
    void weatherIntake();
    void aRunOfWeatherTakesTheNewestOfEachPlace();
    void aRunOfWarningsReadsTheQuietRulesOnce_data();
    void aRunOfWarningsReadsTheQuietRulesOnce();
    void whatThePageSaysOfTheConnection_data();
    void whatThePageSaysOfTheConnection();
};

void TestPageState::initialisationData_data()
{
    QTest::addColumn<QString>("infos");
    QTest::addColumn<bool>("ready");
    QTest::newRow("not there yet: asked for") << QString() << false;
    QTest::newRow("not JSON") << QStringLiteral("{areas") << false;
    QTest::newRow("an array") << QStringLiteral("[]") << false;
    QTest::newRow("the catalogue") << QString::fromUtf8(demo::initData()) << true;
}

void TestPageState::initialisationData()
{
    QFETCH(QString, infos);
    QFETCH(bool, ready);
    PageStateUnderTest page;
    page.bridge->subscriptions << placeText(beijing) << placeText(guangzhou);
    page.bridge->infosText = infos;
    page.run(QStringLiteral("pageState.load(); pageState.takeInfos();"));

    QCOMPARE(page.ready(), ready);
    QCOMPARE(page.places(), QStringList({beijing, guangzhou}));
    QCOMPARE(page.current(), beijing);
    // Requests wait for the catalogue; then every place's weather and its warnings are asked for.
    QCOMPARE(page.firstArguments(QStringLiteral("weather")), ready ? QStringList({beijing, guangzhou}) : QStringList());
    const auto subscriptions = page.bridge->callsOf(QStringLiteral("subscribeEmergency"));
    QCOMPARE(subscriptions.size(), ready ? 1 : 0);
    if (ready) {
        QCOMPARE(subscriptions[0].args[0].toString(), QStringLiteral("[\"%1\",\"%2\"]").arg(beijing, guangzhou));
        QCOMPARE(page.run(QStringLiteral("pageState.state.catalogue.areas.length")).toInt(), demo::catalogue().size());
        QCOMPARE(page.run(QStringLiteral("pageState.state.catalogue.emergencies.length")).toInt(),
            demo::warningKinds().size());
    }
    QCOMPARE(page.bridge->count(QStringLiteral("logerror")), !ready && !infos.isEmpty() ? 1 : 0);
    QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(QLatin1Char('\n'))));
}

void TestPageState::warningsInForce_data()
{
    QTest::addColumn<Feeds>("feeds");
    QTest::addColumn<QStringList>("order");
    QTest::addColumn<QStringList>("toasts");
    QTest::addColumn<QStringList>("closed");

    const QString a = QStringLiteral("A");
    const QString b = QStringLiteral("B");
    const QString c = QStringLiteral("C");
    QTest::newRow("one warning") << Feeds{warning(a, 2, "10:00")} << QStringList{a} << QStringList{a} << QStringList{};
    QTest::newRow("the most severe first")
        << Feeds{warning(a, 1, "10:00"), warning(b, 4, "09:00"), warning(c, 2, "11:00")} << QStringList{b, c, a}
        << QStringList{a, b, c} << QStringList{};
    QTest::newRow("same level: the newest first")
        << Feeds{warning(a, 2, "09:00"), warning(b, 2, "11:00"), warning(c, 2, "10:00")} << QStringList{b, c, a}
        << QStringList{a, b, c} << QStringList{};
    QTest::newRow("same level and time: by id")
        << Feeds{warning(c, 3, "10:00"), warning(a, 3, "10:00"), warning(b, 3, "10:00")} << QStringList{a, b, c}
        << QStringList{c, a, b} << QStringList{};
    QTest::newRow("pushed again after a reconnect: one entry, one toast")
        << Feeds{warning(a, 2, "10:00"), warning(b, 1, "10:00"), warning(a, 2, "10:00")} << QStringList{a, b}
        << QStringList{a, b} << QStringList{};
    QTest::newRow("an update raised to a higher level takes its place and pops up again")
        << Feeds{warning(a, 1, "10:00"), warning(b, 2, "10:00"), warning(a, 4, "10:30")} << QStringList{a, b}
        << QStringList{a, b, a} << QStringList{};
    QTest::newRow("an update lowered takes its place, without a pop-up")
        << Feeds{warning(a, 4, "10:00"), warning(b, 2, "10:00"), warning(a, 1, "10:30")} << QStringList{b, a}
        << QStringList{a, b} << QStringList{};
    QTest::newRow("an update at the same level: no pop-up")
        << Feeds{warning(a, 3, "10:00"), warning(b, 2, "10:00"), warning(a, 3, "10:30")} << QStringList{a, b}
        << QStringList{a, b} << QStringList{};
    QTest::newRow("a cancellation in the warning queue")
        << Feeds{warning(a, 2, "10:00"), warning(b, 3, "10:00"), cancellation(a, Feed::Queued)} << QStringList{b}
        << QStringList{a, b} << QStringList{a};
    QTest::newRow("a cancellation of its own") << Feeds{warning(a, 2, "10:00"), warning(b, 3, "10:00"), cancellation(b)}
                                               << QStringList{a} << QStringList{a, b} << QStringList{b};
    QTest::newRow("a cancellation of an unknown id")
        << Feeds{warning(a, 2, "10:00"), cancellation(c)} << QStringList{a} << QStringList{a} << QStringList{c};
    QTest::newRow("cancelled, then issued again: a new warning")
        << Feeds{warning(a, 2, "10:00"), cancellation(a), warning(a, 2, "10:00")} << QStringList{a} << QStringList{a, a}
        << QStringList{a};
    QTest::newRow("a burst is taken oldest first") << Feeds{warning(a, 1, "10:00", Feed::Burst),
        warning(b, 2, "10:00", Feed::Burst), warning(c, 3, "10:00", Feed::Burst)}
                                                   << QStringList{c, b, a} << QStringList{a, b, c} << QStringList{};
    // A warning that its own run cancels opens no window: it would only close again.
    QTest::newRow("a warning and its cancellation in one burst")
        << Feeds{warning(a, 2, "10:00", Feed::Burst), cancellation(a, Feed::Burst), warning(b, 2, "10:00", Feed::Burst)}
        << QStringList{b} << QStringList{b} << QStringList{a};
    QTest::newRow("a cancellation queued by native code") << Feeds{warning(a, 2, "10:00"), warning(b, 3, "10:00"),
        marked(a)} << QStringList{b} << QStringList{a, b} << QStringList{a};
    QTest::newRow("a cancellation queued by native code, its text without the cancel key")
        << Feeds{warning(a, 2, "10:00"), warning(b, 3, "10:00"), marked(a, QStringLiteral("{\"id\":\"A\"}"))}
        << QStringList{b} << QStringList{a, b} << QStringList{a};
    QTest::newRow("an unreadable cancellation queued by native code changes nothing")
        << Feeds{warning(a, 2, "10:00"), marked(a, QStringLiteral("unknown id")), warning(b, 1, "10:00")}
        << QStringList{a, b} << QStringList{a, b} << QStringList{};
    QTest::newRow("warnings and their cancellations in one run open nothing")
        << Feeds{warning(a, 3, "10:00", Feed::Burst), warning(b, 4, "10:00", Feed::Burst), marked(b), marked(a),
               warning(c, 1, "10:00", Feed::Burst)}
        << QStringList{c} << QStringList{c} << QStringList{b, a};
    QTest::newRow("cancelled and issued again in one run: in force, one toast")
        << Feeds{warning(a, 2, "10:00", Feed::Burst), marked(a), warning(a, 2, "10:00", Feed::Burst)} << QStringList{a}
        << QStringList{a} << QStringList{a};
    QTest::newRow("a warning held before, updated and cancelled in one run")
        << Feeds{warning(a, 1, "10:00"), warning(a, 4, "10:30", Feed::Burst), marked(a)} << QStringList{}
        << QStringList{a} << QStringList{a};
    // Any id is an ordinary key: the warnings after it are listed and toasted as well.
    for (const QString& odd : awkwardIds) {
        QTest::addRow("id %s, then ordinary ones", qPrintable(odd))
            << Feeds{warning(odd, 2, "10:00"), warning(a, 2, "11:00"), cancellation(odd), warning(b, 1, "12:00")}
            << QStringList{a, b} << QStringList{odd, a, b} << QStringList{odd};
        QTest::addRow("id %s stays in force among others", qPrintable(odd))
            << Feeds{warning(a, 3, "10:00"), warning(odd, 4, "10:00"), warning(odd, 4, "10:00"), warning(b, 1, "10:00")}
            << QStringList{odd, a, b} << QStringList{a, odd, b} << QStringList{};
    }
    Feeds longBurst;
    QStringList longBurstIds;
    for (int i = 0; i < 150; ++i) {
        longBurstIds << QStringLiteral("L%1").arg(i, 3, 10, QLatin1Char('0'));
        longBurst << warning(longBurstIds.last(), 2, "10:00", Feed::Burst);
    }
    QTest::newRow("a long burst is taken whole, oldest first")
        << longBurst << longBurstIds << longBurstIds << QStringList{};
    QTest::newRow("unreadable texts are dropped")
        << Feeds{raw(QStringLiteral("<b>warning</b>")), raw(QStringLiteral("{\"level\":4,\"title\":\"no id\"}")),
               raw(QStringLiteral("[\"A\"]")), warning(a, 2, "10:00")}
        << QStringList{a} << QStringList{a} << QStringList{};
}

void TestPageState::warningsInForce()
{
    QFETCH(Feeds, feeds);
    QFETCH(QStringList, order);
    QFETCH(QStringList, toasts);
    QFETCH(QStringList, closed);
    PageStateUnderTest page;
    page.run(QStringLiteral("pageState.load();"));

    for (const Feed& feed : feeds) {
        if (feed.route == Feed::Cancelled) {
            page.take("takeCancellation", feed.text);
            continue;
        }
        page.bridge->addEmergency(
            feed.route == Feed::MarkedBurst ? pagescripts::queuedCancellation(feed.text) : feed.text);
        if (feed.route == Feed::Queued)
            page.run(QStringLiteral("pageState.takeWarningQueue();"));
    }
    page.run(QStringLiteral("pageState.takeWarningQueue();"));

    QCOMPARE(page.warningOrder(), order);
    // One entry per id, and the bridge's cache holds exactly the warnings in force.
    QCOMPARE(page.warningsHeld(), sorted(order));
    QCOMPARE(sorted(page.bridge->emergencyCache.keys()), sorted(order));
    QVERIFY(page.bridge->emergencyQueue.isEmpty());
    QCOMPARE(page.firstArguments(QStringLiteral("alarm_new")), toasts);
    // A cancelled warning's toast and card close without being kept for later.
    QCOMPARE(page.firstArguments(QStringLiteral("alarm_close")), closed);
    QCOMPARE(page.firstArguments(QStringLiteral("alarm_center_close")), closed);
    for (const char* slot : {"alarm_close", "alarm_center_close"}) {
        for (const RecordingBridge::Call& call : page.bridge->callsOf(QLatin1String(slot)))
            QCOMPARE(call.args.value(1).toBool(), false);
    }
    // A page reloaded from the bridge's cache lists the same warnings in the same order.
    PageStateUnderTest reloaded;
    reloaded.bridge->emergencyCache = page.bridge->emergencyCache;
    reloaded.run(QStringLiteral("pageState.load();"));
    QCOMPARE(reloaded.warningOrder(), order);
    QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(QLatin1Char('\n'))));
    QVERIFY2(reloaded.errors.isEmpty(), qPrintable(reloaded.errors.join(QLatin1Char('\n'))));
}

void TestPageState::placesFollowed_data()
{
    // Steps: "add ID" the server's subscribe reply for a place added elsewhere, "ask ID" the user
    // adds a place and the reply follows, "remove ID" the unsubscribe reply, "warn ID" a warning
    // of that place (id "W-ID").
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QStringList>("places");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("warnings");

    const QString bj = beijing;
    const QString sh = shanghai;
    const QString gz = guangzhou;
    QTest::newRow("the first place becomes current")
        << QStringList{"add " + bj} << QStringList{bj} << bj << QStringList{};
    QTest::newRow("a place the user adds becomes current")
        << QStringList{"add " + bj, "ask " + sh} << QStringList{bj, sh} << sh << QStringList{};
    QTest::newRow("a place added elsewhere does not take over")
        << QStringList{"add " + bj, "add " + sh} << QStringList{bj, sh} << bj << QStringList{};
    QTest::newRow("the same reply twice: one entry")
        << QStringList{"add " + bj, "add " + sh, "add " + bj} << QStringList{bj, sh} << bj << QStringList{};
    QTest::newRow("removing the current place chooses the first left") << QStringList{"add " + bj, "ask " + sh,
        "add " + gz, "remove " + sh} << QStringList{bj, gz} << bj << QStringList{};
    QTest::newRow("removing a place drops its warnings only") << QStringList{"add " + bj, "add " + sh, "warn " + bj,
        "warn " + sh, "remove " + bj} << QStringList{sh} << sh << QStringList{"W-" + sh};
    QTest::newRow("removing the last place drops every warning")
        << QStringList{"add " + bj, "warn " + bj, "remove " + bj} << QStringList{} << QString() << QStringList{};
    // Any area id is an ordinary key: the places and warnings beside it stay.
    for (const QString& odd : awkwardIds) {
        QTest::addRow("place %s, then an ordinary one", qPrintable(odd))
            << QStringList{"add " + odd, "add " + bj, "warn " + odd, "warn " + bj, "add " + sh}
            << QStringList{odd, bj, sh} << odd << QStringList{"W-" + bj, "W-" + odd};
        QTest::addRow("place %s removed", qPrintable(odd))
            << QStringList{"add " + odd, "add " + bj, "warn " + odd, "warn " + bj, "remove " + odd} << QStringList{bj}
            << bj << QStringList{"W-" + bj};
    }
}

void TestPageState::placesFollowed()
{
    QFETCH(QStringList, steps);
    QFETCH(QStringList, places);
    QFETCH(QString, current);
    QFETCH(QStringList, warnings);
    PageStateUnderTest page;
    page.connect({});

    for (const QString& step : steps) {
        const QString op = step.section(QLatin1Char(' '), 0, 0);
        const QString id = step.section(QLatin1Char(' '), 1);
        const QString text = placeText(id);
        if (op == QLatin1String("warn")) {
            demo::Warning w = demo::makeWarning(area(id), QStringLiteral("05"), 2, noon);
            w.id = QStringLiteral("W-") + id;
            page.bridge->addEmergency(QString::fromUtf8(demo::warningText(w)));
            page.run(QStringLiteral("pageState.takeWarningQueue();"));
            continue;
        }
        if (op == QLatin1String("ask"))
            page.run(QStringLiteral("pageState.addPlace(pageState.state.catalogue.areas.filter("
                                    "function (a) { return a.areaid === '%1'; })[0]);")
                         .arg(id));
        // Native code stores the list before it tells the page.
        if (op == QLatin1String("remove")) {
            page.bridge->subscriptions.removeAll(text);
            page.take("takeUnsubscribed", text);
        } else {
            if (!page.bridge->subscriptions.contains(text))
                page.bridge->subscriptions << text;
            page.take("takeSubscribed", text);
        }
    }

    QCOMPARE(page.places(), places);
    QCOMPARE(page.current(), current);
    QCOMPARE(page.warningOrder(), warnings);
    QCOMPARE(sorted(page.bridge->emergencyCache.keys()), warnings);
    // The choice survives a reload, and the warning subscription names the places followed.
    const QJsonObject saved = QJsonDocument::fromJson(page.bridge->tovaliCache.toUtf8()).object();
    QCOMPARE(saved.value(QStringLiteral("current")).toString(), current);
    const auto subscriptions = page.bridge->callsOf(QStringLiteral("subscribeEmergency"));
    QVERIFY(!subscriptions.isEmpty());
    QCOMPARE(
        QJsonDocument::fromJson(subscriptions.last().args[0].toString().toUtf8()).toVariant().toStringList(), places);
    QCOMPARE(page.firstArguments(QStringLiteral("weather_change")).last(), current);
    QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(QLatin1Char('\n'))));
}

void TestPageState::weatherIntake_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("preview"); // a weather debug reply rather than a weather text
    QTest::addColumn<QString>("cachedAs"); // the place it is cached under, empty when not
    QTest::addColumn<bool>("announced"); // the tray icon hears of it
    QTest::addColumn<bool>("previewed");

    const auto weather = [](const QString& id) { return QString::fromUtf8(demo::weatherText(area(id), noon)); };
    const auto debug = [](const QString& id) { return QString::fromUtf8(demo::weatherDebugText(area(id), noon, 4)); };
    QTest::newRow("the current place") << weather(beijing) << false << beijing << true << false;
    QTest::newRow("another place followed") << weather(shanghai) << false << shanghai << false << false;
    QTest::newRow("a place not followed, with its position")
        << weather(guangzhou) << false << guangzhou << false << false;
    QTest::newRow("a place not followed, without a position")
        << QStringLiteral("{\"areaid\":\"%1\",\"t\":\"23\"}").arg(guangzhou) << false << QString() << false << false;
    QTest::newRow("no place") << QStringLiteral("{\"t\":\"23\",\"icon\":\"01\"}") << false << QString() << false
                              << false;
    QTest::newRow("not JSON") << QStringLiteral("<b>23</b>") << false << QString() << false << false;
    QTest::newRow("a preview of the current place") << debug(beijing) << true << QString() << false << true;
    QTest::newRow("a preview of another place") << debug(shanghai) << true << QString() << false << false;
}

void TestPageState::weatherIntake()
{
    QFETCH(QString, text);
    QFETCH(bool, preview);
    QFETCH(QString, cachedAs);
    QFETCH(bool, announced);
    QFETCH(bool, previewed);
    PageStateUnderTest page;
    page.connect({beijing, shanghai});

    if (preview) {
        page.take("takePreview", text);
    } else {
        page.bridge->addWeather(text);
        page.run(QStringLiteral("pageState.takeWeatherQueue();"));
    }

    QCOMPARE(page.firstArguments(QStringLiteral("setWeatherCache")),
        cachedAs.isEmpty() ? QStringList() : QStringList{cachedAs});
    QCOMPARE(page.bridge->count(QStringLiteral("weatherTrayIconChange")), announced ? 1 : 0);
    QCOMPARE(page.firstArguments(QStringLiteral("weather_change")), announced ? QStringList{beijing} : QStringList());
    QCOMPARE(page.run(QStringLiteral("pageState.state.preview !== null")).toBool(), previewed);
    QCOMPARE(page.bridge->count(QStringLiteral("logerror")), !preview && cachedAs.isEmpty() ? 1 : 0);
    QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(QLatin1Char('\n'))));
}

// No all-clear while the page does not hear the server: before the first log-in and from a lost
// connection to the next log-in the warning list says it cannot tell, the tray's tooltip says the
// program is not connected and the weather says when it was brought. The warnings held stay.
void TestPageState::whatThePageSaysOfTheConnection_data()
{
    QTest::addColumn<QVector<bool>>("changes"); // what native code told the page, in order
    QTest::addColumn<QString>("noWarnings");
    QTest::addColumn<QString>("toolTip");
    QTest::addColumn<QString>("updated");

    const QString allClear = QStringLiteral("当前没有生效的气象预警");
    const QString cannotTell = QStringLiteral("未连接到服务器，无法获取预警信息");
    const QString summary = QStringLiteral("%1 %2 %3℃"); // name, weather, temperature
    const QString offline = QStringLiteral("未连接到服务器\n");
    const QString fresh = QStringLiteral("07-16 11:00 更新");
    const QString old = QStringLiteral("更新于 07-16 11:00，未连接到服务器");
    QTest::newRow("never connected") << QVector<bool>{} << cannotTell << offline + summary << old;
    QTest::newRow("connected") << QVector<bool>{true} << allClear << summary << fresh;
    QTest::newRow("lost") << QVector<bool>{true, false} << cannotTell << offline + summary << old;
    QTest::newRow("back") << QVector<bool>{true, false, true} << allClear << summary << fresh;
    QTest::newRow("told twice") << QVector<bool>{true, true, false, false} << cannotTell << offline + summary << old;
}

void TestPageState::whatThePageSaysOfTheConnection()
{
    QFETCH(QVector<bool>, changes);
    QFETCH(QString, noWarnings);
    QFETCH(QString, toolTip);
    QFETCH(QString, updated);
    PageStateUnderTest page;
    const demo::Area place = area(beijing);
    page.bridge->subscriptions << placeText(beijing);
    page.bridge->infosText = QString::fromUtf8(demo::initData());
    const QString weather = QString::fromUtf8(demo::weatherText(place, noon.addSecs(-3600)));
    page.bridge->setWeatherCache(place.areaid, place.lat, place.lng, weather);
    const Feed known = warning(QStringLiteral("A"), 2, QStringLiteral("10:00"));
    page.bridge->setEmergencyCache(QStringLiteral("A"), known.text);
    // The page's start, as a first call from native code brings it.
    page.run(QStringLiteral("pageState.load(); pageState.announceCurrent();"));
    for (bool connected : changes) {
        page.run(QStringLiteral("pageState.setConnected(%1);").arg(connected ? "true" : "false"));
        if (connected)
            page.run(QStringLiteral("pageState.takeInfos();"));
    }

    QCOMPARE(page.run(QStringLiteral("pageState.noWarningsText()")).toString(), noWarnings);
    const QJsonObject w = QJsonDocument::fromJson(weather.toUtf8()).object();
    const QString expectedTip = toolTip.arg(w.value(QStringLiteral("name")).toString(),
        w.value(QStringLiteral("text")).toString(), w.value(QStringLiteral("t")).toString());
    const QList<RecordingBridge::Call> tray = page.bridge->callsOf(QStringLiteral("weatherTrayIconChange"));
    QVERIFY(!tray.isEmpty());
    QCOMPARE(tray.last().args.value(1).toString(), expectedTip);
    QCOMPARE(
        page.run(QStringLiteral("pageState.updatedLine(pageState.cachedWeather(pageState.currentPlace()))")).toString(),
        updated);
    // A warning the page holds stays listed, connected or not.
    QCOMPARE(page.warningOrder(), QStringList{QStringLiteral("A")});
    QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestPageState)
// Of a run of weather texts only the newest of each place is taken, in the order of those newest
// ones; a text without a place is taken (and logged) as it stands.
void TestPageState::aRunOfWeatherTakesTheNewestOfEachPlace()
{
    PageStateUnderTest page;
    page.connect({beijing, shanghai});
    auto weather = [](const QString& id, int t) {
        QJsonObject o = QJsonDocument::fromJson(demo::weatherText(area(id), noon)).object();
        o.insert(QStringLiteral("t"), QString::number(t));
        return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
    };
    const QStringList run{weather(beijing, 1), weather(shanghai, 5), weather(beijing, 2), weather(beijing, 3),
        QStringLiteral("<b>23</b>"), weather(shanghai, 6)};
    for (const QString& text : run)
        page.bridge->addWeather(text);
    page.run(QStringLiteral("pageState.takeWeatherQueue();"));

    QCOMPARE(page.firstArguments(QStringLiteral("setWeatherCache")), (QStringList{beijing, shanghai}));
    const QList<RecordingBridge::Call> cached = page.bridge->callsOf(QStringLiteral("setWeatherCache"));
    QCOMPARE(cached.value(0).args.value(3).toString(), run[3]);
    QCOMPARE(cached.value(1).args.value(3).toString(), run[5]);
    QCOMPARE(page.bridge->count(QStringLiteral("weatherTrayIconChange")), 1);
    QCOMPARE(page.firstArguments(QStringLiteral("weather_change")), QStringList{beijing});
    QCOMPARE(page.bridge->count(QStringLiteral("logerror")), 1);
    QVERIFY(page.bridge->weatherQueue.isEmpty());
    QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(QLatin1Char('\n'))));
}

void TestPageState::aRunOfWarningsReadsTheQuietRulesOnce_data()
{
    QTest::addColumn<bool>("all"); // do-not-disturb for every warning
    QTest::addColumn<QString>("mode"); // the do-not-disturb mode the settings hold
    QTest::addColumn<QStringList>("toasts");

    QTest::newRow("no rule") << false << QString() << QStringList{"R0", "R1", "R2", "R3", "R4", "R5"};
    QTest::newRow("do-not-disturb for all") << true << QString() << QStringList{};
    QTest::newRow("level 3 and above") << false << QStringLiteral("{\"minLevel\":3}") << QStringList{"R2", "R3", "R5"};
}

// A run of warnings taken in at once reads the do-not-disturb settings and the clock once, and
// each warning of the run still meets the rule.
void TestPageState::aRunOfWarningsReadsTheQuietRulesOnce()
{
    QFETCH(bool, all);
    QFETCH(QString, mode);
    QFETCH(QStringList, toasts);
    PageStateUnderTest page;
    page.connect({beijing});
    page.bridge->setDoNotDisturbAll(all);
    page.bridge->setDoNotDisturbMode(mode);
    page.bridge->clearCalls();
    const QVector<int> levels{1, 2, 3, 4, 1, 3};
    for (int i = 0; i < levels.size(); ++i)
        page.bridge->addEmergency(warning(QStringLiteral("R%1").arg(i), levels[i], "10:00").text);
    page.run(QStringLiteral("pageState.takeWarningQueue();"));

    QCOMPARE(page.warningOrder().size(), levels.size());
    QCOMPARE(page.firstArguments(QStringLiteral("alarm_new")), toasts);
    for (const char* slot : {"getDoNotDisturbAll", "getDoNotDisturbMode", "getDateTime"})
        QVERIFY2(page.bridge->count(QLatin1String(slot)) <= 1, slot);
    QVERIFY2(page.errors.isEmpty(), qPrintable(page.errors.join(QLatin1Char('\n'))));
}

#include "tst_pagestate.moc"
