#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <openssl/evp.h>
#include <openssl/pem.h>

class QFile;

// What the signature of an update package covers and how the package carries it, shared by the
// updater's verification and the signing tool: the SHA-256 of the archive's bytes up to (not
// including) the comment-length field of its end-of-central-directory record, followed by the
// UTF-8 version text, signed with Ed25519; the signature is carried in the archive comment as
// "nimbra-signature-v1:" and the base64 of its 64 bytes.
namespace update {

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;

constexpr int signatureSize = 64;

// The digest of an archive, computed while the archive streams through: each chunk is hashed as
// soon as it can no longer belong to the end record, so only the last 65,535 + 22 bytes are kept
// unhashed whatever the archive's size.
class ArchiveDigest
{
public:
    struct Result
    {
        bool isArchive = false; // a single-disk archive, not ZIP64, whose digest was computed
        QByteArray digest;
        QByteArray comment;
        qint64 commentLengthOffset = -1; // where the end record's comment-length field lies
    };

    ArchiveDigest();
    ~ArchiveDigest();
    ArchiveDigest(const ArchiveDigest&) = delete;
    ArchiveDigest& operator=(const ArchiveDigest&) = delete;

    void addData(const char* data, qint64 size);

    // Call once, after the last chunk.
    Result finish();

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The message that is signed: the archive's digest followed by the version.
QByteArray signedMessage(const QByteArray& digest, const QString& version);

// The archive comment that carries the signature.
QByteArray signatureComment(const QByteArray& signature);

// Whether the comment is meant to carry a signature (it may still be malformed).
bool claimsSignature(const QByteArray& comment);

// The 64 signature bytes of a comment; empty when the comment is no signature (or not canonical).
QByteArray signatureFromComment(const QByteArray& comment);

// An Ed25519 key read from PEM text by `read` (PEM_read_bio_PUBKEY or PEM_read_bio_PrivateKey);
// null for any other key, an encrypted one or no key at all. Never asks for a pass phrase.
using PemKeyReader = EVP_PKEY* (*)(BIO*, EVP_PKEY**, pem_password_cb*, void*);
KeyPtr readEd25519Key(const QByteArray& pem, PemKeyReader read);

// Passes a whole open file to `consume` in chunks; false on a read error.
bool readInChunks(QFile& file, const std::function<void(const char* data, qint64 size)>& consume);

} // namespace update
