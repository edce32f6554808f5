#include "dialog.h"
#include "terminationsignals.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // Every argument is a version; Qt sees the program name alone, so no version can be taken for
    // one of its options.
    QStringList versions;
    for (int i = 1; i < argc; ++i)
        versions.append(QString::fromUtf8(argv[i]));
    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);

    // A log-out or a kill ends the run cleanly: the window restarts nimbra and removes its work.
    platform::quitOnTerminationSignals();
    Dialog dialog(versions);
    if (dialog.hasEnded())
        return 0; // the run ended while the window was being built
    dialog.show();
    return app.exec();
}
