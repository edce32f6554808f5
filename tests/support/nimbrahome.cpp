/*
 * Gives a started program its own temporary home. The constructor creates the config, data, cache,
 * runtime and tmp folders. environment() points HOME and the XDG and temporary variables at them,
 * on top of the X display's environment. The settings helpers write the configuration file the
 * programs read from that home.
 */
#include "nimbrahome.h"

#include "xvfbdisplay.h"

#include <QDir>
#include <QFile>

NimbraHome::NimbraHome()
{
    for (const char* folder : {"config", "data", "cache", "runtime", "tmp"})
        QDir(dir.path()).mkpath(QString::fromLatin1(folder));
    // Owner-only permissions, since XDG_RUNTIME_DIR is expected to be 0700.
    QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

bool NimbraHome::seedSettings() const
{
    // AutoStartMsg=true marks the auto-start question as already answered.
    return writeSettings("[General]\nAutoStartMsg=true\n");
}

bool NimbraHome::clearSettings() const
{
    return writeSettings("[General]\n");
}

bool NimbraHome::writeSettings(const QByteArray& text) const
{
    QDir().mkpath(QFileInfo(settingsFile()).path());
    QFile file(settingsFile());
    // QFile's WriteOnly truncates, so earlier settings are replaced entirely.
    return file.open(QIODevice::WriteOnly) && file.write(text) == text.size();
}

QString NimbraHome::settingsFile() const
{
    return path("config/Dorv.Software.Inc/Calvoro.conf");
}

QProcessEnvironment NimbraHome::environment(const XvfbDisplay& display) const
{
    QProcessEnvironment env = display.environment();
    env.insert("HOME", dir.path());
    env.insert("XDG_CONFIG_HOME", path("config"));
    env.insert("XDG_DATA_HOME", path("data"));
    env.insert("XDG_CACHE_HOME", path("cache"));
    env.insert("XDG_RUNTIME_DIR", path("runtime"));
    env.insert("TMPDIR", path("tmp"));
    // Removed so that the program does not log into whatever directory the test's own environment
    // names.
    env.remove("NIMBRA_LOG_DIR");
    return env;
}
