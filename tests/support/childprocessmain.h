#pragma once

#include <QCoreApplication>
#include <QtTest>

// The main() of a test executable that is also the child process some of its tests start: when
// `isChild` holds, `child` runs instead of the tests (and makes its own application object).
// The tests run with an application object of type `App` (QApplication for widget tests).
template <typename Test, typename App = QCoreApplication>
int testOrChildMain(int argc, char** argv, bool isChild, int (*child)(int, char**))
{
    if (isChild)
        return child(argc, argv);
    App app(argc, argv);
    Test test;
    return QTest::qExec(&test, argc, argv);
}
