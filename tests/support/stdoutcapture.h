#pragma once

#include <QByteArray>
#include <QTemporaryFile>

// Sends what the process writes to standard output into a file while it lives, for tests of the
// diagnostic lines. Qt Test writes its own messages to standard output as well: when the current
// test has failed, the destructor copies what was captured to standard error so nothing is lost.
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture&) = delete;
    StdoutCapture& operator=(const StdoutCapture&) = delete;

    // Everything written so far.
    QByteArray text();
    // The complete lines written so far, without their line ends.
    QList<QByteArray> lines();

private:
    void restore();

    QTemporaryFile file;
    int savedStdout = -1;
};
