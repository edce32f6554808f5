#include "warningwindows.h"

#include "alarm.h"
#include "alarmfull.h"
#include "buildconfig.h"
#include "caller.h"
#include "desktopgeometry.h"
#include "givingway.h"
#include "processedalarms.h"
#include "windowqueue.h"
#include "workarea.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <utility>

namespace {

// The level (1 to 4) of the warning `aid` as the page holds it now.
int levelNow(Caller* caller, const QString& aid)
{
    return util::warningLevel(caller->getEmergencyCache(aid));
}

// Whether the user has dealt with `aid` at its level of now: toasts and alarm-centre windows share
// the record. A warning raised above the level it was dealt with at is new to the user.
bool isProcessedAlarm(Caller* caller, const QString& aid)
{
    return processedalarms::isDealtWith(aid, [&] { return levelNow(caller, aid); });
}

// The ids of `windows`, in list order.
template <typename Window> QStringList idsOf(const QList<Window*>& windows)
{
    QStringList ids;
    for (const Window* w : windows)
        ids.append(w->aid);
    return ids;
}

// The windows of `windows` that show `aid`, guarded against their deletion.
template <typename Window> QList<QPointer<Window>> windowsWithId(const QList<Window*>& windows, const QString& aid)
{
    QList<QPointer<Window>> found;
    for (Window* w : windows) {
        if (w->aid == aid)
            found.append(w);
    }
    return found;
}

// Closes `window`, takes it out of `windows` and deletes it once control is back in the event
// loop: the request usually comes from script running in that window's own page.
template <typename Window> void closeWindow(QList<Window*>& windows, Window* window)
{
    window->close();
    windows.removeOne(window);
    window->deleteLater();
}

// Closes the first window of `windows` that shows `aid` (see closeWindow). Returns false when no
// window shows the id.
template <typename Window> bool closeFirstWithId(QList<Window*>& windows, const QString& aid)
{
    const auto found = std::find_if(windows.begin(), windows.end(), [&](const Window* w) { return w->aid == aid; });
    if (found == windows.end())
        return false;
    closeWindow(windows, *found);
    return true;
}

// How many toasts, and how many alarm-centre windows, the work area holds now beside the float
// window and each other.
int toastRoom()
{
    return util::toastRoom(Alarm::windowSize());
}

int alarmCentreRoom()
{
    return util::cardRoom(AlarmFull::windowSize(), Alarm::windowSize());
}

// Applies the room rule to a request for `aid` among the open `windows` of one kind: true when
// its window is to open now. A request that has to wait joins `waiting`; one for an id that has
// a window already, open or waiting, is dropped.
template <typename Window>
bool admitNow(const QList<Window*>& windows, util::WaitingIds& waiting, const QString& aid, int room)
{
    switch (util::admission(idsOf(windows), waiting, aid, room)) {
    case util::Admission::OpenNow:
        return true;
    case util::Admission::Wait:
        waiting.append(aid);
        return false;
    case util::Admission::AlreadyThere:
        // Asked for again (an updated warning): its level is read anew when room comes.
        waiting.setLevel(aid, util::WaitingIds::unknownLevel);
        return false;
    }
    return false;
}

// Drops from `waiting` the ids the user has dealt with meanwhile (through the other kind of
// window, or in another way): they never open.
void dropProcessed(util::WaitingIds& waiting, Caller* caller)
{
    waiting.removeIf([&](const QString& aid) { return isProcessedAlarm(caller, aid); });
}

// The ids of `waiting` that would open when `openCount` windows are open and there is room for
// `room`, the most severe first (the level of the warning the page holds under each id), then the
// oldest. A level is read once while the id waits, and again for an id about to open, so that a
// warning updated meanwhile opens by its level of now; a request for an id that waits already has
// its level read anew (see admitNow).
QStringList nextToOpen(int openCount, util::WaitingIds& waiting, int room, Caller* caller)
{
    for (const QString& aid : waiting.inOrder()) {
        if (waiting.level(aid) == util::WaitingIds::unknownLevel)
            waiting.setLevel(aid, levelNow(caller, aid));
    }
    QStringList admitted;
    for (bool levelsHeld = false; !levelsHeld;) {
        QVector<int> levels;
        levels.reserve(waiting.inOrder().size());
        for (const QString& aid : waiting.inOrder())
            levels.append(waiting.level(aid));
        admitted = util::admitted(openCount, waiting.inOrder(), levels, room);
        levelsHeld = true;
        for (const QString& aid : qAsConst(admitted)) {
            const int now = levelNow(caller, aid);
            if (now != waiting.level(aid)) {
                waiting.setLevel(aid, now);
                levelsHeld = false;
            }
        }
    }
    return admitted;
}

// Takes the ids that open now out of `waiting` (see nextToOpen).
QStringList takeAdmitted(int openCount, util::WaitingIds& waiting, int room, Caller* caller)
{
    const QStringList admitted = nextToOpen(openCount, waiting, room, caller);
    for (const QString& aid : admitted)
        waiting.remove(aid);
    return admitted;
}

// After a request for `aid` that waits: lets open windows of one kind give way to more severe
// waiting warnings (util/givingway). Each one that gives way closes and waits again like any
// other, neither dealt with nor put off. Returns whether any gave way; the caller then lets the
// waiting ones in. Only a request more severe than an open window can make one give way: the
// others (a burst of lesser warnings) cost a glance at the open windows' levels.
template <typename Window>
bool giveWay(QList<Window*>& windows, util::WaitingIds& waiting, const QString& aid, int room, Caller* caller)
{
    if (!waiting.contains(aid))
        return false;
    const int level = levelNow(caller, aid);
    if (level <= 1)
        return false; // nothing is less severe
    const auto lessSevere = [&](const Window* w) { return levelNow(caller, w->aid) < level; };
    if (std::none_of(windows.cbegin(), windows.cend(), lessSevere))
        return false;
    QVector<int> waitingLevels;
    for (const QString& id : nextToOpen(0, waiting, room, caller))
        waitingLevels.append(waiting.level(id));
    QVector<int> openLevels;
    for (const Window* w : qAsConst(windows))
        openLevels.append(levelNow(caller, w->aid));
    const QVector<int> giving = util::givingWay(openLevels, waitingLevels, room);
    QList<QPair<Window*, int>> leaving; // each window with its level
    for (const int i : giving)
        leaving.append({windows[i], openLevels[i]});
    for (const auto& left : qAsConst(leaving)) {
        const QString id = left.first->aid;
        closeWindow(windows, left.first);
        waiting.append(id);
        waiting.setLevel(id, left.second);
    }
    return !leaving.isEmpty();
}

} // namespace

WarningWindows::WarningWindows(Caller* caller, QObject* parent)
    : QObject(parent)
    , caller(caller)
{
    // Queued: the page that updates the cache is running script; the windows' pages run theirs
    // once it has returned.
    connect(caller, &Caller::emergency_changed, this, &WarningWindows::showLatest, Qt::QueuedConnection);
}

WarningWindows::~WarningWindows()
{
    qDeleteAll(alarms);
    alarms.clear();
    qDeleteAll(alarmFulls);
    alarmFulls.clear();
}

void WarningWindows::requestToast(const QString& aid)
{
    if (isProcessedAlarm(caller, aid))
        return;
    if (admitNow(alarms, alarmsWaiting, aid, toastRoom()))
        openToast(aid);
    else if (giveWay(alarms, alarmsWaiting, aid, toastRoom(), caller))
        toastsClosed();
}

void WarningWindows::closeToast(const QString& aid, bool save)
{
    if (save)
        processedalarms::record(aid, levelNow(caller, aid));
    const bool waited = alarmsWaiting.remove(aid);
    const bool closed = closeFirstWithId(alarms, aid);
    if (!save && (waited || closed))
        remindLater(aid, &WarningWindows::requestToast);
    if (closed)
        toastsClosed();
}

// The toasts left slide to their places, and the waiting ones take the room.
void WarningWindows::toastsClosed()
{
    for (int k = 0; k < alarms.size(); ++k)
        alarms[k]->setIndex(k + 1);
    openWaitingToasts();
}

void WarningWindows::requestAlarmCentre(const QString& aid)
{
    if (isProcessedAlarm(caller, aid))
        return;
    if (admitNow(alarmFulls, alarmFullsWaiting, aid, alarmCentreRoom()))
        openAlarmCentre(aid);
    else if (giveWay(alarmFulls, alarmFullsWaiting, aid, alarmCentreRoom(), caller))
        openWaitingAlarmCentres();
    else
        return;
    layOutAlarmCentre();
}

void WarningWindows::closeAlarmCentre(const QString& aid, bool save)
{
    if (save)
        processedalarms::record(aid, levelNow(caller, aid));
    const bool waited = alarmFullsWaiting.remove(aid);
    const bool closed = closeFirstWithId(alarmFulls, aid);
    if (!save && (waited || closed))
        remindLater(aid, &WarningWindows::requestAlarmCentre);
    if (!closed)
        return;
    openWaitingAlarmCentres();
    layOutAlarmCentre();
}

void WarningWindows::showLatest(const QString& aid)
{
    // A page may close windows while it runs: the lists are read before any page runs.
    const QList<QPointer<Alarm>> toasts = windowsWithId(alarms, aid);
    const QList<QPointer<AlarmFull>> cards = windowsWithId(alarmFulls, aid);
    for (const QPointer<Alarm>& toast : toasts) {
        if (toast)
            toast->showLatest();
    }
    for (const QPointer<AlarmFull>& card : cards) {
        if (card)
            card->showLatest();
    }
}

void WarningWindows::beginRun()
{
    ++runs;
}

void WarningWindows::endRun(bool admit)
{
    if (runs == 0 || --runs > 0 || !admit)
        return;
    if (std::exchange(toastAdmissionDue, false))
        openWaitingToasts();
    if (std::exchange(alarmCentreAdmissionDue, false)) {
        openWaitingAlarmCentres();
        layOutAlarmCentre();
    }
}

void WarningWindows::layOutAlarmCentre()
{
    for (int i = 0; i < alarmFulls.size(); ++i)
        alarmFulls[i]->showInRow(i, alarmFulls.size());
}

void WarningWindows::openToast(const QString& aid)
{
    auto* alarm = new Alarm(aid, caller, nullptr);
    alarms.append(alarm);
    alarm->setIndex(alarms.size());
}

void WarningWindows::openAlarmCentre(const QString& aid)
{
    auto* alarmFull = new AlarmFull(aid, caller, nullptr);
    alarmFulls.append(alarmFull);
}

void WarningWindows::openWaitingToasts()
{
    if (runs > 0) {
        toastAdmissionDue = true;
        return;
    }
    dropProcessed(alarmsWaiting, caller);
    for (const QString& aid : takeAdmitted(alarms.size(), alarmsWaiting, toastRoom(), caller))
        openToast(aid);
}

void WarningWindows::openWaitingAlarmCentres()
{
    if (runs > 0) {
        alarmCentreAdmissionDue = true;
        return;
    }
    dropProcessed(alarmFullsWaiting, caller);
    for (const QString& aid : takeAdmitted(alarmFulls.size(), alarmFullsWaiting, alarmCentreRoom(), caller))
        openAlarmCentre(aid);
}

// A warning is in force while the main page holds it in the bridge's warning cache: the page
// takes it out when the server cancels it.
bool WarningWindows::warningInForce(const QString& aid) const
{
    return !caller->getEmergencyCache(aid).isEmpty();
}

// A window closed without being marked as dealt with ("later") comes back after the reminder
// delay, through the same request a page makes, so the processed list and the room still count
// then. A cancellation reaches here too, after the page has dropped the warning: it asks for
// nothing.
void WarningWindows::remindLater(const QString& aid, Reopen reopen)
{
    if (!warningInForce(aid))
        return;
    QTimer::singleShot(
        buildconfig::values().alarmRemindLaterMs, this, [this, aid, reopen] { offerReminder(aid, reopen); });
}

// The main page's do-not-disturb rule decides as for a new warning. While it says no, the reminder
// is held: it asks again once the quiet hours end (when the rule says when), as soon as the
// do-not-disturb settings change, and at the latest after another reminder delay.
void WarningWindows::offerReminder(const QString& aid, Reopen reopen)
{
    if (!warningInForce(aid) || isProcessedAlarm(caller, aid))
        return;
    const reminders::Answer answer = mayRemindNow ? mayRemindNow(aid) : reminders::Answer{};
    if (answer.now) {
        (this->*reopen)(aid);
        return;
    }
    const quint64 turn = ++reminderTurns;
    heldReminders.append(HeldReminder{aid, reopen, turn});
    const auto askAgain = [this, turn] {
        const auto held = std::find_if(
            heldReminders.begin(), heldReminders.end(), [turn](const HeldReminder& h) { return h.turn == turn; });
        if (held == heldReminders.end())
            return;
        const HeldReminder reminder = *held;
        heldReminders.erase(held);
        offerReminder(reminder.aid, reminder.reopen);
    };
    QTimer::singleShot(buildconfig::values().alarmRemindLaterMs, this, askAgain);
    if (answer.heldForMs >= 0)
        QTimer::singleShot(answer.heldForMs, this, askAgain);
}

void WarningWindows::doNotDisturbChanged()
{
    const QList<HeldReminder> held = heldReminders;
    heldReminders.clear();
    for (const HeldReminder& reminder : held)
        offerReminder(reminder.aid, reminder.reopen);
}
