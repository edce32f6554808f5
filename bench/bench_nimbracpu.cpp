// nimbra-bench-cpu [--program PATH] [--pages DIR] [--warnings K] [--level L] [--gap-ms G] [--quiet]
//
// The CPU time the real nimbra spends per warning, as the user runs it: the program from its
// application directory (or a copy of that directory with the page set DIR in place of its own,
// to compare page sets) on a private X server, in a network of its own, against the fake push
// server on the built-in port. Once the main page has started and settled, the program idles for
// as long as the pushes will take, which gives its idle rate; then K warnings of level L (new ids,
// Beijing, issued now) are pushed one at a time, G ms apart. Prints the program's CPU time (user
// and system, from /proc) per warning beyond the idle rate. With --quiet, do-not-disturb is on
// and no toast or card opens: the figure is the main window's alone. Must run where a network namespace can
// be made (as root, or with user namespaces).

#include "buildconfig.h"
#include "demodata.h"
#include "endtoend.h"
#include "fakehttpserver.h"
#include "fakepushserver.h"
#include "msgtype.h"
#include "nimbrahome.h"
#include "privatenamespaces.h"
#include "xvfbdisplay.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <unistd.h>

namespace {

// The CPU time (user and system) the process `pid` has used so far, in milliseconds; -1 when it
// cannot be read.
double cpuMsOf(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name, which ends with the last ')': state is the first of them,
    // utime the 12th and stime the 13th.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const double ticks = fields[11].toDouble() + fields[12].toDouble();
    return ticks * 1000.0 / double(sysconf(_SC_CLK_TCK));
}

// A copy of the application directory of `program` with the page set `pages` as its resources.
bool copyWithPages(const QString& program, const QString& pages, const QString& to)
{
    const QDir appDir = QFileInfo(program).absoluteDir();
    for (const QString& file : appDir.entryList(QDir::Files)) {
        if (!QFile::copy(appDir.filePath(file), to + QLatin1Char('/') + file))
            return false;
    }
    QFile::setPermissions(to + QLatin1Char('/') + QFileInfo(program).fileName(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return QProcess::execute(QStringLiteral("cp"), {QStringLiteral("-r"), pages, to + QStringLiteral("/resources")})
        == 0;
}

} // namespace

int main(int argc, char** argv)
{
    QString error;
    if (!enterPrivateNetwork(&error)) {
        std::fprintf(stderr, "no private network: %s\n", qPrintable(error));
        return 1;
    }
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    QCommandLineOption programOption(QStringLiteral("program"), QStringLiteral("The nimbra to run."),
        QStringLiteral("PATH"), QStringLiteral(NIMBRA_APP_DIR "/nimbra"));
    QCommandLineOption pagesOption(QStringLiteral("pages"),
        QStringLiteral("A page set (a resources folder) to run the program with instead of its own."),
        QStringLiteral("DIR"));
    QCommandLineOption warningsOption(
        QStringLiteral("warnings"), QStringLiteral("Warnings pushed (K)."), QStringLiteral("K"), QStringLiteral("30"));
    QCommandLineOption levelOption(
        QStringLiteral("level"), QStringLiteral("Their level, 1 to 4 (L)."), QStringLiteral("L"), QStringLiteral("4"));
    QCommandLineOption gapOption(QStringLiteral("gap-ms"), QStringLiteral("Time between two pushes (G)."),
        QStringLiteral("G"), QStringLiteral("1000"));
    QCommandLineOption quietOption(
        QStringLiteral("quiet"), QStringLiteral("Do-not-disturb on: no toast or card opens."));
    parser.addOptions({programOption, pagesOption, warningsOption, levelOption, gapOption, quietOption});
    parser.process(app);
    QString program = QFileInfo(parser.value(programOption)).absoluteFilePath();
    const int warnings = std::max(1, parser.value(warningsOption).toInt());
    const int level = parser.value(levelOption).toInt();
    const int gapMs = std::max(1, parser.value(gapOption).toInt());

    QTemporaryDir copy;
    if (parser.isSet(pagesOption)) {
        if (!copyWithPages(program, QFileInfo(parser.value(pagesOption)).absoluteFilePath(), copy.path())) {
            std::fprintf(stderr, "could not copy the program with the page set\n");
            return 1;
        }
        program = copy.path() + QLatin1Char('/') + QFileInfo(program).fileName();
    }

    const buildconfig::Values& built = buildconfig::builtIn();
    XvfbDisplay display(e2e::screen);
    if (!display.start()) {
        std::fprintf(stderr, "no X server: %s\n", qPrintable(display.errorString()));
        return 1;
    }
    FakePushServer push;
    FakeHttpServer versions;
    if (!push.listen(QHostAddress::LocalHost, quint16(built.pushPort)) || !versions.listen(quint16(built.updatePort))) {
        std::fprintf(stderr, "the built-in ports are taken\n");
        return 1;
    }
    versions.replyAlways(FakeHttpServer::Reply::ok(""));
    QObject::connect(
        &push, &FakePushServer::frameReceived, [&](const ClientFrame& frame) { e2e::answerClient(push, frame); });
    NimbraHome home;
    if (!home.seedSettings())
        return 1;
    if (parser.isSet(quietOption)) {
        QFile settings(home.settingsFile());
        if (!settings.open(QIODevice::Append) || settings.write("DoNotDisturbAll=true\n") < 0)
            return 1;
    }

    QProcess nimbra;
    nimbra.setProcessEnvironment(home.environment(display));
    nimbra.setWorkingDirectory(home.path(QString()));
    nimbra.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    nimbra.setStandardOutputFile(QProcess::nullDevice());
    nimbra.start(program, QStringList());
    if (!nimbra.waitForStarted(e2e::waitMs)
        || !QTest::qWaitFor([&] { return !push.framesOfType(wsdk::MSG_SUBSCRIBE_EMERGENCY).isEmpty(); }, 60000)) {
        std::fprintf(stderr, "the main page never started\n");
        return 1;
    }
    QTest::qWait(5000); // the page's first weather and drawing
    const qint64 pid = nimbra.processId();
    const int phaseMs = warnings * gapMs;

    const double idleStart = cpuMsOf(pid);
    QElapsedTimer idle;
    idle.start();
    QTest::qWait(phaseMs);
    const double idleRate = (cpuMsOf(pid) - idleStart) / double(idle.elapsed());

    const double pushStart = cpuMsOf(pid);
    QElapsedTimer pushing;
    pushing.start();
    for (int i = 0; i < warnings; ++i) {
        demo::Warning w = demo::makeWarning(e2e::beijing(), QStringLiteral("02"), level, QDateTime::currentDateTime());
        w.id = QStringLiteral("cpu-%1").arg(i);
        push.sendFrame(wsdk::MSG_EMERGENCY, 0, demo::warningText(w));
        QTest::qWait(gapMs);
    }
    const double pushCpu = cpuMsOf(pid) - pushStart;
    const double perWarning = (pushCpu - idleRate * double(pushing.elapsed())) / warnings;
    const bool stillRunning = nimbra.state() == QProcess::Running;
    nimbra.kill();
    nimbra.waitForFinished(e2e::waitMs);
    if (!stillRunning || idleStart < 0 || pushStart < 0) {
        std::fprintf(stderr, "nimbra ended during the run\n");
        return 1;
    }
    std::printf("nimbra %s%s%s\n", qPrintable(parser.value(programOption)),
        parser.isSet(pagesOption) ? qPrintable(QStringLiteral(" with the pages ") + parser.value(pagesOption)) : "",
        parser.isSet(quietOption) ? ", do-not-disturb on" : "");
    std::printf("%-58s %8.1f ms\n",
        qPrintable(QStringLiteral("level %1, %2 one at a time %3 ms apart: CPU per warning")
                       .arg(level)
                       .arg(warnings)
                       .arg(gapMs)),
        perWarning);
    std::printf("%-58s %8.1f ms/s\n", "idle CPU rate", idleRate * 1000.0);
    return 0;
}
