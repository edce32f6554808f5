// Fuzzes the road from a server text to a page script: every script that native code builds from
// such a text is evaluated by QJSEngine, with the page functions it calls replaced by recorders.
// Each script must run without an error, make exactly its one call (or assignment) with exactly
// the text that went in, and leave nothing else behind: no other call, no new global.
//
// The input is taken as UTF-8 (as the client decodes the server's texts) and, when its size is
// even, also as UTF-16, which reaches texts UTF-8 cannot carry (lone surrogates, NUL).

#include "pagescripts.h"

#include <QCoreApplication>
#include <QJSEngine>
#include <QJSValue>
#include <QString>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

// The page functions the scripts call: each records its name and arguments in `calls`.
const char recorders[] = R"(
var calls = [];
var AID;
function record(name, args) { calls.push([name].concat(Array.prototype.slice.call(args))); }
function w_emergency_cancel() { record('w_emergency_cancel', arguments); }
function w_weather_debug() { record('w_weather_debug', arguments); }
function w_subscribeEmergency_success() { record('w_subscribeEmergency_success', arguments); }
function w_subscribe_success() { record('w_subscribe_success', arguments); }
function w_desubscribe_success() { record('w_desubscribe_success', arguments); }
function alert() { record('alert', arguments); }
function w_alarm_new() { record('w_alarm_new', arguments); }
function w_weather() { record('w_weather', arguments); }
)";

const char globalNames[] = "Object.getOwnPropertyNames(this).sort().join(',')";

constexpr double latitude = 39.9;
constexpr double longitude = 116.4;

struct Page
{
    QJSEngine engine;
    QString names; // the global names after the recorders were defined

    Page()
    {
        if (engine.evaluate(QString::fromLatin1(recorders)).isError())
            std::abort();
        names = engine.evaluate(QString::fromLatin1(globalNames)).toString();
    }

    // Runs `script` and returns the one call it made, or aborts.
    QJSValue runOneCall(const QString& script)
    {
        if (engine.evaluate(QStringLiteral("calls = []; AID = undefined;")).isError())
            std::abort();
        if (engine.evaluate(script).isError())
            std::abort(); // the quoting broke the script
        if (engine.evaluate(QString::fromLatin1(globalNames)).toString() != names)
            std::abort(); // the script defined something
        const QJSValue calls = engine.globalObject().property(QStringLiteral("calls"));
        if (calls.property(QStringLiteral("length")).toInt() != 1)
            std::abort();
        return calls.property(0);
    }
};

void expectText(const QJSValue& value, const QString& text)
{
    if (!value.isString() || value.toString() != text)
        std::abort();
}

// Checks a call of `name` whose arguments are the text alone.
void expectCallWithText(Page& page, const QString& script, const char* name, const QString& text)
{
    const QJSValue call = page.runOneCall(script);
    if (call.property(0).toString() != QLatin1String(name) || call.property(QStringLiteral("length")).toInt() != 2)
        std::abort();
    expectText(call.property(1), text);
}

void checkText(Page& page, const QString& text)
{
    expectCallWithText(page, pagescripts::weatherDebugScript(text), "w_weather_debug", text);
    expectCallWithText(page, pagescripts::subscribeEmergencySuccessScript(text), "w_subscribeEmergency_success", text);
    expectCallWithText(page, pagescripts::subscribeSuccessScript(text), "w_subscribe_success", text);
    expectCallWithText(page, pagescripts::alertScript(text), "alert", text);

    QJSValue call = page.runOneCall(pagescripts::emergencyCancelScript(text));
    if (call.property(0).toString() != QLatin1String("w_emergency_cancel")
        || call.property(QStringLiteral("length")).toInt() != 3 || call.property(2).toInt() != 0)
        std::abort();
    expectText(call.property(1), text);

    call = page.runOneCall(pagescripts::desubscribeSuccessScript(text));
    const QJSValue list = call.property(1);
    if (call.property(0).toString() != QLatin1String("w_desubscribe_success") || !list.isArray()
        || list.property(QStringLiteral("length")).toInt() != 1)
        std::abort();
    expectText(list.property(0), text);

    call = page.runOneCall(pagescripts::alarmPageStartScript(text));
    if (call.property(0).toString() != QLatin1String("w_alarm_new")
        || call.property(QStringLiteral("length")).toInt() != 1)
        std::abort();
    expectText(page.engine.globalObject().property(QStringLiteral("AID")), text);

    call = page.runOneCall(pagescripts::floatWeatherScript(text, latitude, longitude));
    if (call.property(0).toString() != QLatin1String("w_weather")
        || call.property(QStringLiteral("length")).toInt() != 4 || call.property(2).toNumber() != latitude
        || call.property(3).toNumber() != longitude)
        std::abort();
    expectText(call.property(1), text);
}

Page* page = nullptr;

} // namespace

// QJSEngine keeps its objects in a heap of its own, which LeakSanitizer does not scan: every
// string it holds would be reported as a leak.
extern "C" const char* __asan_default_options()
{
    return "detect_leaks=0";
}

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    page = new Page;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    checkText(*page, QString::fromUtf8(bytes, int(size)));
    if (size % 2 == 0) {
        std::vector<char16_t> units(size / 2);
        for (std::size_t i = 0; i < units.size(); ++i)
            units[i] = char16_t(data[2 * i] | data[2 * i + 1] << 8);
        checkText(*page, QString::fromUtf16(units.data(), int(units.size())));
    }
    return 0;
}
