#pragma once

#include <QString>

#include <functional>

class QObject;

namespace update {

// How a run of the updater went, as far as its last words depend on it.
struct RunOutcome
{
    int failedPackages = 0; // refused, not downloaded, not copied or not recorded
    bool mainProgramRunning = false; // nimbra was started and runs
};

// The last words of a run: done only when every package was installed and recorded and nimbra
// runs again.
enum class FinalMessage
{
    Done,
    Failed,
    MainProgramNotRunning,
};

FinalMessage finalMessage(const RunOutcome& outcome);

// The status line that shows the final message, and its record in the log.
QString finalStatusText(FinalMessage message);
QString finalLogText(FinalMessage message);

// Whether a version the updater does not install makes the run a failure. An empty entry names
// no package, and a version that is not newer than the installed one is moot (installing a newer
// one first makes the older ones of the list moot): both are skipped. A version that cannot be
// compared is refused, and that is a failure.
bool refusalIsFailure(const QString& version, const QString& installed);

// Calls `done` with true as soon as `condition` holds, or with false once `timeoutMs` have
// passed without it; looks at once and then every `intervalMs`, from the event loop of `context`.
void waitFor(
    QObject* context, std::function<bool()> condition, int timeoutMs, int intervalMs, std::function<void(bool)> done);

} // namespace update
