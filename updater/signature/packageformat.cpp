#include "packageformat.h"

#include <QFile>

#include <algorithm>
#include <cstring>

namespace update {

namespace {

const QByteArray signaturePrefix = QByteArrayLiteral("nimbra-signature-v1:");
constexpr int endRecordSize = 22; // the end-of-central-directory record without its comment
constexpr int commentLengthField = 20; // offset of the comment length inside the end record
constexpr int maxCommentSize = 65535;
constexpr int unhashedWindow = maxCommentSize + endRecordSize;
constexpr qint64 readChunkSize = 256 * 1024;

using MdContextPtr = std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)>;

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

// Where the end record starts in `tail`, the archive's last bytes: the last "PK\5\6" whose comment
// length reaches exactly the end. -1 when there is none.
int findEndRecord(const QByteArray& tail)
{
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
    if (zip64Locator && std::memcmp(zip64Locator, "PK\x06\x07", 4) == 0)
        return false;
    if (disk != 0 || directoryDisk != 0 || entriesHere != entries || entries == 0xffff)
        return false;
    if (directorySize == 0xffffffff || directoryOffset == 0xffffffff)
        return false;
    return qint64(directoryOffset) + qint64(directorySize) <= recordOffset;
}

} // namespace

struct ArchiveDigest::Private
{
    Private()
        : context(EVP_MD_CTX_new(), EVP_MD_CTX_free)
    {
        ok = context && EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) == 1;
        window.reserve(2 * unhashedWindow);
    }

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
        window.append(data, int(size));
    }

    Result finish()
    {
        Result result;
        const QByteArray tail = window.mid(start);
        const int p = findEndRecord(tail);
        if (p < 0)
            return result;
        const qint64 endRecordOffset = hashed + p;
        const char* locator = p >= 20 ? tail.constData() + p - 20 : nullptr;
        if (!plausibleEndRecord(tail.constData() + p, endRecordOffset, locator))
            return result;
        hash(tail.constData(), p + commentLengthField);
        unsigned char digest[EVP_MAX_MD_SIZE];
        unsigned int digestSize = 0;
        if (!ok || EVP_DigestFinal_ex(context.get(), digest, &digestSize) != 1)
            return result;
        result.isArchive = true;
        result.commentLengthOffset = endRecordOffset + commentLengthField;
        result.digest = QByteArray(reinterpret_cast<const char*>(digest), int(digestSize));
        result.comment = tail.mid(p + endRecordSize);
        return result;
    }

    qint64 pendingSize() const { return window.size() - start; }

    void hash(const char* data, qint64 size)
    {
        if (size > 0)
            ok = ok && EVP_DigestUpdate(context.get(), data, size_t(size)) == 1;
        hashed += size;
    }

    MdContextPtr context;
    bool ok = false;
    QByteArray window; // window[start..] holds the bytes not hashed yet
    int start = 0;
    qint64 hashed = 0;
};

ArchiveDigest::ArchiveDigest()
    : d(new Private)
{ }

ArchiveDigest::~ArchiveDigest() = default;

void ArchiveDigest::addData(const char* data, qint64 size)
{
    d->addData(data, size);
}

ArchiveDigest::Result ArchiveDigest::finish()
{
    return d->finish();
}

QByteArray signedMessage(const QByteArray& digest, const QString& version)
{
    return digest + version.toUtf8();
}

QByteArray signatureComment(const QByteArray& signature)
{
    return signaturePrefix + signature.toBase64();
}

bool claimsSignature(const QByteArray& comment)
{
    return comment.startsWith(signaturePrefix);
}

// The 64 signature bytes of a comment; empty when the comment is no signature (or not canonical).
QByteArray signatureFromComment(const QByteArray& comment)
{
    const QByteArray text = comment.mid(signaturePrefix.size());
    const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != signatureSize || decoded.decoded.toBase64() != text)
        return QByteArray();
    return decoded.decoded;
}

KeyPtr readEd25519Key(const QByteArray& pem, PemKeyReader read)
{
    using BioPtr = std::unique_ptr<BIO, decltype(&BIO_free)>;
    BioPtr bio(BIO_new_mem_buf(pem.constData(), pem.size()), BIO_free);
    KeyPtr key(bio ? read(bio.get(), nullptr, noPassPhrase, nullptr) : nullptr, EVP_PKEY_free);
    if (key && EVP_PKEY_get_id(key.get()) != EVP_PKEY_ED25519)
        key.reset();
    return key;
}

bool readInChunks(QFile& file, const std::function<void(const char* data, qint64 size)>& consume)
{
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

} // namespace update
