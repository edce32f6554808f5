/*
 * Answers GET requests on the update port. /checkversion returns the announced versions after the
 * client's as comma-separated text. The two download paths read "<version>.txt" or "<version>.zip"
 * from the package folder. Other paths, or a missing folder or file, get 404; other methods get
 * 400.
 */
#include "demohttp.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

namespace {

// Versions name files in the package folder: only plain version texts do.
bool isPlainVersion(const QString& version)
{
    // Allows only letters, digits, "_", "." and "-", with no leading "." or "-", so the version is
    // one file name with no slash.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9._-]*$"));
    return plain.match(version).hasMatch();
}

FakeHttpServer::Reply packageFile(const DemoHttpOptions& options, const QString& version, const QString& suffix)
{
    if (options.packageDir.isEmpty() || !isPlainVersion(version))
        return FakeHttpServer::Reply::withStatus(404);
    QFile file(QDir(options.packageDir).filePath(version + suffix));
    if (!file.open(QIODevice::ReadOnly))
        return FakeHttpServer::Reply::withStatus(404);
    FakeHttpServer::Reply reply = FakeHttpServer::Reply::ok(file.readAll());
    if (suffix == QLatin1String(".zip"))
        reply.contentType = "application/zip";
    return reply;
}

// The announced versions after the client's own; all of them when the client's is not among them.
QStringList versionsToOffer(const QStringList& announced, const QString& clientVersion)
{
    // indexOf gives -1 for an unknown version, so mid starts at 0 and everything is offered. With
    // announced 1.1, 1.2, 1.3 and client 1.2, only 1.3 is offered; the last version gets an empty
    // list.
    return announced.mid(announced.indexOf(clientVersion) + 1);
}

} // namespace

FakeHttpServer::Reply demoHttpReply(const FakeHttpServer::Request& request, const DemoHttpOptions& options)
{
    if (request.method != "GET")
        return FakeHttpServer::Reply::withStatus(400);
    const QString path = request.path();
    if (path == QLatin1String("/checkversion"))
        return FakeHttpServer::Reply::ok(
            versionsToOffer(options.announced, request.queryValue(QStringLiteral("version")))
                .join(QLatin1Char(','))
                .toUtf8());
    if (path == QLatin1String("/getversiondesc"))
        return packageFile(options, request.queryValue(QStringLiteral("version")), QStringLiteral(".txt"));
    if (path == QLatin1String("/downloadfile"))
        return packageFile(options, request.queryValue(QStringLiteral("version")), QStringLiteral(".zip"));
    return FakeHttpServer::Reply::withStatus(404);
}
