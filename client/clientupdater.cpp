#include "clientupdater.h"

#include "buildconfig.h"
#include "cappedreply.h"
#include "diagnostic.h"
#include "installedversion.h"
#include "log.h"
#include "programnames.h"
#include "settings.h"
#include "versioncheck.h"
#include "versionorder.h"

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

clientupdater::clientupdater(QObject* parent, const QString& programDir)
    : QObject(parent)
    , starter(platform::startDetached)
    , failures(buildconfig::values().failureRepeatLogMs)
{
    const buildconfig::Values& built = buildconfig::values();
    const QString recorded
        = util::readInstalledVersion(programDir.isEmpty() ? QCoreApplication::applicationDirPath() : programDir);
    version = util::higherVersion(
        recorded, Settings::instance().value(QStringLiteral("ClientVersion"), QStringLiteral(".zip")).toString());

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
    const buildconfig::Values& built = buildconfig::values();
    QNetworkRequest request(QUrl(versioncheck::checkUrl(urlTemplate, version), QUrl::TolerantMode));
    // The list is read as it comes, against a cap and time limits: an endless reply, a server that
    // never answers and one that sends a byte now and then are failed checks, not the last one.
    util::CappedReply* capped = util::CappedReply::attach(manager.get(request), built.updateTextMaxBytes);
    capped->limitTime({built.updateTextIdleMs, built.updateMinRateWindowMs, built.updateMinRateBytes});
    capped->collectBody();
}

void clientupdater::check_finish(QNetworkReply* reply)
{
    handleReply(reply);
    reply->deleteLater();
}

void clientupdater::handleReply(QNetworkReply* reply)
{
    util::CappedReply* capped = util::CappedReply::of(reply);
    if (!capped) // a reply that did not come from startcheck(): put it under the cap now
        capped = util::CappedReply::attach(reply, buildconfig::values().updateTextMaxBytes);
    const QByteArray body = capped->body(); // what is left is read too: over the cap it fails here
    if (capped->exceeded()) {
        reportFailure(capped->exceededText());
        timer.start();
        return;
    }
    if (reply->error() != QNetworkReply::NoError) {
        reportFailure(reply->errorString());
        timer.start();
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (!isSuccessStatus(status)) {
        reportFailure(QStringLiteral("HTTP status %1").arg(status));
        timer.start();
        return;
    }
    failures.succeeded(QStringLiteral("version check works again"));
    const QStringList announced = versioncheck::parseVersionList(body);
    // A list without a single plain version newer than the installed one announces nothing.
    if (versioncheck::updaterArguments(announced, version).isEmpty()) {
        if (!announced.isEmpty())
            reportNothingOffered(body);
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
    QStringList notNewer;
    const QStringList arguments = versioncheck::updaterArguments(updateList, version, &refused, &notNewer);
    const logging::Logger log(QStringLiteral("Error"));
    for (const QString& entry : refused)
        log.error(
            QStringLiteral("version server announced a version that is not a plain version text, dropped: ") + entry);
    for (const QString& entry : notNewer)
        log.error(QStringLiteral("version server announced a version that is not newer than the installed %1, "
                                 "dropped: %2")
                      .arg(version, entry));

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

// A failed check: a line on standard output, and a record in the log unless the same failure was
// recorded within buildconfig's failureRepeatLogMs.
void clientupdater::reportFailure(const QString& error)
{
    logging::diagnosticLine(QStringLiteral("check version error: ") + error);
    failures.failed(error, QStringLiteral("version check failed: ") + error);
}

// One line for each reply that offers nothing, however often the same reply comes again.
void clientupdater::reportNothingOffered(const QByteArray& body)
{
    if (body == lastUnofferedReply)
        return;
    lastUnofferedReply = body;
    const int shown = 200;
    QString text = QString::fromUtf8(body.left(shown));
    if (body.size() > shown)
        text += QStringLiteral("...");
    logging::diagnosticLine(
        QStringLiteral("check version: no plain version newer than %1 in the reply: %2")
            .arg(logging::escapeControlCharacters(version), logging::escapeControlCharacters(text)));
}

QString clientupdater::getversion() const
{
    return version;
}

void clientupdater::setStarter(platform::DetachedStarter newStarter)
{
    starter = std::move(newStarter);
}
