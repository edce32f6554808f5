#pragma once

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QVector>

// A stand-in for the bridge object "BBCaller": the same slot names and argument types, every call
// recorded, and the caches, queues, settings texts and clock the slots serve held in plain members
// that a test fills and inspects. Pages cannot tell it from the real bridge.
class RecordingBridge : public QObject
{
    Q_OBJECT

public:
    struct Call
    {
        QString slot;
        QVariantList args;
    };

    explicit RecordingBridge(QObject* parent = nullptr);

    // The calls of `slot`, in order.
    QList<Call> callsOf(const QString& slot) const;
    int count(const QString& slot) const { return callsOf(slot).size(); }
    // The names of the slots called, in order, without the getters listed in `ignoring`.
    QStringList slotsCalled(const QStringList& ignoring = {}) const;
    void clearCalls() { calls.clear(); }

    QList<Call> calls;

    QString infosText; // infos()
    QStringList subscriptions; // getSubscribies()
    QVector<QString> emergencyQueue; // addEmergency / getEmergency, newest last
    QVector<QString> weatherQueue;
    QMap<QString, QString> emergencyCache;
    QMap<QString, QString> weatherCache; // by place key
    QMap<QString, QString> addinfoCache;
    QMap<QString, QString> perTimeCache;
    QString tovaliCache;
    QString doNotDisturbMode;
    bool doNotDisturbAll = false;
    QDateTime now = QDateTime::currentDateTime(); // the clock of the date and time slots
    QString period = QStringLiteral("day"); // getPeriorTime()

public slots:
    void minimize();
    void close();
    void weather(QString areaid, double lat, double lng);
    void subscribe(QString areaid, double lat, double lng);
    void desubscribe(QString areaid, double lat, double lng);
    void subscribeEmergency(QString areaArray, QString emergencyArray);
    QString infos();
    void addEmergency(QString msg);
    QString getEmergency();
    void setEmergencyCache(QString id, QString msg);
    QString getEmergencyCache(QString id);
    void remEmergencyCache(QString id);
    QStringList getEmergencyCacheAll();
    void alarm_new(QString id);
    void alarm_close(QString id, bool save);
    void alarm_center(QString id);
    void alarm_center_close(QString id, bool save);
    QString getWeatherCache(QString areaid, double lat, double lng);
    void setWeatherCache(QString areaid, double lat, double lng, QString str);
    void addWeather(QString msg);
    QString getWeather();
    QString getAddinfo(QString areaid, double lat, double lng);
    void setAddinfo(QString areaid, double lat, double lng, QString ainfo);
    QStringList getSubscribies();
    void setTovaliCache(QString cache);
    QString getTovaliCache();
    void weatherShare(int shareType, QString shareContent, QString shareUrl);
    void weatherDebug(QString areaid, double lat, double lng, short currSK, short debugSK);
    void setDoNotDisturbMode(QString mode);
    QString getDoNotDisturbMode();
    void setDoNotDisturbAll(bool on);
    bool getDoNotDisturbAll();
    void weather_change(QString areaid, double lat, double lng);
    void setPerTimeCache(QString aid, double lat, double lng, QString content);
    QString getPerTimeCache(QString aid, double lat, double lng);
    QString getPeriorTime();
    QStringList getDayNameList();
    QString getDateTime();
    int getTimeSpan(QString date1);
    void openLink(QString link);
    void logerror(QString error);
    void Alert(QString error);
    void weatherTrayIconChange(QString iconPath, QString toolTip);
    void sendError(QString error);
    void popup_open(bool open);
    void modal_open(bool open);

private:
    void record(const char* slot, const QVariantList& args = {});
};
