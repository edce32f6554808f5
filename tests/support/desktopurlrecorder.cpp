/*
 * Registers itself as the handler for each given scheme when built, removes those handlers when
 * destroyed, and keeps every URL opened in between in opened.
 */
#include "desktopurlrecorder.h"

#include <QDesktopServices>

DesktopUrlRecorder::DesktopUrlRecorder(const QStringList& schemes)
    : schemes(schemes)
{
    for (const QString& scheme : schemes)
        QDesktopServices::setUrlHandler(scheme, this, "open");
}

DesktopUrlRecorder::~DesktopUrlRecorder()
{
    for (const QString& scheme : schemes)
        QDesktopServices::unsetUrlHandler(scheme);
}

void DesktopUrlRecorder::open(const QUrl& url)
{
    opened.append(url);
}
