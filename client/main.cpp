// nimbra: the desktop client of the weather and warning service.

#include "caller.h"
#include "mainpage.h"
#include "pluginpath.h"
#include "singleinstance.h"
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

    auto* instance = new platform::SingleInstance(QStringLiteral("VantroSingleInstanceIdentify"));
    switch (instance->acquire()) {
    case platform::SingleInstance::Outcome::Acquired:
        break;
    case platform::SingleInstance::Outcome::AlreadyRunning:
        delete instance;
        return 0;
    case platform::SingleInstance::Outcome::Failed:
        std::fprintf(stderr, "nimbra: cannot tell whether another instance runs: %s\n",
            instance->errorString().toLocal8Bit().constData());
        delete instance;
        return 1;
    }

    auto* caller = new Caller(nullptr);
    auto* mainPage = new MainPage(caller, nullptr);
    mainPage->show();
    QGuiApplication::setQuitOnLastWindowClosed(false);
    platform::quitOnTerminationSignals(); // a log-out ends the program as its quit entry does
    QApplication::exec();

    instance->release();
    delete instance;
    return 0;
}
