#include "unprivileged.h"

#include <QDir>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <grp.h>
#include <pwd.h>
#include <unistd.h>

namespace unprivileged {

namespace {

// Exit status of a child that could not drop its rights; it has said why on standard error.
const int cannotDrop = 126;

// Drops to the given user and group between fork and exec, so that the program runs as that user
// from its first instruction.
class DroppingProcess : public QProcess
{
public:
    DroppingProcess(uid_t uid, gid_t gid)
        : uid(uid)
        , gid(gid)
    { }

protected:
    void setupChildProcess() override
    {
        if (::setgroups(0, nullptr) == 0 && ::setresgid(gid, gid, gid) == 0 && ::setresuid(uid, uid, uid) == 0)
            return;
        const char* reason = std::strerror(errno);
        const char what[] = "cannot drop to the user nobody: ";
        (void)!::write(STDERR_FILENO, what, sizeof what - 1);
        (void)!::write(STDERR_FILENO, reason, std::strlen(reason));
        ::_exit(cannotDrop);
    }

private:
    uid_t uid;
    gid_t gid;
};

} // namespace

bool mustRunInChild()
{
    return ::geteuid() == 0;
}

QString thisProgram()
{
    // The kernel hands the program's own file to the process that starts it, whatever the
    // rights on the folders above it.
    return QStringLiteral("/proc/self/exe");
}

ChildRun runCase(const char* function, const char* dataTag)
{
    ChildRun run;
    const passwd* nobody = ::getpwnam("nobody");
    DroppingProcess child(nobody ? nobody->pw_uid : 65534, nobody ? nobody->pw_gid : 65534);
    QString testCase = QString::fromLatin1(function);
    if (dataTag && *dataTag)
        testCase += QLatin1Char(':') + QString::fromUtf8(dataTag);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), QDir::tempPath());
    env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
    child.setProcessEnvironment(env);
    child.setWorkingDirectory(QDir::tempPath());
    child.setProcessChannelMode(QProcess::MergedChannels);
    child.start(thisProgram(), {testCase});
    if (!child.waitForFinished(-1) || child.exitStatus() != QProcess::NormalExit) {
        run.output = child.errorString() + QLatin1Char('\n') + QString::fromLocal8Bit(child.readAll());
        run.ran = true;
        return run;
    }
    run.output = QString::fromLocal8Bit(child.readAll());
    run.ran = child.exitCode() != cannotDrop;
    // The case ran in the child, and passed or was skipped there.
    const QString name = QStringLiteral("::%1(%2)").arg(QString::fromLatin1(function), QString::fromUtf8(dataTag));
    for (const QString& line : run.output.split(QLatin1Char('\n'))) {
        if (child.exitCode() != 0 || !line.contains(name))
            continue;
        if (line.startsWith(QStringLiteral("PASS ")))
            run.passed = true;
        if (line.startsWith(QStringLiteral("SKIP "))) {
            run.passed = true;
            run.skipped = line.mid(line.indexOf(name) + name.size()).trimmed();
        }
    }
    return run;
}

} // namespace unprivileged
