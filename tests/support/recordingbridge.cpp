/*
 * Implements a QObject whose public slots carry the bridge's slot names. Each slot first appends
 * its name and arguments to calls through record(). The slots that keep state then read or write a
 * plain member, such as a queue, a map keyed by placeKey or a settings text, which the test
 * prepares or checks. The date slots work from the member clock now through pagedatetime, so a
 * test controls time by setting now.
 */
#include "recordingbridge.h"

#include "pagedatetime.h"
#include "placecache.h"

RecordingBridge::RecordingBridge(QObject* parent)
    : QObject(parent)
{ }

// Scans every recorded call and keeps their order; a slot that was never called, or a misspelt
// name, gives an empty list.
QList<RecordingBridge::Call> RecordingBridge::callsOf(const QString& slot) const
{
    QList<Call> found;
    for (const Call& call : calls) {
        if (call.slot == slot)
            found << call;
    }
    return found;
}

// Filters only by exact name match, so ignoring "infos" removes every infos entry while the rest
// keep their order. With the default empty list, every call is listed, duplicates included.
QStringList RecordingBridge::slotsCalled(const QStringList& ignoring) const
{
    QStringList names;
    for (const Call& call : calls) {
        if (!ignoring.contains(call.slot))
            names << call.slot;
    }
    return names;
}

// Stored as Latin-1 text from the literal names the slots pass; args stays an empty list for slots
// without parameters.
void RecordingBridge::record(const char* slot, const QVariantList& args)
{
    calls << Call{QString::fromLatin1(slot), args};
}

void RecordingBridge::minimize()
{
    record("minimize");
}

void RecordingBridge::close()
{
    record("close");
}

void RecordingBridge::weather(QString areaid, double lat, double lng)
{
    record("weather", {areaid, lat, lng});
}

void RecordingBridge::subscribe(QString areaid, double lat, double lng)
{
    record("subscribe", {areaid, lat, lng});
}

void RecordingBridge::desubscribe(QString areaid, double lat, double lng)
{
    record("desubscribe", {areaid, lat, lng});
}

void RecordingBridge::subscribeEmergency(QString areaArray, QString emergencyArray)
{
    record("subscribeEmergency", {areaArray, emergencyArray});
}

// The call is recorded before the text is returned, so a getter appears in calls even when
// infosText is empty.
QString RecordingBridge::infos()
{
    record("infos");
    return infosText;
}

void RecordingBridge::addEmergency(QString msg)
{
    record("addEmergency", {msg});
    emergencyQueue.append(msg);
}

QString RecordingBridge::getEmergency()
{
    record("getEmergency");
    // takeLast serves newest first: after addEmergency("a") and then addEmergency("b"),
    // getEmergency returns "b", then "a", then an empty string.
    return emergencyQueue.isEmpty() ? QString() : emergencyQueue.takeLast();
}

void RecordingBridge::setEmergencyCache(QString id, QString msg)
{
    record("setEmergencyCache", {id, msg});
    // insert replaces any message already held under the same id, so only the newer text survives.
    emergencyCache.insert(id, msg);
}

QString RecordingBridge::getEmergencyCache(QString id)
{
    record("getEmergencyCache", {id});
    return emergencyCache.value(id);
}

void RecordingBridge::remEmergencyCache(QString id)
{
    record("remEmergencyCache", {id});
    emergencyCache.remove(id);
}

QStringList RecordingBridge::getEmergencyCacheAll()
{
    record("getEmergencyCacheAll");
    // QMap::values comes back in ascending key order, not insertion order: with ids "b" and then
    // "a" stored, the message of "a" comes first.
    return emergencyCache.values();
}

void RecordingBridge::alarm_new(QString id)
{
    record("alarm_new", {id});
}

void RecordingBridge::alarm_close(QString id, bool save)
{
    record("alarm_close", {id, save});
}

void RecordingBridge::alarm_center(QString id)
{
    record("alarm_center", {id});
}

void RecordingBridge::alarm_center_close(QString id, bool save)
{
    record("alarm_center_close", {id, save});
}

QString RecordingBridge::getWeatherCache(QString areaid, double lat, double lng)
{
    record("getWeatherCache", {areaid, lat, lng});
    // An unknown place gives an empty QString, because QMap::value returns a default-constructed
    // value when the key is absent.
    return weatherCache.value(placeKey(areaid, lat, lng));
}

void RecordingBridge::setWeatherCache(QString areaid, double lat, double lng, QString str)
{
    record("setWeatherCache", {areaid, lat, lng, str});
    weatherCache.insert(placeKey(areaid, lat, lng), str);
}

void RecordingBridge::addWeather(QString msg)
{
    record("addWeather", {msg});
    weatherQueue.append(msg);
}

QString RecordingBridge::getWeather()
{
    record("getWeather");
    return weatherQueue.isEmpty() ? QString() : weatherQueue.takeLast();
}

QString RecordingBridge::getAddinfo(QString areaid, double lat, double lng)
{
    record("getAddinfo", {areaid, lat, lng});
    return addinfoCache.value(placeKey(areaid, lat, lng));
}

void RecordingBridge::setAddinfo(QString areaid, double lat, double lng, QString ainfo)
{
    record("setAddinfo", {areaid, lat, lng, ainfo});
    addinfoCache.insert(placeKey(areaid, lat, lng), ainfo);
}

QStringList RecordingBridge::getSubscribies()
{
    record("getSubscribies");
    return subscriptions;
}

void RecordingBridge::setTovaliCache(QString cache)
{
    record("setTovaliCache", {cache});
    tovaliCache = cache;
}

QString RecordingBridge::getTovaliCache()
{
    record("getTovaliCache");
    return tovaliCache;
}

void RecordingBridge::weatherShare(int shareType, QString shareContent, QString shareUrl)
{
    record("weatherShare", {shareType, shareContent, shareUrl});
}

void RecordingBridge::weatherDebug(QString areaid, double lat, double lng, short currSK, short debugSK)
{
    // The short values are widened to int before they go into the QVariantList, so tests compare
    // them as ints.
    record("weatherDebug", {areaid, lat, lng, int(currSK), int(debugSK)});
}

void RecordingBridge::setDoNotDisturbMode(QString mode)
{
    record("setDoNotDisturbMode", {mode});
    doNotDisturbMode = mode;
}

QString RecordingBridge::getDoNotDisturbMode()
{
    record("getDoNotDisturbMode");
    return doNotDisturbMode;
}

void RecordingBridge::setDoNotDisturbAll(bool on)
{
    record("setDoNotDisturbAll", {on});
    doNotDisturbAll = on;
}

bool RecordingBridge::getDoNotDisturbAll()
{
    record("getDoNotDisturbAll");
    return doNotDisturbAll;
}

void RecordingBridge::weather_change(QString areaid, double lat, double lng)
{
    record("weather_change", {areaid, lat, lng});
}

void RecordingBridge::setPerTimeCache(QString aid, double lat, double lng, QString content)
{
    record("setPerTimeCache", {aid, lat, lng, content});
    perTimeCache.insert(placeKey(aid, lat, lng), content);
}

QString RecordingBridge::getPerTimeCache(QString aid, double lat, double lng)
{
    record("getPerTimeCache", {aid, lat, lng});
    return perTimeCache.value(placeKey(aid, lat, lng));
}

QString RecordingBridge::getPeriorTime()
{
    record("getPeriorTime");
    return period;
}

QStringList RecordingBridge::getDayNameList()
{
    record("getDayNameList");
    // Uses now rather than the system clock, so a test that sets now gets the day names for that
    // moment.
    return pagedatetime::dayNameList(now.date());
}

QString RecordingBridge::getDateTime()
{
    record("getDateTime");
    return pagedatetime::dateTimeText(now);
}

int RecordingBridge::getTimeSpan(QString date1)
{
    record("getTimeSpan", {date1});
    // The hour count comes from pagedatetime::hoursSince measured against now.
    return pagedatetime::hoursSince(date1, now);
}

void RecordingBridge::openLink(QString link)
{
    record("openLink", {link});
}

void RecordingBridge::logerror(QString error)
{
    record("logerror", {error});
}

void RecordingBridge::Alert(QString error)
{
    record("Alert", {error});
}

void RecordingBridge::weatherTrayIconChange(QString iconPath, QString toolTip)
{
    record("weatherTrayIconChange", {iconPath, toolTip});
}

void RecordingBridge::sendError(QString error)
{
    record("sendError", {error});
}

void RecordingBridge::popup_open(bool open)
{
    record("popup_open", {open});
}

void RecordingBridge::modal_open(bool open)
{
    record("modal_open", {open});
}
