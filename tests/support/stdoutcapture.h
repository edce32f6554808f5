#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryFile>

// Captures what the process writes to standard output (file descriptor 1, C stdio and
// std::cout alike) from construction until destruction, when standard output is restored and
// the captured text is written to it, so that nothing (a test failure message, say) is lost.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written so far (flushes the streams first); capturing goes on.
    QByteArray text();
    // The same, split into lines without their line ends.
    QStringList lines();

private:
    QTemporaryFile file;
    int savedFd = -1;
};
