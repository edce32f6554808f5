#include "dialog.h"

#include "buildconfig.h"
#include "cappedreply.h"
#include "installedversion.h"
#include "installjournal.h"
#include "log.h"
#include "packagecontents.h"
#include "packagesignature.h"
#include "programnames.h"
#include "rundeadline.h"
#include "runlock.h"
#include "runoutcome.h"
#include "settings.h"
#include "singleinstance.h"
#include "textescape.h"
#include "versionorder.h"
#include "versionselection.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGridLayout>
#include <QLabel>
#include <QMessageBox>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProgressBar>
#include <QTemporaryDir>
#include <QTextBoundaryFinder>
#include <QTextEdit>
#include <QTimer>
#include <QUrl>

namespace update {

namespace {

// The network stack keeps at most this much of a package in memory before it is written out.
const qint64 readBufferSize = 256 * 1024;

QString workFolderTemplate()
{
    return QDir::tempPath() + QLatin1Char('/') + workFolderPrefix() + QStringLiteral("XXXXXX");
}

} // namespace

bool wrapsAnywhere(const QString& description, int longestRun)
{
    QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, description);
    int previous = 0;
    for (int at = breaks.toNextBoundary(); at >= 0; at = breaks.toNextBoundary()) {
        if (at - previous > longestRun)
            return true;
        previous = at;
    }
    return description.size() - previous > longestRun;
}

QString versionUrl(const QString& urlTemplate, const QString& version)
{
    return urlTemplate.arg(util::percentEncodeQueryValue(version));
}

Environment Environment::current()
{
    Environment environment;
    environment.applicationDir = QCoreApplication::applicationDirPath();
    environment.runningImage = QCoreApplication::applicationFilePath();
    environment.starter = platform::startDetached;
    environment.mainProgramRunning = [] {
        return platform::isLockHeld(platform::singleInstanceLockPath(QStringLiteral("VantroSingleInstanceIdentify")));
    };
    environment.recordVersion = versionRecorder(environment.applicationDir);
    environment.exit = [](int code) { QCoreApplication::exit(code); };
    return environment;
}

} // namespace update

Dialog::Dialog(const QStringList& versions, QWidget* parent, update::Environment environment)
    : QDialog(parent)
    , versions(versions)
    , environment(std::move(environment))
{
    textEdit = new QTextEdit(tr("正在获取更新日志..."));
    textEdit->setReadOnly(true);
    progressBar = new QProgressBar;
    label = new QLabel(tr("正在下载..."));
    layout = new QGridLayout(this);
    layout->addWidget(textEdit, 0, 0, 1, 1);
    layout->addWidget(progressBar, 1, 0, 1, 1);
    layout->addWidget(label, 2, 0, 1, 1);
    resize(400, 300);
    setWindowTitle(tr("Varnoth升级助手"));

    logging::configure(this->environment.applicationDir + QStringLiteral("/log4qt.properties"));

    const buildconfig::Values& values = buildconfig::values();
    restartTimer = new QTimer(this);
    restartTimer->setSingleShot(true);
    restartTimer->setInterval(values.updaterRestartDelayMs);
    connect(restartTimer, &QTimer::timeout, this, &Dialog::updateComplete);
    deadline = new update::RunDeadline(values.updateDeadlineMs, this);
    connect(deadline, &update::RunDeadline::passed, this, &Dialog::endAtDeadline);
    QStringList left;
    this->versions = update::versionsToTry(versions, values.updateMaxVersions, &left);
    if (!left.isEmpty())
        writeLog(
            QStringLiteral("只尝试最新的%1个版本，另有%2个不予下载").arg(values.updateMaxVersions).arg(left.size()), 0);

    downloadUrl = values.updatePackageUrlTemplate;
    descriptionUrl = values.updateDescriptionUrlTemplate;
    copyRun.log = [this](const QString& message, int type) { writeLog(message, type); };
    copyRun.runningImage = this->environment.runningImage;
    const update::Environment current = update::Environment::current();
    if (!this->environment.mainProgramRunning)
        this->environment.mainProgramRunning = current.mainProgramRunning;
    if (!this->environment.recordVersion)
        this->environment.recordVersion = update::versionRecorder(this->environment.applicationDir);
    index = 0;
    connect(&descriptionManager, &QNetworkAccessManager::finished, this, &Dialog::httpFinish);
    // Ended from outside (SIGTERM at log-out, say): nimbra, which quit for the update, comes back.
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &Dialog::endOnQuit);
    QString lockProblem;
    runLock = update::takeRunLock(this->environment.applicationDir, &lockProblem);
    if (!lockProblem.isEmpty())
        writeLog(QStringLiteral("无法锁定程序目录，继续更新：") + lockProblem, 1);
    if (!runLock) {
        writeLog(QStringLiteral("另一个更新程序正在更新%1，本次不更新").arg(this->environment.applicationDir), 1);
        updateComplete();
        return;
    }
    removeLeftovers();
    downloadNext();
}

Dialog::~Dialog()
{
    // The managers take their replies with them; none of those may call back into this window.
    descriptionManager.disconnect(this);
    if (reply)
        reply->disconnect(this);
    delete file;
    delete workDir;
}

void Dialog::writeLog(const QString& message, int type)
{
    const logging::Logger logger(QStringLiteral("Update"));
    if (type == 1)
        logger.error(message);
    else if (type == 2)
        logger.debug(message);
    else
        logger.info(message);
}

void Dialog::closeEvent(QCloseEvent* event)
{
    if (ended) {
        event->accept();
        return;
    }
    const QMessageBox::StandardButton answer
        = QMessageBox::question(this, tr("退出程序"), tr("正在进行更新，强制退出会导致更新失败，是否要强制退出？"),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
    if (answer != QMessageBox::Yes || ended) {
        // The run may have ended while the question was open; it then ends the program anyway.
        event->setAccepted(ended);
        return;
    }
    ended = true; // no further version recorded; nimbra is restarted when the window goes
    event->accept();
    environment.exit(0);
}

void Dialog::reject()
{
    close();
}

// ---- download ------------------------------------------------------------------------------

void Dialog::downloadNext()
{
    writeLog(QStringLiteral("共有") + QString::number(versions.size()) + QStringLiteral("个更新包需要下载"), 0);
    if (index >= versions.size() || deadline->hasPassed()) {
        endRun();
        return;
    }
    const QString version = versions.at(index);
    bool failure = false;
    const QString refusal = refusalOf(version, &failure);
    if (!refusal.isEmpty()) {
        writeLog(refusal, 1);
        if (failure)
            ++failedPackages;
        ++index;
        downloadNext();
        return;
    }
    const buildconfig::Values& built = buildconfig::values();
    QNetworkReply* description = descriptionManager.get(
        QNetworkRequest(QUrl(update::versionUrl(descriptionUrl, version), QUrl::TolerantMode)));
    util::CappedReply* capped = util::CappedReply::attach(description, built.updateTextMaxBytes);
    capped->limitTime({built.updateTextIdleMs, built.updateMinRateWindowMs, built.updateMinRateBytes});
    capped->collectBody();
    if (!prepareWorkFolder() || !openDownloadFile()) {
        updateComplete();
        return;
    }
    startPackageDownload(version);
}

// Why the updater does not even fetch `version`, or an empty text when it may be installed. Only a
// version newer than the one installed is: a server (or anyone on the way to it) must not put back
// an older one, whatever packages signed for it exist.
QString Dialog::refusalOf(const QString& version, bool* failure)
{
    if (version.isEmpty())
        return QStringLiteral("版本号为空，跳过该更新包");
    // Recorded in the program folder and in the user's settings: either may be missing (a fresh
    // profile, another user of the same folder), and neither may let an older version back in.
    const QString installed = util::higherVersion(util::readInstalledVersion(environment.applicationDir),
        Settings::instance().value(QStringLiteral("ClientVersion"), QStringLiteral(".zip")).toString());
    *failure = update::refusalIsFailure(version, installed);
    if (!util::isNewerVersion(version, installed))
        return QStringLiteral("更新包%1不比已安装的版本%2新，不予安装").arg(version, installed);
    return QString();
}

// What runs that were killed left behind: an install they did not finish (finished or undone
// now), their work folders (only this user's, never through a link) and the half-written copies
// in the application directory. Only one run at a time does this, so that no run removes the
// folder of another that is still working.
void Dialog::removeLeftovers()
{
    leftoversLock = std::make_unique<platform::SingleInstance>(update::leftoversLockPath());
    if (leftoversLock->acquire() != platform::SingleInstance::Outcome::Acquired)
        return;
    update::cleanUpAfterKilledRuns(environment.applicationDir, QDir::tempPath(), environment.recordVersion,
        [this](const QString& message, int type) { writeLog(message, type); });
}

// Every package gets a folder of its own: nothing a failed package left can reach the next one.
bool Dialog::prepareWorkFolder()
{
    auto folder = std::make_unique<QTemporaryDir>(update::workFolderTemplate());
    if (!folder->isValid()) {
        writeLog(QStringLiteral("创建临时下载目录：") + update::workFolderTemplate(), 0);
        writeLog(QStringLiteral("创建临时下载目录失败：") + update::workFolderTemplate(), 0);
        return false;
    }
    writeLog(QStringLiteral("创建临时下载目录：") + folder->path(), 0);
    workFolder = std::move(folder);
    delete workDir;
    workDir = new QDir(workFolder->filePath(QStringLiteral("package")));
    return true;
}

QString Dialog::downloadFilePath() const
{
    return workFolder->filePath(QStringLiteral("temp"));
}

bool Dialog::openDownloadFile()
{
    const QString path = downloadFilePath();
    if (QFile::exists(path) && !QFile::remove(path)) {
        writeLog(QStringLiteral("删除临时文件失败：") + path, 1);
        return false;
    }
    file = new QFile(path);
    writeLog(QStringLiteral("创建临时文件：") + path, 0);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        writeLog(QStringLiteral("无法创建临时文件：") + file->fileName(), 1);
        delete file;
        file = nullptr;
        return false;
    }
    return true;
}

void Dialog::startPackageDownload(const QString& version)
{
    const QString position = QString::number(index + 1);
    writeLog(QStringLiteral("正在下载第") + position + QStringLiteral("个更新包：") + version, 0);
    label->setText(
        QStringLiteral("正在下载第 ") + position + QStringLiteral(" 个更新包：") + version + QStringLiteral("..."));
    downloadFailure.clear();
    const buildconfig::Values& built = buildconfig::values();
    reply = downloadManager.get(QNetworkRequest(QUrl(update::versionUrl(downloadUrl, version), QUrl::TolerantMode)));
    // A server that stops or sends a byte now and then would otherwise keep the updater (and
    // nimbra, which has quit for it) waiting for ever.
    util::CappedReply::attach(reply, built.updatePackageMaxBytes, update::readBufferSize)
        ->limitTime({built.updateDownloadIdleMs, built.updateMinRateWindowMs, built.updateMinRateBytes});
    connect(reply, &QNetworkReply::finished, this, &Dialog::downloadComplete);
    connect(reply, &QNetworkReply::readyRead, this, &Dialog::downloadDataReadyRead);
    connect(reply, &QNetworkReply::downloadProgress, this, &Dialog::downloadDataReadProgress);
}

void Dialog::httpFinish(QNetworkReply* descriptionReply)
{
    descriptionReply->deleteLater();
    util::CappedReply* capped = util::CappedReply::of(descriptionReply);
    if (!capped) // not one of ours: put it under the cap now
        capped = util::CappedReply::attach(descriptionReply, buildconfig::values().updateTextMaxBytes);
    const QByteArray body = capped->body();
    // A failed description (an error, or larger than the cap) leaves the text as it was.
    if (capped->exceeded() || descriptionReply->error() != QNetworkReply::NoError)
        return;
    const int nul = body.indexOf('\0');
    // A server text, shown as it stands: never as markup.
    const QString text = QString::fromUtf8(nul < 0 ? body : body.left(nul));
    textEdit->setWordWrapMode(
        update::wrapsAnywhere(text) ? QTextOption::WrapAnywhere : QTextOption::WrapAtWordBoundaryOrAnywhere);
    textEdit->setPlainText(text);
}

void Dialog::downloadDataReadyRead()
{
    if (!file || !reply || !downloadFailure.isEmpty())
        return;
    QNetworkReply* current = reply;
    // Over the cap the reply is aborted, and downloadComplete() has run before read() returns.
    const QByteArray chunk = util::CappedReply::of(current)->read();
    if (reply != current || chunk.isEmpty())
        return;
    if (file->write(chunk) != chunk.size())
        failDownload(QStringLiteral("the download file cannot be written: ") + file->errorString());
}

void Dialog::downloadDataReadProgress(qint64 bytesReceived, qint64 bytesTotal)
{
    if (bytesTotal > buildconfig::values().updatePackageMaxBytes) {
        failDownload(
            QStringLiteral("the package is larger than %1 bytes").arg(buildconfig::values().updatePackageMaxBytes));
        return;
    }
    progressBar->setMaximum(int(bytesTotal));
    progressBar->setValue(int(bytesReceived));
}

// Ends the current download as failed; its finished() then leads to downloadComplete().
void Dialog::failDownload(const QString& reason)
{
    if (!reply || !downloadFailure.isEmpty())
        return;
    downloadFailure = reason;
    reply->abort();
}

// ---- installation and restart --------------------------------------------------------------

void Dialog::downloadComplete()
{
    writeLog(QStringLiteral("下载完毕"), 0);
    const bool written = file->flush();
    file->close();
    QString failure = downloadFailure;
    const util::CappedReply* capped = util::CappedReply::of(reply);
    if (failure.isEmpty() && capped && capped->exceeded())
        failure = capped->exceededText();
    if (failure.isEmpty() && reply->error() != QNetworkReply::NoError)
        failure = reply->errorString();
    if (failure.isEmpty() && !written)
        failure = QStringLiteral("the download file cannot be written: ") + file->errorString();
    reply->deleteLater();
    reply = nullptr;
    const QString version = versions.at(index);
    bool installed = false;
    if (failure.isEmpty()) {
        bool counts = true; // a package found moot right before its copy is no failure
        installed = installPackage(version, &counts);
        if (!installed && counts)
            ++failedPackages;
    } else {
        writeLog(QStringLiteral("下载更新包%1失败：%2").arg(version, failure), 1);
        ++failedPackages;
    }
    delete file;
    file = nullptr;
    removeWorkFolder();
    // The versions come newest first: once one is installed, the older ones are moot.
    index = installed ? versions.size() : index + 1;
    downloadNext();
}

bool Dialog::installPackage(const QString& version, bool* failure)
{
    const update::SignatureCheck check
        = update::verifyPackageFile(downloadFilePath(), version, buildconfig::values().updatePublicKeyPem);
    if (check != update::SignatureCheck::Valid) {
        writeLog(QStringLiteral("更新包%1未通过校验：%2").arg(version, update::signatureCheckText(check)), 1);
        return false;
    }
    writeLog(QStringLiteral("写入数据完毕，开始解压"), 0);
    label->setText(QStringLiteral("下载完毕，正在更新 ") + version + QStringLiteral(" ..."));
    QCoreApplication::processEvents();
    const bool installed = unpackAndCopy(version, failure);
    if (!installed) {
        // A failed package leaves nothing for the next one, unless the next start still needs
        // its tree to settle the install.
        if (update::installPending(environment.applicationDir))
            workFolder->setAutoRemove(false);
        else
            deleteDirectory(workDir->path());
        return false;
    }
    writeLog(QStringLiteral("更新文件移动完毕，删除临时目录"), 0);
    if (deleteDirectory(workDir->path()))
        writeLog(QStringLiteral("删除临时目录成功"), 0);
    else
        writeLog(QStringLiteral("删除临时目录失败"), 1);
    label->setText(version + QStringLiteral(" 更新完毕..."));
    QCoreApplication::processEvents();
    return true;
}

bool Dialog::unpackAndCopy(const QString& version, bool* failure)
{
    QString reason;
    const bool unpacked = update::unpackPackage(
        downloadFilePath(), workDir->path(), buildconfig::values().updateUnpackedMaxBytes, &reason);
    writeLog(QStringLiteral("清理临时下载文件：") + downloadFilePath(), 0);
    file->remove();
    if (!unpacked) {
        writeLog(QStringLiteral("更新包%1无法安装：%2").arg(version, reason), 1);
        return false;
    }
    // The installed version may have changed since the package was asked for (another user's
    // update of the same folder, say): an older package never lands over a newer version, and
    // one that is not newer than it is moot.
    bool counts = true;
    const QString refusal = refusalOf(version, &counts);
    if (!refusal.isEmpty()) {
        writeLog(refusal, 1);
        *failure = counts;
        return false;
    }
    // Copied and recorded, or put back as it was.
    return update::installTree(workDir->path(), environment.applicationDir, version, copyRun, environment.recordVersion)
        == update::InstallResult::Installed;
}

bool Dialog::copyDirectory(const QString& fromDir, const QString& toDir, bool overwrite)
{
    return update::copyDirectory(fromDir, toDir, overwrite, copyRun);
}

bool Dialog::deleteDirectory(const QString& path)
{
    return update::deleteDirectory(path);
}

void Dialog::removeWorkFolder()
{
    if (workFolder && workFolder->autoRemove() && !workFolder->remove())
        writeLog(QStringLiteral("删除临时目录失败：") + workFolder->path(), 1);
    workFolder.reset();
}

void Dialog::endOnQuit()
{
    if (ended)
        return;
    ended = true;
    writeLog(QStringLiteral("更新被中断"), 1);
    restartTimer->stop();
    if (reply) {
        reply->disconnect(this);
        reply->abort();
    }
    delete file;
    file = nullptr;
    removeWorkFolder();
    comeBack.run();
}

void Dialog::endAtDeadline()
{
    if (ended)
        return;
    writeLog(deadline->text(), 1);
    // The download's end leads to downloadNext(), which ends the run; a copy under way is
    // finished first and then does the same.
    failDownload(deadline->text());
}

// After the last package (or at the deadline): nimbra is started, and the run says it is done
// only once nimbra runs.
void Dialog::endRun()
{
    comeBack.run();
    const int waitMs = buildconfig::values().updaterStartCheckMs;
    update::waitFor(this, environment.mainProgramRunning, waitMs, qMin(100, waitMs), [this](bool running) {
        const update::FinalMessage message = update::finalMessage({failedPackages, running});
        if (message == update::FinalMessage::MainProgramNotRunning)
            writeLog(QStringLiteral("重启客户端后客户端未在运行"), 1);
        writeLog(update::finalLogText(message), 0);
        label->setText(update::finalStatusText(message));
        restartTimer->start();
    });
}

void Dialog::restartMainProgram()
{
    const QString mainProgram = environment.applicationDir + QLatin1Char('/') + platform::mainProgramFileName();
    QString error;
    if (!environment.starter(mainProgram, QStringList(), &error))
        writeLog(QStringLiteral("重启客户端出错，请检查客户端是否存在"), 1);
    removeOldImage();
}

void Dialog::updateComplete()
{
    if (ended)
        return;
    ended = true;
    restartTimer->stop();
    comeBack.run();
    writeLog(QStringLiteral("更新结束"), 0);
    removeWorkFolder();
    environment.exit(0);
}

// The running image was kept aside when a package replaced it; nimbra has been started, so the
// old image goes now (Linux lets a running program's file be deleted), but only when a new image
// is in its place: without one, the old image goes back, so that the program keeps an updater.
void Dialog::removeOldImage()
{
    const QString old = environment.runningImage + QStringLiteral(".old");
    const QFileInfo info(old);
    if (!info.exists() && !info.isSymLink())
        return;
    const QFileInfo image(environment.runningImage);
    if (!image.isFile() || image.isSymLink()) {
        writeLog(QStringLiteral("新版本updater不存在，恢复旧版本：") + old, 1);
        if (image.isSymLink())
            QFile::remove(environment.runningImage);
        if (!QFile::rename(old, environment.runningImage))
            writeLog(QStringLiteral("恢复旧版本updater失败：") + old, 1);
        return;
    }
    writeLog(QStringLiteral("删除旧版本updater：") + old, 0);
    if (!QFile::remove(old))
        writeLog(QStringLiteral("删除文件失败：") + old, 1);
}
