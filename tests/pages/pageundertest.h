#pragma once

#include "pagefixture.h"
#include "recordingbridge.h"

#include <QSize>
#include <QString>
#include <QVariant>

class QWebFrame;

// One shipped page loaded at its window size, with a recording bridge that native code would
// publish as "BBCaller" after the load.
class PageUnderTest
{
public:
    // Loads `url`; publishes the bridge at once when `withBridge` is true.
    PageUnderTest(const QString& url, const QSize& size, bool withBridge = true);

    QWebFrame* frame() const;
    bool loaded() const { return loadedOk; }
    void publishBridge();

    // Runs `script` as native code does and returns its value.
    QVariant js(const QString& script) const;
    // The text content of the element with id `id`; "<missing>" when there is none.
    QString textOf(const QString& id) const;
    // Clicks the element with id `id`, as the user would.
    void click(const QString& id) const;
    // Console messages, uncaught script errors among them.
    QStringList errors() const { return page.consoleMessages; }

    RecordingWebPage page;
    RecordingBridge bridge;

private:
    bool loadedOk = false;
};

// The window size of each page of the set.
QSize pageSize(const QString& url);
