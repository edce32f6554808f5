#pragma once

#include <QPoint>
#include <QPointer>
#include <QString>
#include <QWebView>

class QAbstractAnimation;

// The script that starts a warning page for the id `aid`: the page's global AID holds exactly the
// id, then its w_alarm_new() runs. Toasts and alarm-centre windows run the same call.
QString alarmPageStartScript(const QString& aid);

// Starts the warning page of `view` for the id `aid`, but only while the view still shows its own
// local `page`: publishes `caller` there as "BBCaller" and runs the start script. A page that has
// navigated elsewhere gets neither.
void startWarningPage(QWebView* view, const QUrl& page, QObject* caller, const QString& aid);

// A warning toast: a frameless, always-on-top 280 x 180 window showing "res:alarm.html" for one
// warning id. Its place in the stack is set by the main view; the first placement shows it after
// a delay with a fade-in and a shake, later ones slide it to its new place. It is dragged with the
// left mouse button; presses and moves also reach its page.
class Alarm : public QWebView
{
    Q_OBJECT

public:
    Alarm(QString aid, QObject* caller, QWidget* parent);
    ~Alarm() override;

    // The warning id of this toast; the main view finds a toast by it.
    const QString aid;

    // The size of every toast.
    static QSize windowSize();

    // The 1-based place in the stack; -1 until the first placement.
    int currentIndex() const { return index; }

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

    QPoint dragPosition;
    QObject* caller;
    int index = -1;
    bool closed = false; // closed by the main view: its pending timers must not show or start it
    QPointer<QAbstractAnimation> showing; // the first showing's fade-in and shake while they run
};
