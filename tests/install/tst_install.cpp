#include "desktopentry.h"
#include "programnames.h"

#include <QDirIterator>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString appDir = QStringLiteral(NIMBRA_APP_DIR);
const QString installAppDir = QStringLiteral(NIMBRA_INSTALL_APP_DIR);

// The permission bits of the file or folder at `path`, not following a link.
int modeOf(const QString& path)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 07777);
}

// Every file under `root`, as paths relative to it, sorted.
QStringList filesUnder(const QString& root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        files << QDir(root).relativeFilePath(it.next());
    files.sort();
    return files;
}

QStringList foldersUnder(const QString& root)
{
    QStringList folders;
    QDirIterator it(root, QDir::Dirs | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext())
        folders << it.next();
    return folders;
}

QByteArray contentOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Runs `cmake --install` of the build tree into `prefix` (staged under `destdir` unless it is
// empty) with `more` arguments. True when it ended with status 0; `output` gets what it printed.
bool runInstall(const QString& prefix, const QString& destdir, const QStringList& more, QByteArray* output)
{
    QProcess install;
    install.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DESTDIR"));
    if (!destdir.isEmpty())
        env.insert(QStringLiteral("DESTDIR"), destdir);
    install.setProcessEnvironment(env);
    install.start(QStringLiteral(NIMBRA_CMAKE_COMMAND),
        QStringList{QStringLiteral("--install"), QStringLiteral(NIMBRA_BINARY_DIR), QStringLiteral("--prefix"), prefix}
            + more);
    const bool finished = install.waitForFinished(-1);
    *output = install.readAll();
    return finished && install.exitStatus() == QProcess::NormalExit && install.exitCode() == 0;
}

} // namespace

// `cmake --install` of the build tree into a fresh prefix: the application directory under
// lib/nimbra exactly as the build lays it out, the launcher link, the menu entry and the icon. A
// tree that trusts the demo key made inside it (the tree of the tests) installs nothing; its
// layout is checked by installing the component of every other install rule.
class TestInstall : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layout_data();
    void layout();
    void buildKeepsThePageSetInStepWithItsSources();
    void shippedUpdaterCanNeitherSignNorMakeKeys();
    void demoKeyTreeInstallsNothing();

private:
    void checkApplicationDirectory(const QString& installed);
    void checkLauncher(const QString& root);
    void checkMenuEntry(const QString& root, const QString& prefix);
    void checkIcons(const QString& root);
};

void TestInstall::initTestCase()
{
    // Folders are made under the installing user's file-creation mask: the usual one here.
    ::umask(022);
    QVERIFY2(QFileInfo(appDir + QLatin1Char('/') + platform::mainProgramFileName()).isExecutable(),
        "the build has laid out no application directory");
}

void TestInstall::layout_data()
{
    QTest::addColumn<QString>("prefix"); // TMP stands for a fresh temporary folder
    QTest::addColumn<QString>("destdir"); // the staging root, or empty

    QTest::newRow("plain prefix") << "TMP/prefix"
                                  << "";
    QTest::newRow("blank, percent and dollar") << "TMP/my apps/100% $HOME"
                                               << "";
    QTest::newRow("staged for /usr/local") << "/usr/local"
                                           << "TMP/stage";
}

void TestInstall::layout()
{
    QFETCH(QString, prefix);
    QFETCH(QString, destdir);

    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    prefix.replace(QLatin1String("TMP"), temp.path());
    destdir.replace(QLatin1String("TMP"), temp.path());

    // The component of every install rule but the refusal of a tree with its own demo key.
    const QStringList layoutOnly{QStringLiteral("--component"), QStringLiteral("Unspecified")};
    QByteArray output;
    QVERIFY2(runInstall(prefix, destdir, layoutOnly, &output), output.constData());

    const QString root = destdir + prefix;
    QCOMPARE(QDir(root).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
        (QStringList{QStringLiteral("bin"), QStringLiteral("lib"), QStringLiteral("share")}));
    checkApplicationDirectory(root + QLatin1Char('/') + installAppDir);
    checkLauncher(root);
    checkMenuEntry(root, prefix);
    checkIcons(root);
    for (const QString& folder : foldersUnder(root))
        QVERIFY2(modeOf(folder) == 0755, qPrintable(folder));
}

void TestInstall::buildKeepsThePageSetInStepWithItsSources()
{
    // The build copies every file of resources/ into the application directory whenever it
    // changed, so the tests and the program never see an older page than the one in the sources.
    const QString pageSet = QStringLiteral(NIMBRA_SOURCE_DIR "/resources");
    const QStringList files = filesUnder(pageSet);
    QVERIFY(files.contains(QStringLiteral("index.html")));
    for (const QString& file : files) {
        if (file == QLatin1String("CMakeLists.txt"))
            continue;
        const QString copy = file == QLatin1String("log4qt.properties") ? appDir + QLatin1Char('/') + file
                                                                        : appDir + QStringLiteral("/resources/") + file;
        QVERIFY2(contentOf(copy) == contentOf(pageSet + QLatin1Char('/') + file), qPrintable(file));
    }
}

void TestInstall::shippedUpdaterCanNeitherSignNorMakeKeys()
{
    // The updater verifies packages; signing them and making key pairs belong to the signing tool.
    // Linked in, these would show as the names of the functions it calls in the crypto library.
    const QByteArray updater = contentOf(appDir + QLatin1Char('/') + platform::updaterFileName());
    QVERIFY(updater.contains("EVP_DigestVerify"));
    for (const char* name : {"EVP_PKEY_Q_keygen", "EVP_PKEY_keygen", "PEM_write_bio_PrivateKey", "EVP_DigestSign"})
        QVERIFY2(!updater.contains(name), name);
}

void TestInstall::demoKeyTreeInstallsNothing()
{
    if (!NIMBRA_TRUSTS_OWN_DEMO_KEY)
        QSKIP("this tree trusts no demo key of its own (scripts/demo-key makes one)");
    QTemporaryDir temp;
    QVERIFY(temp.isValid());
    const QString prefix = temp.filePath(QStringLiteral("prefix"));
    QByteArray output;
    QVERIFY2(!runInstall(prefix, QString(), {}, &output), output.constData());
    QVERIFY2(output.contains("trusts the demo update key"), output.constData());
    QVERIFY2(!QFileInfo::exists(prefix), qPrintable(filesUnder(prefix).join(QLatin1Char(' '))));
}

void TestInstall::checkApplicationDirectory(const QString& installed)
{
    // Every file the build lays beside the programs (the programs, whatever their number, and the
    // logging configuration) and every file of the page set; a page-set file the build tree kept
    // from an earlier layout is not asked for.
    QStringList expected = QDir(appDir).entryList(QDir::Files);
    QVERIFY(expected.contains(platform::mainProgramFileName()));
    QVERIFY(expected.contains(QStringLiteral("log4qt.properties")));
    // The record of the version installed there, which the updater rewrites.
    QCOMPARE(contentOf(installed + QStringLiteral("/installed-version")), QByteArray(NIMBRA_VERSION "\n"));
    const QString pageSet = QStringLiteral(NIMBRA_SOURCE_DIR "/resources");
    for (const QString& file : filesUnder(pageSet)) {
        if (file != QLatin1String("CMakeLists.txt") && file != QLatin1String("log4qt.properties"))
            expected << QStringLiteral("resources/") + file;
    }
    QVERIFY(expected.contains(QStringLiteral("resources/index.html")));
    expected.sort();
    QCOMPARE(filesUnder(installed), expected);

    for (const QString& file : expected) {
        const QString from = appDir + QLatin1Char('/') + file;
        const QString to = installed + QLatin1Char('/') + file;
        QVERIFY2(contentOf(to) == contentOf(from), qPrintable(file));
        const int mode = QFileInfo(from).isExecutable() ? 0755 : 0644;
        QVERIFY2(modeOf(to) == mode, qPrintable(QStringLiteral("%1: %2").arg(file).arg(modeOf(to), 0, 8)));
    }
}

void TestInstall::checkLauncher(const QString& root)
{
    const QString link = root + QStringLiteral("/bin/") + platform::mainProgramFileName();
    const QFileInfo info(link);
    QVERIFY(info.isSymLink());
    // Relative, so that a staged or moved tree still resolves.
    char target[4096] = {};
    QVERIFY(::readlink(QFile::encodeName(link).constData(), target, sizeof target - 1) > 0);
    QVERIFY2(target[0] != '/', target);
    QCOMPARE(info.canonicalFilePath(),
        QFileInfo(root + QLatin1Char('/') + installAppDir + QLatin1Char('/') + platform::mainProgramFileName())
            .canonicalFilePath());
    QVERIFY(!info.canonicalFilePath().isEmpty());
}

void TestInstall::checkMenuEntry(const QString& root, const QString& prefix)
{
    const QString path = root + QStringLiteral("/share/applications/nimbra.desktop");
    QCOMPARE(modeOf(path), 0644);
    QString said;
    QVERIFY2(desktopentry::validate(path, &said), qPrintable(said));
    QCOMPARE(said, QString());

    const QString entry = QString::fromUtf8(contentOf(path));
    QVERIFY(entry.startsWith(QLatin1String("[Desktop Entry]\n")));
    QCOMPARE(desktopentry::value(entry, "Type"), QStringLiteral("Application"));
    for (const char* key : {"Name", "Name[zh_CN]", "Comment", "Categories"})
        QVERIFY2(!desktopentry::value(entry, key).isEmpty(), key);
    QCOMPARE(desktopentry::value(entry, "Icon"), platform::applicationIconName());
    // The launcher under the prefix the desktop will see, never the staging folder.
    QCOMPARE(desktopentry::parseExecArgument(desktopentry::value(entry, "Exec")),
        prefix + QStringLiteral("/bin/") + platform::mainProgramFileName());
}

void TestInstall::checkIcons(const QString& root)
{
    const QString theme = root + QStringLiteral("/share/icons/hicolor");
    const QStringList sizes = QDir(theme).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const int size : {16, 32, 48, 64, 128, 256})
        QVERIFY2(sizes.contains(QStringLiteral("%1x%1").arg(size)), qPrintable(sizes.join(' ')));
    for (const QString& folder : sizes) {
        const QString icon = theme + QLatin1Char('/') + folder + QStringLiteral("/apps/")
            + platform::applicationIconName() + QStringLiteral(".png");
        QCOMPARE(modeOf(icon), 0644);
        const QImage image(icon);
        QVERIFY2(!image.isNull(), qPrintable(icon));
        QCOMPARE(QStringLiteral("%1x%2").arg(image.width()).arg(image.height()), folder);
    }
}

QTEST_GUILESS_MAIN(TestInstall)
#include "tst_install.moc"
