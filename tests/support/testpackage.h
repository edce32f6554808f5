#pragma once

#include "packagesignature.h"
#include "packagesigning.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QTemporaryDir>
#include <QTest>

// Update packages for tests: ZIP archives built with QuaZip, signed with keys the test makes.
struct PackageEntry
{
    QString name; // as stored, so also "../x", "/abs" or "dir/" (a folder)
    QByteArray content; // for a symbolic link, its target
    bool symlink = false;
};

// Writes a ZIP archive with the entries in their order; deflated unless `compress` is false.
bool writeArchive(const QString& path, const QList<PackageEntry>& entries, bool compress = true);

// A fresh Ed25519 key pair in a temporary folder, gone with the object.
class TestKeyPair
{
public:
    TestKeyPair();

    bool isValid() const { return !privatePem.isEmpty() && !publicPem.isEmpty(); }
    QString directory() const { return dir.path(); }
    QString privateKeyFile() const;
    QString publicKeyFile() const;

    QByteArray privatePem;
    QByteArray publicPem;

    // Signs the archive at `path` for the version with the private key.
    bool sign(const QString& path, const QString& version) const;

private:
    QTemporaryDir dir;
};

Q_DECLARE_METATYPE(update::SignatureCheck)

// Failed comparisons of verdicts name them.
namespace QTest {
template <> char* toString(const update::SignatureCheck& check);
} // namespace QTest
