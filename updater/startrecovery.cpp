#include "startrecovery.h"

#include "directorycopy.h"
#include "installedversion.h"
#include "log.h"
#include "runlock.h"
#include "settings.h"
#include "singleinstance.h"

#include <QDir>
#include <QFile>

namespace update {

QString workFolderPrefix()
{
    return QStringLiteral("vantro_update-");
}

namespace {

// Records `version` as "ClientVersion" in the settings file itself; when the file cannot be
// written, the value in memory stays the one before.
bool recordClientVersion(const QString& version, QString* error)
{
    Settings& settings = Settings::instance();
    const QString key = QStringLiteral("ClientVersion");
    const QVariant before = settings.value(key);
    settings.setValue(key, QVariant(version));
    // The restarted nimbra reads the file: the version must be there, not only in memory.
    if (settings.sync())
        return true;
    if (before.isValid())
        settings.setValue(key, before);
    *error = QStringLiteral("the settings file cannot be written");
    return false;
}

} // namespace

bool recordInstalledVersion(const QString& appDir, const QString& version, QString* error)
{
    // The folder's record first: it can always be put back (removing a file needs no room).
    const QString before = util::readInstalledVersion(appDir);
    if (!util::writeInstalledVersion(appDir, version, error))
        return false;
    if (recordClientVersion(version, error))
        return true;
    if (before.isEmpty() || !util::writeInstalledVersion(appDir, before))
        QFile::remove(appDir + QLatin1Char('/') + util::installedVersionFileName());
    return false;
}

VersionRecorder versionRecorder(const QString& appDir)
{
    return [appDir](const QString& version, QString* error) { return recordInstalledVersion(appDir, version, error); };
}

Recovery cleanUpAfterKilledRuns(
    const QString& appDir, const QString& tempDir, const VersionRecorder& record, const LogWriter& log)
{
    const Recovery recovery = recoverInterruptedInstall(appDir, tempDir, workFolderPrefix(), record, log);
    if (installPending(appDir))
        return recovery; // its tree and kept files are still needed
    for (const QString& folder : removeStaleWorkFolders(tempDir, workFolderPrefix()))
        log(QStringLiteral("删除遗留的临时目录：") + folder, 0);
    const int copies = removeUnfinishedCopies(appDir);
    if (copies > 0)
        log(QStringLiteral("删除未完成的临时文件：%1个").arg(copies), 0);
    return recovery;
}

QString leftoversLockPath()
{
    return platform::singleInstanceLockPath(QStringLiteral("vantro_update"));
}

void recoverAtStart(const QString& appDir, const QString& loggerName)
{
    const std::unique_ptr<platform::SingleInstance> runLock = takeRunLock(appDir, nullptr);
    if (!runLock)
        return; // an updater works in this folder: its install is its own
    platform::SingleInstance lock(leftoversLockPath());
    if (lock.acquire() != platform::SingleInstance::Outcome::Acquired)
        return; // an update runs: its work folder is its own
    const logging::Logger logger(loggerName);
    cleanUpAfterKilledRuns(
        appDir, QDir::tempPath(), versionRecorder(appDir), [&logger](const QString& message, int type) {
            if (type == 1)
                logger.error(message);
            else
                logger.info(message);
        });
}

} // namespace update
