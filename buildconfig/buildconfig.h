#pragma once

#include <QByteArray>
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
    int versionRequestTimeoutMs = 30000; // a version check that gets no answer gives up after this

    int alarmPageStartDelayMs = 1000; // a toast or alarm-centre page is started this long after each load
    int alarmFirstShowDelayMs = 1500; // a new toast waits this long before it first shows
    int windowSlideMs = 500; // toasts and alarm-centre windows slide to a new place in this time

    // The updater: "%1" in the two URL templates stands for the percent-encoded version.
    QString updatePackageUrlTemplate; // the package (a ZIP archive) of a version
    QString updateDescriptionUrlTemplate; // the text that describes a version
    qint64 updatePackageMaxBytes = qint64(1) << 30; // a larger package is aborted and fails
    int updateDownloadIdleMs = 60000; // a package download that receives nothing this long fails
    int updaterRestartDelayMs = 1000; // after the last package, nimbra is restarted this much later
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
