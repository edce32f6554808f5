#include "settingssandbox.h"

#include <QDir>
#include <QSettings>

SettingsSandbox::SettingsSandbox()
    : previousConfigHome(qgetenv("XDG_CONFIG_HOME"))
    , previousDataHome(qgetenv("XDG_DATA_HOME"))
{
    QDir().mkpath(configHome());
    QDir().mkpath(dataHome());
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome()));
    qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome()));
    qputenv("NIMBRA_LOG_DIR", QFile::encodeName(dataHome() + QStringLiteral("/nimbra")));
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome());
}

SettingsSandbox::~SettingsSandbox()
{
    // The settings store writes its changes a while later, at the latest when the process ends.
    // Write them now, while the sandbox is still there to take them.
    QSettings().sync();
    qputenv("XDG_CONFIG_HOME", previousConfigHome);
    qputenv("XDG_DATA_HOME", previousDataHome);
}

QString SettingsSandbox::configHome() const
{
    return dir.path() + QStringLiteral("/config");
}

QString SettingsSandbox::dataHome() const
{
    return dir.path() + QStringLiteral("/data");
}

QString SettingsSandbox::settingsFile() const
{
    return QSettings().fileName();
}

void SettingsSandbox::clearSettings() const
{
    QSettings settings;
    settings.clear();
    settings.sync();
}
