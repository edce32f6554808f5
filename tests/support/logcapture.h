#pragma once

#include <QString>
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

private:
    class Appender;
    std::shared_ptr<Appender> appender;
};
