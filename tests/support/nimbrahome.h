#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>

class XvfbDisplay;

// nimbra as the user runs it, in a private home: settings, data, runtime and temporary folders
// of its own, on the test's X server. The programs it starts (the updater, nimbra again) inherit
// the same home.
class NimbraHome
{
public:
    NimbraHome();

    QString path(const QString& folder) const { return dir.path() + QLatin1Char('/') + folder; }

    // Settings written before the first start: the auto-start question, a modal box that would
    // take the clicks, is answered already.
    bool seedSettings() const;

    // Settings of a first start: the auto-start question comes up.
    bool clearSettings() const;

    // The settings file both programs share in this home.
    QString settingsFile() const;

    QProcessEnvironment environment(const XvfbDisplay& display) const;

private:
    bool writeSettings(const QByteArray& text) const;

    QTemporaryDir dir;
};
