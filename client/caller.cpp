/*
 * Implements the page bridge: most slots only re-emit a page request as a signal for the windows
 * or the push connection to act on, while the rest read and write page state. The weather and
 * add-info caches are loaded from the settings store once at construction and written back whole
 * on each change; the emergency cache and both message queues live only in memory for this
 * process. Dates and times come from pagedatetime at the moment of each call.
 */
#include "caller.h"

#include "localpage.h"
#include "log.h"
#include "messageboxcontent.h"
#include "pagedatetime.h"
#include "placecache.h"
#include "settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDesktopServices>
#include <QEvent>
#include <QMessageBox>
#include <QUrl>

namespace {

const QString weatherKey = QStringLiteral("weather");
const QString addinfoKey = QStringLiteral("addinfo");
const QString tovaliKey = QStringLiteral("TovaliCache");

// Each place gets its own settings entry, its key prefixed with pertime_, rather than sharing one
// stored map.
QString perTimeKey(const QString& aid, double lat, double lng)
{
    return QStringLiteral("pertime_%1").arg(placeKey(aid, lat, lng));
}

QMap<QString, QString> loadCache(const QString& key)
{
    return listToMap(Settings::instance().value(key).toStringList());
}

void saveCache(const QString& key, const QMap<QString, QString>& cache)
{
    // Each change rewrites the whole map in the store.
    Settings::instance().setValue(key, QVariant(mapToList(cache)));
}

// Takes the item appended last; "" when the queue is empty.
QString takeNewest(QVector<QString>& queue)
{
    if (queue.isEmpty())
        return QString();
    // Older items stay queued and come out on later calls, newest first: after adding a and then
    // b, the gets return b, then a, then "".
    return queue.takeLast();
}

logging::Logger errorLog()
{
    return logging::Logger(QStringLiteral("Error"));
}

} // namespace

Caller::Caller(QObject* parent)
    : QObject(parent)
{
    // Logging comes first, so that a settings file the store cannot read, which it reports at its
    // first use just below, is named in the log as well.
    logging::configure(QCoreApplication::applicationDirPath() + QStringLiteral("/log4qt.properties"));
    // The maps are read only here; from then on they are the source, and getWeatherCache and
    // getAddinfo never read the store again.
    addinfoCache = loadCache(addinfoKey);
    weatherCache = loadCache(weatherKey);
}

Caller::~Caller() = default;

// Pages see QObject's own slots too, deleteLater() among them. Only the owner ends the bridge's
// life, with a plain delete; a deletion asked for by a page is dropped.
bool Caller::event(QEvent* event)
{
    if (event->type() == QEvent::DeferredDelete)
        return true;
    return QObject::event(event);
}

void Caller::minimize()
{
    emit minimize_s();
}

void Caller::close()
{
    emit close_s();
}

void Caller::weather(const QString& areaid, double lat, double lng)
{
    // Requests meant for the push server leave as signals; the bridge writes nothing to the
    // connection itself.
    emit weather_s(areaid, lat, lng);
}

void Caller::subscribe(const QString& areaid, double lat, double lng)
{
    emit subscribe_s(areaid, lat, lng);
}

void Caller::desubscribe(const QString& areaid, double lat, double lng)
{
    emit desubscribe_s(areaid, lat, lng);
}

void Caller::subscribeEmergency(const QString& areaArray, const QString& emergencyArray)
{
    emit subscribeEmergency_s(areaArray, emergencyArray);
}

QString Caller::infos()
{
    const QString text = Settings::instance().getInfos();
    // A stored text is returned without asking for new data; only an empty one raises infos_s, and
    // the page gets "" from this call.
    if (text.isEmpty())
        emit infos_s(); // the receiver fetches the data and tells the page; its result means nothing
    return text;
}

void Caller::addEmergency(const QString& msg)
{
    emergencyQueue.append(msg);
}

QString Caller::getEmergency()
{
    return takeNewest(emergencyQueue);
}

void Caller::setEmergencyCache(const QString& id, const QString& msg)
{
    const auto held = emergencyCache.constFind(id);
    // changed is true only when the id was already held with a different text, so a first insert,
    // or the same text again, emits nothing.
    const bool changed = held != emergencyCache.constEnd() && held.value() != msg;
    emergencyCache.insert(id, msg);
    if (changed)
        emit emergency_changed(id);
}

QString Caller::getEmergencyCache(const QString& id)
{
    // An unknown id gives "".
    return emergencyCache.value(id);
}

void Caller::remEmergencyCache(const QString& id)
{
    emergencyCache.remove(id);
}

QStringList Caller::getEmergencyCacheAll()
{
    // QMap keeps its keys sorted, so the texts come back in id order, not in the order they were
    // set.
    return emergencyCache.values();
}

void Caller::alarm_new(const QString& id)
{
    // The alarm slots only forward the warning id and the save flag; the bridge itself opens and
    // closes no windows.
    emit alarm_new_s(id);
}

void Caller::alarm_close(const QString& id, bool save)
{
    emit alarm_close_s(id, save);
}

void Caller::alarm_center(const QString& id)
{
    emit alarm_center_s(id);
}

void Caller::alarm_center_close(const QString& id, bool save)
{
    emit alarm_center_close_s(id, save);
}

QString Caller::getWeatherCache(const QString& areaid, double lat, double lng)
{
    return weatherCache.value(placeKey(areaid, lat, lng));
}

void Caller::setWeatherCache(const QString& areaid, double lat, double lng, const QString& str)
{
    // Keyed by the same rule as getWeatherCache, so a later get with the same areaid, lat and lng
    // returns str.
    weatherCache.insert(placeKey(areaid, lat, lng), str);
    saveCache(weatherKey, weatherCache);
}

void Caller::addWeather(const QString& msg)
{
    weatherQueue.append(msg);
}

QString Caller::getWeather()
{
    return takeNewest(weatherQueue);
}

QString Caller::getAddinfo(const QString& areaid, double lat, double lng)
{
    return addinfoCache.value(placeKey(areaid, lat, lng));
}

void Caller::setAddinfo(const QString& areaid, double lat, double lng, const QString& ainfo)
{
    addinfoCache.insert(placeKey(areaid, lat, lng), ainfo);
    saveCache(addinfoKey, addinfoCache);
}

QStringList Caller::getSubscribies()
{
    return Settings::instance().getSubscribies();
}

void Caller::setTovaliCache(const QString& cache)
{
    Settings::instance().setValue(tovaliKey, QVariant(cache));
}

QString Caller::getTovaliCache()
{
    return Settings::instance().value(tovaliKey).toString();
}

void Caller::weatherShare(int shareType, const QString& shareContent, const QString& shareUrl)
{
    emit weatherShare_s(shareType, shareContent, shareUrl);
}

void Caller::weatherDebug(const QString& areaid, double lat, double lng, short currSK, short debugSK)
{
    emit weatherDebug_s(areaid, lat, lng, currSK, debugSK);
}

void Caller::setDoNotDisturbMode(const QString& mode)
{
    Settings::instance().setDoNotDisturbMode(mode);
    // The mode is stored first, so a receiver of the signal that reads the store sees the new
    // mode.
    emit doNotDisturbMode_changed();
}

QString Caller::getDoNotDisturbMode()
{
    return Settings::instance().getDoNotDisturbMode();
}

void Caller::setDoNotDisturbAll(bool on)
{
    Settings::instance().setDoNotDisturbAll(on);
    // Sends what the store reads back after the write rather than on itself, so receivers get what
    // was kept.
    emit doNotDisturbAll_changed(Settings::instance().getDoNotDisturbAll());
}

bool Caller::getDoNotDisturbAll()
{
    return Settings::instance().getDoNotDisturbAll();
}

void Caller::weather_change(const QString& areaid, double lat, double lng)
{
    emit weather_changed(areaid, lat, lng);
}

void Caller::setPerTimeCache(const QString& aid, double lat, double lng, const QString& content)
{
    Settings::instance().setValue(perTimeKey(aid, lat, lng), QVariant(content));
}

QString Caller::getPerTimeCache(const QString& aid, double lat, double lng)
{
    return Settings::instance().value(perTimeKey(aid, lat, lng)).toString();
}

QString Caller::getPeriorTime()
{
    // Each of these four reads the clock when the page calls, so two calls can straddle a change
    // of day or hour.
    return pagedatetime::dayOrNight(QDateTime::currentDateTime());
}

QStringList Caller::getDayNameList()
{
    return pagedatetime::dayNameList(QDate::currentDate());
}

QString Caller::getDateTime()
{
    return pagedatetime::dateTimeText(QDateTime::currentDateTime());
}

int Caller::getTimeSpan(const QString& date1)
{
    return pagedatetime::hoursSince(date1, QDateTime::currentDateTime());
}

void Caller::openLink(const QString& link)
{
    // Pages may only send the user to web addresses; a file:, javascript: or custom-scheme link
    // could start a program or open a local file.
    const QUrl url(link, QUrl::TolerantMode);
    if (!localpage::isWebAddress(url)) {
        // The refused link is only logged; the page is told nothing.
        errorLog().error(QStringLiteral("openLink refused a link that is not http or https: %1").arg(link));
        return;
    }
    QDesktopServices::openUrl(url);
}

void Caller::logerror(const QString& error)
{
    errorLog().error(error);
}

void Caller::Alert(const QString& error)
{
    MessageBoxContent content;
    content.icon = QMessageBox::Information;
    content.title = QStringLiteral("消息");
    content.text = error;
    content.textFormat = Qt::PlainText; // page texts carry server and user text: never markup
    content.buttons = QMessageBox::Ok;
    content.styleSheet = QStringLiteral("background: white");
    alerts.show(content); // returns at once: the page goes on while the box is open
}

void Caller::weatherTrayIconChange(const QString& iconPath, const QString& toolTip)
{
    emit weatherTrayIconChange_s(iconPath, toolTip);
}

void Caller::sendError(const QString& error)
{
    // logerror and sendError both write the page's text to the same Error log.
    errorLog().error(error);
}

void Caller::popup_open(bool open)
{
    // These only forward; the bridge keeps no pop-up or modal state of its own.
    emit popup_open_s(open);
}

void Caller::modal_open(bool open)
{
    emit modal_open_s(open);
}
