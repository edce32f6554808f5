#pragma once

#include "startprogram.h"

#include <QByteArray>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QNetworkReply;

// The pure parts of the version check, for tests to call with tables.
namespace versioncheck {

// The check URL template built in for `host` and `port`: "%1" stands for the request path word,
// "%2" for the installed version.
QString defaultUrlTemplate(const QString& host, int port);

// `urlTemplate` filled in one pass: its lowest place marker with "checkversion", the next one
// with `version` percent-encoded as a query value.
QString checkUrl(const QString& urlTemplate, const QString& version);

// The versions a reply body announces: the body up to its first NUL byte, as UTF-8, without one
// trailing line break ("\n" or "\r\n"), split at every ","; empty parts stay and nothing else is
// trimmed. An empty text announces nothing.
QStringList parseVersionList(const QByteArray& body);

// Whether `version` may be handed to the updater as an argument: ASCII letters, digits, ".", "_"
// and "-" only, not empty and not starting with "-" (which a program could take for an option).
bool isPlainVersion(const QString& version);

// The updater's arguments for `updateList`: empty entries are dropped, and so is every entry that
// is not a plain version, which also goes into `refused`.
QStringList updaterArguments(const QStringList& updateList, QStringList* refused);

} // namespace versioncheck

// Asks the version server whether newer versions exist: once at start and again after each failed
// or empty check, until an announcement. Only a 2xx reply is a version list; any other status is
// a failed check, and a list without a single plain version is an empty one. On the user's Yes it starts the updater
// with the announced versions and asks the program to quit.
class clientupdater : public QObject
{
    Q_OBJECT

public:
    explicit clientupdater(QObject* parent);

    // Starts the updater from the application directory with the announced versions. Only when it
    // was started is beginUpdate_s() emitted; returns whether it was started.
    bool startupdate();
    QString getversion() const;

    // The versions of the last announcement.
    QStringList versions() const { return updateList; }
    // Whether a repeated check is waiting on the retry timer.
    bool retryPending() const { return timer.isActive(); }
    // Starts the updater through `starter` instead of platform::startDetached (tests).
    void setStarter(platform::DetachedStarter starter);

signals:
    void newversion();
    void beginUpdate_s();

public slots:
    void startcheck();
    void check_finish(QNetworkReply* reply);

private:
    void handleReply(QNetworkReply* reply);

    QString urlTemplate;
    QString version;
    QStringList updateList;
    QNetworkAccessManager manager;
    QTimer timer;
    platform::DetachedStarter starter;
};
