#pragma once

#include <QString>

// Cases that root would pass for the wrong reason (root reads and writes whatever the rights say)
// run, when the tests run as root, in a child of the test program that dropped to the user
// `nobody`: the same test function and data row, whose output is passed on. Put
// UNPRIVILEGED_WHEN_ROOT() first in such a test function (or data row).
namespace unprivileged {

// True when this process runs as root, so such a case must run in a child.
bool mustRunInChild();

struct ChildRun
{
    bool ran = false; // false: no child could drop to an unprivileged user; `output` says why
    bool passed = false;
    QString skipped; // the child's skip message, when it skipped the case
    QString output;
};

// Runs the test function `function` (and its data row `dataTag`, when one is given) in a child of
// this test program that dropped to the user `nobody`.
ChildRun runCase(const char* function, const char* dataTag);

// The path that starts this very program again, also for a user who may not enter the folders
// above it.
QString thisProgram();

} // namespace unprivileged

#define UNPRIVILEGED_WHEN_ROOT()                                                                                       \
    do {                                                                                                               \
        if (unprivileged::mustRunInChild()) {                                                                          \
            const unprivileged::ChildRun run                                                                           \
                = unprivileged::runCase(QTest::currentTestFunction(), QTest::currentDataTag());                        \
            if (!run.ran)                                                                                              \
                QSKIP(qPrintable(QStringLiteral("runs only as an unprivileged user, and as root no child could "       \
                                                "drop to one: ")                                                       \
                    + run.output));                                                                                    \
            QVERIFY2(run.passed, qPrintable(QStringLiteral("as the user nobody:\n") + run.output));                    \
            if (!run.skipped.isEmpty())                                                                                \
                QSKIP(qPrintable(QStringLiteral("as the user nobody: ") + run.skipped));                               \
            return;                                                                                                    \
        }                                                                                                              \
    } while (false)
