#pragma once

#include <QMenu>
#include <QString>
#include <QSystemTrayIcon>

class QAction;

// The tooltip for a text from the page (a place name and weather from the server): a text that Qt
// would take for rich text is wrapped so that it shows as written, never as markup.
QString plainToolTip(const QString& text);

// The program's icon in the notification area. Its icon and tooltip follow the weather the main
// page chooses; its menu only emits signals (or, for quitting, ends the event loop), which the
// main window connects.
class WeatherTrayIcon : public QSystemTrayIcon
{
    Q_OBJECT

public:
    explicit WeatherTrayIcon(QObject* parent);

signals:
    void showMain_s();
    void quitApp_s();
    void showFloat_s();
    void showAbout_s();
    void autoStartAction_s(bool);
    void doNotDisturbAllAction_s(bool);

public slots:
    void showMain();
    void quitApp();
    void showFloat();
    void showAbout();
    void setIconAndToolTip(QString, QString);
    void setAutoStart(bool);
    void setAutoStartLabel(bool);
    void setDoNotDisturbAll(bool);
    void setDoNotDisturbAllLabel(bool);

private:
    QMenu menu;
    QAction* autoStartAction;
    QAction* doNotDisturbAction;
};
