/*
 * Installs, once, a Qt message handler that drops warnings beginning with one fixed plugin notice
 * and hands every other message to the handler it replaced.
 */
#include "platformnotices.h"

#include <QString>
#include <QtGlobal>

namespace {
QtMessageHandler previousHandler = nullptr;

void filterNotices(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("This plugin does not support")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}
} // namespace

void silenceOffscreenPlatformNotices()
{
    if (!previousHandler)
        previousHandler = qInstallMessageHandler(filterNotices);
}
