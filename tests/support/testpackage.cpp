/*
 * Builds ZIP test packages with QuaZip and signs them. TestKeyPair writes its PEM files once in
 * its constructor and keeps their bytes for sign. The QTest::toString specialisation gives failed
 * comparisons of signature checks readable text.
 */
#include "testpackage.h"

#include "filetree.h"
#include "packagesigning.h"

#include <QDir>
#include <QFile>
#include <QtTest>
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace {

bool writeEntry(QuaZip& zip, const PackageEntry& entry, bool compress)
{
    QuaZipNewInfo info(entry.name);
    // Chooses the Unix file type and permission bits by entry kind. The symlink flag wins over a
    // trailing slash, and a name ending in "/" is treated as a folder.
    const quint32 unixMode = entry.symlink ? 0120777 : entry.name.endsWith(QLatin1Char('/')) ? 040755 : 0100644;
    // The Unix mode goes in the upper 16 bits of the ZIP external attributes, where unpackers on
    // Unix look for it.
    info.externalAttr = unixMode << 16;
    QuaZipFile file(&zip);
    if (!file.open(QIODevice::WriteOnly, info, nullptr, 0, compress ? Z_DEFLATED : 0))
        return false;
    const bool written = file.write(entry.content) == entry.content.size();
    file.close();
    return written && file.getZipError() == ZIP_OK;
}

} // namespace

bool writeArchive(const QString& path, const QList<PackageEntry>& entries, bool compress)
{
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    bool ok = true;
    for (const PackageEntry& entry : entries)
        ok = ok && writeEntry(zip, entry, compress);
    zip.close();
    return ok && zip.getZipError() == ZIP_OK;
}

TestKeyPair::TestKeyPair()
{
    QString error;
    if (dir.isValid() && update::writeKeyPair(dir.path(), &error)) {
        // When key generation fails, both PEM members stay empty, which isValid reports as false.
        privatePem = readFileBytes(privateKeyFile());
        publicPem = readFileBytes(publicKeyFile());
    }
}

QString TestKeyPair::privateKeyFile() const
{
    return QDir(dir.path()).filePath(QStringLiteral("private.pem"));
}

QString TestKeyPair::publicKeyFile() const
{
    return QDir(dir.path()).filePath(QStringLiteral("public.pem"));
}

bool TestKeyPair::sign(const QString& path, const QString& version) const
{
    QString error;
    return update::signPackageFile(path, version, privatePem, &error);
}

namespace QTest {
template <> char* toString(const update::SignatureCheck& check)
{
    return qstrdup(qPrintable(update::signatureCheckText(check)));
}
} // namespace QTest
