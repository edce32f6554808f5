/*
 * Computes and checks the Ed25519 signature of a ZIP update package, which is stored in the
 * archive's own comment. ArchiveDigest streams the archive through SHA-256 but holds back its last
 * 65,535 + 22 bytes until finish. At that point it locates the end record and hashes only up to
 * the comment-length field, so the comment and its length stay outside the digest. PackageVerifier
 * feeds chunks to one ArchiveDigest and checks the comment's signature against that digest
 * followed by the version. signPackageFile computes the same digest and writes the comment and its
 * length back in place; writeKeyPair makes the PEM key files both sides read.
 */
#include "packagesignature.h"

#include <QDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <openssl/evp.h>
#include <openssl/pem.h>

#ifndef Q_OS_WIN
#include <fcntl.h>
#include <unistd.h>
#endif

namespace update {

namespace {

// The comment must start with this text to claim a signature; the rest must be base64 that
// signatureFromComment accepts only in canonical form.
const QByteArray signaturePrefix = QByteArrayLiteral("nimbra-signature-v1:");
// Ed25519 signatures are 64 bytes: signPackageFile refuses any other size, and
// signatureFromComment rejects any other decoded length.
constexpr int signatureSize = 64;
constexpr int endRecordSize = 22; // the end-of-central-directory record without its comment
constexpr int commentLengthField = 20; // offset of the comment length inside the end record
constexpr int maxCommentSize = 65535;
// The longest tail that can still hold the end record is a 22-byte record plus the largest
// comment, 65,557 bytes. Any byte farther from the end than this cannot belong to the record and
// may be hashed at once.
constexpr int unhashedWindow = maxCommentSize + endRecordSize;
constexpr qint64 readChunkSize = 256 * 1024;

using KeyPtr = std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)>;
using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

// Sets the text only when the caller passed somewhere to put it, and returns false so callers can
// write `return fail(...)` in one step.
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// ZIP fields are little-endian, and bytes go through uchar so high bytes are not sign-extended.
// For example, bytes 0x34 0x12 give 0x1234.
quint32 littleEndian16(const char* p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8;
}

quint32 littleEndian32(const char* p)
{
    return littleEndian16(p) | littleEndian16(p + 2) << 16;
}

// Never asks for a pass phrase on the terminal: an encrypted key is simply not readable here.
int noPassPhrase(char*, int, int, void*)
{
    return 0;
}

// Takes ownership of the key even when it is of another type, so a non-Ed25519 key is freed here
// and the caller gets null. A null input stays null.
KeyPtr ed25519Only(EVP_PKEY* key)
{
    KeyPtr owned(key, EVP_PKEY_free);
    if (owned && EVP_PKEY_get_id(owned.get()) != EVP_PKEY_ED25519)
        owned.reset();
    return owned;
}

KeyPtr readPublicKey(const QByteArray& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()), BIO_free);
    return ed25519Only(bio ? PEM_read_bio_PUBKEY(bio.get(), nullptr, noPassPhrase, nullptr) : nullptr);
}

KeyPtr readPrivateKey(const QByteArray& pem)
{
    BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()), BIO_free);
    return ed25519Only(bio ? PEM_read_bio_PrivateKey(bio.get(), nullptr, noPassPhrase, nullptr) : nullptr);
}

// Where the end record starts in `tail`, the archive's last bytes: the last "PK\5\6" whose comment
// length reaches exactly the end. -1 when there is none.
int findEndRecord(const QByteArray& tail)
{
    // Starting at tail.size() - 22 leaves room to read the whole fixed record; a tail shorter than
    // 22 bytes gives -1 at once. Going backwards returns the match nearest the end. Example: in a
    // 30-byte tail, a record at 0 with comment length 8 matches, since 30 - 0 - 22 = 8.
    for (int p = tail.size() - endRecordSize; p >= 0; --p) {
        const char* record = tail.constData() + p;
        if (std::memcmp(record, "PK\x05\x06", 4) == 0
            && int(littleEndian16(record + commentLengthField)) == tail.size() - p - endRecordSize)
            return p;
    }
    return -1;
}

// A single-disk archive whose central directory lies before its end record. ZIP64 archives mark
// their fields with all ones and are not accepted.
bool plausibleEndRecord(const char* record, qint64 recordOffset, const char* zip64Locator)
{
    const quint32 disk = littleEndian16(record + 4);
    const quint32 directoryDisk = littleEndian16(record + 6);
    const quint32 entriesHere = littleEndian16(record + 8);
    const quint32 entries = littleEndian16(record + 10);
    const quint32 directorySize = littleEndian32(record + 12);
    const quint32 directoryOffset = littleEndian32(record + 16);
    // The ZIP64 locator is 20 bytes and sits just before the end record, so its signature at that
    // spot marks a ZIP64 archive.
    if (zip64Locator && std::memcmp(zip64Locator, "PK\x06\x07", 4) == 0)
        return false;
    // A nonzero disk number means a spanned archive, and 0xffff in the entry count is ZIP64's
    // placeholder.
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries || entries == 0xffff)
        return false;
    if (directorySize == 0xffffffff || directoryOffset == 0xffffffff)
        return false;
    // The sum is taken in 64 bits so it cannot wrap. A directory at offset 1000 with size 200
    // passes for a record at 1200 but not for one at 1199.
    return qint64(directoryOffset) + qint64(directorySize) <= recordOffset;
}

// The SHA-256 of an archive up to its end record's comment-length field, computed while the archive
// streams through, together with the comment.
class ArchiveDigest
{
public:
    struct Result
    {
        bool isArchive = false;
        QByteArray digest;
        QByteArray comment;
        qint64 endRecordOffset = -1;
    };

    ArchiveDigest()
        : context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
        // If the context cannot be made or set up, ok stays false. hash then never calls into the
        // context, thanks to the short-circuit, and finish reports no archive.
        ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
        // Room for twice the window, so appends up to the compaction point do not reallocate.
        window.reserve(2 * unhashedWindow);
    }

    // Keeps at most unhashedWindow bytes pending. Whatever would exceed that is hashed oldest
    // first: from the window, then from the front of data. Example: with an empty window, a
    // 100,000-byte chunk hashes its first 34,443 bytes and keeps the last 65,557.
    void addData(const char* data, qint64 size)
    {
        const qint64 excess = pendingSize() + size - unhashedWindow;
        if (excess > 0) {
            const int fromWindow = int(std::min<qint64>(excess, pendingSize()));
            hash(window.constData() + start, fromWindow);
            start += fromWindow;
            const qint64 fromData = excess - fromWindow;
            hash(data, fromData);
            data += fromData;
            size -= fromData;
        }
        // The window is compacted only when it would grow past twice its size, so that small
        // chunks do not move the whole window each time.
        if (start > 0 && window.size() + size > 2 * unhashedWindow) {
            window.remove(0, start);
            start = 0;
        }
        // After trimming, pending bytes plus size are at most unhashedWindow, so the int cast
        // cannot overflow.
        window.append(data, int(size));
    }

    // Meant to be called once, because it finalises the digest context. isArchive stays false on
    // every failure: no end record, an implausible or ZIP64 record, or a failed hash.
    Result finish()
    {
        Result result;
        const QByteArray tail = window.mid(start);
        const int p = findEndRecord(tail);
        if (p < 0)
            return result;
        // hashed counts every byte already passed to the digest, so it is the file offset of
        // tail[0].
        result.endRecordOffset = hashed + p;
        // The locator is checked only when 20 bytes precede the record within the tail; otherwise
        // null is passed.
        const char* locator = p >= 20 ? tail.constData() + p - 20 : nullptr;
        if (!plausibleEndRecord(tail.constData() + p, result.endRecordOffset, locator))
            return result;
        // Hashing stops just before the comment-length field. Rewriting the length and the comment
        // when signing therefore leaves the digest unchanged.
        hash(tail.constData(), p + commentLengthField);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestSize = 0;
        if (!ok || EVP_DigestFinal_ex(context.get(), digest, &digestSize) != 1)
            return result;
        result.isArchive = true;
        result.digest = QByteArray(reinterpret_cast<const char*>(digest), int(digestSize));
        result.comment = tail.mid(p + endRecordSize);
        return result;
    }

private:
    qint64 pendingSize() const { return window.size() - start; }

    void hash(const char* data, qint64 size)
    {
        if (size > 0)
            ok = ok && EVP_DigestUpdate(context.get(), data, size_t(size)) == 1;
        // The count advances whatever the outcome, so offsets stay right; a size of 0 adds
        // nothing.
        hashed += size;
    }

    MdContextPtr context;
    bool ok = false;
    QByteArray window; // window[start..] holds the bytes not hashed yet
    int start = 0;
    // Total bytes handed to the digest, which is the file offset of window[start].
    qint64 hashed = 0;
};

// The raw digest comes first, then the UTF-8 version. An archive signed for one version therefore
// fails verification under another version text.
QByteArray signedMessage(const QByteArray& digest, const QString& version)
{
    return digest + version.toUtf8();
}

// The 64 signature bytes of a comment; empty when the comment is no signature (or not canonical).
QByteArray signatureFromComment(const QByteArray& comment)
{
    // The caller has already checked the prefix. Re-encoding must give back exactly the same text,
    // so unpadded or otherwise non-canonical base64 is refused. A 64-byte signature is 88
    // characters.
    const QByteArray text = comment.mid(signaturePrefix.size());
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != signatureSize || decoded.decoded.toBase64() != text)
        return QByteArray();
    return decoded.decoded;
}

bool verifySignature(EVP_PKEY* key, const QByteArray& signature, const QByteArray& message)
{
    MdContextPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    // Ed25519 signs the whole message in one shot, hence no digest type and a single
    // EVP_DigestVerify over the message.
    return context && EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key) == 1
        && EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature.constData()),
               size_t(signature.size()), reinterpret_cast<const unsigned char*>(message.constData()),
               size_t(message.size()))
        == 1;
}

QByteArray sign(EVP_PKEY* key, const QByteArray& message)
{
    MdContextPtr context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    size_t size = 0;
    const auto* data = reinterpret_cast<const unsigned char*>(message.constData());
    // The first EVP_DigestSign call, with a null buffer, only reports the needed size; the second
    // call fills the buffer.
    if (!context || EVP_DigestSignInit(context.get(), nullptr, nullptr, nullptr, key) != 1
        || EVP_DigestSign(context.get(), nullptr, &size, data, size_t(message.size())) != 1)
        return QByteArray();
    QByteArray signature(int(size), '\0');
    if (EVP_DigestSign(
            context.get(), reinterpret_cast<unsigned char*>(signature.data()), &size, data, size_t(message.size()))
        != 1)
        return QByteArray();
    signature.resize(int(size));
    return signature;
}

// Passes a whole open file to `consume` in chunks; false on a read error.
template <typename Consumer> bool readInChunks(QFile& file, Consumer&& consume)
{
    // A single buffer is reused for every chunk, so consume must copy whatever it keeps before the
    // next read overwrites it.
    QByteArray buffer(int(readChunkSize), Qt::Uninitialized);
    for (;;) {
        const qint64 n = file.read(buffer.data(), readChunkSize);
        if (n < 0)
            return false;
        if (n == 0)
            return true;
        consume(buffer.constData(), n);
    }
}

QByteArray bioText(BIO* bio)
{
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    // Copies the memory BIO's contents; the BIO keeps its own memory and frees it.
    return QByteArray(data, int(size));
}

// Creates the file for the owner alone before anything is written into it; never replaces a file.
bool writeNewPrivateFile(const QString& path, const QByteArray& content, QString* error)
{
    QFile file;
#ifdef Q_OS_WIN
    file.setFileName(path);
    if (file.exists() || !file.open(QIODevice::WriteOnly))
        return fail(error, QStringLiteral("cannot create %1").arg(path));
#else
    // O_EXCL fails if the path exists, O_NOFOLLOW refuses a symbolic link as the last step, and
    // mode 0600 (less the umask) is set at creation rather than after writing. On Windows only an
    // existence check precedes the open.
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    // If QFile cannot adopt the descriptor, it is closed here. Once adopted, AutoCloseHandle makes
    // QFile close it.
    if (fd < 0 || !file.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle)) {
        if (fd >= 0)
            ::close(fd);
        return fail(error, QStringLiteral("cannot create %1 (it must not exist yet)").arg(path));
    }
#endif
    // Flushing here makes a failed write of QFile's buffer show up as an error instead of passing
    // unnoticed at close.
    if (file.write(content) != content.size() || !file.flush())
        return fail(error, QStringLiteral("cannot write %1").arg(path));
    return true;
}

bool writeFile(const QString& path, const QByteArray& content, QString* error)
{
    QFile file(path);
    // Unlike the private key, an existing public.pem is truncated and replaced.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size()
        || !file.flush())
        return fail(error, QStringLiteral("cannot write %1").arg(path));
    return true;
}

SignatureCheck publicKeyCheck(const QByteArray& pem, const EVP_PKEY* key)
{
    // A blank PEM means no key was built in; a non-blank one that yields no Ed25519 key is a bad
    // key.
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
    // Reached only for a value outside the enum.
    return QStringLiteral("unknown signature check result");
}

struct PackageVerifier::Private
{
    explicit Private(const QByteArray& publicKeyPem)
        : key(readPublicKey(publicKeyPem))
        , keyState(publicKeyCheck(publicKeyPem, key.get()))
    { }

    KeyPtr key;
    SignatureCheck keyState;
    ArchiveDigest digest;
    bool finished = false;
    // Stays at this value until finish runs; afterwards it holds the answer finish gave.
    SignatureCheck result = SignatureCheck::BadSignature;
};

PackageVerifier::PackageVerifier(const QByteArray& publicKeyPem)
    : d(new Private(publicKeyPem))
{ }

PackageVerifier::~PackageVerifier() = default;

void PackageVerifier::addData(const char* data, qint64 size)
{
    // Chunks are dropped when the key is unusable or finish has run, so no digest work is done
    // then.
    if (d->keyState == SignatureCheck::Valid && !d->finished && size > 0)
        d->digest.addData(data, size);
}

// Every later call returns the first answer. Checks run in this order: the key, the archive, the
// prefix, then the signature.
SignatureCheck PackageVerifier::finish(const QString& version)
{
    if (d->finished)
        return d->result;
    d->finished = true;
    if (d->keyState != SignatureCheck::Valid)
        return d->result = d->keyState;
    const ArchiveDigest::Result archive = d->digest.finish();
    if (!archive.isArchive)
        return d->result = SignatureCheck::NotAnArchive;
    if (!archive.comment.startsWith(signaturePrefix))
        return d->result = SignatureCheck::Unsigned;
    const QByteArray signature = signatureFromComment(archive.comment);
    const bool valid
        = !signature.isEmpty() && verifySignature(d->key.get(), signature, signedMessage(archive.digest, version));
    return d->result = valid ? SignatureCheck::Valid : SignatureCheck::BadSignature;
}

SignatureCheck verifyPackageFile(const QString& path, const QString& version, const QByteArray& publicKeyPem)
{
    PackageVerifier verifier(publicKeyPem);
    // Reading the key here lets a missing or bad key be reported without opening the file; finish
    // would return the same state.
    const SignatureCheck keyState = publicKeyCheck(publicKeyPem, readPublicKey(publicKeyPem).get());
    if (keyState != SignatureCheck::Valid)
        return keyState;
    QFile file(path);
    const auto addData = [&verifier](const char* data, qint64 size) { verifier.addData(data, size); };
    // A read error after some chunks have been fed still gives ReadError, and the verifier is
    // discarded unfinished.
    if (!file.open(QIODevice::ReadOnly) || !readInChunks(file, addData))
        return SignatureCheck::ReadError;
    return verifier.finish(version);
}

bool signPackageFile(const QString& path, const QString& version, const QByteArray& privateKeyPem, QString* error)
{
    const KeyPtr key = readPrivateKey(privateKeyPem);
    if (!key)
        return fail(error, QStringLiteral("the private key is not an unencrypted Ed25519 key in PEM form"));
    QFile file(path);
    // ExistingOnly means no file is ever created. The same handle is later used to write the
    // comment, hence ReadWrite.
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

    // The prefix plus 88 base64 characters make 108 bytes, well within the 16-bit length field.
    const QByteArray comment = signaturePrefix + signature.toBase64();
    // The length is stored little-endian: 108 gives the bytes 0x6c, 0x00.
    const char length[2] = {char(comment.size() & 0xff), char(comment.size() >> 8)};
    const qint64 lengthOffset = archive.endRecordOffset + commentLengthField;
    // Writes the length into the record's field and the new comment after it, then cuts the file
    // right after the comment. That way nothing of a longer earlier comment remains. Because the
    // digest stops before the length field, re-signing for the same version signs the same digest.
    if (!file.seek(lengthOffset) || file.write(length, 2) != 2 || file.write(comment) != comment.size()
        || !file.resize(lengthOffset + 2 + comment.size()) || !file.flush())
        return fail(error, QStringLiteral("cannot write the signature into %1: %2").arg(path, file.errorString()));
    return true;
}

bool writeKeyPair(const QString& directory, QString* error)
{
    if (!QDir().mkpath(directory))
        return fail(error, QStringLiteral("cannot create %1").arg(directory));
    // The private key is written unencrypted, since readPrivateKey refuses any key that needs a
    // pass phrase.
    const KeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519"), EVP_PKEY_free);
    BioPtr privateBio(BIO_new(BIO_s_mem()), BIO_free);
    BioPtr publicBio(BIO_new(BIO_s_mem()), BIO_free);
    if (!key || !privateBio || !publicBio
        || PEM_write_bio_PrivateKey(privateBio.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1
        || PEM_write_bio_PUBKEY(publicBio.get(), key.get()) != 1)
        return fail(error, QStringLiteral("cannot make an Ed25519 key pair"));
    const QDir dir(directory);
    // The private key is written first. If private.pem already exists the call fails before
    // public.pem is touched, leaving an existing pair whole.
    return writeNewPrivateFile(dir.filePath(QStringLiteral("private.pem")), bioText(privateBio.get()), error)
        && writeFile(dir.filePath(QStringLiteral("public.pem")), bioText(publicBio.get()), error);
}

} // namespace update
