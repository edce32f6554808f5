/*
 * Lets tests load web pages from a temporary folder, or from the shipped resources, through the
 * global "html", "res" and "images" search paths. RecordingWebPage keeps what scripts print or
 * alert. The wait helpers load content and block until the frame reports the end of the load.
 */
#include "pagefixture.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QWebFrame>

FixturePages::FixturePages()
    : previousHtml(QDir::searchPaths(QStringLiteral("html")))
    , previousRes(QDir::searchPaths(QStringLiteral("res")))
    , previousImages(QDir::searchPaths(QStringLiteral("images")))
{
    QDir(dir.path()).mkpath(QStringLiteral("images"));
}

FixturePages::~FixturePages()
{
    QDir::setSearchPaths(QStringLiteral("html"), previousHtml);
    QDir::setSearchPaths(QStringLiteral("res"), previousRes);
    QDir::setSearchPaths(QStringLiteral("images"), previousImages);
}

void FixturePages::write(const QString& relativePath, const QString& content) const
{
    const QString target = dir.path() + QLatin1Char('/') + relativePath;
    QDir().mkpath(QFileInfo(target).absolutePath());
    QFile file(target);
    // A file that cannot be opened is skipped silently; a later load of it will fail.
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(content.toUtf8());
}

void FixturePages::registerSearchPaths() const
{
    // Constructing the object does not change the search paths; this call does.
    QDir::setSearchPaths(QStringLiteral("html"), {dir.path()});
    QDir::setSearchPaths(QStringLiteral("res"), {dir.path()});
    QDir::setSearchPaths(QStringLiteral("images"), {dir.path() + QStringLiteral("/images")});
}

void registerShippedPages()
{
    // NIMBRA_APP_DIR is fixed at compile time by the build.
    const QString resources = QStringLiteral(NIMBRA_APP_DIR "/resources");
    QDir::setSearchPaths(QStringLiteral("html"), {resources});
    QDir::setSearchPaths(QStringLiteral("res"), {resources});
    QDir::setSearchPaths(QStringLiteral("images"), {resources + QStringLiteral("/images")});
}

RecordingWebPage::RecordingWebPage(QObject* parent)
    : QWebPage(parent)
{ }

void RecordingWebPage::javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID)
{
    // Stored as "source:line: message".
    consoleMessages << QStringLiteral("%1:%2: %3").arg(sourceID).arg(lineNumber).arg(message);
}

void RecordingWebPage::javaScriptAlert(QWebFrame*, const QString& message)
{
    alerts << message;
}

bool loadAndWait(QWebFrame* frame, const QUrl& url, int timeoutMs)
{
    // The spy exists before the load starts, so a finish reported during the call is still caught;
    // the isEmpty() check then skips waiting.
    QSignalSpy finished(frame, &QWebFrame::loadFinished);
    frame->load(url);
    if (finished.isEmpty() && !finished.wait(timeoutMs))
        return false;
    // The first argument of the first loadFinished is its success flag; a timeout returns false
    // before reaching it.
    return finished.first().first().toBool();
}

bool setHtmlAndWait(QWebFrame* frame, const QString& html, const QUrl& baseUrl, int timeoutMs)
{
    QSignalSpy finished(frame, &QWebFrame::loadFinished);
    frame->setHtml(html, baseUrl);
    if (finished.isEmpty() && !finished.wait(timeoutMs))
        return false;
    return finished.first().first().toBool();
}
