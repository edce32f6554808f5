#pragma once

// The per-place caches are keyed and stored by these rules; whoever stands in for the bridge
// keys its caches the same way.

#include "question.h"

#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

// The bridge object that every page of the program sees as "BBCaller". Its public slots are the
// pages' whole programming interface; its signals carry page requests to the windows and to the
// push connection. There is one per process, shared by all pages, so state kept here is seen by
// every page at once.
//
// The order of the signals and slots is the page interface's published order; keep it.
class Caller : public QObject
{
    Q_OBJECT

public:
    explicit Caller(QObject* parent = nullptr);
    ~Caller() override;

signals:
    QString infos_s();
    void subscribe_s(const QString& areaid, double lat, double lng);
    void desubscribe_s(const QString& areaid, double lat, double lng);
    void subscribeEmergency_s(const QString& areaArray, const QString& emergencyArray);
    void weather_s(const QString& areaid, double lat, double lng);
    void weatherShare_s(int shareType, const QString& shareContent, const QString& shareUrl);
    void weatherDebug_s(const QString& areaid, double lat, double lng, short currSK, short debugSK);
    void close_s();
    void minimize_s();
    void weather_changed(const QString& areaid, double lat, double lng);
    void alarm_new_s(const QString& aid);
    void alarm_close_s(const QString& aid, bool save);
    void alarm_center_s(const QString& aid);
    void alarm_center_close_s(const QString& aid, bool save);
    void weatherTrayIconChange_s(const QString& iconPath, const QString& toolTip);
    void popup_open_s(bool open);
    void modal_open_s(bool open);
    // The text cached for warning `id` was replaced by a different one (the warning was updated).
    void emergency_changed(const QString& id);
    // The page (or the tray) stored "do not disturb at all": `on` is what the store holds now.
    void doNotDisturbAll_changed(bool on);
    // The page stored the do-not-disturb mode (minimum level, quiet hours).
    void doNotDisturbMode_changed();

public slots:
    void minimize();
    void close();
    void weather(const QString& areaid, double lat, double lng);
    void subscribe(const QString& areaid, double lat, double lng);
    void desubscribe(const QString& areaid, double lat, double lng);
    void subscribeEmergency(const QString& areaArray, const QString& emergencyArray);
    QString infos();
    void addEmergency(const QString& msg);
    QString getEmergency();
    void setEmergencyCache(const QString& id, const QString& msg);
    QString getEmergencyCache(const QString& id);
    void remEmergencyCache(const QString& id);
    QStringList getEmergencyCacheAll();
    void alarm_new(const QString& id);
    void alarm_close(const QString& id, bool save);
    void alarm_center(const QString& id);
    void alarm_center_close(const QString& id, bool save);
    QString getWeatherCache(const QString& areaid, double lat, double lng);
    void setWeatherCache(const QString& areaid, double lat, double lng, const QString& str);
    void addWeather(const QString& msg);
    QString getWeather();
    QString getAddinfo(const QString& areaid, double lat, double lng);
    void setAddinfo(const QString& areaid, double lat, double lng, const QString& ainfo);
    QStringList getSubscribies();
    void setTovaliCache(const QString& cache);
    QString getTovaliCache();
    void weatherShare(int shareType, const QString& shareContent, const QString& shareUrl);
    void weatherDebug(const QString& areaid, double lat, double lng, short currSK, short debugSK);
    void setDoNotDisturbMode(const QString& mode);
    QString getDoNotDisturbMode();
    void setDoNotDisturbAll(bool on);
    bool getDoNotDisturbAll();
    void weather_change(const QString& areaid, double lat, double lng);
    void setPerTimeCache(const QString& aid, double lat, double lng, const QString& content);
    QString getPerTimeCache(const QString& aid, double lat, double lng);
    QString getPeriorTime();
    QStringList getDayNameList();
    QString getDateTime();
    int getTimeSpan(const QString& date1);
    void openLink(const QString& link);
    void logerror(const QString& error);
    void Alert(const QString& error);
    void weatherTrayIconChange(const QString& iconPath, const QString& toolTip);
    void sendError(const QString& error);
    void popup_open(bool open);
    void modal_open(bool open);

protected:
    // Drops the deferred deletion a page can ask for through deleteLater(): the bridge's life is
    // its owner's to end (Browser deletes it).
    bool event(QEvent* event) override;

private:
    QVector<QString> emergencyQueue;
    QVector<QString> weatherQueue;
    QMap<QString, QString> addinfoCache;
    QMap<QString, QString> weatherCache;
    QMap<QString, QString> emergencyCache;
    MessageQueue alerts; // the boxes of Alert, one after another
};
