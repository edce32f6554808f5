#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>

// Records every log record of the process while it lives: attaches an appender to the root
// logger (and opens the root logger to DEBUG) on construction, removes it on destruction.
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

    const QVector<Record>& records() const;
    void clear();

    // The messages of the records of `level` made through `logger`, in order.
    QStringList messages(const QString& logger, const QString& level) const;

private:
    class Appender;
    std::shared_ptr<Appender> appender;
};
