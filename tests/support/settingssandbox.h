#pragma once

#include <QString>
#include <QTemporaryDir>

// Redirects everything a test could write into the user's profile (settings, XDG config and
// data folders, where the autostart entry and the log live) to a fresh temporary folder.
// Create it before the first use of Settings or QSettings, for example as a member of the
// test object; the folder goes with it.
class SettingsSandbox
{
public:
    SettingsSandbox();
    ~SettingsSandbox();

    // The root of the sandbox and the folders the XDG variables point to.
    QString root() const { return dir.path(); }
    QString configHome() const;
    QString dataHome() const;

    // The settings file that QSettings uses in the application's user scope.
    QString settingsFile() const;

    // Removes every stored setting (between test functions).
    void clearSettings() const;

private:
    QTemporaryDir dir;
    QByteArray previousConfigHome;
    QByteArray previousDataHome;
};
