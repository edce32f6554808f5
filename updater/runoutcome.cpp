/*
 * Decides a run's final message and lets its steps wait on a condition from the event loop. A main
 * program that does not run decides the message whatever the packages did; otherwise any failed
 * package makes the run a failure.
 */
#include "runoutcome.h"

#include "versionorder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <memory>

namespace update {

FinalMessage finalMessage(const RunOutcome& outcome)
{
    if (!outcome.mainProgramRunning)
        return FinalMessage::MainProgramNotRunning;
    return outcome.failedPackages == 0 ? FinalMessage::Done : FinalMessage::Failed;
}

QString finalStatusText(FinalMessage message)
{
    switch (message) {
    case FinalMessage::Done:
        return QCoreApplication::translate("Dialog", "更新完毕，1秒后重启客户端...");
    case FinalMessage::Failed:
        return QCoreApplication::translate("Dialog", "更新失败，1秒后重启客户端...");
    case FinalMessage::MainProgramNotRunning:
        break;
    }
    return QCoreApplication::translate("Dialog", "更新失败，客户端未能启动...");
}

QString finalLogText(FinalMessage message)
{
    QString text = finalStatusText(message);
    // Every status text ends in "...", so removing three characters leaves the sentence for the
    // log.
    text.chop(3); // the three dots
    return text;
}

bool refusalIsFailure(const QString& version, const QString& installed)
{
    if (version.isEmpty())
        return false;
    const std::optional<int> order = util::compareVersions(version, installed);
    // No value means the versions cannot be compared, which counts as a failure. A refused version
    // newer than the installed one is also a failure; an equal or older one is not.
    return !order || *order > 0;
}

void waitFor(
    QObject* context, std::function<bool()> condition, int timeoutMs, int intervalMs, std::function<void(bool)> done)
{
    if (condition()) {
        done(true);
        return;
    }
    auto* timer = new QTimer(context);
    auto elapsed = std::make_shared<QElapsedTimer>();
    elapsed->start();
    timer->setInterval(intervalMs);
    // The timer is parented to context and the connection is bound to it. If context is destroyed
    // first, the timer goes with it and done is never called. Otherwise the timer stops and
    // deletes itself, so done runs once.
    QObject::connect(timer, &QTimer::timeout, context, [=] {
        const bool held = condition();
        if (!held && !elapsed->hasExpired(timeoutMs))
            return;
        timer->stop();
        timer->deleteLater();
        done(held);
    });
    timer->start();
}

} // namespace update
