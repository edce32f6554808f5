/*
 * Tests the logging layer against a capture of the appender. Level, logger name and message reach
 * the appender unchanged, except that control characters are escaped so one message stays one
 * line. The shipped properties file writes into the sandbox's data folder. A pure failure rule
 * decides when a repeated failure or a recovery earns a record, and FailureLog turns that rule
 * into ERROR and INFO records. init gives every test function and data row a fresh LogCapture, and
 * cleanup drops it, so record counts always start at zero. Two tests run once per locale row under
 * ScopedLocale.
 */
#include "failurelog.h"
#include "log.h"
#include "logcapture.h"
#include "settingssandbox.h"

#include <QFile>
#include <QtTest>

#include <clocale>
#include <memory>

namespace {
// A user may run without a UTF-8 locale (no LANG at all gives "C"); what is
// logged must not depend on it.
void addLocaleRows()
{
    QTest::addColumn<QByteArray>("locale");
    QTest::newRow("UTF-8 locale") << QByteArray("C.UTF-8");
    QTest::newRow("C locale") << QByteArray("C");
}

class ScopedLocale
{
public:
    // Switches LC_ALL to the row's locale for the scope and marks the test failed if setlocale
    // refuses the name. The destructor puts back the locale that was active before.
    explicit ScopedLocale(const QByteArray& name)
        : before(std::setlocale(LC_ALL, nullptr))
    {
        QVERIFY2(std::setlocale(LC_ALL, name.constData()), name.constData());
    }
    ~ScopedLocale() { std::setlocale(LC_ALL, before.constData()); }

private:
    // Copied at construction because the pointer returned by setlocale(LC_ALL, nullptr) may be
    // overwritten by the very next setlocale call.
    const QByteArray before;
};
} // namespace

class TestLogging : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void recordsReachTheAppender_data();
    void recordsReachTheAppender();
    void lineBreaksStayInOneRecord();
    void escaping_data();
    void escaping();
    void configureFromPropertiesFile_data();
    void configureFromPropertiesFile();
    void failureRule_data();
    void failureRule();
    void failureLogRecords();

private:
    SettingsSandbox sandbox;
    // Held through a unique_ptr so init can build a new capture for each test function and row,
    // and cleanup can destroy it before the next one.
    std::unique_ptr<LogCapture> capture;
};

void TestLogging::init()
{
    capture = std::make_unique<LogCapture>();
}

void TestLogging::cleanup()
{
    capture.reset();
}

void TestLogging::recordsReachTheAppender_data()
{
    addLocaleRows();
}

void TestLogging::recordsReachTheAppender()
{
    QFETCH(QByteArray, locale);
    const ScopedLocale scoped(locale);
    // The test expects all three records, DEBUG included. The Chinese text checks that non-ASCII
    // messages arrive intact under the plain "C" locale too.
    logging::Logger("Error").error(QStringLiteral("连接失败: host"));
    logging::Logger("Update").info(QStringLiteral("installed 2.1"));
    logging::Logger("Update").debug(QStringLiteral("detail"));

    QCOMPARE(capture->records().size(), 3);
    QCOMPARE(capture->records()[0].level, QStringLiteral("ERROR"));
    QCOMPARE(capture->records()[0].logger, QStringLiteral("Error"));
    QCOMPARE(capture->records()[0].message, QStringLiteral("连接失败: host"));
    QCOMPARE(capture->records()[1].level, QStringLiteral("INFO"));
    QCOMPARE(capture->records()[1].logger, QStringLiteral("Update"));
    QCOMPARE(capture->records()[2].level, QStringLiteral("DEBUG"));
}

void TestLogging::lineBreaksStayInOneRecord()
{
    // After a line feed, the message carries text shaped like a second log record. Escaping turns
    // \n and \r\n into backslash sequences, so the whole text stays in one record and cannot pass
    // for a separate log line.
    logging::Logger("Error").error(QStringLiteral("first\n2026-01-01 00:00:00 ERROR [Error] forged\r\nend"));

    QCOMPARE(capture->records().size(), 1);
    const QString message = capture->records()[0].message;
    QVERIFY(!message.contains(u'\n'));
    QVERIFY(!message.contains(u'\r'));
    QCOMPARE(message, QStringLiteral("first\\n2026-01-01 00:00:00 ERROR [Error] forged\\r\\nend"));
}

void TestLogging::escaping_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("plain") << "nothing to do"
                           << "nothing to do";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("line feed") << "a\nb"
                               << "a\\nb";
    QTest::newRow("carriage return") << "a\rb"
                                     << "a\\rb";
    QTest::newRow("tab") << "a\tb"
                         << "a\\tb";
    // The explicit length of 5 keeps the embedded NUL, which would otherwise end the UTF-16 string
    // early.
    QTest::newRow("NUL and escape") << QString::fromUtf16(u"a\u0000b\u001bc", 5) << "a\\u0000b\\u001bc";
    QTest::newRow("DEL and C1") << QString::fromUtf16(u"\u007f\u0085") << "\\u007f\\u0085";
    QTest::newRow("line separators") << QString::fromUtf16(u"\u2028\u2029") << "\\u2028\\u2029";
    QTest::newRow("non-ASCII kept") << "暴雨预警 ✓"
                                    << "暴雨预警 ✓";
}

void TestLogging::escaping()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(logging::escapeControlCharacters(text), expected);
}

void TestLogging::configureFromPropertiesFile_data()
{
    addLocaleRows();
}

void TestLogging::configureFromPropertiesFile()
{
    QFETCH(QByteArray, locale);
    const ScopedLocale scoped(locale);

    // The shipped file, with its log folder taken from NIMBRA_LOG_DIR (the sandbox's).
    logging::configure(QStringLiteral(NIMBRA_APP_DIR "/log4qt.properties"));
    // The locale name goes into the message so the two rows write different lines into the same
    // file. The check below looks for the exact UTF-8 bytes ending in a line feed, so any
    // locale-dependent conversion would fail it.
    const QString text = QStringLiteral("shipped configuration works: 暴雨预警 ") + QString::fromUtf8(locale);
    logging::Logger("Error").error(text);

    QFile log(sandbox.dataHome() + QStringLiteral("/nimbra/nimbra.log"));
    QVERIFY2(log.open(QIODevice::ReadOnly), qPrintable(log.fileName()));
    const QByteArray content = log.readAll();
    QVERIFY2(content.contains("ERROR [Error] " + text.toUtf8() + '\n'), content.constData());
}

void TestLogging::failureRule_data()
{
    // Events in order: "A@t" a failure of kind A at t ms, "ok" a success. Notes: "F" a failure
    // record, "R" a recovery record, "-" nothing. The repeat interval is 60000 ms.
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QStringList>("notes");

    QTest::newRow("a first failure") << QStringList{"A@0"} << QStringList{"F"};
    QTest::newRow("success without a failure") << QStringList{"ok", "ok"} << QStringList{"-", "-"};
    QTest::newRow("the same failure within the interval")
        << QStringList{"A@0", "A@10000", "A@59999"} << QStringList{"F", "-", "-"};
    // With a 60000 ms interval: A@0 gives F. A@30000 is 30000 later and gives nothing. A@60000 is
    // exactly one interval after the record and gives F again, so reaching the interval counts.
    // 90000 gives nothing and 120000 gives F.
    QTest::newRow("the same failure once the interval is over")
        << QStringList{"A@0", "A@30000", "A@60000", "A@90000", "A@120000"} << QStringList{"F", "-", "F", "-", "F"};
    QTest::newRow("a new kind at once") << QStringList{"A@0", "B@10"} << QStringList{"F", "F"};
    QTest::newRow("two kinds taking turns")
        << QStringList{"A@0", "B@10", "A@20", "B@30", "A@60000"} << QStringList{"F", "F", "-", "-", "F"};
    QTest::newRow("recovery once") << QStringList{"A@0", "A@10", "ok", "ok"} << QStringList{"F", "-", "R", "-"};
    QTest::newRow("flapping within the interval")
        << QStringList{"A@0", "ok", "A@10000", "ok", "A@20000", "ok"} << QStringList{"F", "R", "-", "-", "-", "-"};
    QTest::newRow("flapping past the interval")
        << QStringList{"A@0", "ok", "A@10000", "ok", "A@60000", "ok"} << QStringList{"F", "R", "-", "-", "F", "R"};
    QTest::newRow("a new kind after a recovery")
        << QStringList{"A@0", "ok", "B@10", "ok"} << QStringList{"F", "R", "F", "R"};
}

void TestLogging::failureRule()
{
    QFETCH(QStringList, events);
    QFETCH(QStringList, notes);
    logging::FailureHistory history;
    QStringList seen;
    for (const QString& event : events) {
        logging::FailureStep step;
        if (event == QLatin1String("ok")) {
            step = logging::afterSuccess(history);
        } else {
            const QStringList parts = event.split(QLatin1Char('@'));
            // parts[0] is the kind and parts[1] the time in ms. 60000 is the repeat interval that
            // the table's comment assumes.
            step = logging::afterFailure(history, parts[0], parts[1].toLongLong(), 60000);
        }
        // afterFailure and afterSuccess return the next history instead of changing the one passed
        // in, so the loop must carry step.after forward. Without this, every event would be judged
        // against an empty history.
        history = step.after;
        seen << (step.note == logging::FailureNote::Failure   ? "F"
                : step.note == logging::FailureNote::Recovery ? "R"
                                                              : "-");
    }
    QCOMPARE(seen, notes);
}

// Failures at ERROR, the number counted since the previous record in the next one, the recovery
// at INFO, all through the logger "Error".
void TestLogging::failureLogRecords()
{
    // An interval of one hour keeps all calls inside it. The second and third "refused" are only
    // counted. "reset" is a new kind, so it gets a record that carries the count of 2. The two
    // successes yield a single INFO, for 3 records in all.
    logging::FailureLog failures(3600 * 1000);
    failures.failed("refused", "connection failed: refused");
    failures.failed("refused", "connection failed: refused");
    failures.failed("refused", "connection failed: refused");
    failures.failed("reset", "connection failed: reset");
    failures.succeeded("connection is back");
    failures.succeeded("connection is back");

    QCOMPARE(capture->messages("Error", "ERROR"),
        QStringList(
            {"connection failed: refused", "connection failed: reset (failed 2 more times since the last record)"}));
    QCOMPARE(capture->messages("Error", "INFO"), QStringList{"connection is back"});
    QCOMPARE(capture->records().size(), 3);
}

// No widgets are involved, so a GUI-less application is enough.
QTEST_GUILESS_MAIN(TestLogging)
#include "tst_logging.moc"
