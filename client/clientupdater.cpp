#include "clientupdater.h"

#include "buildconfig.h"
#include "diagnostic.h"
#include "log.h"
#include "programnames.h"
#include "settings.h"
#include "textescape.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace versioncheck {

QString defaultUrlTemplate(const QString& host, int port)
{
    return QStringLiteral("http://") + host + QLatin1Char(':') + QString::number(port)
        + QStringLiteral("/%1?version=%2");
}

QString checkUrl(const QString& urlTemplate, const QString& version)
{
    return urlTemplate.arg(QStringLiteral("checkversion"), util::percentEncodeQueryValue(version));
}

QStringList parseVersionList(const QByteArray& body)
{
    const int nul = body.indexOf('\0');
    QByteArray bytes = nul < 0 ? body : body.left(nul);
    if (bytes.endsWith("\r\n"))
        bytes.chop(2);
    else if (bytes.endsWith('\n'))
        bytes.chop(1);
    const QString text = QString::fromUtf8(bytes);
    if (text.isEmpty())
        return QStringList();
    return text.split(QLatin1Char(','), Qt::KeepEmptyParts, Qt::CaseSensitive);
}

bool isPlainVersion(const QString& version)
{
    if (version.isEmpty() || version.startsWith(QLatin1Char('-')))
        return false;
    for (const QChar c : version) {
        const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'.'
            || c == u'_' || c == u'-';
        if (!plain)
            return false;
    }
    return true;
}

QStringList updaterArguments(const QStringList& updateList, QStringList* refused)
{
    QStringList arguments;
    for (const QString& entry : updateList) {
        if (entry.isEmpty())
            continue;
        if (isPlainVersion(entry))
            arguments.append(entry);
        else if (refused)
            refused->append(entry);
    }
    return arguments;
}

} // namespace versioncheck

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
