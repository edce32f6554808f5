#pragma once

#include "buildconfig.h"

#include <QObject>
#include <QString>

#include <memory>

class FixturePages;
class QWebView;

// The checks that hold alike for the warning toast and the alarm-centre window: each starts its
// own local page with the exact id and the bridge after every load (also after a failed one), a
// page that navigated away gets no bridge, and links open in the desktop browser only. A test class derives from this
// one, says how to build its window, and adds the checks of its own kind; Qt Test runs the inherited test functions
// first.
//
// The fixture: a plain QObject named "test bridge" as the bridge, the recording warning pages of
// warningpages.h in fresh search paths, and shortened delays.
class WarningWindowTest : public QObject
{
    Q_OBJECT

public:
    // `pageFile` is the window's page in the page set ("alarm.html"), `pageTitle` the text the
    // recording version of it shows.
    WarningWindowTest(const QString& pageFile, const QString& pageTitle);
    ~WarningWindowTest() override;

    static constexpr int waitMs = 15000;

    // The warning windows' delays, shortened so that the tests do not sit through the real ones.
    static buildconfig::Values shortDelays();

protected:
    // A new window of the kind under test for `aid`, with `bridge` as its bridge and no parent.
    virtual std::unique_ptr<QWebView> createWindow(const QString& aid, QObject* bridge) = 0;
    // The id the window says it shows.
    virtual QString idOf(const QWebView* window) const = 0;

    QObject bridge;
    std::unique_ptr<FixturePages> pages;

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pageStartsWithTheExactId_data();
    void pageStartsWithTheExactId();
    void everyLoadStartsThePageAgain();
    void pageThatNavigatedAwayGetsNoBridge();
    void pageThatFailedToLoadStillGetsTheBridge();
    void linksOpenInTheDesktopBrowserOnly();
    void staysAboveOtherWindows();

private:
    const QString pageFile;
    const QString pageTitle;
    std::unique_ptr<buildconfig::ScopedOverride> delays;
};
