#pragma once

#include "warningwindowshell.h"

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWebView>

class QAbstractAnimation;

// A warning toast: a frameless, always-on-top 280 x 180 window showing "res:alarm.html" for one
// warning id. Its place in the stack is set by the warning windows of the main view; the first
// placement shows it after a delay with a fade-in and a shake, later ones slide it to its new
// place. It is dragged with the left mouse button; presses and moves also reach its page.
class Alarm : public QWebView
{
    Q_OBJECT

public:
    Alarm(QString aid, QObject* caller, QWidget* parent);
    ~Alarm() override;

    // The warning id of this toast; the warning windows find a toast by it.
    const QString aid;

    // The size of every toast.
    static QSize windowSize();

    // The 1-based place in the stack; -1 until the first placement.
    int currentIndex() const { return index; }

    // Its warning has been updated: the page shows the latest text.
    void showLatest() { shell.restartPage(); }

public slots:
    void lfinished(bool);
    void setIndex(int index);
    void a_show();
    void test(QString aid);
    void delay_show();
    void delay_loaded();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPoint placePosition() const;
    void slideTo(const QPoint& target);
    void finishShowing();

    WarningWindowShell shell; // set-up, page start, closed guard, slide and drag
    int index = -1;
    QPointer<QAbstractAnimation> showing; // the first showing's fade-in and shake while they run
};
