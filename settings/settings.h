#pragma once

#include "serverinfo.h"

#include <QDateTime>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

// The process-wide settings store over one long-lived QSettings object in the application's user
// scope. A read sees every earlier write at once; writes reach the settings file together, in one
// write a short while after the first of them (buildconfig's settingsFlushDelayMs), at quit, or
// when sync() is called. The file and its folder are made private to the user: group and others
// lose their rights.
//
// A failed write is reported once per file and reason (no space, access denied, ...): an ERROR
// record through the "Error" logger and a line on standard error. A file or folder the user made
// read-only is not written, and its rights stay as the user set them but for group and others. A
// settings file that cannot be read whole at start is reported the same way and never replaced:
// the run goes on with the values that could be read (none when it cannot be read at all) on top
// of the built-in defaults, and what it writes is kept in memory only.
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
    // Beside "ProcessedAlarms": "<level>:<id>" for each id dealt with at a known level
    // (util/dealtwith.h). Write it before the ids, so that an id never appears without its level.
    QStringList getProcessedAlarmLevels();
    void setProcessedAlarmLevels(const QStringList& levels);

    bool getAutoStartMsg();
    void setAutoStartMsg(bool asked);

    QString getDoNotDisturbMode();
    void setDoNotDisturbMode(const QString& mode);

    bool getDoNotDisturbAll();
    void setDoNotDisturbAll(bool on);

    QVariant value(const QString& key);
    QVariant value(const QString& key, const QVariant& defaultValue);
    void setValue(const QString& key, const QVariant& value);

    // Start at log-on for the program `name` at `path`. Setting it returns false when the entry
    // could not be written or removed, which is reported as an ERROR record and on standard error
    // with the reason.
    bool getAutoStart(const QString& name, const QString& path);
    bool setAutoStart(const QString& name, QString path, bool on);

    // Writes every change not yet in the settings file now. Call it before handing over to
    // another program that reads or writes the same settings (the updater, the restarted client).
    // True when every change is in the file.
    bool sync();

private:
    struct Store;

    Settings();
    ~Settings();
    Settings(const Settings&) = delete;
    Settings& operator=(const Settings&) = delete;

    QVariant read(const QString& key, const QVariant& defaultValue = QVariant()) const;
    void write(const QString& key, const QVariant& value);
    void checkFileAtStart();
    void scheduleSync();
    void report(const QString& line);

    std::unique_ptr<Store> store;
};

enum class SettingsProblem
{
    Unreadable, // at start: the run goes on with the built-in settings
    ReadInPart, // at start: the run goes on with the values that could be read
    Unwritable,
};

// The line that reports a settings file with a problem, naming the file and the reason.
QString settingsProblemLine(const QString& file, const QString& reason, SettingsProblem problem);
