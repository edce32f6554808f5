#include "alarm.h"
#include "alarmfull.h"
#include "browser.h"
#include "caller.h"
#include "demodata.h"
#include "demoserver.h"
#include "pagefixture.h"
#include "pagescripts.h"
#include "settings.h"
#include "settingssandbox.h"

#include <QApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWebFrame>
#include <QtTest>

// The shipped index page in the real main view, against the demo push server: what a user of the
// demo sees.
class TestLivePages : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void indexShowsLiveWeatherAndAPushedWarning();

private:
    SettingsSandbox sandbox;
};

namespace {

template <typename Window> QStringList openWindows()
{
    QStringList ids;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<Window*>(widget))
            ids << window->aid;
    }
    return ids;
}

} // namespace

void TestLivePages::initTestCase()
{
    registerShippedPages();
}

void TestLivePages::indexShowsLiveWeatherAndAPushedWarning()
{
    sandbox.clearSettings();
    DemoServer::Options options;
    options.warningAfterMs = 300;
    options.cancelAfterMs = 10 * 60 * 1000;
    DemoServer server(options);
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    Settings::instance().setServerInfos({ServerInfo{QStringLiteral("127.0.0.1"), server.port()}});

    auto* caller = new Caller; // the view deletes it
    Browser browser(caller, nullptr, pagescripts::bridgeName());
    browser.resize(670, 490);
    browser.load(QUrl(QStringLiteral("html:index.html")));
    const auto js = [&](const QString& script) { return browser.page()->mainFrame()->evaluateJavaScript(script); };
    const auto text = [&](const char* id) {
        return js(
            QStringLiteral("(function(){var e=document.getElementById('%1');return e?e.textContent:'<missing>';})()")
                .arg(QLatin1String(id)))
            .toString();
    };

    // A new client gets Beijing from the demo server; the page asks for its weather and shows it.
    const QRegularExpression temperature(QStringLiteral("^-?\\d+$"));
    QTRY_VERIFY_WITH_TIMEOUT(temperature.match(text("cur-temp")).hasMatch(), 20000);
    const demo::Area& beijing = *demo::findArea(QStringLiteral("101010100"));
    QCOMPARE(Settings::instance().getSubscribies(), QStringList{QString::fromUtf8(demo::placeText(beijing))});
    const QJsonObject weather
        = QJsonDocument::fromJson(caller->getWeatherCache(beijing.areaid, beijing.lat, beijing.lng).toUtf8()).object();
    QCOMPARE(text("cur-name"), QStringLiteral("北京"));
    QCOMPARE(text("cur-temp"), weather.value(QStringLiteral("t")).toString());
    QCOMPARE(text("cur-text"), weather.value(QStringLiteral("text")).toString());
    QCOMPARE(text("status"), QString());

    // A few seconds after the login the server pushes an orange rainstorm warning: the page lists
    // it and asks for its toast and its card.
    QTRY_COMPARE_WITH_TIMEOUT(
        js(QStringLiteral("document.getElementById('warnings').children.length")).toInt(), 1, 20000);
    QVERIFY(text("warnings").contains(QStringLiteral("北京气象台发布暴雨橙色预警信号")));
    const QStringList cached = caller->getEmergencyCacheAll();
    QCOMPARE(cached.size(), 1);
    const QString id = QJsonDocument::fromJson(cached.first().toUtf8()).object().value(QStringLiteral("id")).toString();
    QTRY_COMPARE_WITH_TIMEOUT(openWindows<Alarm>(), QStringList{id}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(openWindows<AlarmFull>(), QStringList{id}, 10000);
}

QTEST_MAIN(TestLivePages)
#include "tst_livepages.moc"
