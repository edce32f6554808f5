/*
 * Collects log4cxx events in memory for tests. The Appender keeps level, logger name and message
 * as Qt strings. LogCapture adds it to the root logger for as long as it lives and answers queries
 * over what it recorded.
 */
#include "logcapture.h"

#include <log4cxx/appenderskeleton.h>
#include <log4cxx/logger.h>
#include <log4cxx/spi/loggingevent.h>

class LogCapture::Appender : public log4cxx::AppenderSkeleton
{
public:
    QVector<Record> records;

    // Nothing to release, since records live only in memory.
    void close() override { }
    // No layout is needed, because the raw message is stored rather than formatted text.
    bool requiresLayout() const override { return false; }

protected:
    void append(const log4cxx::spi::LoggingEventPtr& event, log4cxx::helpers::Pool&) override
    {
        records.append({QString::fromStdString(event->getLevel()->toString()),
            QString::fromStdString(event->getLoggerName()), QString::fromStdString(event->getMessage())});
    }
};

LogCapture::LogCapture()
    : appender(std::make_shared<Appender>())
{
    log4cxx::Logger::getRootLogger()->addAppender(appender);
    // The root level is lowered to DEBUG so that debug records reach the appender.
    log4cxx::Logger::getRootLogger()->setLevel(log4cxx::Level::getDebug());
}

LogCapture::~LogCapture()
{
    log4cxx::Logger::getRootLogger()->removeAppender(appender);
}

const QVector<LogCapture::Record>& LogCapture::records() const
{
    return appender->records;
}

void LogCapture::clear()
{
    appender->records.clear();
}

QStringList LogCapture::messages(const QString& logger, const QString& level) const
{
    QStringList found;
    for (const Record& record : appender->records) {
        // Both names match exactly: records from child loggers are not included, and the level is
        // its string form, such as "INFO".
        if (record.logger == logger && record.level == level)
            found.append(record.message);
    }
    return found;
}
