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

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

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

const QString notValid = QStringLiteral("it is not a valid settings file");

// The reason a settings file could not be read or written, from the system's error number.
QString settingsErrorReason(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("no space left on the device");
    case EACCES:
    case EPERM:
        return QStringLiteral("access denied");
    case EROFS:
        return QStringLiteral("its file system is read-only");
    case EISDIR:
        return QStringLiteral("it is not a file");
    case ENOTDIR:
        return QStringLiteral("its folder is not a folder");
    case 0:
        return QStringLiteral("the system gave no reason");
    default:
        return QString::fromLocal8Bit(std::strerror(error));
    }
}

// The system's error for reading `file` from its start, 0 when it reads.
int readError(const QString& file)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno;
    char byte;
    const int error = ::read(fd, &byte, 1) < 0 ? errno : 0;
    ::close(fd);
    return error;
}

// What tells one content of `file` from another: writing it anew changes this. Empty when absent.
QByteArray fileIdentity(const QString& file)
{
    struct stat info;
    if (::stat(QFile::encodeName(file).constData(), &info) != 0)
        return QByteArray();
    return QByteArray::number(qulonglong(info.st_dev)) + ' ' + QByteArray::number(qulonglong(info.st_ino)) + ' '
        + QByteArray::number(qlonglong(info.st_size)) + ' ' + QByteArray::number(qlonglong(info.st_mtim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(info.st_mtim.tv_nsec));
}

// The owner keeps the right to write, and the system grants it to this process.
bool writable(const QFileInfo& path)
{
    return path.permission(QFileDevice::WriteOwner)
        && ::access(QFile::encodeName(path.filePath()).constData(), W_OK) == 0;
}

// The folder of `file` is there, but this process may not look into it (no search right): the
// file can then be neither found nor read, and QSettings takes it for absent.
bool folderClosed(const QString& file)
{
    const QFileInfo folder(QFileInfo(file).absolutePath());
    return folder.isDir() && ::access(QFile::encodeName(folder.filePath()).constData(), X_OK) != 0;
}

// What keeps the store from writing `file` before it tries, as the system's error: a folder or
// file that is not one, or that the user made read-only or closed (a right the store never takes
// back); 0 when nothing does.
int writeObstacle(const QString& file)
{
    const QFileInfo folder(QFileInfo(file).absolutePath());
    if (folder.exists() && !folder.isDir())
        return ENOTDIR;
    if (folder.isDir() && (!writable(folder) || folderClosed(file)))
        return EACCES;
    const QFileInfo info(file);
    if (info.exists() && !info.isFile())
        return EISDIR;
    if (info.exists() && !writable(info))
        return EACCES;
    return 0;
}

// Why writing `file` failed, as the system's error number, from what the file system shows now:
// QSettings tells no reason, and the calls it makes after a failure overwrite errno. 0 when
// nothing shows.
int writeError(const QString& file)
{
    if (const int obstacle = writeObstacle(file))
        return obstacle;
    const QFileInfo info(file);
    struct statvfs space;
    if (::statvfs(QFile::encodeName(info.absolutePath()).constData(), &space) != 0)
        return errno;
    if (space.f_flag & ST_RDONLY)
        return EROFS;
    // QSettings writes a lock file and the whole file anew beside the old one.
    const qint64 needed = info.size() + 2 * qint64(space.f_frsize);
    if (qint64(space.f_bavail) * qint64(space.f_frsize) < needed || space.f_favail < 2)
        return ENOSPC;
    return 0;
}

QString programName()
{
    if (!QCoreApplication::instance())
        return QStringLiteral("settings");
    return QFileInfo(QCoreApplication::applicationFilePath()).fileName();
}

// An ERROR record through the "Error" logger and a line on standard error.
void reportProblem(const QString& line)
{
    logging::Logger(QStringLiteral("Error")).error(line);
    std::fprintf(stderr, "%s: %s\n", programName().toLocal8Bit().constData(), line.toLocal8Bit().constData());
    std::fflush(stderr);
}

} // namespace

struct Settings::Store
{
    StoreFile file;
    // Set when the file could not be read at start: it is then left alone for the whole run, and
    // the values written meanwhile live here.
    bool fileUnreadable = false;
    QHash<QString, QVariant> unsaved;
    // Changes were made that have not reached the file yet.
    bool unwritten = false;
    bool madePrivate = false;
    QTimer syncTimer;
    bool syncAtQuit = false;
    QSet<QString> reported;
};

QString settingsProblemLine(const QString& file, const QString& reason, SettingsProblem problem)
{
    switch (problem) {
    case SettingsProblem::Unreadable:
        return QStringLiteral("settings file %1 cannot be read (%2): going on with the built-in settings, and "
                              "nothing is written to it in this run")
            .arg(file, reason);
    case SettingsProblem::ReadInPart:
        return QStringLiteral("settings file %1 cannot be read whole (%2): going on with the values that could be "
                              "read, and nothing is written to it in this run")
            .arg(file, reason);
    case SettingsProblem::Unwritable:
        break;
    }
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
    checkFileAtStart();
}

// QSettings reads the file at once but parses a section only when it is first used: every section
// is parsed here, so that a broken line anywhere is found before the first write, which would
// otherwise replace the file without it.
void Settings::checkFileAtStart()
{
    const QString name = store->file.fileName();
    const QStringList keys = store->file.allKeys();
    if (store->file.status() == QSettings::NoError && !folderClosed(name))
        return;
    store->fileUnreadable = true;
    if (store->file.status() == QSettings::FormatError) {
        for (const QString& key : keys)
            store->unsaved.insert(key, store->file.value(key));
    }
    if (store->file.status() == QSettings::FormatError)
        report(settingsProblemLine(name, notValid, SettingsProblem::ReadInPart));
    else
        report(settingsProblemLine(name, settingsErrorReason(readError(name)), SettingsProblem::Unreadable));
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
    store->unwritten = true;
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

bool Settings::sync()
{
    store->syncTimer.stop();
    if (store->fileUnreadable)
        return !store->unwritten;
    const QString name = store->file.fileName();
    if (store->unwritten) {
        if (const int obstacle = writeObstacle(name)) {
            report(settingsProblemLine(name, settingsErrorReason(obstacle), SettingsProblem::Unwritable));
            return false;
        }
    }
    const QByteArray before = fileIdentity(name);
    {
        // The file and any folder made for it are created private to the user; a file or folder
        // an earlier version left with wider rights is made private once.
        const platform::PrivateCreationMask privateMask;
        if (!store->madePrivate) {
            store->madePrivate = true;
            const QFileInfo file(name);
            if (QFileInfo(file.absolutePath()).isDir())
                platform::makePrivateDirectory(file.absolutePath());
            if (file.isFile())
                platform::makePrivateFile(file.filePath());
        }
        store->file.sync();
    }
    if (!store->unwritten)
        return true;
    // QSettings keeps the first error it met for good: the write failed when the file is the one
    // that was there before.
    if (store->file.status() != QSettings::NoError && fileIdentity(name) == before) {
        report(settingsProblemLine(name, settingsErrorReason(writeError(name)), SettingsProblem::Unwritable));
        return false;
    }
    store->unwritten = false;
    return true;
}

// Each problem once per run, however often it recurs.
void Settings::report(const QString& line)
{
    if (store->reported.contains(line))
        return;
    store->reported.insert(line);
    reportProblem(line);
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

QStringList Settings::getProcessedAlarmLevels()
{
    return read(QStringLiteral("ProcessedAlarmLevels"), QStringList()).toStringList();
}

void Settings::setProcessedAlarmLevels(const QStringList& levels)
{
    write(QStringLiteral("ProcessedAlarmLevels"), QVariant(levels));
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

bool Settings::setAutoStart(const QString& name, QString path, bool on)
{
#ifdef Q_OS_WIN
    path.replace(QLatin1Char('/'), QLatin1Char('\\'));
#endif
    QString reason;
    if (platform::autostart::setEnabled(name, path, on, &reason))
        return true;
    reportProblem(QStringLiteral("start at log-on cannot be %1 (%2)")
                      .arg(on ? QStringLiteral("set") : QStringLiteral("cleared"), reason));
    return false;
}
