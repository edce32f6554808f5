#pragma once

#include <QObject>
#include <QTimer>

// The resident memory of a process as Linux reports it (/proc/<pid>/status), for the bounds that
// tests assert and the figures that benchmarks print.
namespace peakmemory {

// Sets this process's peak back to its current resident set; false when the system refuses.
bool reset();
// This process's peak resident set (VmHWM) and current one (VmRSS), in bytes; -1 when unknown.
qint64 peakBytes();
qint64 residentBytes();
// The same of another process, by its id.
qint64 peakBytesOf(qint64 pid);
qint64 residentBytesOf(qint64 pid);

} // namespace peakmemory

// Watches this process's resident set from its construction on and says once it has grown by
// more than `boundBytes`, so that a test of a fault stops before the fault takes the machine's
// memory. growth() is the peak since construction over the resident set at construction.
class MemoryWatch : public QObject
{
    Q_OBJECT

public:
    explicit MemoryWatch(qint64 boundBytes, QObject* parent = nullptr);

    bool exceeded() const { return over; }
    qint64 growth() const;
    // For a failure message: the growth in MB and the bound.
    QString describe() const;

signals:
    void boundExceeded();

private:
    void check();

    qint64 bound;
    qint64 start;
    bool over = false;
    QTimer timer;
};
