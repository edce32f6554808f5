#pragma once

#include "serverinfo.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

// The process-wide settings store. Every accessor opens its own short-lived QSettings object in
// the application's user scope, so nothing is cached and every write is handed on at once.
// The settings file and its folder are kept private to the user.
class Settings
{
public:
    static Settings& instance();

    QString getInfos();
    void setInfos(const QString& infos);

    QDateTime getCacheTime();
    void setCacheTime();

    QVector<ServerInfo> getServerInfos();
    void setServerInfos(const QVector<ServerInfo>& servers);

    QString getIden();
    void setIden(const QString& iden);

    QStringList getSubscribies();
    void setSubscribies(const QStringList& subscribies);

    QStringList getProcessedAlarms();
    void setProcessedAlarms(const QStringList& alarms);

    bool getAutoStartMsg();
    void setAutoStartMsg(bool asked);

    QString getDoNotDisturbMode();
    void setDoNotDisturbMode(const QString& mode);

    bool getDoNotDisturbAll();
    void setDoNotDisturbAll(bool on);

    QVariant value(const QString& key);
    QVariant value(const QString& key, const QVariant& defaultValue);
    void setValue(const QString& key, const QVariant& value);

    // Start at log-on for the program `name` at `path`.
    bool getAutoStart(const QString& name, const QString& path);
    void setAutoStart(const QString& name, QString path, bool on);

private:
    Settings();
    ~Settings() = default;
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;
};
