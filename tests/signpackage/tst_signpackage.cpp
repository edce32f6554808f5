/*
 * Runs the package-signing tool as a separate process and checks what it writes against
 * update::verifyPackageFile, the same check the updater makes. initTestCase makes one key pair in
 * the temporary folder, and every later test signs with it. Each test builds a new two-entry ZIP
 * through freshPackage, so no signature carries over from an earlier row. runTool is the one way
 * the tool is started, and rows compare its exit code, standard output and standard error. The
 * refused rows name files by capitalised placeholders, which refused() swaps for real paths before
 * the run.
 */
#include "filetree.h"
#include "packagesignature.h"
#include "testpackage.h"

#include <QtTest>

using update::SignatureCheck;

namespace {

// Result of one tool run. exitCode stays -1 when the process did not finish within the wait or did
// not exit normally, so such a run fails any comparison with 0, 1 or 2.
struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Starts the program whose path the SIGN_PACKAGE_PROGRAM macro gives and waits up to 60 seconds.
// Output is read only after a normal exit, so a run that times out or crashes comes back with
// empty out and err.
Run runTool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral(SIGN_PACKAGE_PROGRAM), arguments);
    Run run;
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
        return run;
    run.exitCode = process.exitCode();
    run.out = process.readAllStandardOutput();
    run.err = process.readAllStandardError();
    return run;
}

} // namespace

class TestSignPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void signThenVerify_data();
    void signThenVerify();
    void refused_data();
    void refused();
    void makeKey();

private:
    QString freshPackage(const QString& name);

    // Holds the key folder and every package for the whole run, and is removed with the test
    // object.
    QTemporaryDir dir;
    QString keyDir;
};

QString TestSignPackage::freshPackage(const QString& name)
{
    const QString path = dir.filePath(name);
    // Removes any earlier file of that name, so a package signed by a previous row is never
    // reused. An empty return means the archive could not be written, and callers check for it.
    QFile::remove(path);
    const bool written = writeArchive(path,
        {{QStringLiteral("log4qt.properties"), QByteArray("log4j.rootLogger=INFO\n")},
            {QStringLiteral("resources/html/index.html"), QByteArray("<p>changed</p>\n")}});
    return written ? path : QString();
}

void TestSignPackage::initTestCase()
{
    QVERIFY(dir.isValid());
    // This folder is filled once here, and the refused row "key pair over an existing one" expects
    // --make-key to refuse this same folder afterwards.
    keyDir = dir.filePath(QStringLiteral("keys"));
    const Run run = runTool({QStringLiteral("--make-key"), keyDir});
    QVERIFY2(run.exitCode == 0, run.err.constData());
}

void TestSignPackage::signThenVerify_data()
{
    QTest::addColumn<QStringList>("signedFor"); // one run of the tool per version, in order
    QTest::addColumn<QString>("checkedFor");
    QTest::addColumn<SignatureCheck>("expected");

    QTest::newRow("signed") << QStringList{"1.0.0.5"} << "1.0.0.5" << SignatureCheck::Valid;
    QTest::newRow("another version") << QStringList{"1.0.0.5"} << "1.0.0.6" << SignatureCheck::BadSignature;
    QTest::newRow("signed again, new version")
        << QStringList{"1.0.0.4", "1.0.0.5"} << "1.0.0.5" << SignatureCheck::Valid;
    QTest::newRow("signed again, old version")
        << QStringList{"1.0.0.4", "1.0.0.5"} << "1.0.0.4" << SignatureCheck::BadSignature;
}

// The tool's signature is the one the updater checks, with the public key the tool wrote.
void TestSignPackage::signThenVerify()
{
    QFETCH(QStringList, signedFor);
    QFETCH(QString, checkedFor);
    QFETCH(SignatureCheck, expected);

    const QString package = freshPackage(QStringLiteral("package.zip"));
    QVERIFY(!package.isEmpty());
    const QString privateKey = keyDir + QStringLiteral("/private.pem");
    for (const QString& version : signedFor) {
        const Run run = runTool({version, package, privateKey});
        QVERIFY2(run.exitCode == 0, run.err.constData());
        // The tool must name the version it signed for on standard output.
        QVERIFY(run.out.contains(version.toUtf8()));
    }
    const QByteArray publicKey = readFileBytes(keyDir + QStringLiteral("/public.pem"));
    QCOMPARE(update::verifyPackageFile(package, checkedFor, publicKey), expected);
}

void TestSignPackage::refused_data()
{
    // Whole arguments in capitals stand for the test's files.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");

    // Exit code 2 marks a malformed command line, and 1 marks a failure with well-formed
    // arguments, as the rows below split them.
    QTest::newRow("no arguments") << QStringList() << 2;
    QTest::newRow("two arguments") << QStringList{"1.0", "PACKAGE"} << 2;
    QTest::newRow("four arguments") << QStringList{"1.0", "PACKAGE", "KEY", "extra"} << 2;
    QTest::newRow("empty version") << QStringList{"", "PACKAGE", "KEY"} << 2;
    // An option in the place of the version is refused as usage rather than taken as a version
    // string.
    QTest::newRow("option for a version") << QStringList{"--help", "PACKAGE", "KEY"} << 2;
    QTest::newRow("missing key file") << QStringList{"1.0", "PACKAGE", "MISSINGKEY"} << 1;
    QTest::newRow("public key for a private one") << QStringList{"1.0", "PACKAGE", "PUBLIC"} << 1;
    QTest::newRow("not a ZIP") << QStringList{"1.0", "NOTZIP", "KEY"} << 1;
    QTest::newRow("missing package") << QStringList{"1.0", "MISSINGPACKAGE", "KEY"} << 1;
    QTest::newRow("key pair over an existing one") << QStringList{"--make-key", "KEYS"} << 1;
}

// A refused run says why on standard error and changes no file.
void TestSignPackage::refused()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);

    // Each row gets a new unsigned package and a rewritten non-ZIP file, so the before-and-after
    // comparisons see only what this run changed.
    const QString package = freshPackage(QStringLiteral("refused.zip"));
    const QString notZip = dir.filePath(QStringLiteral("notzip.zip"));
    QFile text(notZip);
    QVERIFY(text.open(QIODevice::WriteOnly | QIODevice::Truncate));
    text.write("not an archive\n");
    text.close();
    const QByteArray packageBefore = readFileBytes(package);
    const QByteArray privateBefore = readFileBytes(keyDir + QStringLiteral("/private.pem"));

    const QHash<QString, QString> files{{QStringLiteral("PACKAGE"), package},
        {QStringLiteral("MISSINGPACKAGE"), dir.filePath(QStringLiteral("missing.zip"))},
        {QStringLiteral("NOTZIP"), notZip}, {QStringLiteral("KEY"), keyDir + QStringLiteral("/private.pem")},
        {QStringLiteral("MISSINGKEY"), keyDir + QStringLiteral("/missing.pem")},
        {QStringLiteral("PUBLIC"), keyDir + QStringLiteral("/public.pem")}, {QStringLiteral("KEYS"), keyDir}};
    // An argument that matches a placeholder becomes its path. Any other argument, such as 1.0 or
    // extra, is kept as written through the default of value().
    for (QString& argument : arguments)
        argument = files.value(argument, argument);
    const Run run = runTool(arguments);
    QCOMPARE(run.exitCode, exitCode);
    QVERIFY(!run.err.isEmpty());
    QCOMPARE(readFileBytes(package), packageBefore);
    QCOMPARE(readFileBytes(notZip), QByteArray("not an archive\n"));
    QCOMPARE(readFileBytes(keyDir + QStringLiteral("/private.pem")), privateBefore);
    // The tool must not create the package it was told about when that package was missing.
    QVERIFY(!QFile::exists(files.value(QStringLiteral("MISSINGPACKAGE"))));
}

void TestSignPackage::makeKey()
{
    // A second key folder, so the new pair can be compared with the one from initTestCase.
    QTemporaryDir other;
    const Run run = runTool({QStringLiteral("--make-key"), other.path()});
    QVERIFY2(run.exitCode == 0, run.err.constData());
    const QFileInfo privateFile(other.filePath(QStringLiteral("private.pem")));
    const auto notOwner = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
        | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // The mask keeps only the group and other bits, so the private key must have none of them set
    // and the result must be an empty set.
    QCOMPARE(privateFile.permissions() & notOwner, QFileDevice::Permissions());
    const QByteArray publicKey = readFileBytes(other.filePath(QStringLiteral("public.pem")));
    // Each --make-key run must produce a different key.
    QVERIFY(publicKey != readFileBytes(keyDir + QStringLiteral("/public.pem")));

    const QString package = freshPackage(QStringLiteral("own.zip"));
    QCOMPARE(runTool({QStringLiteral("2.0"), package, privateFile.filePath()}).exitCode, 0);
    QCOMPARE(update::verifyPackageFile(package, QStringLiteral("2.0"), publicKey), SignatureCheck::Valid);
    // The package signed with the new private key must fail under the first public key, which
    // shows the pairs differ in effect and not only in bytes.
    QCOMPARE(update::verifyPackageFile(
                 package, QStringLiteral("2.0"), readFileBytes(keyDir + QStringLiteral("/public.pem"))),
        SignatureCheck::BadSignature);
}

QTEST_GUILESS_MAIN(TestSignPackage)
#include "tst_signpackage.moc"
