#pragma once

#include "reminderanswer.h"
#include "windowqueue.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class Alarm;
class AlarmFull;
class Caller;

// The warning windows that the main view opens for the pages: the stack of warning toasts and the
// row of alarm-centre windows, the ids waiting for room in each, the reminders of windows closed
// for later, and the rule that a warning the user has dealt with ("ProcessedAlarms") opens no
// window of either kind again unless it is raised above the level it was dealt with at. The most
// severe warnings are the ones on the screen: a less severe window gives way to one that waits.
// The main view owns it and forwards its four warning slots here.
class WarningWindows : public QObject
{
    Q_OBJECT

public:
    // `caller` is the bridge every window publishes to its page; not owned, it must outlive this.
    explicit WarningWindows(Caller* caller, QObject* parent = nullptr);
    // Deletes the windows still open; pending reminders go with this object.
    ~WarningWindows() override;

    // A page asks for a toast for `aid`: opens it when there is room, or lets it wait.
    void requestToast(const QString& aid);
    // Closes the toast for `aid` (or its waiting request); `save` records the id for good.
    void closeToast(const QString& aid, bool save);
    // A page asks for an alarm-centre window for `aid`: opens it when there is room, or lets it
    // wait.
    void requestAlarmCentre(const QString& aid);
    // Closes the alarm-centre window for `aid` (or its waiting request); `save` records the id.
    void closeAlarmCentre(const QString& aid, bool save);
    // The warning `aid` has been updated: its open windows show the latest text.
    void showLatest(const QString& aid);
    // A run of page calls (the main page taking in a run of warnings and cancellations): until it
    // ends, a close admits no waiting window; the room the run's closes free is filled once, at
    // the end of the outermost run, or, when that is not to `admit`, at the end of a later run
    // that is. See warningrun.h.
    void beginRun();
    void endRun(bool admit = true);

    // Whether the reminder of warning `aid` may pop up its windows now, and if not, when it may:
    // the main page's do-not-disturb rule, asked when the reminder falls due. Without a rule every
    // reminder may.
    using ReminderRule = std::function<reminders::Answer(const QString& aid)>;
    void setReminderRule(ReminderRule rule) { mayRemindNow = std::move(rule); }
    // The do-not-disturb settings changed: every reminder the rule held back asks it again now.
    void doNotDisturbChanged();

private:
    void layOutAlarmCentre();
    void toastsClosed();
    void openToast(const QString& aid);
    void openAlarmCentre(const QString& aid);
    void openWaitingToasts();
    void openWaitingAlarmCentres();
    bool warningInForce(const QString& aid) const;
    using Reopen = void (WarningWindows::*)(const QString&);
    void remindLater(const QString& aid, Reopen reopen);
    void offerReminder(const QString& aid, Reopen reopen);

    Caller* const caller;
    QList<Alarm*> alarms; // open toasts, the bottom one first
    QList<AlarmFull*> alarmFulls; // open alarm-centre windows, the leftmost first
    // Ids whose toast or alarm-centre window does not fit on the screen yet, in the order they
    // were asked for: when a window of its kind closes, the most severe warning opens, then the
    // oldest (util/windowqueue); when none closes, a less severe one gives way (util/givingway).
    util::WaitingIds alarmsWaiting;
    util::WaitingIds alarmFullsWaiting;
    ReminderRule mayRemindNow;
    // The reminders the rule holds back, each with the turn it was held at: of the moments that
    // ask again (the quiet hours' end, another reminder delay, a change of the settings), the
    // first takes it, and the others find it gone or held anew.
    struct HeldReminder
    {
        QString aid;
        Reopen reopen;
        quint64 turn;
    };
    QList<HeldReminder> heldReminders;
    quint64 reminderTurns = 0;
    int runs = 0; // runs under way (beginRun)
    bool toastAdmissionDue = false; // a toast closed during the runs
    bool alarmCentreAdmissionDue = false; // an alarm-centre window closed during the runs
};
