#include "filetree.h"
#include "packagesignature.h"
#include "packagesigning.h"
#include "testpackage.h"

#include <QtTest>
#include <quazip.h>
#include <quazipfile.h>

#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

using update::PackageVerifier;
using update::SignatureCheck;

namespace {

constexpr int signedCommentSize = 20 + 88; // the prefix and the base64 of 64 bytes
constexpr int window = 65535 + 22;

QByteArray pseudoRandom(int size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

// Replaces the comment of an archive whose end record (with `commentSize` bytes of comment) ends it.
QByteArray withComment(QByteArray archive, int commentSize, const QByteArray& comment)
{
    archive.chop(commentSize);
    archive[archive.size() - 2] = char(comment.size() & 0xff);
    archive[archive.size() - 1] = char(comment.size() >> 8);
    return archive + comment;
}

// The same 64 bytes in base64 with one of the unused low bits of the last data character set.
QByteArray nonCanonical(const QByteArray& signatureComment)
{
    static const QByteArray alphabet("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    QByteArray text = signatureComment;
    const int last = text.size() - 3; // before "=="
    text[last] = alphabet.at(alphabet.indexOf(text.at(last)) ^ 1);
    return text;
}

QByteArray flipped(QByteArray bytes, int position, char mask)
{
    bytes[position] = char(bytes[position] ^ mask);
    return bytes;
}

SignatureCheck streamInChunks(const QByteArray& package, const QString& version, const QByteArray& key, int chunk)
{
    PackageVerifier verifier(key);
    for (int at = 0; at < package.size(); at += chunk)
        verifier.addData(package.constData() + at, qMin(chunk, package.size() - at));
    return verifier.finish(version);
}

// An Ed25519-free key of another kind, to show that only Ed25519 keys are taken.
QByteArray p256PublicKeyPem()
{
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"), EVP_PKEY_free);
    std::unique_ptr<BIO, decltype(&BIO_free)> bio(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !bio || PEM_write_bio_PUBKEY(bio.get(), key.get()) != 1)
        return QByteArray();
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio.get(), &data);
    return QByteArray(data, int(size));
}

} // namespace

class TestPackageSignature : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

    void verdict_data();
    void verdict();
    void everyFlippedByteIsRefused();
    void splitAtEveryPosition();
    void largePackageInChunks_data();
    void largePackageInChunks();

    void signedArchiveStaysReadable();
    void signingRefused_data();
    void signingRefused();
    void keyPairFiles();
    void keyPairNeverReplacesAPrivateKey();
    void missingFileAndReasons();

private:
    QString writeTemp(const QString& name, const QByteArray& bytes);
    QByteArray package(const QList<PackageEntry>& entries, const QString& signedFor = QString(), bool compress = true);

    QTemporaryDir dir;
    TestKeyPair keys;
    TestKeyPair otherKeys;
    QList<PackageEntry> smallEntries;
    QByteArray unsignedSmall;
    QByteArray signedSmall; // for "2.0"
};

QString TestPackageSignature::writeTemp(const QString& name, const QByteArray& bytes)
{
    const QString path = dir.filePath(name);
    return writeFileBytes(path, bytes) ? path : QString();
}

// Builds the archive and, when a version is given, signs it for that version.
QByteArray TestPackageSignature::package(const QList<PackageEntry>& entries, const QString& signedFor, bool compress)
{
    const QString path = dir.filePath(QStringLiteral("build.zip"));
    QFile::remove(path);
    if (!writeArchive(path, entries, compress))
        return QByteArray();
    if (!signedFor.isNull() && !keys.sign(path, signedFor))
        return QByteArray();
    return readFileBytes(path);
}

void TestPackageSignature::initTestCase()
{
    QVERIFY(dir.isValid());
    QVERIFY(keys.isValid());
    QVERIFY(otherKeys.isValid());
    QVERIFY(keys.publicPem != otherKeys.publicPem);
    smallEntries
        = {{QStringLiteral("nimbra"), QByteArray("new program\n")}, {QStringLiteral("resources/"), QByteArray()},
            {QStringLiteral("resources/index.html"), QByteArray("<p>new page</p>\n")}};
    unsignedSmall = package(smallEntries);
    signedSmall = package(smallEntries, QStringLiteral("2.0"));
    QVERIFY(!unsignedSmall.isEmpty());
    QCOMPARE(signedSmall.size(), unsignedSmall.size() + signedCommentSize);
}

void TestPackageSignature::verdict_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QByteArray>("publicKey");
    QTest::addColumn<SignatureCheck>("expected");

    const QString v2 = QStringLiteral("2.0");
    const QByteArray key = keys.publicPem;
    const QByteArray signature = signedSmall.right(signedCommentSize);
    const QByteArray resigned = package(smallEntries, QStringLiteral("1.0"));
    const QString resignedPath = writeTemp(QStringLiteral("resigned.zip"), resigned);
    QVERIFY(keys.sign(resignedPath, v2));
    const QByteArray bytesResigned = readFileBytes(resignedPath);
    const QString unicodeVersion = QStringLiteral("2.0-\u03b2");

    QTest::newRow("good") << signedSmall << v2 << key << SignatureCheck::Valid;
    QTest::newRow("good, version beyond ASCII")
        << package(smallEntries, unicodeVersion) << unicodeVersion << key << SignatureCheck::Valid;
    QTest::newRow("good, stored entries") << package(smallEntries, v2, false) << v2 << key << SignatureCheck::Valid;
    QTest::newRow("good, no entries") << package({}, v2) << v2 << key << SignatureCheck::Valid;
    QTest::newRow("re-signed for a new version") << bytesResigned << v2 << key << SignatureCheck::Valid;
    QTest::newRow("re-signed, old version")
        << bytesResigned << QStringLiteral("1.0") << key << SignatureCheck::BadSignature;
    QTest::newRow("unsigned") << unsignedSmall << v2 << key << SignatureCheck::Unsigned;
    QTest::newRow("comment text other than a signature")
        << withComment(unsignedSmall, 0, "built by hand") << v2 << key << SignatureCheck::Unsigned;
    QTest::newRow("wrong key") << signedSmall << v2 << otherKeys.publicPem << SignatureCheck::BadSignature;
    QTest::newRow("signed for another version")
        << signedSmall << QStringLiteral("2.1") << key << SignatureCheck::BadSignature;
    QTest::newRow("signed for a longer version")
        << signedSmall << QStringLiteral("2.0.1") << key << SignatureCheck::BadSignature;
    QTest::newRow("signature with text after it")
        << withComment(signedSmall, signedCommentSize, signature + " ") << v2 << key << SignatureCheck::BadSignature;
    QTest::newRow("signature cut short") << withComment(signedSmall, signedCommentSize, signature.chopped(4)) << v2
                                         << key << SignatureCheck::BadSignature;
    QTest::newRow("signature not base64")
        << withComment(signedSmall, signedCommentSize, signature.left(40) + "!" + signature.mid(41)) << v2 << key
        << SignatureCheck::BadSignature;
    QTest::newRow("signature in non-canonical base64") << withComment(signedSmall, signedCommentSize,
        nonCanonical(signature)) << v2 << key << SignatureCheck::BadSignature;
    QTest::newRow("signature of another package")
        << withComment(unsignedSmall, 0, package({{QStringLiteral("x"), "y"}}, v2).right(signedCommentSize)) << v2
        << key << SignatureCheck::BadSignature;
    QTest::newRow("truncated by one byte") << signedSmall.chopped(1) << v2 << key << SignatureCheck::NotAnArchive;
    QTest::newRow("truncated to half") << signedSmall.left(signedSmall.size() / 2) << v2 << key
                                       << SignatureCheck::NotAnArchive;
    QTest::newRow("bytes appended") << signedSmall + "x" << v2 << key << SignatureCheck::NotAnArchive;
    QTest::newRow("not a ZIP") << QByteArray("<html>not found</html>\n") << v2 << key << SignatureCheck::NotAnArchive;
    QTest::newRow("empty") << QByteArray() << v2 << key << SignatureCheck::NotAnArchive;
    QTest::newRow("no public key") << signedSmall << v2 << QByteArray() << SignatureCheck::NoPublicKey;
    QTest::newRow("public key of blanks") << signedSmall << v2 << QByteArray(" \n") << SignatureCheck::NoPublicKey;
    QTest::newRow("public key not PEM") << signedSmall << v2 << QByteArray("not a key") << SignatureCheck::BadPublicKey;
    QTest::newRow("private key as public key") << signedSmall << v2 << keys.privatePem << SignatureCheck::BadPublicKey;
    QTest::newRow("P-256 public key") << signedSmall << v2 << p256PublicKeyPem() << SignatureCheck::BadPublicKey;
}

// The file verdict and the streamed verdict agree with the expected one, whatever the chunk sizes.
void TestPackageSignature::verdict()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, version);
    QFETCH(QByteArray, publicKey);
    QFETCH(SignatureCheck, expected);

    const QString path = writeTemp(QStringLiteral("package.zip"), bytes);
    QVERIFY(!path.isEmpty());
    QCOMPARE(update::verifyPackageFile(path, version, publicKey), expected);
    for (int chunk : {1, 5, 64, 4096})
        QCOMPARE(streamInChunks(bytes, version, publicKey, chunk), expected);
}

void TestPackageSignature::everyFlippedByteIsRefused()
{
    QCOMPARE(
        streamInChunks(signedSmall, QStringLiteral("2.0"), keys.publicPem, signedSmall.size()), SignatureCheck::Valid);
    for (int position = 0; position < signedSmall.size(); ++position) {
        for (char mask : {char(0x01), char(0x80), char(0xff)}) {
            const QByteArray bytes = flipped(signedSmall, position, mask);
            const SignatureCheck check = streamInChunks(bytes, QStringLiteral("2.0"), keys.publicPem, bytes.size());
            if (check == SignatureCheck::Valid)
                QFAIL(qPrintable(QStringLiteral("flipping byte %1 of %2 with mask %3 went unnoticed")
                                     .arg(position)
                                     .arg(signedSmall.size())
                                     .arg(int(uchar(mask)), 0, 16)));
        }
    }
}

void TestPackageSignature::splitAtEveryPosition()
{
    const QByteArray wrongVersionBytes = package(smallEntries, QStringLiteral("2.1"));
    for (int split = 0; split <= signedSmall.size(); ++split) {
        for (const auto& [bytes, expected] : {std::make_pair(signedSmall, SignatureCheck::Valid),
                 std::make_pair(wrongVersionBytes, SignatureCheck::BadSignature)}) {
            PackageVerifier verifier(keys.publicPem);
            verifier.addData(bytes.constData(), split);
            verifier.addData(bytes.constData() + split, bytes.size() - split);
            QCOMPARE(verifier.finish(QStringLiteral("2.0")), expected);
        }
    }
}

void TestPackageSignature::largePackageInChunks_data()
{
    QTest::addColumn<int>("firstChunk"); // then chunks of `chunk` bytes; 0: the whole package at once
    QTest::addColumn<int>("chunk");
    QTest::addColumn<int>("flipAt"); // -1: none; counted from the start, or from the end when negative
    QTest::addColumn<SignatureCheck>("expected");

    QTest::newRow("bytes one by one") << 1 << 1 << -1 << SignatureCheck::Valid;
    QTest::newRow("odd chunks") << 3 << 4093 << -1 << SignatureCheck::Valid;
    QTest::newRow("window-sized chunks") << window << window << -1 << SignatureCheck::Valid;
    QTest::newRow("window plus one") << window + 1 << window + 1 << -1 << SignatureCheck::Valid;
    QTest::newRow("window minus one") << window - 1 << window - 1 << -1 << SignatureCheck::Valid;
    QTest::newRow("twice the window, after one byte") << 1 << 2 * window << -1 << SignatureCheck::Valid;
    QTest::newRow("in one piece") << 0 << 0 << -1 << SignatureCheck::Valid;
    QTest::newRow("first byte flipped, one by one") << 1 << 1 << 0 << SignatureCheck::BadSignature;
    QTest::newRow("middle byte flipped") << 100 << 65536 << 150000 << SignatureCheck::BadSignature;
    QTest::newRow("byte leaving the window last flipped") << 7 << 4096 << -(window + 1) << SignatureCheck::BadSignature;
}

// A package several times the unhashed window: bytes that leave the window are hashed exactly once.
void TestPackageSignature::largePackageInChunks()
{
    QFETCH(int, firstChunk);
    QFETCH(int, chunk);
    QFETCH(int, flipAt);
    QFETCH(SignatureCheck, expected);

    static const QByteArray large = package(
        {{QStringLiteral("data.bin"), pseudoRandom(300000, 7)}, {QStringLiteral("readme.txt"), QByteArray("large\n")}},
        QStringLiteral("3.0"), false);
    QVERIFY(large.size() > 4 * window);
    QByteArray bytes = large;
    if (flipAt != -1)
        bytes = flipped(bytes, flipAt >= 0 ? flipAt : bytes.size() + flipAt, char(0x20));
    if (chunk == 0)
        firstChunk = chunk = bytes.size();

    PackageVerifier verifier(keys.publicPem);
    verifier.addData(bytes.constData(), firstChunk);
    for (int at = firstChunk; at < bytes.size(); at += chunk)
        verifier.addData(bytes.constData() + at, qMin(chunk, bytes.size() - at));
    QCOMPARE(verifier.finish(QStringLiteral("3.0")), expected);
}

void TestPackageSignature::signedArchiveStaysReadable()
{
    const QString path = writeTemp(QStringLiteral("readable.zip"), signedSmall);
    QuaZip zip(path);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    QCOMPARE(zip.getComment().toLatin1(), signedSmall.right(signedCommentSize));
    QVERIFY(zip.getComment().startsWith(QStringLiteral("nimbra-signature-v1:")));
    QStringList names;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile file(&zip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray content = file.readAll();
        const auto entry = std::find_if(smallEntries.cbegin(), smallEntries.cend(),
            [&](const PackageEntry& e) { return e.name == zip.getCurrentFileName(); });
        QVERIFY(entry != smallEntries.cend());
        QCOMPARE(content, entry->content);
        names << entry->name;
    }
    QCOMPARE(names.size(), smallEntries.size());
}

void TestPackageSignature::signingRefused_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("privateKey");

    QTest::newRow("not a ZIP") << QByteArray("plain text, no archive\n") << keys.privatePem;
    QTest::newRow("truncated archive") << unsignedSmall.chopped(3) << keys.privatePem;
    QTest::newRow("public key given") << unsignedSmall << keys.publicPem;
    QTest::newRow("key not PEM") << unsignedSmall << QByteArray("secret");
}

// A refused signing says why and leaves the file as it was.
void TestPackageSignature::signingRefused()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, privateKey);

    const QString path = writeTemp(QStringLiteral("refused.zip"), bytes);
    QString error;
    QVERIFY(!update::signPackageFile(path, QStringLiteral("2.0"), privateKey, &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFileBytes(path), bytes);

    const QString missing = dir.filePath(QStringLiteral("missing.zip"));
    QVERIFY(!update::signPackageFile(missing, QStringLiteral("2.0"), keys.privatePem, &error));
    QVERIFY(!QFile::exists(missing));
}

void TestPackageSignature::keyPairFiles()
{
    QTemporaryDir keyDir;
    const QString nested = keyDir.filePath(QStringLiteral("a/b"));
    QString error;
    QVERIFY2(update::writeKeyPair(nested, &error), qPrintable(error));
    const QFileInfo privateFile(nested + QStringLiteral("/private.pem"));
    const QFileInfo publicFile(nested + QStringLiteral("/public.pem"));
    const auto everyone = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    QCOMPARE(privateFile.permissions() & (everyone | QFileDevice::ExeOwner), QFileDevice::Permissions());
    QVERIFY(privateFile.permissions() & QFileDevice::ReadOwner);
    QVERIFY(publicFile.permissions() & QFileDevice::ReadOther);

    const QByteArray publicPem = readFileBytes(publicFile.filePath());
    QVERIFY(publicPem.startsWith("-----BEGIN PUBLIC KEY-----"));
    QVERIFY(readFileBytes(privateFile.filePath()).startsWith("-----BEGIN PRIVATE KEY-----"));
    QVERIFY(publicPem != keys.publicPem);

    const QString path = writeTemp(QStringLiteral("own-key.zip"), unsignedSmall);
    QVERIFY(update::signPackageFile(path, QStringLiteral("4.0"), readFileBytes(privateFile.filePath()), &error));
    QCOMPARE(update::verifyPackageFile(path, QStringLiteral("4.0"), publicPem), SignatureCheck::Valid);
}

void TestPackageSignature::keyPairNeverReplacesAPrivateKey()
{
    QTemporaryDir keyDir;
    QString error;
    QVERIFY(update::writeKeyPair(keyDir.path(), &error));
    const QByteArray before = readFileBytes(keyDir.filePath(QStringLiteral("private.pem")));
    QVERIFY(!update::writeKeyPair(keyDir.path(), &error));
    QVERIFY(!error.isEmpty());
    QCOMPARE(readFileBytes(keyDir.filePath(QStringLiteral("private.pem"))), before);
}

void TestPackageSignature::missingFileAndReasons()
{
    QSet<QString> texts;
    for (SignatureCheck check :
        {SignatureCheck::Valid, SignatureCheck::NoPublicKey, SignatureCheck::BadPublicKey, SignatureCheck::ReadError,
            SignatureCheck::NotAnArchive, SignatureCheck::Unsigned, SignatureCheck::BadSignature})
        texts.insert(update::signatureCheckText(check));
    QCOMPARE(texts.size(), 7);
    QCOMPARE(
        update::verifyPackageFile(dir.filePath(QStringLiteral("missing.zip")), QStringLiteral("2.0"), keys.publicPem),
        SignatureCheck::ReadError);
}

QTEST_GUILESS_MAIN(TestPackageSignature)
#include "tst_packagesignature.moc"
