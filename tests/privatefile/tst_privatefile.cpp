/*
 * Creates each row's file or folder in a temporary folder, gives it a starting mode with chmod,
 * runs the matching call and reads the mode back with stat. A second test asks for a folder whose
 * parent is missing too and expects it created with no group or other rights.
 */
#include "privatefile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info;
    // The 07777 mask keeps the set-id and sticky bits with the rights and drops the file type; a
    // failed stat yields mode_t(-1), which matches no expected mode.
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 07777 : mode_t(-1);
}

bool setMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

} // namespace

// Making a file or folder private takes the rights of group and others away and leaves the
// owner's as the user set them: never a right added.
class TestPrivateFile : public QObject
{
    Q_OBJECT

private slots:
    void rightsTakenAwayOnly_data();
    void rightsTakenAwayOnly();
    void missingFolderIsMadePrivate();

private:
    QTemporaryDir dir;
};

void TestPrivateFile::rightsTakenAwayOnly_data()
{
    QTest::addColumn<bool>("folder");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");

    QTest::newRow("file readable to all") << false << 0644 << 0600;
    QTest::newRow("file open to all") << false << 0666 << 0600;
    QTest::newRow("read-only file") << false << 0444 << 0400;
    QTest::newRow("file the owner may only write") << false << 0200 << 0200;
    QTest::newRow("private file") << false << 0600 << 0600;
    QTest::newRow("file without any right") << false << 0000 << 0000;
    QTest::newRow("folder open to all") << true << 0777 << 0700;
    QTest::newRow("folder readable to all") << true << 0755 << 0700;
    QTest::newRow("read-only folder") << true << 0555 << 0500;
    QTest::newRow("private read-only folder") << true << 0500 << 0500;
    // The set-group-id bit 02000 is kept; only the group's 070 bits are cleared.
    QTest::newRow("folder kept for its group") << true << 02770 << 02700;
}

void TestPrivateFile::rightsTakenAwayOnly()
{
    QFETCH(bool, folder);
    QFETCH(int, before);
    QFETCH(int, after);

    // Naming the entry after the row's data tag gives each row a fresh path in the shared
    // temporary folder.
    const QString path = dir.filePath(QString::fromLatin1(QTest::currentDataTag()));
    if (folder) {
        QVERIFY(QDir().mkdir(path));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
    }
    QVERIFY(setMode(path, mode_t(before)));

    QVERIFY(folder ? platform::makePrivateDirectory(path) : platform::makePrivateFile(path));
    QCOMPARE(QString::number(modeOf(path), 8), QString::number(after, 8));
    setMode(path, 0700);
}

void TestPrivateFile::missingFolderIsMadePrivate()
{
    const QString path = dir.filePath(QStringLiteral("new/inner"));
    QVERIFY(platform::makePrivateDirectory(path));
    QVERIFY(QFileInfo(path).isDir());
    // Only the group and other bits are checked; the owner's bits of a new folder are not fixed by
    // this test.
    QCOMPARE(modeOf(path) & 077, mode_t(0));
}

QTEST_GUILESS_MAIN(TestPrivateFile)
#include "tst_privatefile.moc"
