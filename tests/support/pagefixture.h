#pragma once

#include <QDir>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QUrl>
#include <QVariant>
#include <QWebPage>

class QWebFrame;

// A folder of fixture pages that the "html:", "res:" and "images:" prefixes point to while the
// object lives, laid out like the application's resources folder.
class FixturePages
{
public:
    FixturePages();
    ~FixturePages();

    // Writes `content` (UTF-8) to `relativePath` inside the folder, creating sub-folders.
    void write(const QString& relativePath, const QString& content) const;

    // Points the search paths at this folder: "html" and "res" at its root, "images" at images/.
    void registerSearchPaths() const;

    QString path() const { return dir.path(); }

private:
    QTemporaryDir dir;
    QStringList previousHtml, previousRes, previousImages;
};

// Points the search paths at the page set the build laid into the application directory.
void registerShippedPages();

// A QWebPage that keeps what its scripts say: console messages (uncaught errors among them) and
// alert texts.
class RecordingWebPage : public QWebPage
{
    Q_OBJECT

public:
    explicit RecordingWebPage(QObject* parent = nullptr);

    QStringList consoleMessages;
    QStringList alerts;

protected:
    void javaScriptConsoleMessage(const QString& message, int lineNumber, const QString& sourceID) override;
    void javaScriptAlert(QWebFrame* frame, const QString& message) override;
};

// Loads `url` into `frame` and waits (at most `timeoutMs`) for the load to finish.
// Returns whether the load finished successfully.
bool loadAndWait(QWebFrame* frame, const QUrl& url, int timeoutMs = 10000);

// Sets `html` as the content of `frame` (base URL `baseUrl`) and waits for the load.
bool setHtmlAndWait(QWebFrame* frame, const QString& html, const QUrl& baseUrl = QUrl(), int timeoutMs = 10000);
