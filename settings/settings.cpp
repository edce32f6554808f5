#include "settings.h"

#include "autostart.h"
#include "privatefile.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>

namespace {

QVariant read(const QString& key, const QVariant& defaultValue = QVariant())
{
    QSettings settings;
    return settings.value(key, defaultValue);
}

// Writes one key and keeps the settings file and its folder private to the user.
void write(const QString& key, const QVariant& value)
{
    QSettings settings;
#ifndef Q_OS_WIN
    const QString file = settings.fileName();
    platform::makePrivateDirectory(QFileInfo(file).absolutePath());
#endif
    settings.setValue(key, value);
    settings.sync();
#ifndef Q_OS_WIN
    platform::makePrivateFile(file);
#endif
}

} // namespace

Settings& Settings::instance()
{
    static Settings settings;
    return settings;
}

Settings::Settings()
{
    QCoreApplication::setOrganizationName(QStringLiteral("Dorv.Software.Inc"));
    QCoreApplication::setOrganizationDomain(QStringLiteral("dorv-software.example"));
    QCoreApplication::setApplicationName(QStringLiteral("Calvoro"));
}

QString Settings::getInfos()
{
    return read(QStringLiteral("Infos"), QString()).toString();
}

void Settings::setInfos(const QString& infos)
{
    write(QStringLiteral("Infos"), QVariant(infos));
}

QDateTime Settings::getCacheTime()
{
    return read(QStringLiteral("CacheTime")).toDateTime();
}

void Settings::setCacheTime()
{
    write(QStringLiteral("CacheTime"), QVariant(QDateTime::currentDateTime()));
}

QVector<ServerInfo> Settings::getServerInfos()
{
    return decodeServerInfos(read(QStringLiteral("ServerInfos")).toStringList());
}

void Settings::setServerInfos(const QVector<ServerInfo>& servers)
{
    write(QStringLiteral("ServerInfos"), QVariant(encodeServerInfos(servers)));
}

QString Settings::getIden()
{
    return read(QStringLiteral("Iden")).toString();
}

void Settings::setIden(const QString& iden)
{
    write(QStringLiteral("Iden"), QVariant(iden));
}

QStringList Settings::getSubscribies()
{
    return read(QStringLiteral("Subscribies"), QStringList()).toStringList();
}

void Settings::setSubscribies(const QStringList& subscribies)
{
    write(QStringLiteral("Subscribies"), QVariant(subscribies));
}

QStringList Settings::getProcessedAlarms()
{
    return read(QStringLiteral("ProcessedAlarms"), QStringList()).toStringList();
}

void Settings::setProcessedAlarms(const QStringList& alarms)
{
    write(QStringLiteral("ProcessedAlarms"), QVariant(alarms));
}

bool Settings::getAutoStartMsg()
{
    return read(QStringLiteral("AutoStartMsg")).toBool();
}

void Settings::setAutoStartMsg(bool asked)
{
    write(QStringLiteral("AutoStartMsg"), QVariant(asked));
}

QString Settings::getDoNotDisturbMode()
{
    return read(QStringLiteral("DoNotDisturbMode")).toString();
}

void Settings::setDoNotDisturbMode(const QString& mode)
{
    write(QStringLiteral("DoNotDisturbMode"), QVariant(mode));
}

bool Settings::getDoNotDisturbAll()
{
    return read(QStringLiteral("DoNotDisturbAll")).toBool();
}

void Settings::setDoNotDisturbAll(bool on)
{
    write(QStringLiteral("DoNotDisturbAll"), QVariant(on));
}

QVariant Settings::value(const QString& key)
{
    return read(key);
}

QVariant Settings::value(const QString& key, const QVariant& defaultValue)
{
    return read(key, defaultValue);
}

void Settings::setValue(const QString& key, const QVariant& value)
{
    write(key, value);
}

bool Settings::getAutoStart(const QString& name, const QString& path)
{
    Q_UNUSED(path)
    return platform::autostart::isEnabled(name);
}

void Settings::setAutoStart(const QString& name, QString path, bool on)
{
#ifdef Q_OS_WIN
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    platform::autostart::setEnabled(name, path, on);
}
