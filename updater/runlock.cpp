/*
 * Derives a lock name per program folder and takes that lock for a run. The name uses the first 16
 * hex digits of the SHA-256 of the folder's canonical path. When the folder does not exist, the
 * absolute path is used instead.
 */
#include "runlock.h"

#include <QCryptographicHash>
#include <QFileInfo>

namespace update {

QString runLockPath(const QString& applicationDir)
{
    const QFileInfo folder(applicationDir);
    const QString path = folder.canonicalFilePath().isEmpty() ? folder.absoluteFilePath() : folder.canonicalFilePath();
    const QByteArray digest = QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return platform::singleInstanceLockPath(QStringLiteral("nimbra-updater-") + QString::fromLatin1(digest));
}

std::unique_ptr<platform::SingleInstance> takeRunLock(const QString& applicationDir, QString* problem)
{
    auto lock = std::make_unique<platform::SingleInstance>(runLockPath(applicationDir));
    // Only AlreadyRunning gives null. CannotTell still returns the lock object, with the reason in
    // problem if given.
    switch (lock->acquire()) {
    case platform::SingleInstance::Outcome::Acquired:
        break;
    case platform::SingleInstance::Outcome::AlreadyRunning:
        return nullptr;
    case platform::SingleInstance::Outcome::CannotTell:
        if (problem)
            *problem = lock->errorString();
        break;
    }
    return lock;
}

} // namespace update
