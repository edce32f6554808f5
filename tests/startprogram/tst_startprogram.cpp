/*
 * Checks platform::startDetached against shell scripts written into a temporary folder. One test
 * checks that each argument reaches the started program separately and unchanged. The other checks
 * that a failure returns false with an error naming both the path and the reason. writeFile
 * creates those programs with the permissions each test needs.
 */
#include "startprogram.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

class TestStartProgram : public QObject
{
    Q_OBJECT

private slots:
    void argumentsArriveOneByOne();
    void failures_data();
    void failures();

private:
    QString writeFile(const QString& name, const QByteArray& content, QFile::Permissions permissions);
    QTemporaryDir dir;
};

QString TestStartProgram::writeFile(const QString& name, const QByteArray& content, QFile::Permissions permissions)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // Returns an empty string when the file cannot be opened or fully written, and callers test
    // for that.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        return QString();
    file.close();
    file.setPermissions(permissions);
    return path;
}

void TestStartProgram::argumentsArriveOneByOne()
{
    // The program writes each argument on a line of its own, then renames the file into place,
    // so that the test never reads it half written.
    const QString out = dir.filePath(QStringLiteral("arguments"));
    const QString program = writeFile(QStringLiteral("echo-arguments"),
        "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" + QFile::encodeName(out) + ".tmp\"\nmv \""
            + QFile::encodeName(out) + ".tmp\" \"" + QFile::encodeName(out) + "\"\n",
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QVERIFY(!program.isEmpty());

    // Each value holds a space, a variable reference, a separator or quotes that a shell would
    // split, expand or strip, so getting them back intact shows the arguments reach the program
    // unchanged.
    const QStringList arguments{"1.0.0.5", "two words", "$HOME", "a;b", "'q'"};
    QString error;
    QVERIFY(platform::startDetached(program, arguments, &error));
    QVERIFY(error.isEmpty());

    // The program runs detached, so the test polls for up to 30 seconds for the renamed file to
    // appear.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(out), 30000);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // Expects one line per argument in order, which here means five lines, each ending in a
    // newline.
    QCOMPARE(QString::fromUtf8(file.readAll()), arguments.join(u'\n') + u'\n');
}

void TestStartProgram::failures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");

    QTest::newRow("missing") << "no-such-program"
                             << "does not exist";
    QTest::newRow("not executable") << "not-executable"
                                    << "permission denied";
    QTest::newRow("a folder") << "folder"
                              << "is not a file";
}

void TestStartProgram::failures()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);

    // Both fixtures are made again in every row. The not-executable script has read and write bits
    // only.
    writeFile(QStringLiteral("not-executable"), "#!/bin/sh\nexit 0\n", QFile::ReadOwner | QFile::WriteOwner);
    QDir(dir.path()).mkpath(QStringLiteral("folder"));

    const QString program = dir.filePath(name);
    QString error;
    QVERIFY(!platform::startDetached(program, QStringList{"1.0"}, &error));
    // The error must name both the program's path and the row's reason, and on failure it is
    // printed.
    QVERIFY2(error.contains(program) && error.contains(reason), qPrintable(error));

    // The error text is optional for the caller.
    QVERIFY(!platform::startDetached(program, QStringList()));
}

QTEST_GUILESS_MAIN(TestStartProgram)
#include "tst_startprogram.moc"
