#pragma once

#include <QString>
#include <QVector>

#include <memory>

// Keeps every log record made while it lives (from every logger, at every level), so that a test
// can check what the code logged.
class LogCapture
{
public:
    struct Record
    {
        QString level; // "ERROR", "INFO", "DEBUG"
        QString logger;
        QString message;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    QVector<Record> records() const;
    // The messages of the records of `level` made through `logger`.
    QStringList messages(const QString& logger, const QString& level) const;

private:
    class Appender;
    std::shared_ptr<Appender> appender;
};
