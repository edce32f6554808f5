#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Update packages are ZIP archives signed with Ed25519. The signature covers the SHA-256 of the
// archive's bytes up to (not including) the comment-length field of its end-of-central-directory
// record, followed by the UTF-8 version text, so a package cannot be replayed under another version.
// It is carried in the archive comment as "nimbra-signature-v1:" and the base64 of its 64 bytes,
// which keeps the download a plain ZIP archive.
namespace update {

enum class SignatureCheck
{
    Valid,
    NoPublicKey,
    BadPublicKey,
    ReadError,
    NotAnArchive,
    Unsigned,
    BadSignature
};

// The reason in English, for the log record of a refused package.
QString signatureCheckText(SignatureCheck check);

// Verifies a package while it streams in: each chunk is hashed as soon as it can no longer belong
// to the end record, so only the last 65,535 + 22 bytes are kept unhashed whatever the package size.
class PackageVerifier
{
public:
    explicit PackageVerifier(const QByteArray& publicKeyPem);
    ~PackageVerifier();
    PackageVerifier(const PackageVerifier&) = delete;
    PackageVerifier& operator=(const PackageVerifier&) = delete;

    void addData(const char* data, qint64 size);

    // Call once, after the last chunk.
    SignatureCheck finish(const QString& version);

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// Reads the file in chunks and verifies it.
SignatureCheck verifyPackageFile(const QString& path, const QString& version, const QByteArray& publicKeyPem);

// Signs the archive for the version, writing the signature into its comment in place (an earlier
// signature is replaced). On failure the reason goes to *error and the archive's entries are untouched.
bool signPackageFile(const QString& path, const QString& version, const QByteArray& privateKeyPem, QString* error);

// Writes a new Ed25519 key pair as PEM: private.pem (readable by the owner only) and public.pem.
// Refuses to replace an existing private key.
bool writeKeyPair(const QString& directory, QString* error);

} // namespace update
