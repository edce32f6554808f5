/*
 * Reads a process's peak and current resident memory from Linux's /proc status files and resets
 * this process's peak. MemoryWatch uses them to poll its own growth every 10 ms while the event
 * loop runs. It flags and signals, once only, when the growth passes a bound.
 */
#include "peakmemory.h"

#include <QFile>
#include <QRegularExpression>

namespace peakmemory {

namespace {

// A "<field>: <n> kB" line of a process's status file, in bytes.
qint64 statusField(const QString& statusPath, const QString& field)
{
    QFile status(statusPath);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    // In multiline mode, the line "VmHWM:    123456 kB" gives 123456 × 1024 = 126418944 bytes.
    const QRegularExpressionMatch match = QRegularExpression(QStringLiteral("(?m)^%1:\\s+(\\d+) kB").arg(field))
                                              .match(QString::fromLatin1(status.readAll()));
    // -1 when the file cannot be opened or the field is absent.
    return match.hasMatch() ? match.captured(1).toLongLong() * 1024 : -1;
}

QString statusPathOf(qint64 pid)
{
    return QStringLiteral("/proc/%1/status").arg(pid);
}

} // namespace

bool reset()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    // Writing "5" to clear_refs is how Linux resets VmHWM to the current resident set.
    return clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
}

qint64 peakBytes()
{
    return statusField(QStringLiteral("/proc/self/status"), QStringLiteral("VmHWM"));
}

qint64 residentBytes()
{
    return statusField(QStringLiteral("/proc/self/status"), QStringLiteral("VmRSS"));
}

qint64 peakBytesOf(qint64 pid)
{
    return statusField(statusPathOf(pid), QStringLiteral("VmHWM"));
}

qint64 residentBytesOf(qint64 pid)
{
    return statusField(statusPathOf(pid), QStringLiteral("VmRSS"));
}

} // namespace peakmemory

MemoryWatch::MemoryWatch(qint64 boundBytes, QObject* parent)
    : QObject(parent)
    , bound(boundBytes)
{
    // Resetting first makes the peak start from now rather than from earlier in the test run.
    peakmemory::reset();
    start = peakmemory::residentBytes();
    timer.setInterval(10);
    connect(&timer, &QTimer::timeout, this, &MemoryWatch::check);
    // Checks run only while the event loop runs; growth in code that never returns to the loop is
    // caught only afterwards.
    timer.start();
}

qint64 MemoryWatch::growth() const
{
    // Taking the larger of the two still gives a usable figure when the peak reads -1. From 100 MB
    // at start to a 112 MB peak, the growth is 12 MB.
    return qMax(peakmemory::peakBytes(), peakmemory::residentBytes()) - start;
}

QString MemoryWatch::describe() const
{
    // One decimal for the growth, none for the bound: 8 << 20 prints as "8".
    return QStringLiteral("peak resident memory grew by %1 MB (bound %2 MB)")
        .arg(double(growth()) / (1 << 20), 0, 'f', 1)
        .arg(double(bound) / (1 << 20), 0, 'f', 0);
}

void MemoryWatch::check()
{
    // `over` latches, so boundExceeded is emitted at most once and the timer stops polling.
    if (over || growth() <= bound)
        return;
    over = true;
    timer.stop();
    emit boundExceeded();
}
