/*
 * Redirects file descriptor 1 into a temporary file for the object's lifetime and reads that file
 * back on demand. The destructor puts the saved descriptor back and replays the captured bytes.
 */
#include "stdoutcapture.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

void flushStandardOutput()
{
    std::cout.flush();
    std::fflush(stdout);
}

} // namespace

StdoutCapture::StdoutCapture()
{
    if (!file.open())
        qFatal("StdoutCapture: cannot create a temporary file");
    // Buffered output is flushed first, so text written before the capture began does not land in
    // the file.
    flushStandardOutput();
    savedFd = ::dup(STDOUT_FILENO);
    ::dup2(file.handle(), STDOUT_FILENO);
}

StdoutCapture::~StdoutCapture()
{
    const QByteArray captured = text();
    if (savedFd >= 0) {
        ::dup2(savedFd, STDOUT_FILENO);
        ::close(savedFd);
    }
    // Passed on, so that nothing written meanwhile (a test failure among it) is lost.
    std::fwrite(captured.constData(), 1, std::size_t(captured.size()), stdout);
    std::fflush(stdout);
}

QByteArray StdoutCapture::text()
{
    flushStandardOutput();
    QFile reader(file.fileName());
    if (!reader.open(QIODevice::ReadOnly))
        return QByteArray();
    return reader.readAll();
}

QStringList StdoutCapture::lines()
{
    QStringList out = QString::fromUtf8(text()).split(QLatin1Char('\n'));
    // A trailing newline would leave an empty last element; dropping it makes "a\nb\n" give two
    // lines, not three.
    if (!out.isEmpty() && out.last().isEmpty())
        out.removeLast();
    return out;
}
