#pragma once

#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

// A private X server (Xvfb) for end-to-end tests of the real programs, with the two looks a test
// needs: which top-level windows are on the screen (xwininfo) and a click at a screen position
// (xdotool). The server picks a free display number itself and goes with the object.
class XvfbDisplay
{
public:
    struct Window
    {
        QString id; // "0x400007"
        QString name;
        QRect geometry; // on the screen
        bool viewable = false;
    };

    explicit XvfbDisplay(const QSize& screen = QSize(1280, 1024));
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Starts the server; false (with the reason in errorString()) when it did not come up.
    bool start();
    QString errorString() const { return error; }

    QString display() const { return displayName; } // ":N"
    QSize screenSize() const { return screen; }

    // `base` with DISPLAY pointing at this server and Qt told to use it.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // The windows directly under the root window, viewable or not, in stacking order with the
    // topmost first (as xwininfo lists them).
    QVector<Window> topLevelWindows() const;
    // The viewable top-level windows of exactly `size`.
    QVector<Window> viewableWindows(const QSize& size) const;

    // Moves the pointer to `screenPos` and clicks the left button there.
    bool click(const QPoint& screenPos) const;
    // Gives the window (an id as topLevelWindows() has it) the keyboard focus and types `key` there,
    // for example "y" (a message box takes a button's mnemonic without Alt).
    bool typeKey(const QString& windowId, const QString& key) const;
    // Double-clicks the left button at `screenPos`.
    bool doubleClick(const QPoint& screenPos) const;

private:
    // Runs a tool against this display and returns its standard output (empty on failure).
    QByteArray run(const QString& program, const QStringList& arguments, bool* ok = nullptr) const;
    bool isViewable(const QString& id) const;

    QSize screen;
    QProcess server;
    QString displayName;
    QString error;
};

// Parses the child lines of "xwininfo -root -children": id, name and the absolute geometry.
QVector<XvfbDisplay::Window> parseXwininfoChildren(const QByteArray& output);
