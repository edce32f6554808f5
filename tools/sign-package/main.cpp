// Signs an update package for one version, writing the signature into the archive comment, or
// makes a new Ed25519 key pair (private.pem, readable by its owner alone, and public.pem).
//   sign-package VERSION PACKAGE.zip PRIVATE-KEY.pem
//   sign-package --make-key DIR

#include "packagesigning.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <cstdio>

namespace {

int usage()
{
    std::fprintf(stderr,
        "usage: sign-package VERSION PACKAGE.zip PRIVATE-KEY.pem\n"
        "       sign-package --make-key DIR\n");
    return 2;
}

int failure(const QString& text)
{
    std::fprintf(stderr, "sign-package: %s\n", qPrintable(text));
    return 1;
}

int makeKey(const QString& directory)
{
    QString error;
    if (!update::writeKeyPair(directory, &error))
        return failure(error);
    std::printf("sign-package: wrote %s/private.pem and %s/public.pem\n", qPrintable(directory), qPrintable(directory));
    return 0;
}

int sign(const QString& version, const QString& package, const QString& keyFile)
{
    QFile key(keyFile);
    if (!key.open(QIODevice::ReadOnly))
        return failure(QStringLiteral("cannot read %1: %2").arg(keyFile, key.errorString()));
    QString error;
    if (!update::signPackageFile(package, version, key.readAll(), &error))
        return failure(error);
    std::printf("sign-package: signed %s for version %s\n", qPrintable(package), qPrintable(version));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 2 && args.at(0) == QLatin1String("--make-key"))
        return makeKey(args.at(1));
    if (args.size() == 3 && !args.at(0).isEmpty() && !args.at(0).startsWith(QLatin1String("--")))
        return sign(args.at(0), args.at(1), args.at(2));
    return usage();
}
