#pragma once

#include "connectionnotice.h"
#include "result.h"
#include "tcpclient.h"

#include <QString>
#include <QTimer>
#include <QVariant>
#include <QVector>
#include <QWebView>

#include <memory>

class Caller;
class WarningWindows;
namespace warningrun {
class Admission;
}

// The web view that fills the main window and shows the main page. It is the hub between the
// pages and the push connection: it holds the push client and starts it after the first load,
// publishes the bridge in the main page, turns the bridge's requests into requests to the push
// server and the server's results into settings and page calls, opens share pages, owns the
// warning windows (toasts and alarm-centre windows, see WarningWindows), and lets mouse
// events that drag the frameless main window through to it.
class Browser : public QWebView
{
    Q_OBJECT

public:
    // `caller` becomes the view's: the destructor deletes it.
    Browser(Caller* caller, QWidget* parent, const QString& callerName);
    ~Browser() override;

    // How often the view has collected its script garbage since it was created.
    int scriptGarbageCollections() const { return garbageCollections; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private slots:
    void init_client();
    void lfinished(bool);
    void send_init_info();
    void send_weather(QString areaid, double lat, double lng);
    void send_weatherDebug(QString areaid, double lat, double lng, short currSK, short debugSK);
    void send_subscribe(QString areaid, double lat, double lng);
    void send_desubscribe(QString areaid, double lat, double lng);
    void send_subscribeEmergency(QString areaArray, QString emergencyArray);
    void h_init_info(wsdk::result result);
    void h_weather(wsdk::result result);
    void h_weatherDebug(wsdk::result result);
    void h_emergency(wsdk::result result);
    void h_subscribe(wsdk::result result);
    void h_desubscribe(wsdk::result result);
    void h_subscribed(wsdk::result result);
    void h_subscribeEmergency(wsdk::result result);
    void w_alarm_new(QString aid);
    void w_alarm_close(QString aid, bool save);
    void w_weather_share(int shareType, QString shareContent, QString shareUrl);
    void w_alarm_center(QString aid);
    void w_alarm_center_close(QString aid, bool save);
    void w_popup_open(bool);
    void w_modal_open(bool);

private:
    // The texts the page takes from a bridge queue: a run of pushes handled in one turn of the
    // event loop is told to the page once per queue, and the page takes every text waiting.
    enum class Notice
    {
        Emergency,
        Weather,
    };

    void js_alert(const QString& message);
    // Runs `script` in the main page, after the notices still due (see tellPage); its value.
    QVariant runScript(const QString& script);
    QVariant evaluate(const QString& script);
    // Tells the page of a text just queued: once the push client has handed on what it read in
    // this turn of the event loop, or before any other script runs in the page, whichever
    // comes first.
    void tellPage(Notice notice);
private slots:
    void runDueNotices();

private:
    QString callerName;
    QTimer idleCollect; // runs once the view has run no script for a while
    int garbageCollections = 0;
    Caller* caller;
    tcpclient client;
    // Tells the main page whether the client's connection is live.
    ConnectionNotice connectionNotice{[this](const QString& script) { runScript(script); }};
    bool popupOpen = false;
    bool modalOpen = false;
    bool passThrough = false;
    bool initialized = false;
    QVector<Notice> dueNotices; // in the order they fell due, each once
    // The warning toasts and alarm-centre windows the pages ask for; the four warning slots
    // forward to it.
    std::unique_ptr<WarningWindows> warningWindows;
    // When the room the page's runs free is filled.
    std::unique_ptr<warningrun::Admission> admission;

    // Initialisation requests this view wrote: one is waiting for its reply, or the last reply
    // since the latest login was empty. Either way the view does not ask again, so that a page
    // that asks for the data whenever it is told of it cannot start an endless request loop.
    bool initRequestPending = false;
    bool emptyInitReplySinceLogin = false;
};
