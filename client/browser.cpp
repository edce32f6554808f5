#include "browser.h"

#include "buildconfig.h"
#include "caller.h"
#include "diagnostic.h"
#include "localpage.h"
#include "mainviewrules.h"
#include "pagescripts.h"
#include "reminderanswer.h"
#include "settings.h"
#include "warningrun.h"
#include "warningwindows.h"

#include <QDesktopServices>
#include <QMouseEvent>
#include <QWebFrame>
#include <QWebSettings>

#include <utility>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

// Every script run through evaluateJavaScript leaves a compiled program behind that the script
// engine does not count towards its next collection, so a steady stream of pushes would grow the
// process without bound until the pages themselves allocate enough. Clearing the memory caches
// collects that garbage; the freed memory is then handed back to the system.
void collectScriptGarbage()
{
    QWebSettings::clearMemoryCaches();
#ifdef __GLIBC__
    malloc_trim(0);
#endif
}

} // namespace

Browser::Browser(Caller* caller, QWidget* parent, const QString& callerName)
    : QWebView(parent)
    , callerName(callerName)
    , caller(caller)
    , warningWindows(std::make_unique<WarningWindows>(caller))
    , admission(std::make_unique<warningrun::Admission>(*warningWindows, warningrun::latestAdmissionMs))
{
    setAttribute(Qt::WA_TranslucentBackground, true);

    // Every web view of the program works under these. Java and plug-ins stay off: the pages
    // need neither, and both could run code that does not come from the page set.
    QWebSettings* global = QWebSettings::globalSettings();
    global->setAttribute(QWebSettings::JavaEnabled, false);
    global->setAttribute(QWebSettings::PluginsEnabled, false);
    global->setAttribute(QWebSettings::JavascriptEnabled, true);
    global->setAttribute(QWebSettings::JavascriptCanOpenWindows, true);
    global->setDefaultTextEncoding(QStringLiteral("UTF8"));

    page()->mainFrame()->setScrollBarPolicy(Qt::Vertical, Qt::ScrollBarAlwaysOff);
    page()->mainFrame()->setScrollBarPolicy(Qt::Horizontal, Qt::ScrollBarAlwaysOff);
    setContextMenuPolicy(Qt::NoContextMenu);
    localpage::keepLinksOutside(page());
    localpage::watchLoading(this);

    idleCollect.setSingleShot(true);
    connect(&idleCollect, &QTimer::timeout, this, [this] {
        // Clearing the caches under a page that loads can leave that page unfinished for good
        // (a toast without its warning): wait for another quiet spell.
        if (localpage::anyViewLoading()) {
            idleCollect.start(buildconfig::values().scriptIdleCollectMs);
            return;
        }
        collectScriptGarbage();
        ++garbageCollections;
    });

    // The do-not-disturb rule is the main page's: a reminder that falls due asks it. A page that
    // gives no answer (not loaded, or without the function) lets the reminder through, so that no
    // warning is lost to it. A reminder it holds back asks again once the settings change.
    warningWindows->setReminderRule(
        [this](const QString& aid) { return reminders::answerOf(runScript(pagescripts::alarmMayRemindScript(aid))); });
    connect(caller, &Caller::doNotDisturbAll_changed, warningWindows.get(), &WarningWindows::doNotDisturbChanged);
    connect(caller, &Caller::doNotDisturbMode_changed, warningWindows.get(), &WarningWindows::doNotDisturbChanged);

    init_client();
}

Browser::~Browser()
{
    // The base class stops a load still under way, which reports the load as finished: by then
    // this view's members are gone.
    disconnect(this, &QWebView::loadFinished, this, &Browser::lfinished);
    // The warning windows publish the bridge in their pages: they go before it.
    admission.reset();
    warningWindows.reset();
    delete caller;
}

void Browser::init_client()
{
    connect(this, &QWebView::loadFinished, this, &Browser::lfinished);
    connect(caller, &Caller::infos_s, this, &Browser::send_init_info);
    connect(caller, &Caller::subscribe_s, this, &Browser::send_subscribe);
    connect(caller, &Caller::desubscribe_s, this, &Browser::send_desubscribe);
    connect(caller, &Caller::subscribeEmergency_s, this, &Browser::send_subscribeEmergency);
    connect(caller, &Caller::weather_s, this, &Browser::send_weather);
    connect(caller, &Caller::weatherShare_s, this, &Browser::w_weather_share);
    connect(caller, &Caller::weatherDebug_s, this, &Browser::send_weatherDebug);
    connect(caller, &Caller::alarm_new_s, this, &Browser::w_alarm_new);
    connect(caller, &Caller::alarm_close_s, this, &Browser::w_alarm_close);
    connect(caller, &Caller::alarm_center_s, this, &Browser::w_alarm_center);
    connect(caller, &Caller::alarm_center_close_s, this, &Browser::w_alarm_center_close);
    connect(caller, &Caller::popup_open_s, this, &Browser::w_popup_open);
    connect(caller, &Caller::modal_open_s, this, &Browser::w_modal_open);
    connect(&client, &tcpclient::login_success_s, this, &Browser::send_init_info);
    connect(&client, &tcpclient::initclient_s, this, &Browser::h_init_info);
    connect(&client, &tcpclient::weather_s, this, &Browser::h_weather);
    connect(&client, &tcpclient::weatherDebug_s, this, &Browser::h_weatherDebug);
    connect(&client, &tcpclient::subscribe_s, this, &Browser::h_subscribe);
    connect(&client, &tcpclient::desubscribe_s, this, &Browser::h_desubscribe);
    connect(&client, &tcpclient::subscribed_s, this, &Browser::h_subscribed);
    connect(&client, &tcpclient::emergency_s, this, &Browser::h_emergency);
    connect(&client, &tcpclient::emem_cancel_s, this, &Browser::h_emergency);
    connect(&client, &tcpclient::subscribeEmergency_s, this, &Browser::h_subscribeEmergency);
    connect(&client, &tcpclient::handedOn_s, this, &Browser::runDueNotices);
    connect(&client, &tcpclient::live_s, this, [this](bool live) { connectionNotice.liveChanged(live); });
}

void Browser::lfinished(bool)
{
    if (initialized)
        return;
    QWebFrame* frame = page()->mainFrame();
    // The bridge goes only into a page of the local page set.
    if (localpage::isPageSetUrl(frame->url()))
        frame->addToJavaScriptWindowObject(callerName, caller, QWebFrame::QtOwnership);
    client.beginConnect();
    const int state = client.state;
    logging::diagnosticLine(QStringLiteral("load finished, client state: %1").arg(state));
    if (state == tcpclient::STATE_CONNECTED)
        runScript(pagescripts::initInfosScript(pagescripts::Form::FirstLoad));
    runScript(pagescripts::initDoNotDisturbScript(pagescripts::Form::FirstLoad));
    connectionNotice.pageLoaded();
    initialized = true;
}

void Browser::send_init_info()
{
    logging::diagnosticLine(QStringLiteral("send_init_info"));
    if (sender() == &client) {
        // A new login: whatever this view asked the old connection is void.
        initRequestPending = false;
        emptyInitReplySinceLogin = false;
    }
    Settings& settings = Settings::instance();
    if (mainviewrules::initInfoIsFresh(settings.getInfos(), settings.getCacheTime(), QDateTime::currentDateTime())) {
        runScript(pagescripts::initInfosScript());
        return;
    }
    if (initRequestPending || emptyInitReplySinceLogin)
        return;
    const bool connected = client.state == tcpclient::STATE_CONNECTED;
    client.initclient();
    // The request was written only when the client was connected and the write did not fail.
    initRequestPending = connected && client.state == tcpclient::STATE_CONNECTED;
}

void Browser::send_weather(QString areaid, double lat, double lng)
{
    client.weather(areaid, lat, lng);
}

void Browser::send_weatherDebug(QString areaid, double lat, double lng, short currSK, short debugSK)
{
    client.weatherDebug(areaid, lat, lng, currSK, debugSK);
}

void Browser::send_subscribe(QString areaid, double lat, double lng)
{
    client.subscribe(areaid, lat, lng);
}

void Browser::send_desubscribe(QString areaid, double lat, double lng)
{
    client.desubscribe(areaid, lat, lng);
}

void Browser::send_subscribeEmergency(QString areaArray, QString emergencyArray)
{
    client.subscribeEmergency(areaArray, emergencyArray);
}

void Browser::h_init_info(wsdk::result result)
{
    logging::diagnosticLine(QStringLiteral("h_init_info"));
    initRequestPending = false;
    const QString text = wsdk::resultText(result);
    if (result.status != 0) {
        js_alert(text);
        return;
    }
    if (!result.data.empty()) {
        Settings::instance().setInfos(text);
        Settings::instance().setCacheTime();
    }
    if (text.isEmpty())
        emptyInitReplySinceLogin = true;
    runScript(pagescripts::initInfosScript());
}

void Browser::h_weather(wsdk::result result)
{
    if (result.status != 0)
        return;
    caller->addWeather(wsdk::resultText(result));
    tellPage(Notice::Weather);
}

void Browser::h_weatherDebug(wsdk::result result)
{
    if (result.status != 0)
        return;
    runScript(pagescripts::weatherDebugScript(wsdk::resultText(result)));
}

void Browser::h_emergency(wsdk::result result)
{
    // Cancellations share the warnings' queue: a run of both reaches the page in one call, in order.
    warningrun::queue(*caller, result.status, wsdk::resultText(result));
    tellPage(Notice::Emergency);
}

void Browser::h_subscribe(wsdk::result result)
{
    if (result.status != 0)
        return;
    const QString text = wsdk::resultText(result);
    QStringList list = Settings::instance().getSubscribies();
    if (!list.contains(text)) {
        list.append(text);
        Settings::instance().setSubscribies(list);
    }
    runScript(pagescripts::subscribeSuccessScript(text));
}

void Browser::h_desubscribe(wsdk::result result)
{
    if (result.status != 0)
        return;
    const QString text = wsdk::resultText(result);
    QStringList list = Settings::instance().getSubscribies();
    list.removeAll(text.trimmed());
    Settings::instance().setSubscribies(list);
    runScript(pagescripts::desubscribeSuccessScript(text));
}

void Browser::h_subscribed(wsdk::result result)
{
    if (result.status != 0)
        return;
    const auto parts = mainviewrules::splitSubscriptionList(wsdk::resultText(result));
    if (!parts) {
        logging::diagnosticLine(
            QStringLiteral("h_subscribed: the subscription list is not a JSON array, the stored list is kept"));
        return;
    }
    Settings::instance().setSubscribies(*parts);
}

void Browser::h_subscribeEmergency(wsdk::result result)
{
    if (result.status != 0)
        return;
    runScript(pagescripts::subscribeEmergencySuccessScript(wsdk::resultText(result)));
}

void Browser::w_alarm_new(QString aid)
{
    warningWindows->requestToast(aid);
}

void Browser::w_alarm_close(QString aid, bool save)
{
    warningWindows->closeToast(aid, save);
}

void Browser::w_weather_share(int shareType, QString shareContent, QString shareUrl)
{
    const QUrl address = mainviewrules::shareAddress(shareType, shareContent, shareUrl);
    if (address.isEmpty())
        return;
    QDesktopServices::openUrl(address);
}

void Browser::w_alarm_center(QString aid)
{
    warningWindows->requestAlarmCentre(aid);
}

void Browser::w_alarm_center_close(QString aid, bool save)
{
    warningWindows->closeAlarmCentre(aid, save);
}

void Browser::w_popup_open(bool open)
{
    popupOpen = open;
}

void Browser::w_modal_open(bool open)
{
    modalOpen = open;
}

void Browser::mousePressEvent(QMouseEvent* event)
{
    passThrough = mainviewrules::pressPassesThrough(popupOpen, modalOpen, event->pos());
    // Every press also reaches the main window, which takes its drag offset from it.
    event->ignore();
    QWebView::mousePressEvent(event);
}

void Browser::mouseMoveEvent(QMouseEvent* event)
{
    if (mainviewrules::movePassesThrough(popupOpen, modalOpen, passThrough))
        event->ignore();
    else
        event->accept();
    QWebView::mouseMoveEvent(event);
}

void Browser::js_alert(const QString& message)
{
    runScript(pagescripts::alertScript(message));
}

QVariant Browser::runScript(const QString& script)
{
    runDueNotices();
    return evaluate(script);
}

void Browser::tellPage(Notice notice)
{
    if (!dueNotices.contains(notice))
        dueNotices.append(notice);
}

void Browser::runDueNotices()
{
    // Taken first: the page may run a nested event loop that lets new pushes fall due.
    const QVector<Notice> due = std::exchange(dueNotices, {});
    if (due.isEmpty())
        return;
    // The page's closes during the run admit waiting windows once, after the run (see Admission).
    const warningrun::Run run(*admission, [this] { return client.hasUnfedData(); });
    for (Notice notice : due)
        evaluate(notice == Notice::Emergency ? pagescripts::emergencyNewScript() : pagescripts::weatherNewScript());
}

QVariant Browser::evaluate(const QString& script)
{
    const QVariant result = page()->mainFrame()->evaluateJavaScript(script);
    idleCollect.start(buildconfig::values().scriptIdleCollectMs);
    return result;
}
