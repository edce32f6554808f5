#pragma once

#include <QByteArray>
#include <QString>

#include <memory>

// Update packages are ZIP archives signed with Ed25519 (packageformat.h says what the signature
// covers and how the archive carries it): the version is part of what is signed, so a package
// cannot be replayed under another version, and the download stays a plain ZIP archive. The
// updater only verifies; signing and key pairs are the signing tool's (tools/packagesigning).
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

} // namespace update
