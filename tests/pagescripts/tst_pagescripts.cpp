/*
 * Checks the script texts that pagescripts builds for the pages, and that each script names only
 * entry points its page declares. The data-driven rows compare each builder's output with an exact
 * text, covering escaping of quotes and backslashes, placeholders left as written, and
 * eight-decimal coordinates. everyBuilder pairs one script from each builder with its page.
 * namesBefore blanks single-quoted literals and then collects the identifiers that are called or
 * assigned. These names are checked against the PageEntryPoints record that entryPointsOf finds
 * for the page.
 */
#include "pagescripts.h"

#include <QRegularExpression>
#include <QtTest>

using namespace pagescripts;

namespace {

// These keys must equal the page field of some record from entryPoints(); otherwise entryPointsOf
// returns an empty record and every membership check for that page fails.
const QString indexPage = QStringLiteral("html:index.html");
const QString floatPage = QStringLiteral("res:float.html");
const QString alarmPage = QStringLiteral("res:alarm.html");
const QString alarmFullPage = QStringLiteral("res:alarmfull.html");

// One script from every builder, with the page it runs in. A text with a quote in it shows that
// the literal is closed where it should be.
QVector<QPair<QString, QString>> everyBuilder()
{
    // If a builder left the quote unescaped, the literal would end after "it" and "s (" would read
    // as a second call, so the single-call check would fail.
    const QString text = QStringLiteral("it's (x)");
    return {
        {indexPage, initInfosScript(Form::FirstLoad)},
        {indexPage, initInfosScript()},
        {indexPage, initDoNotDisturbScript(Form::FirstLoad)},
        {indexPage, initDoNotDisturbScript()},
        {indexPage, emergencyNewScript()},
        {indexPage, emergencyCancelScript(text)},
        {indexPage, subscribeEmergencySuccessScript(text)},
        {indexPage, weatherNewScript()},
        {indexPage, weatherDebugScript(text)},
        {indexPage, subscribeSuccessScript(text)},
        {indexPage, desubscribeSuccessScript(text)},
        {indexPage, nextScript()},
        {indexPage, prevScript()},
        {indexPage, alertScript(text)},
        {indexPage, alarmMayRemindScript(text)},
        {indexPage, connectionScript(true)},
        {indexPage, connectionScript(false)},
        {floatPage, floatInitScript()},
        {floatPage, floatWeatherScript(text, 1, 2)},
        {alarmPage, alarmPageStartScript(text)},
        {alarmFullPage, alarmPageStartScript(text)},
    };
}

// `script` without the contents of its single-quoted literals.
QString withoutLiterals(const QString& script)
{
    // A backslash consumes the character after it, so an escaped quote does not end the literal:
    // 'it\'s (x)' becomes ''.
    static const QRegularExpression literal(QStringLiteral(R"('(?:[^'\\]|\\.)*')"));
    return QString(script).replace(literal, QStringLiteral("''"));
}

// Collects, in order, each identifier followed (after optional spaces) by `follower`, a regex
// fragment, once literals are emptied: for "AID='w-1';w_alarm_new();", "=" gives AID and "\("
// gives w_alarm_new.
QStringList namesBefore(const QString& script, const QString& follower)
{
    const QRegularExpression name(QStringLiteral(R"(([A-Za-z_$][\w$]*)\s*)") + follower);
    QStringList names;
    auto it = name.globalMatch(withoutLiterals(script));
    while (it.hasNext())
        names << it.next().captured(1);
    return names;
}

// A linear search; an unknown page yields a default record with no functions or globals.
PageEntryPoints entryPointsOf(const QString& page)
{
    for (const PageEntryPoints& points : entryPoints()) {
        if (points.page == page)
            return points;
    }
    return {};
}

} // namespace

// The scripts that native code runs in the pages.
class TestPageScripts : public QObject
{
    Q_OBJECT

private slots:
    void scripts_data();
    void scripts();
    void weatherScript_data();
    void weatherScript();
    void everyScriptUsesOnlyItsPagesEntryPoints_data();
    void everyScriptUsesOnlyItsPagesEntryPoints();
    void everyEntryPointHasABuilder();
};

void TestPageScripts::scripts_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("expected");

    // Double quotes inside the literal come out backslash-escaped, and the cancel call carries a
    // trailing 0 argument.
    QTest::newRow("cancel") << emergencyCancelScript(R"({"id":"W1","cancel":true})")
                            << R"(w_emergency_cancel('{\"id\":\"W1\",\"cancel\":true}', 0);)";
    // The placeholders stay as written, so nothing formats the text again after it is embedded.
    QTest::newRow("cancel with placeholders") << emergencyCancelScript("%1 %2") << "w_emergency_cancel('%1 %2', 0);";
    // Not a script: how a cancellation waits in the bridge's warning queue, its text kept exactly.
    QTest::newRow("queued cancellation") << queuedCancellation(R"({"id":"W1","cancel":true})")
                                         << R"({"cancellation":"{\"id\":\"W1\",\"cancel\":true}"})";
    QTest::newRow("queued cancellation of a plain reason")
        << queuedCancellation("unknown id\n") << R"({"cancellation":"unknown id\n"})";
    QTest::newRow("weather debug") << weatherDebugScript("it's") << R"(w_weather_debug('it\'s');)";
    QTest::newRow("warning subscription")
        << subscribeEmergencySuccessScript("a\nb") << R"(w_subscribeEmergency_success('a\nb');)";
    QTest::newRow("subscribe") << subscribeSuccessScript("a\\b") << R"(w_subscribe_success('a\\b');)";
    QTest::newRow("desubscribe") << desubscribeSuccessScript(" x ") << "w_desubscribe_success([' x ']);";
    QTest::newRow("alert") << alertScript("unknown area") << "alert('unknown area')";
    QTest::newRow("alert with placeholder") << alertScript("%1") << "alert('%1')";
    QTest::newRow("reminder") << alarmMayRemindScript("it's") << R"(w_alarm_may_remind('it\'s'))";
    QTest::newRow("connected") << connectionScript(true) << "w_connection(true);";
    QTest::newRow("not connected") << connectionScript(false) << "w_connection(false);";
    // The FirstLoad form has no trailing semicolon, unlike the default form in the row below.
    QTest::newRow("first load, infos") << initInfosScript(Form::FirstLoad) << "w_init_infos()";
    QTest::newRow("infos") << initInfosScript() << "w_init_infos();";
    QTest::newRow("first load, do not disturb") << initDoNotDisturbScript(Form::FirstLoad) << "initDoNotDisturb()";
    QTest::newRow("do not disturb") << initDoNotDisturbScript() << "initDoNotDisturb();";
    QTest::newRow("new warning") << emergencyNewScript() << "w_emergency_new();";
    QTest::newRow("new weather") << weatherNewScript() << "w_weather_new();";
    QTest::newRow("next") << nextScript() << "toNext();";
    QTest::newRow("previous") << prevScript() << "toPrev();";
    QTest::newRow("float start") << floatInitScript() << "w_init()";
    QTest::newRow("warning page start") << alarmPageStartScript("w-1") << "AID='w-1';w_alarm_new();";
    // Each quote becomes \' and the backslash doubles, so the id cannot close AID's literal and
    // start code of its own.
    QTest::newRow("warning page start, awkward id")
        << alarmPageStartScript("a';x('\\%1") << R"(AID='a\';x(\'\\%1';w_alarm_new();)";
}

void TestPageScripts::scripts()
{
    QFETCH(QString, script);
    QFETCH(QString, expected);
    QCOMPARE(script, expected);
}

void TestPageScripts::weatherScript_data()
{
    QTest::addColumn<QString>("aid");
    QTest::addColumn<double>("lat");
    QTest::addColumn<double>("lng");
    QTest::addColumn<QString>("script");

    // Coordinates are written with exactly eight decimals, padded with zeros.
    QTest::newRow("plain") << "a1" << 10.5 << -20.25 << "w_weather('a1', 10.50000000, -20.25000000);";
    QTest::newRow("eight decimals rounded")
        << "101010100" << 39.904989123 << 116.4052849 << "w_weather('101010100', 39.90498912, 116.40528490);";
    // 1e-12 rounds to 0.00000000 at eight decimals, and no exponent form appears.
    QTest::newRow("zero and tiny") << "z" << 0.0 << 1e-12 << "w_weather('z', 0.00000000, 0.00000000);";
    QTest::newRow("quote and backslash") << "a'b\\c" << 1.0 << 2.0
                                         << "w_weather('a\\'b\\\\c', 1.00000000, 2.00000000);";
    // %2 survives as written, so the id is not substituted by a later arg() call.
    QTest::newRow("place marker in the id") << "%2" << 1.0 << 2.0 << "w_weather('%2', 1.00000000, 2.00000000);";
}

void TestPageScripts::weatherScript()
{
    QFETCH(QString, aid);
    QFETCH(double, lat);
    QFETCH(double, lng);
    QFETCH(QString, script);
    QCOMPARE(floatWeatherScript(aid, lat, lng), script);
}

void TestPageScripts::everyScriptUsesOnlyItsPagesEntryPoints_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("script");
    for (const auto& built : everyBuilder())
        QTest::addRow("%s", qPrintable(built.second)) << built.first << built.second;
}

void TestPageScripts::everyScriptUsesOnlyItsPagesEntryPoints()
{
    QFETCH(QString, page);
    QFETCH(QString, script);
    const PageEntryPoints points = entryPointsOf(page);
    const QStringList called = namesBefore(script, QStringLiteral(R"(\()"));
    // Every script must call exactly one function; a stray name left over from a badly closed
    // literal would raise the count.
    QCOMPARE(called.size(), 1);
    QVERIFY2(points.functions.contains(called.first()), qPrintable(called.first()));
    // Every assignment target must be one of the page's declared globals, such as AID for the
    // warning pages.
    for (const QString& global : namesBefore(script, QStringLiteral("=")))
        QVERIFY2(points.globals.contains(global), qPrintable(global));
}

void TestPageScripts::everyEntryPointHasABuilder()
{
    QMap<QString, QSet<QString>> used;
    for (const auto& built : everyBuilder()) {
        // "[(=]" gathers both the called and the assigned names, grouped by page.
        for (const QString& name : namesBefore(built.second, QStringLiteral(R"([(=])")))
            used[built.first].insert(name);
    }
    QStringList pages;
    for (const PageEntryPoints& points : entryPoints()) {
        pages << points.page;
        const QStringList declared = points.functions + points.globals;
        // The sets must be equal: each declared entry point has a builder, and no builder uses an
        // undeclared one.
        QCOMPARE(used.value(points.page), QSet<QString>(declared.cbegin(), declared.cend()));
    }
    // The loop above accepts a declared page with empty lists that no builder uses; this count
    // also catches that case and pages used but never declared.
    QCOMPARE(pages.size(), used.size());
}

QTEST_GUILESS_MAIN(TestPageScripts)
#include "tst_pagescripts.moc"
