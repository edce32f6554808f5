#include "clientupdater.h"

#include "buildconfig.h"
#include "diagnostic.h"
#include "log.h"
#include "programnames.h"
#include "settings.h"
#include "versioncheck.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace {

// Whether an HTTP status is a success (2xx): only such a reply carries a version list.
bool isSuccessStatus(int status)
{
    return status >= 200 && status <= 299;
}

} // namespace

clientupdater::clientupdater(QObject* parent)
    : QObject(parent)
    , starter(platform::startDetached)
{
    const buildconfig::Values& built = buildconfig::values();
    version = Settings::instance().value(QStringLiteral("ClientVersion"), QStringLiteral(".zip")).toString();

    timer.setInterval(built.versionRetryMs);
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, this, &clientupdater::startcheck);
    connect(&manager, &QNetworkAccessManager::finished, this, &clientupdater::check_finish);

    urlTemplate = Settings::instance()
                      .value(QStringLiteral("VersionControlUrl"),
                          versioncheck::defaultUrlTemplate(built.updateHost, built.updatePort))
                      .toString();
}

void clientupdater::startcheck()
{
    QNetworkRequest request(QUrl(versioncheck::checkUrl(urlTemplate, version), QUrl::TolerantMode));
    // A server that accepts the request and never answers must not stop the checks for good.
    request.setTransferTimeout(buildconfig::values().versionRequestTimeoutMs);
    manager.get(request);
}

void clientupdater::check_finish(QNetworkReply* reply)
{
    handleReply(reply);
    reply->deleteLater();
}

void clientupdater::handleReply(QNetworkReply* reply)
{
    if (reply->error() != QNetworkReply::NoError) {
        logging::diagnosticLine(QStringLiteral("check version error: ") + reply->errorString());
        timer.start();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!isSuccessStatus(status)) {
        logging::diagnosticLine(QStringLiteral("check version error: HTTP status %1").arg(status));
        timer.start();
        return;
    }
    const QStringList announced = versioncheck::parseVersionList(reply->readAll());
    // A list without a single version the updater could be given announces nothing.
    if (versioncheck::updaterArguments(announced, nullptr).isEmpty()) {
        timer.start();
        return;
    }
    updateList = announced;
    emit newversion();
}

bool clientupdater::startupdate()
{
    const QString path = QCoreApplication::applicationDirPath() + QLatin1Char('/') + platform::updaterFileName();
    QStringList refused;
    const QStringList arguments = versioncheck::updaterArguments(updateList, &refused);
    const logging::Logger log(QStringLiteral("Error"));
    for (const QString& entry : refused)
        log.error(
            QStringLiteral("version server announced a version that is not a plain version text, dropped: ") + entry);

    logging::diagnosticLine(QStringLiteral("update list: ") + arguments.join(QLatin1Char(' ')));
    QString error;
    Settings::instance().sync(); // the updater reads and writes the same settings
    if (!starter(path, arguments, &error)) {
        log.error(QStringLiteral("the updater could not be started: ") + error);
        return false;
    }
    emit beginUpdate_s();
    return true;
}

QString clientupdater::getversion() const
{
    return version;
}

void clientupdater::setStarter(platform::DetachedStarter newStarter)
{
    starter = std::move(newStarter);
}
