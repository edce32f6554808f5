#include "settings.h"

#include "autostart.h"
#include "buildconfig.h"
#include "log.h"
#include "privatefile.h"

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTimer>

#include <cstdio>

namespace {

// QSettings asks itself to write the file at the next turn of the event loop after a change. The
// store decides when the file is written, so that request is dropped here; sync() writes.
class StoreFile : public QSettings
{
public:
    using QSettings::QSettings;

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::UpdateRequest)
            return true;
        return QSettings::event(event);
    }
};

QString programName()
{
    if (!QCoreApplication::instance())
        return QStringLiteral("settings");
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

} // namespace

struct Settings::Store
{
    StoreFile file;
    // Set when the file could not be read at start: it is then left alone for the whole run, and
    // the values written meanwhile live here.
    bool fileUnreadable = false;
    QHash<QString, QVariant> unsaved;
    bool madePrivate = false;
    QTimer syncTimer;
    bool syncAtQuit = false;
    QSet<QString> reported;
};

QString settingsProblemLine(const QString& file, QSettings::Status problem, bool atStart)
{
    const QString reason = problem == QSettings::FormatError ? QStringLiteral("it is not a valid settings file")
                                                             : QStringLiteral("access denied or not a file");
    if (atStart)
        return QStringLiteral("settings file %1 cannot be read (%2): going on with the built-in settings, and "
                              "nothing is written to it in this run")
            .arg(file, reason);
    return QStringLiteral("settings file %1 cannot be written (%2): changes are kept until the program ends")
        .arg(file, reason);
}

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

    store = std::make_unique<Store>();
    store->syncTimer.setSingleShot(true);
    // A coarse timer may fire up to 5 % early: the file would then be written more than once a
    // second under a steady stream of changes.
    store->syncTimer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&store->syncTimer, &QTimer::timeout, [this] { sync(); });
    if (store->file.status() != QSettings::NoError) {
        store->fileUnreadable = true;
        report(settingsProblemLine(store->file.fileName(), store->file.status(), true));
    }
}

Settings::~Settings()
{
    sync();
}

QVariant Settings::read(const QString& key, const QVariant& defaultValue) const
{
    if (store->fileUnreadable)
        return store->unsaved.value(key, defaultValue);
    return store->file.value(key, defaultValue);
}

void Settings::write(const QString& key, const QVariant& value)
{
    if (store->fileUnreadable) {
        store->unsaved.insert(key, value);
        return;
    }
    store->file.setValue(key, value);
    scheduleSync();
}

// One write for every change made until the delay has passed: a timer that is running already
// is left as it is, so the file is written at most once per delay.
void Settings::scheduleSync()
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        sync();
        return;
    }
    if (!store->syncAtQuit) {
        store->syncAtQuit = true;
        QObject::connect(app, &QCoreApplication::aboutToQuit, [this] { sync(); });
    }
    if (!store->syncTimer.isActive())
        store->syncTimer.start(buildconfig::values().settingsFlushDelayMs);
}

void Settings::sync()
{
    store->syncTimer.stop();
    if (store->fileUnreadable)
        return;
    {
        // The file and any folder made for it are created private to the user; a file or folder
        // an earlier version left with wider rights is made private once.
        const platform::PrivateCreationMask privateMask;
        if (!store->madePrivate) {
            store->madePrivate = true;
            const QFileInfo file(store->file.fileName());
            if (QFileInfo(file.absolutePath()).isDir())
                platform::makePrivateDirectory(file.absolutePath());
            if (file.isFile())
                platform::makePrivateFile(file.filePath());
        }
        store->file.sync();
    }
    checkStatus();
}

void Settings::checkStatus()
{
    if (store->file.status() != QSettings::NoError)
        report(settingsProblemLine(store->file.fileName(), store->file.status(), false));
}

// Each problem once per run, however often it recurs.
void Settings::report(const QString& line)
{
    if (store->reported.contains(line))
        return;
    store->reported.insert(line);
    logging::Logger(QStringLiteral("Error")).error(line);
    std::fprintf(stderr, "%s: %s\n", programName().toLocal8Bit().constData(), line.toLocal8Bit().constData());
    std::fflush(stderr);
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
