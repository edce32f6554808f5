#pragma once

#include <QByteArray>
#include <QString>

// Signing update packages and making the key pairs they are signed with, for the signing tool,
// the tests and the demo. The updater itself only verifies (packagesignature.h).
namespace update {

// Signs the archive for the version, writing the signature into its comment in place (an earlier
// signature is replaced). On failure the reason goes to *error and the archive's entries are untouched.
bool signPackageFile(const QString& path, const QString& version, const QByteArray& privateKeyPem, QString* error);

// Writes a new Ed25519 key pair as PEM: private.pem (readable by the owner only) and public.pem.
// Refuses to replace an existing private key.
bool writeKeyPair(const QString& directory, QString* error);

} // namespace update
