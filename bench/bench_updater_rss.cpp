// Peak memory of the updater taking a large package: the package is streamed to disk, verified,
// unpacked and installed in chunks, so the peak resident set of a run with a 200 MB package should
// stay within a few megabytes of a run without any package. Runs the real updater window
// in-process against a loopback server that streams the package from a file.
#include "buildconfig.h"
#include "dialog.h"
#include "fakehttpserver.h"
#include "packagesignature.h"
#include "peakmemory.h"
#include "settingssandbox.h"
#include "testpackage.h"

#include <QApplication>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <cstdio>

namespace {

const qint64 packageBytes = 200LL * 1000 * 1000;
const qint64 limitBytes = 16LL * 1024 * 1024;

// Writes a package with one stored (uncompressed) entry of random bytes, chunk by chunk.
bool writeLargePackage(const QString& path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("payload.bin")), nullptr, 0, 0, 0))
        return false;
    QByteArray chunk(1000 * 1000, Qt::Uninitialized); // a whole number of them makes the package
    for (qint64 written = 0; written < packageBytes; written += chunk.size()) {
        QRandomGenerator::global()->fillRange(reinterpret_cast<quint32*>(chunk.data()), chunk.size() / 4);
        if (file.write(chunk) != chunk.size())
            return false;
    }
    file.close();
    zip.close();
    return zip.getZipError() == 0;
}

// Runs the updater with `versions` to its end and returns its peak resident set.
qint64 peakOfRun(const QStringList& versions, const QString& appDir)
{
    update::Environment environment;
    environment.applicationDir = appDir;
    environment.runningImage = appDir + QStringLiteral("/updater");
    environment.starter = [](const QString&, const QStringList&, QString*) { return true; };
    QEventLoop loop;
    environment.exit = [&loop](int) { QMetaObject::invokeMethod(&loop, "quit", Qt::QueuedConnection); };
    peakmemory::reset();
    {
        Dialog dialog(versions, nullptr, environment);
        loop.exec();
    }
    return peakmemory::peakBytes();
}

double megabytes(qint64 bytes)
{
    return double(bytes) / (1024 * 1024);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    SettingsSandbox sandbox;
    QTemporaryDir dir;
    const TestKeyPair key;
    const QString package = dir.filePath(QStringLiteral("package.zip"));
    if (!key.isValid() || !writeLargePackage(package) || !key.sign(package, QStringLiteral("2.0"))) {
        std::fprintf(stderr, "the package could not be made\n");
        return 2;
    }

    FakeHttpServer server;
    server.listen();
    server.setHandler([package](const FakeHttpServer::Request& request) {
        if (request.path() == QLatin1String("/getversiondesc"))
            return FakeHttpServer::Reply::ok("a large package");
        return FakeHttpServer::Reply::file(package);
    });
    buildconfig::Values values = buildconfig::builtIn();
    values.updatePackageUrlTemplate = server.baseUrl() + QStringLiteral("/downloadfile?version=%1");
    values.updateDescriptionUrlTemplate = server.baseUrl() + QStringLiteral("/getversiondesc?version=%1");
    values.updatePublicKeyPem = key.publicPem;
    values.updaterRestartDelayMs = 0;
    buildconfig::ScopedOverride override(values);

    const QString appDir = dir.filePath(QStringLiteral("app"));
    QDir().mkpath(appDir);
    const qint64 empty = peakOfRun(QStringList(), appDir);
    const qint64 large = peakOfRun(QStringList{QStringLiteral("2.0")}, appDir);
    const bool installed = QFileInfo(appDir + QStringLiteral("/payload.bin")).size() == packageBytes;

    std::printf("updater peak RSS, empty run:           %8.1f MB\n", megabytes(empty));
    std::printf("updater peak RSS, 200 MB package run:  %8.1f MB (%s)\n", megabytes(large),
        installed ? "installed" : "NOT installed");
    std::printf("growth over the empty run:             %8.1f MB (limit %.0f MB)\n", megabytes(large - empty),
        megabytes(limitBytes));
    return installed && large - empty < limitBytes ? 0 : 1;
}
