/*
 * Tests the Settings store in a sandboxed profile. A table of accessor pairs drives the checks of
 * defaults and typed round trips, and the other tests cover the server list's "host\nport" form,
 * file and folder rights under an open umask, and how writes are batched, counted with inotify.
 * The error tests rerun this same binary as a child process with childArgument, its own
 * XDG_CONFIG_HOME and, for a full disk, an environment flag. The child prints its reads, error
 * records and file state as stdout lines in a fixed order. The parent then compares those lines
 * and stderr with the problem expected for each spoilt profile.
 */
#include "buildconfig.h"
#include "childprocessmain.h"
#include "logcapture.h"
#include "privatenamespaces.h"
#include "settings.h"
#include "settingssandbox.h"
#include "unprivileged.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <functional>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Reads and writes one typed key through its accessor pair, as QVariants.
struct TypedKey
{
    // Returns the key's current value through its getter, boxed in a QVariant of the getter's own
    // type.
    std::function<QVariant()> get;
    std::function<void(const QVariant&)> set;
};

// Looks the key up in a table built on the first call. An unknown key gives an empty TypedKey, and
// calling its functions throws std::bad_function_call.
TypedKey typedKey(const QString& key)
{
    Settings& s = Settings::instance();
    // CacheTime's setter ignores its argument and stores the current time. ServerInfos is encoded
    // and decoded, so its QVariant is the stored string-list form, not ServerInfo values.
    static const QHash<QString, TypedKey> keys = {
        {"Infos", {[&s] { return QVariant(s.getInfos()); }, [&s](const QVariant& v) { s.setInfos(v.toString()); }}},
        {"CacheTime", {[&s] { return QVariant(s.getCacheTime()); }, [&s](const QVariant&) { s.setCacheTime(); }}},
        {"ServerInfos",
            {[&s] { return QVariant(encodeServerInfos(s.getServerInfos())); },
                [&s](const QVariant& v) { s.setServerInfos(decodeServerInfos(v.toStringList())); }}},
        {"Iden", {[&s] { return QVariant(s.getIden()); }, [&s](const QVariant& v) { s.setIden(v.toString()); }}},
        {"Subscribies",
            {[&s] { return QVariant(s.getSubscribies()); },
                [&s](const QVariant& v) { s.setSubscribies(v.toStringList()); }}},
        {"ProcessedAlarms",
            {[&s] { return QVariant(s.getProcessedAlarms()); },
                [&s](const QVariant& v) { s.setProcessedAlarms(v.toStringList()); }}},
        {"ProcessedAlarmLevels",
            {[&s] { return QVariant(s.getProcessedAlarmLevels()); },
                [&s](const QVariant& v) { s.setProcessedAlarmLevels(v.toStringList()); }}},
        {"AutoStartMsg",
            {[&s] { return QVariant(s.getAutoStartMsg()); },
                [&s](const QVariant& v) { s.setAutoStartMsg(v.toBool()); }}},
        {"DoNotDisturbMode",
            {[&s] { return QVariant(s.getDoNotDisturbMode()); },
                [&s](const QVariant& v) { s.setDoNotDisturbMode(v.toString()); }}},
        {"DoNotDisturbAll",
            {[&s] { return QVariant(s.getDoNotDisturbAll()); },
                [&s](const QVariant& v) { s.setDoNotDisturbAll(v.toBool()); }}},
    };
    return keys.value(key);
}

// Counts the times a new content of a file is put in place under its name: created there or renamed
// over it, as QSettings writes its file (through QSaveFile), as the kernel tells of them.
class FileWrites
{
public:
    // Watches the folder, not the file: QSaveFile writes a temporary file and renames it over the
    // name, so a watch on the file itself would stay on the replaced inode.
    explicit FileWrites(const QString& file)
        : name(QFile::encodeName(QFileInfo(file).fileName()))
        , fd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
    {
        const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
        // If inotify cannot be set up, watching stays false; the test checks isWatching() before
        // relying on count().
        watching = fd >= 0 && ::inotify_add_watch(fd, folder.constData(), IN_CREATE | IN_MOVED_TO) >= 0;
    }
    ~FileWrites()
    {
        if (fd >= 0)
            ::close(fd);
    }

    bool isWatching() const { return watching; }

    // Drains every queued event, adding those that name this file, and returns the running total,
    // so successive calls see cumulative counts (0, then 1, then 2 in writesReachTheFileTogether).
    // Because fd is non-blocking, read() fails once the queue is empty and the loop ends; it also
    // ends at once if fd is invalid.
    int count()
    {
        // Aligned for inotify_event so the cast below reads an aligned header. The kernel puts
        // only whole events in a buffer of this size.
        alignas(inotify_event) char buffer[4096];
        for (;;) {
            const ssize_t got = ::read(fd, buffer, sizeof buffer);
            if (got <= 0)
                return writes;
            for (ssize_t at = 0; at < got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
                // len is 0 for events about the watched folder itself. The name is NUL-padded, and
                // the comparison stops at the first NUL.
                if (event->len > 0 && name == event->name)
                    ++writes;
                // Each record is the fixed header followed by len bytes of padded name.
                at += ssize_t(sizeof(inotify_event) + event->len);
            }
        }
    }

private:
    QByteArray name;
    int fd;
    bool watching = false;
    int writes = 0;
};

// Returns once the event loop has turned at least once: whatever was due at once has happened.
bool letTheEventLoopTurn()
{
    // A zero-delay single-shot timer fires only once control is back in the event loop.
    // QSignalSpy::wait() spins the loop until it fires, and returns false if it does not fire
    // within its default timeout.
    QTimer turn;
    turn.setSingleShot(true);
    QSignalSpy passed(&turn, &QTimer::timeout);
    turn.start(0);
    return passed.wait();
}

QByteArray fileContent(const QString& path)
{
    QFile file(path);
    // An unopenable or missing file reads as empty, so contains() checks simply fail.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// What identifies a file's present state: replacing or rewriting it changes this.
QString fingerprint(const QString& path)
{
    // Mode (in octal), inode, size and nanosecond mtime together. A rename over the name changes
    // the inode, a rewrite in place changes size or mtime, and a chmod changes the mode.
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QStringLiteral("absent");
    return QStringLiteral("%1 %2 %3 %4.%5")
        .arg(info.st_mode, 0, 8)
        .arg(info.st_ino)
        .arg(info.st_size)
        .arg(info.st_mtim.tv_sec)
        .arg(info.st_mtim.tv_nsec);
}

// The settings a child process of this test starts with, and how its settings file is spoilt.
enum class Profile
{
    Healthy,
    // The settings file's path is a directory.
    FileIsAFolder,
    NotSettingsFormat,
    BrokenLine,
    Unreadable,
    // The settings folder's path is an empty plain file.
    FolderIsAFile,
    ReadOnlyFolder,
    ClosedFolder, // no search right: the file can be neither found nor read
    ReadOnlyFile,
    // The child moves the folder's files onto a small file system and fills it before touching
    // settings.
    FullDisk,
};

// When this is argv[1], main runs runChild instead of the tests.
const char childArgument[] = "--settings-child";
// Set for the child: the settings folder whose content it moves onto a small file system of its
// own that it then fills up.
const char fullDiskVariable[] = "NIMBRA_TEST_FULL_SETTINGS_DISK";

// Puts the content of `folder` on a small file system mounted over it, seen by this process alone,
// and fills that up.
bool fillTheDisk(const QString& folder)
{
    // Read before mounting, because the mount hides what the folder held. Only plain files are
    // carried over.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files);
    QHash<QString, QByteArray> contents;
    QHash<QString, QFileDevice::Permissions> rights;
    for (const QFileInfo& file : files) {
        contents.insert(file.fileName(), fileContent(file.filePath()));
        rights.insert(file.fileName(), file.permissions());
    }
    QString error;
    // The error goes to stderr, which the parent prints when the child's exit code is not 0.
    if (!enterPrivateMounts(&error) || !mountSmallFileSystem(folder, 16 * 1024, &error)) {
        std::fprintf(stderr, "no small file system: %s\n", qPrintable(error));
        return false;
    }
    for (const QFileInfo& file : files) {
        const QByteArray content = contents.value(file.fileName());
        QFile copy(file.filePath());
        // Each file is rewritten with its former rights, so the store finds the same file it would
        // have found before the mount.
        if (!copy.open(QIODevice::WriteOnly) || copy.write(content) != content.size() || !copy.flush()
            || !copy.setPermissions(rights.value(file.fileName())))
            return false;
    }
    QFile filler(folder + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::WriteOnly))
        return false;
    const QByteArray block(4096, 'x');
    // Stops at the first short write or failed flush, that is, once the file system is full. The
    // filler stays, so every later write by the store runs out of space.
    while (filler.write(block) == block.size() && filler.flush()) { }
    return true;
}

// The child process: reads "Iden", writes it twice with a sync between them, reads it again and
// quits through the event loop, then prints what it read, every ERROR record it made and whether
// the settings file and its folder are as they were before it started.
int runChild(int argc, char** argv)
{
    // This must match the path the parent builds from the same XDG_CONFIG_HOME; otherwise the
    // child would report on a different file.
    const QString file
        = QFile::decodeName(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/Dorv.Software.Inc/Calvoro.conf");
    const QString folder = QFileInfo(file).absolutePath();
    // The disk is filled before the starting state is taken, so the copied files and the filler
    // form the baseline that "file:kept" is judged against.
    if (qEnvironmentVariableIsSet(fullDiskVariable) && !fillTheDisk(folder))
        return 1;
    // The file as it is, and the rights of its folder.
    const auto state
        = [&file, &folder] { return fingerprint(file) + QString::number(QFileInfo(folder).permissions()); };
    // Taken before QCoreApplication and the Settings instance exist, so anything the store does to
    // the file or folder at startup counts as a change.
    const QString before = state();
    QCoreApplication app(argc, argv);
    buildconfig::Values v = buildconfig::builtIn();
    v.settingsFlushDelayMs = 3600 * 1000; // only sync() and the quit write the file
    // The override lasts to the end of runChild, covering the sync and the write at quit.
    buildconfig::ScopedOverride longDelay(v);
    LogCapture log;
    Settings& settings = Settings::instance();
    // Read before any write, so it shows what the file gave at start, or the built-in default when
    // it could not be read.
    std::printf("before:%s\n", qPrintable(settings.getIden()));
    settings.setIden(QStringLiteral("new"));
    settings.sync();
    settings.setIden(QStringLiteral("newer"));
    std::printf("after:%s\n", qPrintable(settings.getIden()));
    // Quitting through exec() lets the store do whatever it does when the application quits before
    // the file state is taken.
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    app.exec();
    for (const QString& record : log.messages(QStringLiteral("Error"), QStringLiteral("ERROR")))
        std::printf("record:%s\n", qPrintable(record));
    // The parent reads this as the last line and the records as everything between it and the
    // first two lines, so the order of these prints matters.
    std::printf("%s\n", state() == before ? "file:kept" : "file:changed");
    return 0;
}

// Gives "host|port" items joined with ';', or "" for an empty list.
QString describe(const QVector<ServerInfo>& servers)
{
    QStringList out;
    for (const ServerInfo& server : servers)
        out << QStringLiteral("%1|%2").arg(server.host).arg(server.port);
    return out.join(QLatin1Char(';'));
}

} // namespace

Q_DECLARE_METATYPE(Profile)

class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    // Each test starts with no stored settings, so defaults and contains() checks do not see
    // values from earlier tests.
    void init() { sandbox.clearSettings(); }

    void defaultsOnAFreshProfile_data();
    void defaultsOnAFreshProfile();
    void typedRoundTrip_data();
    void typedRoundTrip();
    void cacheTimeIsNow();
    void genericValue();
    void readingServerInfos_data();
    void readingServerInfos();
    void writingServerInfos();
    void settingsFileIsPrivate();
    void writesReachTheFileTogether();
    void problemsAreReportedOnceAndUnreadableFilesKept_data();
    void problemsAreReportedOnceAndUnreadableFilesKept();

private:
    SettingsSandbox sandbox;
};

void TestSettings::defaultsOnAFreshProfile_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("expected");

    // The test compares types as well as values, so each default must come back as this exact
    // type. For example, CacheTime is an invalid QDateTime, not a null QVariant.
    QTest::newRow("Infos") << "Infos" << QVariant(QString());
    QTest::newRow("CacheTime") << "CacheTime" << QVariant(QDateTime());
    QTest::newRow("ServerInfos") << "ServerInfos" << QVariant(QStringList());
    QTest::newRow("Iden") << "Iden" << QVariant(QString());
    QTest::newRow("Subscribies") << "Subscribies" << QVariant(QStringList());
    QTest::newRow("ProcessedAlarms") << "ProcessedAlarms" << QVariant(QStringList());
    QTest::newRow("ProcessedAlarmLevels") << "ProcessedAlarmLevels" << QVariant(QStringList());
    QTest::newRow("AutoStartMsg") << "AutoStartMsg" << QVariant(false);
    QTest::newRow("DoNotDisturbMode") << "DoNotDisturbMode" << QVariant(QString());
    QTest::newRow("DoNotDisturbAll") << "DoNotDisturbAll" << QVariant(false);
}

void TestSettings::defaultsOnAFreshProfile()
{
    QFETCH(QString, key);
    QFETCH(QVariant, expected);

    const QVariant actual = typedKey(key).get();
    QCOMPARE(actual.userType(), expected.userType());
    QCOMPARE(actual, expected);
    // Reading a default must not store the key.
    QVERIFY(!QSettings().contains(key));
}

void TestSettings::typedRoundTrip_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");

    // The values hold commas, quotes, line feeds and non-ASCII text, all of which must come back
    // unchanged through the file's format.
    QTest::newRow("Infos") << "Infos" << QVariant(QStringLiteral("{\"areas\":[\"北京\"],\"q\":\"a,b\"}"));
    QTest::newRow("Infos empty") << "Infos" << QVariant(QString());
    QTest::newRow("ServerInfos") << "ServerInfos" << QVariant(QStringList{"push.example\n12345", "10.0.0.1\n1"});
    QTest::newRow("Iden") << "Iden" << QVariant(QStringLiteral("0123456789abcdef01234567"));
    QTest::newRow("Subscribies") << "Subscribies"
                                 << QVariant(QStringList{"{\"areaid\":\"101010100\"}", "{\"areaid\":\"x, y\"}"});
    QTest::newRow("ProcessedAlarms") << "ProcessedAlarms" << QVariant(QStringList{"w-1", "w 2", "预警"});
    QTest::newRow("ProcessedAlarmLevels") << "ProcessedAlarmLevels" << QVariant(QStringList{"1:w-1", "4:w:2\n"});
    QTest::newRow("AutoStartMsg true") << "AutoStartMsg" << QVariant(true);
    QTest::newRow("AutoStartMsg false") << "AutoStartMsg" << QVariant(false);
    QTest::newRow("DoNotDisturbMode") << "DoNotDisturbMode" << QVariant(QStringLiteral("{\"minLevel\":3}"));
    QTest::newRow("DoNotDisturbAll true") << "DoNotDisturbAll" << QVariant(true);
}

void TestSettings::typedRoundTrip()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);

    typedKey(key).set(value);
    QCOMPARE(typedKey(key).get(), value);
    // A write must store the key, even when the value equals the default (empty Infos, false
    // AutoStartMsg).
    QVERIFY(QSettings().contains(key));
}

void TestSettings::cacheTimeIsNow()
{
    const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
    Settings::instance().setCacheTime();
    const QDateTime stored = Settings::instance().getCacheTime();
    QVERIFY(stored.isValid());
    // The stored time must fall within a second of the call on either side.
    QVERIFY(stored >= before);
    QVERIFY(stored <= QDateTime::currentDateTime().addSecs(1));
}

void TestSettings::genericValue()
{
    Settings& s = Settings::instance();
    // An unset key with no default is invalid. With a default it reads as the default, and once
    // set the default is ignored.
    QVERIFY(!s.value(QStringLiteral("ClientVersion")).isValid());
    QCOMPARE(s.value(QStringLiteral("ClientVersion"), QStringLiteral(".zip")).toString(), QStringLiteral(".zip"));

    s.setValue(QStringLiteral("ClientVersion"), QStringLiteral("2.1.0"));
    QCOMPARE(s.value(QStringLiteral("ClientVersion")).toString(), QStringLiteral("2.1.0"));
    QCOMPARE(s.value(QStringLiteral("ClientVersion"), QStringLiteral(".zip")).toString(), QStringLiteral("2.1.0"));

    s.setValue(QStringLiteral("pertime_a"), QString());
    // An empty string, once stored, is a valid value, unlike an absent key.
    QVERIFY(s.value(QStringLiteral("pertime_a")).isValid());
}

void TestSettings::readingServerInfos_data()
{
    QTest::addColumn<QStringList>("stored");
    QTest::addColumn<QString>("expected");

    // Each stored item must split at line feeds into exactly two parts. "a\nexample\n12345" gives
    // three parts and is dropped. A port that is not a number reads as 0, and an empty host is
    // kept.
    QTest::newRow("two servers") << QStringList{"a.example\n12345", "b.example\n65535"}
                                 << "a.example|12345;b.example|65535";
    QTest::newRow("no line feed") << QStringList{"a.example:12345"} << "";
    QTest::newRow("two line feeds") << QStringList{"a.example\n1\n2"} << "";
    QTest::newRow("port not a number") << QStringList{"a.example\nhttp"} << "a.example|0";
    QTest::newRow("host with a line feed") << QStringList{"a\nexample\n12345"} << "";
    // A bad item drops only itself; the good items around it are still read.
    QTest::newRow("bad item between good ones") << QStringList{"a\n1", "broken", "c\n3"} << "a|1;c|3";
    QTest::newRow("empty host and port") << QStringList{"\n"} << "|0";
}

void TestSettings::readingServerInfos()
{
    QFETCH(QStringList, stored);
    QFETCH(QString, expected);

    // Plain QSettings puts the raw strings in place, so this checks only how Settings parses them.
    QSettings().setValue(QStringLiteral("ServerInfos"), stored);
    QCOMPARE(describe(Settings::instance().getServerInfos()), expected);
}

void TestSettings::writingServerInfos()
{
    const QVector<ServerInfo> servers{{QStringLiteral("127.0.0.1"), 12345}, {QStringLiteral("h%1st"), 65535}};
    Settings::instance().setServerInfos(servers);

    // A "%1" in a host must be stored exactly as written.
    QCOMPARE(QSettings().value(QStringLiteral("ServerInfos")).toStringList(),
        (QStringList{"127.0.0.1\n12345", "h%1st\n65535"}));
    QCOMPARE(describe(Settings::instance().getServerInfos()), describe(servers));

    // Setting the list replaces it; nothing from the two earlier entries remains.
    Settings::instance().setServerInfos({{QStringLiteral("only"), 7}});
    QCOMPARE(describe(Settings::instance().getServerInfos()), QStringLiteral("only|7"));
}

void TestSettings::settingsFileIsPrivate()
{
    // Made private as they are created, whatever file-creation mask the process has.
    QDir(QFileInfo(sandbox.settingsFile()).absolutePath()).removeRecursively();
    // The folder was removed above, so both the folder and the file are created here. With umask
    // 0, nothing but the store's own rights keeps them from being open to all.
    const mode_t previousMask = ::umask(0);
    Settings::instance().setIden(QStringLiteral("secret"));
    Settings::instance().sync();
    // Restores the old mask; getting 0 back shows the mask stayed 0 for the whole write.
    QCOMPARE(::umask(previousMask), mode_t(0));

    // Compares only the owner, group and other rights, leaving out the other bits Qt's permissions
    // carry.
    const QFileDevice::Permissions ownerGroupOther(0x7077);
    const QFileInfo file(sandbox.settingsFile());
    QVERIFY2(file.exists(), qPrintable(file.filePath()));
    QVERIFY(file.filePath().startsWith(sandbox.configHome()));
    QCOMPARE(file.permissions() & ownerGroupOther, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QFileInfo folder(file.absolutePath());
    QCOMPARE(folder.fileName(), QStringLiteral("Dorv.Software.Inc"));
    QCOMPARE(folder.permissions() & ownerGroupOther,
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

void TestSettings::writesReachTheFileTogether()
{
    const QString file = sandbox.settingsFile();
    // The folder must exist before FileWrites starts, because inotify watches the folder.
    QVERIFY(QDir().mkpath(QFileInfo(file).absolutePath()));
    Settings& settings = Settings::instance();
    // The overrides start from the current values, unlike the child, which starts from the
    // built-in ones.
    buildconfig::Values v = buildconfig::values();
    v.settingsFlushDelayMs = 3600 * 1000;
    auto delay = std::make_unique<buildconfig::ScopedOverride>(v);
    FileWrites writes(file);
    QVERIFY(writes.isWatching());

    // A storm of changes: every read sees them at once, the file gets none of them yet.
    for (int i = 0; i < 50; ++i) {
        settings.setValue(QStringLiteral("weather"), QStringLiteral("storm %1").arg(i));
        QCOMPARE(settings.value(QStringLiteral("weather")).toString(), QStringLiteral("storm %1").arg(i));
    }
    settings.setIden(QStringLiteral("after the storm"));
    // Turning the event loop shows that no write was merely queued to run at once.
    QVERIFY(letTheEventLoopTurn());
    QCOMPARE(writes.count(), 0);
    QVERIFY(!fileContent(file).contains("storm"));

    // All of them go in one write.
    settings.sync();
    QCOMPARE(writes.count(), 1);
    QVERIFY(fileContent(file).contains("weather=storm 49"));
    QVERIFY(fileContent(file).contains("Iden=after the storm"));
    // A sync with nothing changed since the last one writes nothing.
    settings.sync();
    QCOMPARE(writes.count(), 1);

    // Left to itself, the store writes once the delay has passed, and once for all changes.
    v.settingsFlushDelayMs = 0;
    // The one-hour override is dropped before the zero-delay one is made.
    delay.reset();
    delay = std::make_unique<buildconfig::ScopedOverride>(v);
    settings.setValue(QStringLiteral("weather"), QStringLiteral("calm"));
    settings.setIden(QStringLiteral("calm too"));
    // Two in total means exactly one new write for both changes. The extra turn below shows that
    // no second write follows.
    QTRY_COMPARE(writes.count(), 2);
    QVERIFY(fileContent(file).contains("weather=calm"));
    QVERIFY(fileContent(file).contains("Iden=calm too"));
    QVERIFY(letTheEventLoopTurn());
    QCOMPARE(writes.count(), 2);
}

void TestSettings::problemsAreReportedOnceAndUnreadableFilesKept_data()
{
    QTest::addColumn<Profile>("profile");
    // Rows whose profile leaves the file or folder unreadable or unwritable run unprivileged when
    // the tests run as root.
    QTest::addColumn<bool>("asUser"); // rights that root would override: as an unprivileged user
    QTest::addColumn<QString>("readAtStart");
    QTest::addColumn<QString>("problem"); // what the one report says; empty: no report

    QTest::newRow("healthy") << Profile::Healthy << false << "old"
                             << "";
    QTest::newRow("settings file is a folder") << Profile::FileIsAFolder << false << ""
                                               << "cannot be read (it is not a file)";
    QTest::newRow("not in the settings format") << Profile::NotSettingsFormat << false << "old"
                                                << "cannot be read whole (it is not a valid settings file)";
    QTest::newRow("broken line in a section") << Profile::BrokenLine << false << "old"
                                              << "cannot be read whole (it is not a valid settings file)";
    QTest::newRow("unreadable") << Profile::Unreadable << true << ""
                                << "cannot be read (access denied)";
    QTest::newRow("folder is a file") << Profile::FolderIsAFile << false << ""
                                      << "cannot be written (its folder is not a folder)";
    QTest::newRow("read-only folder") << Profile::ReadOnlyFolder << true << "old"
                                      << "cannot be written (access denied)";
    QTest::newRow("read-only folder, as whoever runs the tests") << Profile::ReadOnlyFolder << false << "old"
                                                                 << "cannot be written (access denied)";
    QTest::newRow("folder without the search right") << Profile::ClosedFolder << true << ""
                                                     << "cannot be read (access denied)";
    QTest::newRow("read-only file") << Profile::ReadOnlyFile << true << "old"
                                    << "cannot be written (access denied)";
    QTest::newRow("read-only file, as whoever runs the tests") << Profile::ReadOnlyFile << false << "old"
                                                               << "cannot be written (access denied)";
    QTest::newRow("full disk") << Profile::FullDisk << false << "old"
                               << "cannot be written (no space left on the device)";
}

void TestSettings::problemsAreReportedOnceAndUnreadableFilesKept()
{
    QFETCH(Profile, profile);
    QFETCH(bool, asUser);
    QFETCH(QString, readAtStart);
    QFETCH(QString, problem);
    if (asUser)
        UNPRIVILEGED_WHEN_ROOT();

    // Each row gets its own home, separate from the sandbox used by the other tests.
    QTemporaryDir home;
    const QString folder = home.filePath(QStringLiteral("config/Dorv.Software.Inc"));
    const QString file = folder + QStringLiteral("/Calvoro.conf");
    QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
    // A plain file at the folder's path leaves no place for the settings file under it.
    if (profile == Profile::FolderIsAFile) {
        QFile plain(folder);
        QVERIFY(plain.open(QIODevice::WriteOnly));
    } else if (profile == Profile::FileIsAFolder) {
        QVERIFY(QDir().mkpath(file));
    } else {
        QVERIFY(QDir().mkpath(folder));
        QFile settings(file);
        QVERIFY(settings.open(QIODevice::WriteOnly));
        QByteArray content = "[General]\nIden=old\n";
        if (profile == Profile::NotSettingsFormat)
            content = "[General\nIden=old\n";
        if (profile == Profile::BrokenLine)
            content = "[General]\nIden=old\nnot a setting\nOther=1\n";
        settings.write(content);
        settings.close();
        const QFileDevice::Permissions readOnly
            = QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther;
        // Readable by group and others by default, so a healthy run must tighten the file to
        // owner-only, which is checked below.
        QFileDevice::Permissions rights = readOnly | QFileDevice::WriteOwner;
        if (profile == Profile::Unreadable)
            rights = QFileDevice::Permissions();
        if (profile == Profile::ReadOnlyFile)
            rights = readOnly;
        if (profile == Profile::FullDisk) // already private: the store has nothing to change on it
            rights = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        QVERIFY(settings.setPermissions(rights));
        // The folder gets owner read and search, write unless read-only, no search for
        // ClosedFolder, and group rights except for FullDisk. Healthy runs therefore must tighten
        // it too, while FullDisk starts private, so keeping the file requires no chmod.
        QFileDevice::Permissions folderRights = QFileDevice::ReadOwner | QFileDevice::ExeOwner;
        if (profile != Profile::ReadOnlyFolder)
            folderRights |= QFileDevice::WriteOwner;
        if (profile == Profile::ClosedFolder)
            folderRights &= ~QFileDevice::Permissions(QFileDevice::ExeOwner);
        if (profile != Profile::FullDisk)
            folderRights |= QFileDevice::ReadGroup | QFileDevice::ExeGroup;
        QVERIFY(QFile::setPermissions(folder, folderRights));
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    if (profile == Profile::FullDisk)
        env.insert(QString::fromLatin1(fullDiskVariable), QStringLiteral("1"));
    child.setProcessEnvironment(env);
    // Starts this test binary again; childArgument makes main run runChild.
    child.start(unprivileged::thisProgram(), {QString::fromLatin1(childArgument)});
    QVERIFY(child.waitForFinished(30000));
    if (profile == Profile::ReadOnlyFolder || profile == Profile::ClosedFolder)
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    // Empty lines are skipped, so indexes count only printed lines.
    const QStringList out = QString::fromLocal8Bit(child.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QStringList err = QString::fromLocal8Bit(child.readAllStandardError()).split('\n', Qt::SkipEmptyParts);
    // A child that could not fill the disk exits with 1, and its stderr is shown.
    QVERIFY2(child.exitCode() == 0, qPrintable(err.join('\n')));

    // Reads see the writes, on top of what the file holds or, when it cannot be read, of the
    // built-in defaults.
    QCOMPARE(out.value(0), QStringLiteral("before:") + readAtStart);
    QCOMPARE(out.value(1), QStringLiteral("after:newer"));
    // Skips the first two lines ("before:" and "after:") and the last one ("file:").
    const QStringList records = out.mid(2, out.size() - 3);
    // A healthy run must report nothing, write at quit, and leave both file and folder private.
    if (problem.isEmpty()) {
        QVERIFY2(err.isEmpty(), qPrintable(err.join('\n')));
        QCOMPARE(records, QStringList());
        // The last write reached the file at quit, and a file left readable to others is private now.
        QCOMPARE(out.last(), QStringLiteral("file:changed"));
        QVERIFY(fileContent(file).contains("Iden=newer"));
        QCOMPARE(QFileInfo(file).permissions() & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(QFileInfo(folder).permissions() & QFileDevice::Permissions(0x7077),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    } else {
        // Exactly one line on stderr and one error record, each naming the file and the problem.
        // The problem is reported once, although the child wrote twice, synced and quit.
        QCOMPARE(err.size(), 1);
        QVERIFY2(err.first().contains(file) && err.first().contains(problem), qPrintable(err.first()));
        QCOMPARE(records.size(), 1);
        QVERIFY2(records.first().contains(file) && records.first().contains(problem), qPrintable(records.first()));
        // Neither the file nor its folder, their rights included, has been touched.
        QCOMPARE(out.last(), QStringLiteral("file:kept"));
    }
}

int main(int argc, char** argv)
{
    // Runs the tests, or runChild when argv[1] is childArgument.
    return testOrChildMain<TestSettings>(argc, argv, argc > 1 && qstrcmp(argv[1], childArgument) == 0, runChild);
}
#include "tst_settings.moc"
