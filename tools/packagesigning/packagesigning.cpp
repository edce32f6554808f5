/*
 * Signs ZIP update packages in place with Ed25519 and makes new key pairs, using OpenSSL. To sign,
 * the archive is streamed through ArchiveDigest, which yields the digest and the offset of the
 * comment-length field. signedMessage(digest, version) is signed, and the archive's comment is
 * then rewritten to hold signatureComment of the result. writeKeyPair serialises both key halves
 * to memory as PEM, then writes the private file with exclusive creation before the public one.
 * Every failure path returns false through fail, which accepts a null error pointer.
 */
#include "packagesigning.h"

#include "packageformat.h"

#include <QDir>
#include <QFile>

#include <openssl/pem.h>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace update {

namespace {

using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Ed25519 is used with EVP_DigestSign and a null digest type, so it signs the whole message in one
// call. The first call passes a null buffer to learn the size, and the second fills it. Any
// failure returns an empty array, which the caller rejects against signatureSize.
QByteArray sign(EVP_PKEY* key, const QByteArray& message)
{
    MdContextPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(message.constData());
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1
        || EVP_DigestSign(context.get(), nullptr, &size, data, size_t(message.size())) != 1)
        return QByteArray();
    QByteArray signature(int(size), '\0');
    if (EVP_DigestSign(
            context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, data, size_t(message.size()))
        != 1)
        return QByteArray();
    // The second call stores the length actually written, which may be below the size it was asked
    // for.
    signature.resize(int(size));
    return signature;
}

// The QByteArray constructor copies the BIO's buffer, so the returned text stays valid after the
// BIO is freed.
QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return QByteArray(data, int(size));
}

// Creates the file for the owner alone before anything is written into it; never replaces a file.
bool writeNewPrivateFile(const QString& path, const QByteArray& content, QString* error)
{
    QFile file;
#ifdef Q_OS_WIN
    // On Windows, existence is checked first and then the file is opened; no permission mode is
    // given.
    file.setFileName(path);
    if (file.exists() || !file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot create %1").arg(path));
#else
    // O_EXCL fails if the path exists, O_NOFOLLOW refuses a symbolic link as the last component,
    // and mode 0600 applies from the moment of creation.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // Once QFile has taken the descriptor, AutoCloseHandle makes the QFile close it. The
    // descriptor is closed by hand only when that handover fails.
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return fail(error, QStringLiteral("cannot create %1 (it must not exist yet)").arg(path));
    }
#endif
    if (file.write(content) != content.size() || !file.flush())
        return fail(error, QStringLiteral("cannot write %1").arg(path));
    return true;
}

bool writeFile(const QString& path, const QByteArray& content, QString* error)
{
    // Unlike the private key, the public key file is created or truncated without any check.
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()
        || !file.flush())
        return fail(error, QStringLiteral("cannot write %1").arg(path));
    return true;
}

} // namespace

bool signPackageFile(const QString& path, const QString& version, const QByteArray& privateKeyPem, QString* error)
{
    const KeyPtr key = readEd25519Key(privateKeyPem, PEM_read_bio_PrivateKey);
    if (!key)
        return fail(error, QStringLiteral("the private key is not an unencrypted Ed25519 key in PEM form"));
    QFile file(path);
    // ExistingOnly keeps a mistyped path from creating a file. ReadWrite lets the same handle
    // later write the comment.
    if (!file.open(QIODevice::ReadWrite | QIODevice::ExistingOnly))
        return fail(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
    ArchiveDigest digest;
    if (!readInChunks(file, [&digest](const char* data, qint64 size) { digest.addData(data, size); }))
        return fail(error, QStringLiteral("cannot read %1: %2").arg(path, file.errorString()));
    const ArchiveDigest::Result archive = digest.finish();
    if (!archive.isArchive)
        return fail(error, QStringLiteral("%1 is not a ZIP archive (ZIP64 is not supported)").arg(path));
    const QByteArray signature = sign(key.get(), signedMessage(archive.digest, version));
    if (signature.size() != signatureSize)
        return fail(error, QStringLiteral("signing failed"));

    const QByteArray comment = signatureComment(signature);
    // The ZIP comment length is two little-endian bytes: a 300-byte comment (0x12c) becomes {0x2c,
    // 0x01}.
    const char length[2] = {char(comment.size() & 0xff), char(comment.size() >> 8)};
    const qint64 lengthOffset = archive.commentLengthOffset;
    // The comment follows the length field directly. The resize truncates whatever followed, so a
    // longer earlier comment leaves nothing behind, and the file ends at lengthOffset + 2 +
    // comment size.
    if (!file.seek(lengthOffset) || file.write(length, 2) != 2 || file.write(comment) != comment.size()
        || !file.resize(lengthOffset + 2 + comment.size()) || !file.flush())
        return fail(error, QStringLiteral("cannot write the signature into %1: %2").arg(path, file.errorString()));
    return true;
}

bool writeKeyPair(const QString& directory, QString* error)
{
    if (!QDir().mkpath(directory))
        return fail(error, QStringLiteral("cannot create %1").arg(directory));
    const KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    BioPtr privateBio(BIO_new(BIO_s_mem()), BIO_free);
    BioPtr publicBio(BIO_new(BIO_s_mem()), BIO_free);
    // The private key is written with no cipher, so it comes out unencrypted, which is the only
    // form signPackageFile reads.
    if (!key || !privateBio || !publicBio
        || PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1)
        return fail(error, QStringLiteral("cannot make an Ed25519 key pair"));
    const QDir dir(directory);
    // The private file is written first. If it already exists, && stops there and public.pem is
    // left as it was.
    return writeNewPrivateFile(dir.filePath(QStringLiteral("private.pem")), bioText(privateBio.get()), error)
        && writeFile(dir.filePath(QStringLiteral("public.pem")), bioText(publicBio.get()), error);
}

} // namespace update
