#pragma once

#include <QByteArray>
#include <QRect>
#include <QString>

namespace buildconfig {

// Every value the programs have built in. The build fills in the defaults; tests replace them
// through ScopedOverride, the one seam for shortening timeouts and pointing at local servers.
struct Values
{
    QString pushHost;
    int pushPort = 12345;
    QString updateHost;
    int updatePort = 12453;
    QString shareUrl1;
    QString shareUrl2;
    QByteArray updatePublicKeyPem; // empty: no key was built in, every package is refused

    int reconnectIntervalMs = 10000; // the push client's checkState timer
    int versionRetryMs = 60000; // a failed or empty version check is repeated after this
    // The same failure of the push connection or of the version check is recorded in the log at
    // most once in this time; repeats in between are counted in the next record.
    int failureRepeatLogMs = 60000;

    int alarmPageStartDelayMs = 1000; // a toast or alarm-centre page is started this long after each load
    int alarmFirstShowDelayMs = 1500; // a new toast waits this long before it first shows
    int windowSlideMs = 500; // toasts and alarm-centre windows slide to a new place in this time

    // Settings store: changes reach the settings file in one write this long after the first
    // change that is not yet in the file (and at quit), so the file is written at most this often.
    int settingsFlushDelayMs = 1000;

    // The clock window and the fading buttons: the lengths of their time lines, and the tick at
    // which every one of those time lines advances (Qt's default update interval).
    int clockRefreshMs = 60000; // one loop of the clock window's refresh
    int clockTransitionMs = 10; // the transparent frame between two faces of the clock window
    int buttonFadeMs = 800; // one fade in or out of a fading button
    int timeLineTickMs = 40;

    // The warning windows' own animations and reminders.
    int alarmFadeInMs = 400; // a toast fades in over this time when it first shows
    int alarmShakeMs = 1200; // and shakes around its place for this long
    int alarmRemindLaterMs = 600000; // a warning put off with "later" pops up again after this

    // Liveness of the push connection. The server sends a heartbeat after 30 s without other
    // traffic; a connection that completes no frame for silenceLimitMs is taken as broken (the
    // bytes of an unfinished frame do not count). TCP
    // keep-alive notices a dead peer even when the server sends no heartbeats.
    int silenceLimitMs = 90000;
    int keepAliveIdleSecs = 60; // idle time before the first probe
    int keepAliveIntervalSecs = 10; // between probes
    int keepAliveProbes = 3; // unanswered probes before the connection is dropped
    // The push client hands received messages on in slices and lets the event loop run (painting,
    // timers, input) between two of them. A slice lasts about readSliceMs, counting what the
    // receivers do with its messages (the main page takes them once per slice): its frame limit
    // follows the cost per frame of the slices before it (wsdk::nextSliceFrames), never above
    // readSliceFrames, and a slice stops early once readSliceMs have passed (at least one frame).
    int readSliceFrames = 2000;
    int readSliceMs = 30;

    // The updater: "%1" in the two URL templates stands for the percent-encoded version.
    QString updatePackageUrlTemplate; // the package (a ZIP archive) of a version
    QString updateDescriptionUrlTemplate; // the text that describes a version
    qint64 updatePackageMaxBytes = qint64(1) << 30; // a larger package is aborted and fails
    qint64 updateUnpackedMaxBytes = qint64(1) << 30; // a package that unpacks to more is refused
    // A version list or a description larger than this (as the program receives it, decoded) is
    // a failed request.
    qint64 updateTextMaxBytes = 64 * 1024;
    int updateTextIdleMs = 30000; // a version list or a description that receives nothing this long fails
    int updateDownloadIdleMs = 60000; // a package download that receives nothing this long fails
    // Any of the three that, from its first byte on, receives fewer than updateMinRateBytes in a
    // window of updateMinRateWindowMs fails (a server that sends a byte now and then never trips
    // the idle limit). Every real download keeps this rate; nimbra is away while the updater waits.
    int updateMinRateWindowMs = 30000;
    qint64 updateMinRateBytes = 64 * 1024;
    int updaterRestartDelayMs = 1000; // after the last package, nimbra is restarted this much later
    // nimbra quits for an update: a run of the updater stops its download and restarts nimbra
    // once this long has passed since it started, and tries at most this many versions, the
    // newest first.
    int updateDeadlineMs = 15 * 60 * 1000;
    int updateMaxVersions = 3;
    // After the last package the updater starts nimbra and says the update is done only once
    // nimbra runs (holds its single-instance lock); one that does not within this time failed.
    int updaterStartCheckMs = 10000;

    // Each script the main view runs leaves garbage that the script engine does not count towards
    // a collection; once the view has run no script for this long, that garbage is collected.
    int scriptIdleCollectMs = 5000;

    // The desktop the warning windows are laid out on: empty for the primary screen's work area
    // (what the program always uses); a test sets a desktop of its own size.
    QRect workArea;
};

// The values in force: the built-in ones unless a test has replaced them.
const Values& values();

// The values as the build configured them, whatever a test has replaced.
const Values& builtIn();

// Replaces the values in force for its lifetime (tests only). Overrides nest.
class ScopedOverride
{
public:
    explicit ScopedOverride(const Values& replacement);
    ~ScopedOverride();
    ScopedOverride(const ScopedOverride&) = delete;
    ScopedOverride& operator=(const ScopedOverride&) = delete;

private:
    const Values* previous;
    Values replacement;
};

} // namespace buildconfig
