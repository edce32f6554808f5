#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

namespace update {

// The one deadline of a whole run of the updater, counted from the run's start: nimbra has quit
// for the update, and every minute the run lasts is a minute without warnings. When it passes,
// the run stops the download in progress and tries no further package; a copy that has begun is
// finished first, so the program folder is never left half-copied for the deadline's sake.
class RunDeadline : public QObject
{
    Q_OBJECT

public:
    RunDeadline(int limitMs, QObject* parent);

    bool hasPassed() const { return passedAlready; }

    // Why the run stops, for the log.
    QString text() const;

signals:
    void passed();

private:
    QTimer timer;
    int limitMs;
    bool passedAlready = false;
};

} // namespace update
