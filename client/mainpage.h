#pragma once

#include "messageboxcontent.h"

#include <QPoint>
#include <QSystemTrayIcon>
#include <QWidget>

class Browser;
class Caller;
class MainQuestions;
class MiniBrowser;
class PushButton;
class WeatherTrayIcon;
class clientupdater;

// The texts of the main window's message boxes.
namespace mainpagetexts {

// The about box's rich text with the installed version; the identifier is escaped, so it shows
// exactly as stored. A version that is not one (none recorded) is left out.
QString aboutText(const QString& identifier, const QString& version);

MessageBoxContent aboutBox(const QString& identifier, const QString& version);
MessageBoxContent updateQuestion();
MessageBoxContent autoStartQuestion();
// Said when the user agreed to update and the updater could not be started.
MessageBoxContent updaterNotStarted();

} // namespace mainpagetexts

// The main window: a frameless, translucent 670 x 490 window filled by the main web view. It puts
// the desktop client together: the tray icon, the version check, the default push server, the
// float window and the main web view, and the connections between them. It serves the tray menu,
// the page's window requests, the update question and the auto-start question.
class MainPage : public QWidget
{
    Q_OBJECT

public:
    MainPage(Caller* caller, QWidget* parent);

    // Lays out two tall fading arrow buttons at the window's left and right edges whose clicks
    // call prev() and next(). Nothing in the program calls it.
    void initNavButtons();

    WeatherTrayIcon* trayIcon() const { return tray; }
    MiniBrowser* floatWindow() const { return miniBrowser; }
    Browser* mainView() const { return browser; }
    clientupdater* versionChecker() const { return updater; }
    MainQuestions* questions() const { return asked; }

signals:
    void clickNext();
    void clickPrev();
    void setAutoStart_s(bool);
    void setDoNotDistrubAll_s(bool);

public slots:
    void next();
    void prev();
    void finish_move();
    void noticeupdate();
    void showNormalAndBringToFront();
    void trayIconActived(QSystemTrayIcon::ActivationReason);
    void showAbout();
    void noticeAutoStart();
    void setAutoStart(bool);
    void setDoNotDisturbAll(bool);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    void runScript(const QString& script);
    void storeAutoStartAnswer(bool yes);

    Caller* caller;
    PushButton* nextButton = nullptr;
    PushButton* prevButton = nullptr;
    Browser* browser = nullptr;
    clientupdater* updater = nullptr;
    QPoint dragPosition;

    WeatherTrayIcon* tray = nullptr; // no parent: lives until the process ends
    MiniBrowser* miniBrowser = nullptr;
    MainQuestions* asked = nullptr;
};
