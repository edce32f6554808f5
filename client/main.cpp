// nimbra: the desktop client of the weather and warning service.

#include "caller.h"
#include "mainpage.h"
#include "pluginpath.h"
#include "singleinstance.h"
#include "startrecovery.h"
#include "symbolfont.h"
#include "terminationsignals.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

namespace {

// The page set lives in "resources" beside the program, whatever the working directory.
void registerSearchPaths()
{
    const QString appDir = QCoreApplication::applicationDirPath();
    QDir::addSearchPath(QStringLiteral("images"), appDir + QStringLiteral("/resources/images"));
    QDir::addSearchPath(QStringLiteral("html"), appDir + QStringLiteral("/resources"));
    QDir::addSearchPath(QStringLiteral("res"), appDir + QStringLiteral("/resources"));
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    platform::setPluginPaths();
    registerSearchPaths();
    util::useSymbolFamilyForToolTips();

    platform::SingleInstance instance(platform::singleInstanceLockPath(QStringLiteral("VantroSingleInstanceIdentify")));
    switch (instance.acquire()) {
    case platform::SingleInstance::Outcome::Acquired:
        break;
    case platform::SingleInstance::Outcome::AlreadyRunning:
        return 0;
    case platform::SingleInstance::Outcome::CannotTell:
        // Better two instances than none: the user asked for the program.
        std::fprintf(stderr, "nimbra: cannot tell whether another instance runs, starting anyway: %s\n",
            instance.errorString().toLocal8Bit().constData());
        break;
    }

    auto* caller = new Caller(nullptr);
    // An update that was killed mid-copy is finished (or undone) before anything reads the folder.
    update::recoverAtStart(QCoreApplication::applicationDirPath(), QStringLiteral("Error"));
    auto* mainPage = new MainPage(caller, nullptr);
    mainPage->show();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    platform::quitOnTerminationSignals(); // a log-out ends the program as its quit entry does
    QApplication::exec();

    instance.release();
    return 0;
}
