#pragma once

#include "boundedaccessmanager.h"
#include "directorycopy.h"
#include "mainprogramrestart.h"
#include "singleinstance.h"
#include "startprogram.h"
#include "startrecovery.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QCloseEvent;
class QDir;
class QFile;
class QGridLayout;
class QLabel;
class QNetworkReply;
class QProgressBar;
class QTemporaryDir;
class QTextEdit;
class QTimer;

namespace update {

class RunDeadline;

// Whether a description is shown wrapped anywhere instead of between words: when it holds a run
// of more than `longestRun` characters without a place to break a line. Laying out one such run
// between words takes time that grows with the square of its length (a 64 KiB line froze the
// window); wrapping anywhere is linear.
bool wrapsAnywhere(const QString& description, int longestRun = 200);

// The percent-encoded `version` in place of "%1" in `urlTemplate`.
QString versionUrl(const QString& urlTemplate, const QString& version);

// Where the updater works and how a run ends: the real ones unless a test gives its own.
struct Environment
{
    QString applicationDir; // packages are installed here and nimbra is started from here
    QString runningImage; // the updater's own image, as it was when the program started
    platform::DetachedStarter starter; // starts nimbra at the end of a run
    std::function<bool()> mainProgramRunning; // whether nimbra runs (holds its single-instance lock)
    VersionRecorder recordVersion; // records a version once its package is wholly copied
    std::function<void(int)> exit; // ends the event loop with the exit code

    static Environment current();
};

} // namespace update

// The updater's window. It tries the newest few versions, newest first, until one installs (see
// update::versionsToTry): for each that is newer than the installed one it shows the version's
// description, streams its package into a private work folder, verifies the package's signature,
// unpacks it and copies it over the application directory, and records the version (or puts the
// old files back when either fails). One run at a time works on a program folder, and a run ends
// by its deadline at the latest. However the run ends, it restarts nimbra once; it says the update
// is done only when no package failed and nimbra runs (see update::finalMessage).
class Dialog : public QDialog
{
    Q_OBJECT

public:
    explicit Dialog(const QStringList& versions, QWidget* parent = nullptr,
        update::Environment environment = update::Environment::current());
    ~Dialog() override;

    // Whether the run has ended (nimbra restarted, or the user quit: nimbra is restarted when the
    // window goes). A run can end while the window is being built; the program then ends without
    // showing it.
    bool hasEnded() const { return ended; }

public slots:
    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private slots:
    void updateComplete();
    void downloadComplete();
    void downloadDataReadyRead();
    void downloadDataReadProgress(qint64, qint64);
    void httpFinish(QNetworkReply*);

private:
    void writeLog(const QString& message, int type);
    void downloadNext();
    bool copyDirectory(const QString& fromDir, const QString& toDir, bool overwrite);
    bool deleteDirectory(const QString& path);

    QString refusalOf(const QString& version, bool* failure);
    void removeLeftovers();
    bool prepareWorkFolder();
    void removeWorkFolder();
    void endOnQuit();
    void endAtDeadline();
    void restartMainProgram();
    void endRun();
    bool openDownloadFile();
    void startPackageDownload(const QString& version);
    void failDownload(const QString& reason);
    bool installPackage(const QString& version, bool* failure);
    bool unpackAndCopy(const QString& version, bool* failure);
    void removeOldImage();
    QString downloadFilePath() const;

    QGridLayout* layout;
    QTextEdit* textEdit;
    QProgressBar* progressBar;
    QLabel* label;
    QTimer* restartTimer;
    QDir* workDir = nullptr; // the folder the current package is unpacked into
    QFile* file = nullptr;
    QStringList versions;
    int index = 0;
    QString downloadUrl;
    QString descriptionUrl;
    util::BoundedAccessManager downloadManager; // both hold no more of a reply than its read buffer
    util::BoundedAccessManager descriptionManager;
    QNetworkReply* reply = nullptr;

    update::Environment environment;
    update::CopyRun copyRun;
    std::unique_ptr<QTemporaryDir> workFolder; // private to the user, one per package
    std::unique_ptr<platform::SingleInstance> leftoversLock; // held by the run that removed leftovers
    QString downloadFailure; // why the updater itself ended the current download
    int failedPackages = 0; // packages of this run that were refused or not installed
    bool ended = false;
    std::unique_ptr<platform::SingleInstance> runLock; // held for the whole run
    update::RunDeadline* deadline = nullptr;
    update::MainProgramRestart comeBack{[this] { restartMainProgram(); }}; // last: goes first
};
