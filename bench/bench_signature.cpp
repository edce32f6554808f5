// Speed of the package verification (update::verifyPackageFile: SHA-256 of the archive through the
// streaming window, then one Ed25519 check) beside a plain SHA-256 of the same file read in the same
// chunks, over a signed package of about 200 MB. The file is written once and read from the page
// cache by both, so the two figures compare the work, not the disk.

#include "packagesignature.h"
#include "packagesigning.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <openssl/evp.h>

namespace {

// The archive holds this many bytes of data. The file on disk is larger once the zip structure and
// the signature are added, so throughput uses Package::size.
constexpr qint64 packageDataSize = 200LL * 1000 * 1000;
constexpr qint64 chunkSize = 256 * 1024;
const QString version = QStringLiteral("9.9.9.9");

struct Package
{
    Package();

    QTemporaryDir dir;
    QString path;
    QByteArray publicKey;
    qint64 size = 0;
};

// Each byte is the top eight bits of the seed after one multiply-add step. The same seed gives the
// same bytes on every run.
QByteArray pseudoRandomChunk(quint32 seed)
{
    QByteArray chunk(int(chunkSize), Qt::Uninitialized);
    for (int i = 0; i < chunk.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        chunk[i] = char(seed >> 24);
    }
    return chunk;
}

bool writeLargeArchive(const QString& path)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(QStringLiteral("data.bin")), nullptr, 0, 0))
        return false;
    const QByteArray chunk = pseudoRandomChunk(42);
    // The chunk is written again and again, and the last write is cut to what remains: 762 full
    // chunks make 199,753,728 bytes, then 246,272 more.
    for (qint64 written = 0; written < packageDataSize; written += chunk.size())
        if (file.write(chunk.constData(), qMin<qint64>(chunk.size(), packageDataSize - written)) < 0)
            return false;
    file.close();
    zip.close();
    // Success is read from the archive's error state after both closes.
    return zip.getZipError() == ZIP_OK;
}

// Ends the program when the package cannot be made.
Package::Package()
{
    path = QDir(dir.path()).filePath(QStringLiteral("package.zip"));
    const QString keys = QDir(dir.path()).filePath(QStringLiteral("keys"));
    QFile privateKey(keys + QStringLiteral("/private.pem"));
    QFile publicKeyFile(keys + QStringLiteral("/public.pem"));
    QString error;
    // The checks short-circuit in this order, so signing runs only on a finished archive and an
    // opened key file. The error text is set only by the two update calls.
    if (!writeLargeArchive(path) || !update::writeKeyPair(keys, &error) || !privateKey.open(QIODevice::ReadOnly)
        || !publicKeyFile.open(QIODevice::ReadOnly)
        || !update::signPackageFile(path, version, privateKey.readAll(), &error)) {
        std::fprintf(stderr, "cannot make the package: %s\n", qPrintable(error));
        std::exit(1);
    }
    publicKey = publicKeyFile.readAll();
    // The size is taken after signing, so it covers the whole file that both benchmarks read.
    size = QFileInfo(path).size();
}

const Package& package()
{
    // The package is built on the first call and shared by both benchmarks. Each calls this before
    // its timed loop, so building it is never timed.
    static const Package made;
    return made;
}

bool sha256OfFile(const QString& path, unsigned char* digest)
{
    QFile file(path);
    std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!file.open(QIODevice::ReadOnly) || !context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1)
        return false;
    QByteArray buffer(int(chunkSize), Qt::Uninitialized);
    qint64 n = 0;
    // read returns -1 on failure, which ends the loop with n below zero. The digest then counts
    // only when the end of the file was reached.
    while ((n = file.read(buffer.data(), chunkSize)) > 0)
        EVP_DigestUpdate(context.get(), buffer.constData(), size_t(n));
    unsigned int size = 0;
    return n == 0 && EVP_DigestFinal_ex(context.get(), digest, &size) == 1;
}

void plainSha256(benchmark::State& state)
{
    const Package& p = package();
    unsigned char digest[EVP_MAX_MD_SIZE];
    for (auto _ : state) {
        if (!sha256OfFile(p.path, digest))
            state.SkipWithError("cannot read the package");
        benchmark::DoNotOptimize(digest);
    }
    // Both benchmarks report bytes of the whole file per pass, so their rates compare directly.
    state.SetBytesProcessed(state.iterations() * p.size);
}

void verifyPackage(benchmark::State& state)
{
    const Package& p = package();
    for (auto _ : state) {
        if (update::verifyPackageFile(p.path, version, p.publicKey) != update::SignatureCheck::Valid)
            state.SkipWithError("the package did not verify");
    }
    state.SetBytesProcessed(state.iterations() * p.size);
}

} // namespace

// Each benchmark runs for at least two seconds, giving several passes over the file.
BENCHMARK(plainSha256)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(verifyPackage)->Unit(benchmark::kMillisecond)->MinTime(2.0);

BENCHMARK_MAIN();
