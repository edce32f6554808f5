#pragma once

#include "warningwindowshell.h"

#include <QString>
#include <QWebView>

// An alarm-centre window: a frameless, always-on-top 320 x 240 window showing
// "res:alarmfull.html" for one warning id. The open windows form a centred row; every change of
// the row slides each window to its new place. It is dragged with the left mouse button; presses
// and moves also reach its page.
class AlarmFull : public QWebView
{
    Q_OBJECT

public:
    AlarmFull(QString aid, QObject* caller, QWidget* parent);
    ~AlarmFull() override;

    // The warning id of this window; the warning windows find a window by it.
    const QString aid;

    // The size of every alarm-centre window.
    static QSize windowSize();

    // Shows the window and slides it to position `index` (0-based) of a row of
    // `count` windows.
    void showInRow(int index, int count);

    // Its warning has been updated: the page shows the latest text.
    void showLatest() { shell.restartPage(); }

public slots:
    void lfinished(bool);
    void delay_loaded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    WarningWindowShell shell; // set-up, page start, closed guard, slide and drag
};
