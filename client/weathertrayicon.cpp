/*
 * Builds the tray icon's context menu and turns each menu choice into a signal for the main
 * window; only quitting acts directly. The two checkable actions work both ways: a click emits the
 * new state through setAutoStart or setDoNotDisturbAll, and the owner reports the real state back
 * through the matching Label slots.
 */
#include "weathertrayicon.h"

#include <QAction>
#include <QCoreApplication>
#include <QIcon>
#include <QTextDocument>

WeatherTrayIcon::WeatherTrayIcon(QObject* parent)
    : QSystemTrayIcon(parent)
{
    // The icon starts as a fixed image until setIconAndToolTip replaces it.
    setIcon(QIcon(QStringLiteral("res:images/tray_icon/icon_weather_day_00.png")));

    autoStartAction = new QAction(tr("开机启动"), this);
    autoStartAction->setCheckable(true);
    // Both actions start unticked until setAutoStartLabel or setDoNotDisturbAllLabel reports the
    // real state.
    autoStartAction->setChecked(false);

    doNotDisturbAction = new QAction(tr("勿扰模式"), this);
    doNotDisturbAction->setCheckable(true);
    doNotDisturbAction->setChecked(false);

    menu.addSeparator();
    menu.addAction(QIcon(QStringLiteral("res:images/weather_icon/icon_weather_day_00.png")), tr("显示主窗口"), this,
        &WeatherTrayIcon::showMain);
    menu.addAction(
        QIcon(QStringLiteral("res:images/bt_desk.png")), tr("显示悬浮窗"), this, &WeatherTrayIcon::showFloat);
    menu.addSeparator();
    menu.addAction(autoStartAction);
    menu.addAction(doNotDisturbAction);
    menu.addAction(QIcon(QStringLiteral("res:images/about.png")), tr("关于"), this, &WeatherTrayIcon::showAbout);
    menu.addAction(QIcon(QStringLiteral("res:images/close.png")), tr("退出程序"), this, &WeatherTrayIcon::quitApp);

    connect(autoStartAction, &QAction::triggered, this, &WeatherTrayIcon::setAutoStart);
    connect(doNotDisturbAction, &QAction::triggered, this, &WeatherTrayIcon::setDoNotDisturbAll);

    // The menu is a member, so it lives exactly as long as the icon that shows it.
    setContextMenu(&menu);
}

void WeatherTrayIcon::showMain()
{
    emit showMain_s();
}

void WeatherTrayIcon::quitApp()
{
    setVisible(false);
    // exit(0) only makes the event loop return; the program goes on from its exec call.
    QCoreApplication::exit(0);
}

void WeatherTrayIcon::showFloat()
{
    emit showFloat_s();
}

void WeatherTrayIcon::showAbout()
{
    emit showAbout_s();
}

// A text that mightBeRichText does not take for markup passes unchanged; any other is escaped and
// wrapped by convertFromPlainText, so "<b>x" is shown as those four characters, not as bold.
QString plainToolTip(const QString& text)
{
    if (!Qt::mightBeRichText(text))
        return text;
    return Qt::convertFromPlainText(text, Qt::WhiteSpaceNoWrap);
}

void WeatherTrayIcon::setIconAndToolTip(QString icon, QString toolTip)
{
    setIcon(QIcon(icon));
    setToolTip(plainToolTip(toolTip));
}

void WeatherTrayIcon::setAutoStart(bool on)
{
    emit autoStartAction_s(on);
}

void WeatherTrayIcon::setAutoStartLabel(bool on)
{
    // Sets only the tick: setChecked does not emit triggered, so this never loops back into
    // setAutoStart.
    autoStartAction->setChecked(on);
}

void WeatherTrayIcon::setDoNotDisturbAll(bool on)
{
    emit doNotDisturbAllAction_s(on);
}

void WeatherTrayIcon::setDoNotDisturbAllLabel(bool on)
{
    doNotDisturbAction->setChecked(on);
}
