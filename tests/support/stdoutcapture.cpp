#include "stdoutcapture.h"

#include <QtTest>

#include <cstdio>
#include <unistd.h>

StdoutCapture::StdoutCapture()
{
    std::fflush(stdout);
    if (!file.open())
        return;
    savedStdout = ::dup(STDOUT_FILENO);
    ::dup2(file.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    const QByteArray captured = text();
    restore();
    if (QTest::currentTestFailed()) {
        std::fwrite(captured.constData(), 1, size_t(captured.size()), stderr);
        std::fflush(stderr);
    }
}

QByteArray StdoutCapture::text()
{
    std::fflush(stdout);
    QFile reader(file.fileName());
    if (!reader.open(QIODevice::ReadOnly))
        return QByteArray();
    return reader.readAll();
}

QList<QByteArray> StdoutCapture::lines()
{
    QList<QByteArray> complete = text().split('\n');
    complete.removeLast(); // what follows the last line end is not a complete line
    return complete;
}

void StdoutCapture::restore()
{
    if (savedStdout < 0)
        return;
    std::fflush(stdout);
    ::dup2(savedStdout, STDOUT_FILENO);
    ::close(savedStdout);
    savedStdout = -1;
}
