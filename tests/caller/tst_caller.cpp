/*
 * Tests the object that web pages reach as "BBCaller". Most tests build a Caller, publish it into
 * a RecordingWebPage through BridgePage, call its slots from JavaScript or from C++, and check the
 * result in one or more places: the signals emitted, the values returned, what ends up in the
 * settings store, the captured log records or the message boxes on screen. SignalRecorder finds
 * the Caller's own signals through its meta-object, so a relay test also fails when an unexpected
 * signal fires. init clears the sandboxed settings before every test function and every data row,
 * so stored texts never carry over from one case to the next.
 */
#include "caller.h"
#include "logcapture.h"
#include "messageboxes.h"
#include "pagedatetime.h"
#include "pagefixture.h"
#include "settings.h"
#include "settingssandbox.h"

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QMetaMethod>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTimer>
#include <QWebFrame>
#include <QtTest>

#include <memory>

namespace {

// A page that sees `caller` as "BBCaller", as the program's windows publish it.
class BridgePage
{
public:
    // Loads the page first and publishes the object afterwards. QtWebKit clears a frame's window
    // objects when the frame loads new content, so an object added before the load would be gone
    // when scripts run.
    explicit BridgePage(Caller* caller)
    {
        // Records whether the load succeeded. Tests check it before running any script, because
        // scripts on a page that failed to load would report nothing useful.
        ok = setHtmlAndWait(page.mainFrame(), QStringLiteral("<html><body>bridge</body></html>"));
        page.mainFrame()->addToJavaScriptWindowObject(QStringLiteral("BBCaller"), caller);
    }

    // Returns the value of the script's last expression. A slot's return value arrives here
    // converted to a QVariant, and a call without a value gives an invalid QVariant.
    QVariant run(const QString& script) { return page.mainFrame()->evaluateJavaScript(script); }

    // Stays false until the constructor's load succeeds.
    bool ok = false;
    // The recording page collects console messages, so a test can require that a script raised no
    // JavaScript error by comparing them with an empty list.
    RecordingWebPage page;
};

// Watches every signal of a Caller: which were emitted, in order, with their arguments.
class SignalRecorder
{
public:
    // Puts one QSignalSpy on every signal the Caller declares. Entry i of names and entry i of
    // spies always describe the same signal.
    explicit SignalRecorder(Caller* caller)
    {
        const QMetaObject* meta = caller->metaObject();
        // Starting at methodOffset skips the methods inherited from QObject, such as destroyed, so
        // only signals declared by Caller's own class are watched.
        for (int i = meta->methodOffset(); i < meta->methodCount(); ++i) {
            const QMetaMethod method = meta->method(i);
            if (method.methodType() != QMetaMethod::Signal)
                continue;
            names << QString::fromLatin1(method.methodSignature());
            // The "2" prefix is the marker the SIGNAL() macro adds, which QSignalSpy expects in
            // front of a signal signature. Each spy is held in a unique_ptr because QSignalSpy is
            // a QObject and cannot be copied into the vector.
            spies.emplace_back(std::make_unique<QSignalSpy>(caller, "2" + method.methodSignature()));
        }
    }

    // Signatures of the signals emitted so far, each as often as it was emitted.
    QStringList emitted() const
    {
        // Groups the emissions by signal in declaration order, not in the order they happened.
        // Example: A, B, A gives "A, A, B" when A is declared first. Tests that expect several
        // signals must list them in that grouping.
        QStringList out;
        for (size_t i = 0; i < spies.size(); ++i)
            for (int n = 0; n < spies[i]->count(); ++n)
                out << names[int(i)];
        return out;
    }

    // Looks up a signal by the exact signature the meta-object reports, such as
    // "weather_s(QString,double,double)".
    QList<QVariant> firstArguments(const QString& signature) const
    {
        const int i = names.indexOf(signature);
        // Returns an empty list in two cases: the signature is not one of Caller's signals, or the
        // signal was never emitted. Otherwise it returns the arguments of the earliest emission
        // only.
        return i >= 0 && !spies[size_t(i)]->isEmpty() ? spies[size_t(i)]->first() : QList<QVariant>();
    }

private:
    QStringList names;
    // Owns the spies; they stop recording when the recorder is destroyed.
    std::vector<std::unique_ptr<QSignalSpy>> spies;
};

// Stands in for the desktop's URL handlers: records what it is asked to open.
class UrlRecorder : public QObject
{
    Q_OBJECT

public:
    // Every URL handed to the handler, in call order.
    QList<QUrl> opened;

public slots:
    // QDesktopServices calls the handler by the method name given as a string, so open must remain
    // a slot with exactly this signature.
    void open(const QUrl& url) { opened << url; }
};

// Every slot the pages call on the bridge.
const QStringList& interfaceSlots()
{
    // Built once on first call. Each entry has the form return type, space, name, argument types.
    // The test only checks that each name exists in the page, so a changed argument list would not
    // be noticed here.
    static const QStringList list = {
        "void minimize()",
        "void close()",
        "void weather(QString,double,double)",
        "void subscribe(QString,double,double)",
        "void desubscribe(QString,double,double)",
        "void subscribeEmergency(QString,QString)",
        "QString infos()",
        "void addEmergency(QString)",
        "QString getEmergency()",
        "void setEmergencyCache(QString,QString)",
        "QString getEmergencyCache(QString)",
        "void remEmergencyCache(QString)",
        "QStringList getEmergencyCacheAll()",
        "void alarm_new(QString)",
        "void alarm_close(QString,bool)",
        "void alarm_center(QString)",
        "void alarm_center_close(QString,bool)",
        "QString getWeatherCache(QString,double,double)",
        "void setWeatherCache(QString,double,double,QString)",
        "void addWeather(QString)",
        "QString getWeather()",
        "QString getAddinfo(QString,double,double)",
        "void setAddinfo(QString,double,double,QString)",
        "QStringList getSubscribies()",
        "void setTovaliCache(QString)",
        "QString getTovaliCache()",
        "void weatherShare(int,QString,QString)",
        "void weatherDebug(QString,double,double,short,short)",
        "void setDoNotDisturbMode(QString)",
        "QString getDoNotDisturbMode()",
        "void setDoNotDisturbAll(bool)",
        "bool getDoNotDisturbAll()",
        "void weather_change(QString,double,double)",
        "void setPerTimeCache(QString,double,double,QString)",
        "QString getPerTimeCache(QString,double,double)",
        "QString getPeriorTime()",
        "QStringList getDayNameList()",
        "QString getDateTime()",
        "int getTimeSpan(QString)",
        "void openLink(QString)",
        "void logerror(QString)",
        "void Alert(QString)",
        "void weatherTrayIconChange(QString,QString)",
        "void sendError(QString)",
        "void popup_open(bool)",
        "void modal_open(bool)",
    };
    return list;
}

// Takes the text between the first space and the first '('. Example: for "void
// weather(QString,double,double)" the space is at 4 and '(' is at 12, so mid(5, 7) gives
// "weather".
QString slotName(const QString& typedSignature)
{
    const int space = typedSignature.indexOf(QLatin1Char(' '));
    return typedSignature.mid(space + 1, typedSignature.indexOf(QLatin1Char('(')) - space - 1);
}

// Texts a page may cache: the store must give each back exactly.
void addAwkwardTexts()
{
    // Every row is a single QString column named "text". The data functions of several tests share
    // these rows.
    QTest::addColumn<QString>("text");
    // A null QString, so the store must also give back an empty value as empty.
    QTest::newRow("empty") << QString();
    QTest::newRow("commas and quotes") << QStringLiteral("a,b, \"c\" 'd',,");
    QTest::newRow("JSON") << QStringLiteral("{\"t\":\"-3\",\"name\":\"北京\",\"list\":[1,2]}");
    QTest::newRow("non-ASCII") << QStringLiteral("暴雨蓝色预警 ☔ é");
    // Contains the "<SPER>" text that the cache uses to separate a key from its text. A later
    // occurrence must stay part of the text.
    QTest::newRow("separator inside") << QStringLiteral("before<SPER>after<SPER>");
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree");
    // QSettings encodes non-string values in its files as "@Variant(...)", so a plain string that
    // starts the same way must not be read back as an encoded value.
    QTest::newRow("leading at sign") << QStringLiteral("@Variant(x)");
    // Characters with a special meaning in INI files: '=', ';', '#', brackets and a backslash.
    QTest::newRow("INI specials") << QStringLiteral("a=b;c#d[e]\\f");
}

} // namespace

// Test fixture for Caller. Each test function creates its own Caller and its own page, so no
// bridge state is shared between tests.
class TestCaller : public QObject
{
    Q_OBJECT

private slots:
    // QtTest runs init before each test function, and again before every data row of a data-driven
    // test.
    void init();

    void everySlotIsAFunctionInThePage();
    void relaysFromThePage_data();
    void relaysFromThePage();
    void infosWithoutStoredText();
    void infosWithStoredText();
    void queuesAreTakenNewestFirst();
    void emergencyCache();
    void emergencyCacheOrderFollowsIds();
    void emergencyCacheIsNotKept();
    void placeKeyDecidesReplacement();
    void textsSurviveARestart_data();
    void textsSurviveARestart();
    void perTimeSettingNames();
    void storedItemsWithoutSeparatorAreSkipped();
    void settingsBackedSlots();
    void dateSlotsFromThePage();
    void logerrorAndSendErrorWriteTheSameRecord();
    void logRecordsCannotBeSplit();
    void openLink_data();
    void openLink();
    void alertShowsPlainTextInABoxThatBlocksNothing();

private:
    // Holds the settings the tests read and write. It is emptied before each test.
    SettingsSandbox sandbox;
};

void TestCaller::init()
{
    sandbox.clearSettings();
}

// For each listed slot, asks the page for the typeof of BBCaller.name. The message names the slot
// that is missing or is not callable.
void TestCaller::everySlotIsAFunctionInThePage()
{
    Caller caller;
    BridgePage page(&caller);
    QVERIFY(page.ok);
    for (const QString& slot : interfaceSlots()) {
        const QString name = slotName(slot);
        QVERIFY2(page.run(QStringLiteral("typeof BBCaller.%1").arg(name)).toString() == QLatin1String("function"),
            qPrintable(name));
    }
}

// Each row holds a script to run, the one signal it must emit and that signal's expected
// arguments. The helpers build variants of exact types, because the test compares type ids as well
// as values. Plain int literals become int variants.
void TestCaller::relaysFromThePage_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("signal");
    QTest::addColumn<QVariantList>("arguments");

    const auto s = [](const char* text) { return QVariant(QString::fromUtf8(text)); };
    const auto d = [](double value) { return QVariant(value); };
    // Wraps the value as a short, so a short argument that arrives as an int fails the type check.
    const auto sh = [](short value) { return QVariant::fromValue<short>(value); };

    QTest::newRow("minimize") << "BBCaller.minimize()"
                              << "minimize_s()" << QVariantList();
    QTest::newRow("close") << "BBCaller.close()"
                           << "close_s()" << QVariantList();
    QTest::newRow("weather") << "BBCaller.weather('101010100', 39.9042, 116.4074)"
                             << "weather_s(QString,double,double)"
                             << QVariantList{s("101010100"), d(39.9042), d(116.4074)};
    QTest::newRow("weather empty id, zero") << "BBCaller.weather('', 0, 0)"
                                            << "weather_s(QString,double,double)" << QVariantList{s(""), d(0), d(0)};
    QTest::newRow("subscribe negative") << "BBCaller.subscribe('A1', -33.8688, -151.2093)"
                                        << "subscribe_s(QString,double,double)"
                                        << QVariantList{s("A1"), d(-33.8688), d(-151.2093)};
    QTest::newRow("desubscribe") << "BBCaller.desubscribe('', 22.5, 0)"
                                 << "desubscribe_s(QString,double,double)" << QVariantList{s(""), d(22.5), d(0)};
    QTest::newRow("subscribeEmergency") << "BBCaller.subscribeEmergency('[\"A1\",\"A2\"]', '')"
                                        << "subscribeEmergency_s(QString,QString)"
                                        << QVariantList{s("[\"A1\",\"A2\"]"), s("")};
    QTest::newRow("weatherShare") << "BBCaller.weatherShare(1, '北京 晴 25°', 'http://x.example/?a=1&b=2')"
                                  << "weatherShare_s(int,QString,QString)"
                                  << QVariantList{1, s("北京 晴 25°"), s("http://x.example/?a=1&b=2")};
    QTest::newRow("weatherShare zero, empty") << "BBCaller.weatherShare(0, '', '')"
                                              << "weatherShare_s(int,QString,QString)" << QVariantList{0, s(""), s("")};
    QTest::newRow("weatherShare negative") << "BBCaller.weatherShare(-2, 'x', 'y')"
                                           << "weatherShare_s(int,QString,QString)" << QVariantList{-2, s("x"), s("y")};
    QTest::newRow("weatherDebug shorts") << "BBCaller.weatherDebug('A1', 22.5, 114.125, 3, -4)"
                                         << "weatherDebug_s(QString,double,double,short,short)"
                                         << QVariantList{s("A1"), d(22.5), d(114.125), sh(3), sh(-4)};
    QTest::newRow("weatherDebug zeros") << "BBCaller.weatherDebug('', 0, 0, 0, 0)"
                                        << "weatherDebug_s(QString,double,double,short,short)"
                                        << QVariantList{s(""), d(0), d(0), sh(0), sh(0)};
    // Both ends of the short range must come through the bridge unchanged.
    QTest::newRow("weatherDebug short limits") << "BBCaller.weatherDebug('A', -1, 1, 32767, -32768)"
                                               << "weatherDebug_s(QString,double,double,short,short)"
                                               << QVariantList{s("A"), d(-1), d(1), sh(32767), sh(-32768)};
    // This slot relays to weather_changed, not to weather_change_s, unlike the other slots here.
    QTest::newRow("weather_change") << "BBCaller.weather_change('A1', -1.5, 0)"
                                    << "weather_changed(QString,double,double)" << QVariantList{s("A1"), d(-1.5), d(0)};
    QTest::newRow("alarm_new") << "BBCaller.alarm_new('w-2015-1')"
                               << "alarm_new_s(QString)" << QVariantList{s("w-2015-1")};
    QTest::newRow("alarm_new empty") << "BBCaller.alarm_new('')"
                                     << "alarm_new_s(QString)" << QVariantList{s("")};
    QTest::newRow("alarm_close save") << "BBCaller.alarm_close('w1', true)"
                                      << "alarm_close_s(QString,bool)" << QVariantList{s("w1"), true};
    QTest::newRow("alarm_close keep") << "BBCaller.alarm_close('', false)"
                                      << "alarm_close_s(QString,bool)" << QVariantList{s(""), false};
    QTest::newRow("alarm_center") << "BBCaller.alarm_center('c1')"
                                  << "alarm_center_s(QString)" << QVariantList{s("c1")};
    QTest::newRow("alarm_center_close") << "BBCaller.alarm_center_close('c1', false)"
                                        << "alarm_center_close_s(QString,bool)" << QVariantList{s("c1"), false};
    QTest::newRow("alarm_center_close save") << "BBCaller.alarm_center_close('c2', true)"
                                             << "alarm_center_close_s(QString,bool)" << QVariantList{s("c2"), true};
    QTest::newRow("weatherTrayIconChange")
        << "BBCaller.weatherTrayIconChange('res:images/01.png', '北京 25℃')"
        << "weatherTrayIconChange_s(QString,QString)" << QVariantList{s("res:images/01.png"), s("北京 25℃")};
    QTest::newRow("weatherTrayIconChange empty")
        << "BBCaller.weatherTrayIconChange('', '')"
        << "weatherTrayIconChange_s(QString,QString)" << QVariantList{s(""), s("")};
    QTest::newRow("popup_open") << "BBCaller.popup_open(true)"
                                << "popup_open_s(bool)" << QVariantList{true};
    QTest::newRow("popup_open off") << "BBCaller.popup_open(false)"
                                    << "popup_open_s(bool)" << QVariantList{false};
    QTest::newRow("modal_open") << "BBCaller.modal_open(true)"
                                << "modal_open_s(bool)" << QVariantList{true};
    QTest::newRow("modal_open off") << "BBCaller.modal_open(false)"
                                    << "modal_open_s(bool)" << QVariantList{false};
}

// Checks three things after the script runs. No console message, which rules out a JavaScript
// error. Exactly one emission, of the expected signal only. Each argument matches in type and in
// value.
void TestCaller::relaysFromThePage()
{
    QFETCH(QString, script);
    QFETCH(QString, signal);
    QFETCH(QVariantList, arguments);

    Caller caller;
    BridgePage page(&caller);
    QVERIFY(page.ok);
    // Created after the page has loaded, so only emissions caused by the script are counted.
    SignalRecorder recorder(&caller);

    page.run(script);

    QCOMPARE(page.page.consoleMessages, QStringList());
    QCOMPARE(recorder.emitted(), QStringList{signal});
    const QList<QVariant> actual = recorder.firstArguments(signal);
    QCOMPARE(actual.size(), arguments.size());
    for (int i = 0; i < arguments.size(); ++i) {
        // Compares type ids first. Without this, a QVariant comparison could convert the value and
        // accept, for example, an int where a short is expected.
        QCOMPARE(actual[i].userType(), arguments[i].userType());
        QCOMPARE(actual[i], arguments[i]);
    }
}

// With no stored text, infos emits infos_s once per call, here once from the page and once from
// C++. Both calls still return a null QString.
void TestCaller::infosWithoutStoredText()
{
    Caller caller;
    int fetches = 0;
    // The receiver's result must not leak into what the page gets.
    connect(&caller, &Caller::infos_s, this, [&fetches] {
        ++fetches;
        return QStringLiteral("from the receiver");
    });
    BridgePage page(&caller);
    QVERIFY(page.ok);

    QCOMPARE(page.run(QStringLiteral("BBCaller.infos()")), QVariant(QString()));
    QCOMPARE(fetches, 1);
    QCOMPARE(caller.infos(), QString());
    QCOMPARE(fetches, 2);
}

// Once text is stored, infos returns it directly and emits no signal at all.
void TestCaller::infosWithStoredText()
{
    const QString stored = QStringLiteral("{\"areas\":[{\"areaid\":\"A1\",\"name\":\"北京\"}]}");
    Settings::instance().setInfos(stored);
    Caller caller;
    SignalRecorder recorder(&caller);
    BridgePage page(&caller);
    QVERIFY(page.ok);

    QCOMPARE(page.run(QStringLiteral("BBCaller.infos()")).toString(), stored);
    QCOMPARE(recorder.emitted(), QStringList());
}

// Both queues give back the newest entry first. Example: A, B, then C from the page come back as
// C, B, A.
void TestCaller::queuesAreTakenNewestFirst()
{
    Caller caller;
    BridgePage page(&caller);
    QVERIFY(page.ok);

    QCOMPARE(caller.getEmergency(), QString());
    QCOMPARE(caller.getWeather(), QString());

    caller.addEmergency(QStringLiteral("A"));
    caller.addEmergency(QStringLiteral("B"));
    page.run(QStringLiteral("BBCaller.addEmergency('C')"));
    caller.addWeather(QStringLiteral("w1"));
    // An empty entry is queued like any other. It comes back as "" between w3 and w1, which looks
    // the same as the result from an empty queue.
    caller.addWeather(QString());
    caller.addWeather(QStringLiteral("w3"));

    QCOMPARE(page.run(QStringLiteral("BBCaller.getEmergency()")).toString(), QStringLiteral("C"));
    QCOMPARE(caller.getEmergency(), QStringLiteral("B"));
    QCOMPARE(caller.getEmergency(), QStringLiteral("A"));
    // A drained queue keeps returning an empty QString.
    QCOMPARE(caller.getEmergency(), QString());
    QCOMPARE(caller.getEmergency(), QString());

    QCOMPARE(page.run(QStringLiteral("BBCaller.getWeather()")).toString(), QStringLiteral("w3"));
    QCOMPARE(caller.getWeather(), QString());
    QCOMPARE(caller.getWeather(), QStringLiteral("w1"));
    QCOMPARE(caller.getWeather(), QString());
}

// The emergency cache is keyed by id. Writing an id again replaces its text, and removing an
// absent id changes nothing. getEmergencyCacheAll returns texts in order of their ids.
void TestCaller::emergencyCache()
{
    Caller caller;
    BridgePage page(&caller);
    QVERIFY(page.ok);

    QCOMPARE(caller.getEmergencyCache(QStringLiteral("w1")), QString());
    QCOMPARE(caller.getEmergencyCacheAll(), QStringList());

    page.run(QStringLiteral("BBCaller.setEmergencyCache('w1', 'first')"));
    caller.setEmergencyCache(QStringLiteral("w2"), QStringLiteral("second"));
    caller.setEmergencyCache(QStringLiteral("w1"), QStringLiteral("first again"));
    QCOMPARE(page.run(QStringLiteral("BBCaller.getEmergencyCache('w1')")).toString(), QStringLiteral("first again"));

    caller.remEmergencyCache(QStringLiteral("absent"));
    QCOMPARE(caller.getEmergencyCacheAll(), (QStringList{"first again", "second"}));

    page.run(QStringLiteral("BBCaller.remEmergencyCache('w1')"));
    QCOMPARE(caller.getEmergencyCache(QStringLiteral("w1")), QString());
    QCOMPARE(page.run(QStringLiteral("BBCaller.getEmergencyCacheAll()")).toStringList(), QStringList{"second"});

    // Asking for an absent id does not add it.
    QCOMPARE(caller.getEmergencyCache(QStringLiteral("w9")), QString());
    QCOMPARE(caller.getEmergencyCacheAll(), QStringList{"second"});
}

// Ids are ordered by character code, so upper-case sorts before lower-case. "B" comes before "a",
// and "a" before "b", whatever the insertion order was.
void TestCaller::emergencyCacheOrderFollowsIds()
{
    Caller caller;
    caller.setEmergencyCache(QStringLiteral("b"), QStringLiteral("text b"));
    caller.setEmergencyCache(QStringLiteral("a"), QStringLiteral("text a"));
    caller.setEmergencyCache(QStringLiteral("B"), QStringLiteral("text B"));
    QCOMPARE(caller.getEmergencyCacheAll(), (QStringList{"text B", "text a", "text b"}));
}

// The emergency cache and both queues belong to the Caller instance. A second Caller in the same
// test starts empty even though settings were not cleared in between.
void TestCaller::emergencyCacheIsNotKept()
{
    {
        Caller first;
        first.setEmergencyCache(QStringLiteral("w1"), QStringLiteral("warning"));
        first.addEmergency(QStringLiteral("queued"));
        first.addWeather(QStringLiteral("queued"));
    }
    Caller second;
    QCOMPARE(second.getEmergencyCache(QStringLiteral("w1")), QString());
    QCOMPARE(second.getEmergencyCacheAll(), QStringList());
    QCOMPARE(second.getEmergency(), QString());
    QCOMPARE(second.getWeather(), QString());
}

// The weather cache key is the id plus latitude and longitude, each formatted with eight decimals
// and joined with '_'. 22.500000001 formats as 22.50000000, the same key as 22.5, so "second"
// replaces "first". Swapped coordinates give a different key.
void TestCaller::placeKeyDecidesReplacement()
{
    Caller caller;
    caller.setWeatherCache(QStringLiteral("A1"), 22.5, 114.125, QStringLiteral("first"));
    caller.setWeatherCache(QStringLiteral("A1"), 22.500000001, 114.125, QStringLiteral("second"));
    caller.setWeatherCache(QStringLiteral("A1"), 114.125, 22.5, QStringLiteral("swapped"));

    QCOMPARE(caller.getWeatherCache(QStringLiteral("A1"), 22.5, 114.125), QStringLiteral("second"));
    QCOMPARE(caller.getWeatherCache(QStringLiteral("A1"), 114.125, 22.5), QStringLiteral("swapped"));
    QCOMPARE(caller.getWeatherCache(QStringLiteral("A2"), 22.5, 114.125), QString());
    // Stored under "weather" as a list of "key<SPER>text" items. The swapped item, written last,
    // comes first here, because "114" sorts before "22".
    QCOMPARE(Settings::instance().value(QStringLiteral("weather")).toStringList(),
        (QStringList{"A1_114.12500000_22.50000000<SPER>swapped", "A1_22.50000000_114.12500000<SPER>second"}));
}

void TestCaller::textsSurviveARestart_data()
{
    addAwkwardTexts();
}

// Each awkward text is written by a first Caller and read back while it lives, both from a page
// and from C++. A second Caller then reads it from settings. The B2 place gets a weather text but
// no addinfo, so its addinfo must read as empty.
void TestCaller::textsSurviveARestart()
{
    QFETCH(QString, text);
    const QString other = QStringLiteral("other place");
    {
        Caller first;
        BridgePage page(&first);
        QVERIFY(page.ok);
        first.setWeatherCache(QStringLiteral("A1"), 22.5, 114.125, text);
        first.setWeatherCache(QStringLiteral("B2"), -1, 2, other);
        first.setAddinfo(QStringLiteral("A1"), 22.5, 114.125, text);
        first.setPerTimeCache(QStringLiteral("A1"), 22.5, 114.125, text);
        first.setTovaliCache(text);
        // Within the run, from a page.
        QCOMPARE(page.run(QStringLiteral("BBCaller.getWeatherCache('A1', 22.5, 114.125)")).toString(), text);
        QCOMPARE(first.getAddinfo(QStringLiteral("A1"), 22.5, 114.125), text);
    }
    // Settings are not cleared between the two Callers. init runs only before each data row, not
    // inside the test.
    Caller second;
    BridgePage page(&second);
    QVERIFY(page.ok);
    QCOMPARE(second.getWeatherCache(QStringLiteral("A1"), 22.5, 114.125), text);
    QCOMPARE(second.getWeatherCache(QStringLiteral("B2"), -1, 2), other);
    QCOMPARE(second.getAddinfo(QStringLiteral("A1"), 22.5, 114.125), text);
    QCOMPARE(second.getAddinfo(QStringLiteral("B2"), -1, 2), QString());
    QCOMPARE(page.run(QStringLiteral("BBCaller.getPerTimeCache('A1', 22.5, 114.125)")).toString(), text);
    QCOMPARE(page.run(QStringLiteral("BBCaller.getTovaliCache()")).toString(), text);
}

// The per-time cache and the tovali cache each use their own setting name. The test reads them
// back through a default-constructed QSettings, which shows they live in the application's default
// settings store.
void TestCaller::perTimeSettingNames()
{
    Caller caller;
    QCOMPARE(caller.getPerTimeCache(QStringLiteral("A1"), 22.5, 114.125), QString());
    QCOMPARE(caller.getTovaliCache(), QString());

    caller.setPerTimeCache(QStringLiteral("A1"), 22.5, 114.125, QStringLiteral("north"));
    caller.setPerTimeCache(QStringLiteral("A1"), -22.5, 114.125, QStringLiteral("south"));
    caller.setTovaliCache(QStringLiteral("tovali"));

    QSettings settings;
    QCOMPARE(settings.value(QStringLiteral("pertime_A1_22.50000000_114.12500000")).toString(), QStringLiteral("north"));
    // A negative latitude keeps its minus sign in the setting name, so the north and south places
    // stay apart.
    QCOMPARE(
        settings.value(QStringLiteral("pertime_A1_-22.50000000_114.12500000")).toString(), QStringLiteral("south"));
    QCOMPARE(settings.value(QStringLiteral("TovaliCache")).toString(), QStringLiteral("tovali"));
}

// A stored item without "<SPER>" is skipped when the cache is read. A single string stored where a
// list is expected still reads as one item.
void TestCaller::storedItemsWithoutSeparatorAreSkipped()
{
    Settings::instance().setValue(
        QStringLiteral("weather"), QStringList{"garbage", "A1_1.00000000_2.00000000<SPER>kept"});
    Settings::instance().setValue(QStringLiteral("addinfo"), QStringLiteral("A1_1.00000000_2.00000000<SPER>single"));
    Caller caller;
    QCOMPARE(caller.getWeatherCache(QStringLiteral("A1"), 1, 2), QStringLiteral("kept"));
    QCOMPARE(caller.getAddinfo(QStringLiteral("A1"), 1, 2), QStringLiteral("single"));

    // The next write stores the cache as read, without the broken item.
    caller.setWeatherCache(QStringLiteral("A2"), 1, 2, QStringLiteral("new"));
    // The rewritten list drops the skipped item and keeps key order.
    QCOMPARE(Settings::instance().value(QStringLiteral("weather")).toStringList(),
        (QStringList{"A1_1.00000000_2.00000000<SPER>kept", "A2_1.00000000_2.00000000<SPER>new"}));
}

// Do-not-disturb starts as false with an empty mode. Each set goes through Settings and reads back
// from both Settings and the page. getSubscribies reaches the page as an array, so join works on
// it.
void TestCaller::settingsBackedSlots()
{
    Settings::instance().setSubscribies({QStringLiteral("{\"areaid\":\"A1\"}"), QStringLiteral("{\"areaid\":\"A2\"}")});
    Caller caller;
    SignalRecorder recorder(&caller);
    BridgePage page(&caller);
    QVERIFY(page.ok);

    QCOMPARE(page.run(QStringLiteral("BBCaller.getDoNotDisturbAll()")), QVariant(false));
    QCOMPARE(page.run(QStringLiteral("BBCaller.getDoNotDisturbMode()")), QVariant(QString()));

    page.run(QStringLiteral("BBCaller.setDoNotDisturbAll(true)"));
    page.run(QStringLiteral("BBCaller.setDoNotDisturbMode('{\"level\":2,\"quiet\":\"22:00-07:00\"}')"));

    QCOMPARE(Settings::instance().getDoNotDisturbAll(), true);
    QCOMPARE(Settings::instance().getDoNotDisturbMode(), QStringLiteral("{\"level\":2,\"quiet\":\"22:00-07:00\"}"));
    QCOMPARE(page.run(QStringLiteral("BBCaller.getDoNotDisturbAll()")), QVariant(true));
    QCOMPARE(page.run(QStringLiteral("BBCaller.getDoNotDisturbMode()")).toString(),
        QStringLiteral("{\"level\":2,\"quiet\":\"22:00-07:00\"}"));
    QCOMPARE(page.run(QStringLiteral("BBCaller.getSubscribies().join('|')")).toString(),
        QStringLiteral("{\"areaid\":\"A1\"}|{\"areaid\":\"A2\"}"));

    page.run(QStringLiteral("BBCaller.setDoNotDisturbAll(false)"));
    QCOMPARE(caller.getDoNotDisturbAll(), false);
    // Each change is told (the tray's entry and the reminders do-not-disturb holds back follow
    // it), with the flag as stored.
    QCOMPARE(recorder.emitted(),
        (QStringList{"doNotDisturbAll_changed(bool)", "doNotDisturbAll_changed(bool)", "doNotDisturbMode_changed()"}));
    // The first emission carries true, the value set first. The second, from setting false, is
    // counted in the list above.
    QCOMPARE(recorder.firstArguments(QStringLiteral("doNotDisturbAll_changed(bool)")), QList<QVariant>{true});
    QCOMPARE(page.page.consoleMessages, QStringList());
}

// getPeriorTime returns "day" or "night". getDayNameList returns seven entries of the form two
// digits, two digits, then 01 to 07. getDateTime returns seven comma-separated fields: a year of
// four or more digits, then two-digit fields with a single weekday digit from 1 to 7 in the fourth
// place.
void TestCaller::dateSlotsFromThePage()
{
    Caller caller;
    BridgePage page(&caller);
    QVERIFY(page.ok);

    const QString period = page.run(QStringLiteral("BBCaller.getPeriorTime()")).toString();
    QVERIFY2(period == QLatin1String("day") || period == QLatin1String("night"), qPrintable(period));

    const QStringList days = page.run(QStringLiteral("BBCaller.getDayNameList()")).toStringList();
    QCOMPARE(days.size(), 7);
    for (const QString& day : days)
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d\\d,\\d\\d,0[1-7]$")).match(day).hasMatch(), qPrintable(day));

    const QString now = page.run(QStringLiteral("BBCaller.getDateTime()")).toString();
    QVERIFY2(
        QRegularExpression(QStringLiteral("^\\d{4,},\\d\\d,\\d\\d,[1-7],\\d\\d,\\d\\d,\\d\\d$")).match(now).hasMatch(),
        qPrintable(now));

    // Two hours and one minute ago, in the format getTimeSpan parses. The slot reports that span
    // as 2, so whole hours are counted and the remainder is dropped.
    const QString twoHoursAgo
        = QDateTime::currentDateTime().addSecs(-2 * 3600 - 60).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    QCOMPARE(page.run(QStringLiteral("BBCaller.getTimeSpan('%1')").arg(twoHoursAgo)), QVariant(2));
    // An empty time gives 0.
    QCOMPARE(page.run(QStringLiteral("BBCaller.getTimeSpan('')")), QVariant(0));
}

// Both slots log the text unchanged, at level ERROR, under the logger named "Error". The capture
// starts after the page has loaded, so only the two calls are counted.
void TestCaller::logerrorAndSendErrorWriteTheSameRecord()
{
    Caller caller;
    BridgePage page(&caller);
    QVERIFY(page.ok);
    LogCapture capture;

    page.run(QStringLiteral("BBCaller.logerror('页面错误: x is undefined')"));
    page.run(QStringLiteral("BBCaller.sendError('页面错误: x is undefined')"));

    QCOMPARE(capture.records().size(), 2);
    for (const LogCapture::Record& record : capture.records()) {
        QCOMPARE(record.level, QStringLiteral("ERROR"));
        QCOMPARE(record.logger, QStringLiteral("Error"));
        QCOMPARE(record.message, QStringLiteral("页面错误: x is undefined"));
    }
}

// Line breaks are written as the two characters backslash and n, and backslash and r. A message
// that contains what looks like a complete log line stays inside one record.
void TestCaller::logRecordsCannotBeSplit()
{
    Caller caller;
    LogCapture capture;

    const QString forged = QStringLiteral("oops\n2026-01-01 00:00:00 ERROR [Error] forged\r\n");
    caller.logerror(forged);
    caller.sendError(forged);

    QCOMPARE(capture.records().size(), 2);
    for (const LogCapture::Record& record : capture.records()) {
        QVERIFY(!record.message.contains(QLatin1Char('\n')));
        QVERIFY(!record.message.contains(QLatin1Char('\r')));
        QCOMPARE(record.message, QStringLiteral("oops\\n2026-01-01 00:00:00 ERROR [Error] forged\\r\\n"));
    }
}

// Only http and https links open, with the scheme matched regardless of case. Every other link
// opens nothing and logs exactly one error record. None of the links contains a single quote,
// because each is placed inside a single-quoted JavaScript string.
void TestCaller::openLink_data()
{
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("opens");

    QTest::newRow("https") << "https://service.weibo.com/share/share.php?title=%E5%8C%97&url=x" << true;
    QTest::newRow("http") << "http://example.com/a b" << true;
    QTest::newRow("upper-case scheme") << "HTTPS://Example.COM/" << true;
    QTest::newRow("file") << "file:///etc/passwd" << false;
    QTest::newRow("javascript") << "javascript:alert(1)" << false;
    QTest::newRow("mailto") << "mailto:someone@example.com" << false;
    QTest::newRow("ftp") << "ftp://example.com/x" << false;
    QTest::newRow("custom scheme") << "steam://run/1" << false;
    QTest::newRow("local path") << "/usr/bin/xterm" << false;
    QTest::newRow("scheme-relative") << "//example.com/x" << false;
    QTest::newRow("empty") << "" << false;
}

void TestCaller::openLink()
{
    QFETCH(QString, link);
    QFETCH(bool, opens);

    UrlRecorder recorder;
    // Handlers are set for every scheme the rows use, including the empty one. Whatever Caller
    // passes to QDesktopServices is then recorded and never actually opened on the desktop.
    const QStringList schemes{"http", "https", "file", "javascript", "mailto", "ftp", "steam", ""};
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, &recorder, "open");

    Caller caller;
    BridgePage page(&caller);
    QVERIFY(page.ok);
    LogCapture capture;
    page.run(QStringLiteral("BBCaller.openLink('%1')").arg(link));

    // The handlers are removed before any check. A failing QCOMPARE returns early, and the
    // handlers would otherwise stay in place for later tests.
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);

    if (opens) {
        // The expected URL is parsed in tolerant mode, as Caller is expected to do. This way the
        // space in the http row compares in its encoded form.
        QCOMPARE(recorder.opened, QList<QUrl>{QUrl(link, QUrl::TolerantMode)});
        QCOMPARE(capture.records().size(), 0);
    } else {
        QCOMPARE(recorder.opened, QList<QUrl>());
        QCOMPARE(capture.records().size(), 1);
        QCOMPARE(capture.records().first().level, QStringLiteral("ERROR"));
        QCOMPARE(capture.records().first().logger, QStringLiteral("Error"));
    }
}

// The page's call returns with the box open: the box blocks nothing and waits for the user.
// Alerts show one after another, and one that shows what is open or waiting is not added.
void TestCaller::alertShowsPlainTextInABoxThatBlocksNothing()
{
    Caller caller;
    BridgePage page(&caller);
    QVERIFY(page.ok);

    // The doubled backslash reaches JavaScript as \n, which becomes a real line break in the alert
    // text. The trailing 'returned' shows that the script went on running while the box stayed
    // open.
    const QVariant result
        = page.run(QStringLiteral("BBCaller.Alert('<b>北京</b> &amp; <a href=\"x\">link</a>\\nline 2'); 'returned'"));

    QCOMPARE(result.toString(), QStringLiteral("returned"));
    QCOMPARE(visibleMessageBoxes().size(), 1);
    QMessageBox* box = visibleMessageBoxes().first();
    QCOMPARE(QApplication::activeModalWidget(), nullptr);
    QCOMPARE(box->windowModality(), Qt::NonModal);
    QCOMPARE(box->windowTitle(), QStringLiteral("消息"));
    // The markup arrives untouched. Together with the plain-text format, this means tags and
    // entities are shown literally and are not rendered.
    QCOMPARE(box->text(), QStringLiteral("<b>北京</b> &amp; <a href=\"x\">link</a>\nline 2"));
    QCOMPARE(box->textFormat(), Qt::PlainText);
    QCOMPARE(box->styleSheet(), QStringLiteral("background: white"));
    // The dialog flags are replaced by stay-on-top alone; Qt makes the parentless box a plain
    // top-level window with the window system's default decorations.
    const Qt::WindowFlags flags = box->windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!flags.testFlag(Qt::MSWindowsFixedSizeDialogHint));
    QCOMPARE(flags & Qt::WindowType_Mask, Qt::WindowFlags(Qt::Window));
    QVERIFY(box->isWindow());
    QCOMPARE(box->icon(), QMessageBox::Information);
    QCOMPARE(box->standardButtons(), QMessageBox::StandardButtons(QMessageBox::Ok));

    // Two more alerts arrive while the first box is open. The first box stays the only visible
    // one, and the identical second alert is queued only once.
    QCOMPARE(page.run(QStringLiteral("BBCaller.Alert('second'); BBCaller.Alert('second'); 'returned'")).toString(),
        QStringLiteral("returned"));
    QCOMPARE(visibleMessageBoxes(), QList<QMessageBox*>{box});
    box->button(QMessageBox::Ok)->click();
    // Closing the first box brings up the queued "second" box. Closing that one leaves nothing, so
    // the duplicate was never added.
    QCOMPARE(visibleMessageBoxes().size(), 1);
    QCOMPARE(visibleMessageBoxes().first()->text(), QStringLiteral("second"));
    visibleMessageBoxes().first()->button(QMessageBox::Ok)->click();
    QVERIFY(visibleMessageBoxes().isEmpty());
}

// QTEST_MAIN creates a full QApplication, which the web pages and message boxes need.
QTEST_MAIN(TestCaller)
#include "tst_caller.moc"
