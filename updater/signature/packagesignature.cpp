/*
 * Checks update packages against a built-in Ed25519 public key. PackageVerifier reads the key once
 * when it is made and passes each streamed chunk to an ArchiveDigest. Its finish tests, in turn,
 * the key, whether the bytes form a supported archive, whether the archive comment claims a
 * signature, and finally the signature over the digest and the version. The first test that fails
 * names the result, which is kept for later calls. verifyPackageFile runs the same steps over a
 * file read in chunks.
 */
#include "packagesignature.h"

#include "packageformat.h"

#include <QFile>

namespace update {

namespace {

using MdContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Ed25519 verifies in one shot: the context is set up with no digest, and EVP_DigestVerify takes
// the whole message. Only a return of 1 counts; a mismatch and an error alike give false.
bool verifySignature(EVP_PKEY* key, const QByteArray& signature, const QByteArray& message)
{
    MdContextPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
               size_t(message.size()))
        == 1;
}

// Whitespace-only PEM text means no key was built in. Any other text that readEd25519Key rejected,
// such as an RSA key or an encrypted one, is a bad key.
SignatureCheck publicKeyCheck(const QByteArray& pem, const EVP_PKEY* key)
{
    if (pem.trimmed().isEmpty())
        return SignatureCheck::NoPublicKey;
    return key ? SignatureCheck::Valid : SignatureCheck::BadPublicKey;
}

} // namespace

QString signatureCheckText(SignatureCheck check)
{
    switch (check) {
    case SignatureCheck::Valid:
        return QStringLiteral("the package signature is valid");
    case SignatureCheck::NoPublicKey:
        return QStringLiteral("no public key for package signatures was built in");
    case SignatureCheck::BadPublicKey:
        return QStringLiteral("the built-in public key is not an Ed25519 public key");
    case SignatureCheck::ReadError:
        return QStringLiteral("the package could not be read");
    case SignatureCheck::NotAnArchive:
        return QStringLiteral("the package is not a ZIP archive");
    case SignatureCheck::Unsigned:
        return QStringLiteral("the package is not signed");
    case SignatureCheck::BadSignature:
        return QStringLiteral("the package signature does not match the package and its version");
    }
    return QStringLiteral("unknown signature check result");
}

struct PackageVerifier::Private
{
    // key is declared before keyState, so it is read first and publicKeyCheck gets the parsed key.
    explicit Private(const QByteArray& publicKeyPem)
        : key(readEd25519Key(publicKeyPem, PEM_read_bio_PUBKEY))
        , keyState(publicKeyCheck(publicKeyPem, key.get()))
    { }

    KeyPtr key;
    SignatureCheck keyState;
    ArchiveDigest digest;
    bool finished = false;
    SignatureCheck result = SignatureCheck::BadSignature;
};

PackageVerifier::PackageVerifier(const QByteArray& publicKeyPem)
    : d(new Private(publicKeyPem))
{ }

PackageVerifier::~PackageVerifier() = default;

void PackageVerifier::addData(const char* data, qint64 size)
{
    // Chunks are dropped when the key is unusable or finish has run. Nothing is hashed for a
    // package that cannot pass, and the digest, whose finish may be called only once, is fed no
    // more.
    if (d->keyState == SignatureCheck::Valid && !d->finished && size > 0)
        d->digest.addData(data, size);
}

SignatureCheck PackageVerifier::finish(const QString& version)
{
    // A second call returns the first result, even for another version.
    if (d->finished)
        return d->result;
    d->finished = true;
    if (d->keyState != SignatureCheck::Valid)
        return d->result = d->keyState;
    const ArchiveDigest::Result archive = d->digest.finish();
    if (!archive.isArchive)
        return d->result = SignatureCheck::NotAnArchive;
    if (!claimsSignature(archive.comment))
        return d->result = SignatureCheck::Unsigned;
    // A comment that claims a signature but holds a malformed one gives an empty signature, and so
    // BadSignature rather than Unsigned.
    const QByteArray signature = signatureFromComment(archive.comment);
    const bool valid
        = !signature.isEmpty() && verifySignature(d->key.get(), signature, signedMessage(archive.digest, version));
    return d->result = valid ? SignatureCheck::Valid : SignatureCheck::BadSignature;
}

SignatureCheck verifyPackageFile(const QString& path, const QString& version, const QByteArray& publicKeyPem)
{
    PackageVerifier verifier(publicKeyPem);
    // Checking the key before opening the file makes a missing or bad key the result instead of
    // ReadError.
    const SignatureCheck keyState
        = publicKeyCheck(publicKeyPem, readEd25519Key(publicKeyPem, PEM_read_bio_PUBKEY).get());
    if (keyState != SignatureCheck::Valid)
        return keyState;
    QFile file(path);
    const auto addData = [&verifier](const char* data, qint64 size) { verifier.addData(data, size); };
    if (!file.open(QIODevice::ReadOnly) || !readInChunks(file, addData))
        return SignatureCheck::ReadError;
    return verifier.finish(version);
}

} // namespace update
