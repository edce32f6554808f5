#pragma once

#include "boundedaccessmanager.h"
#include "failurelog.h"
#include "startprogram.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class QNetworkReply;

// Asks the version server whether newer versions exist: once at start and again after each failed
// or empty check, until an announcement. Only a 2xx reply is a version list; any other status is
// a failed check, and a list without a single plain version newer than the installed one is an
// empty one (said once on standard output for each such reply). A failed check is also recorded in
// the log (a repeat of the same failure at most once per buildconfig's failureRepeatLogMs), and so
// is the first check that works after a recorded failure. On the user's Yes it starts the
// updater with the announced versions that are plain and newer, and asks the program to quit. The
// installed version is the higher of the one recorded in the program folder and "ClientVersion":
// a fresh profile or a removed setting never lets an older version count as newer.
class clientupdater : public QObject
{
    Q_OBJECT

public:
    // `programDir` is where the version installed is recorded: the program's own folder unless a
    // test gives another.
    explicit clientupdater(QObject* parent, const QString& programDir = QString());

    // Starts the updater from the application directory with the announced versions. Only when it
    // was started is beginUpdate_s() emitted; returns whether it was started.
    bool startupdate();
    // The installed version, as the check sends it.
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
    void reportFailure(const QString& error);
    void reportNothingOffered(const QByteArray& body);

    QString urlTemplate;
    QString version;
    QStringList updateList;
    util::BoundedAccessManager manager; // holds no more of a reply than its read buffer
    QTimer timer;
    platform::DetachedStarter starter;
    QByteArray lastUnofferedReply; // the last reply that offered nothing, reported once
    logging::FailureLog failures;
};
