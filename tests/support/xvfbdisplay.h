#pragma once

#include <QColor>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QSize>
#include <QString>
#include <QVector>

// A private X server (Xvfb) for end-to-end tests of the real programs, with the looks a test
// needs: which top-level windows are on the screen (xwininfo), which one lies under a point, and
// a click at a screen position (xdotool). A real window manager (openbox) can be run on it too.
// The server picks a free display number itself and goes with the object.
class XvfbDisplay
{
public:
    struct Window
    {
        QString id; // "0x400007", the program's own window
        QString name;
        QRect geometry; // on the screen
        bool viewable = false;
        // The child of the root window that holds it: the window itself, or the frame a window
        // manager put it in.
        QString topLevel;
    };

    explicit XvfbDisplay(const QSize& screen = QSize(1280, 1024));
    ~XvfbDisplay();
    XvfbDisplay(const XvfbDisplay&) = delete;
    XvfbDisplay& operator=(const XvfbDisplay&) = delete;

    // Starts the server; false (with the reason in errorString()) when it did not come up.
    bool start();

    // Starts the window manager openbox on the server and waits until it manages the windows
    // mapped from then on; false (with the reason in errorString()) when it did not come up.
    bool startWindowManager();
    // Ends the window manager, if one runs; the windows it managed stay on the screen.
    void stopWindowManager();
    QString errorString() const { return error; }

    QString display() const { return displayName; } // ":N"
    QSize screenSize() const { return screen; }

    // `base` with DISPLAY pointing at this server and Qt told to use it.
    QProcessEnvironment environment(QProcessEnvironment base = QProcessEnvironment::systemEnvironment()) const;

    // The top-level windows, viewable or not, in stacking order with the topmost first (as
    // xwininfo lists them); a window manager's frame stands for the window it holds.
    QVector<Window> topLevelWindows() const;
    // The viewable top-level windows named `name`.
    QVector<Window> viewableWindowsNamed(const QString& name) const;
    // Moves the pointer to `screenPos` and returns the top-level window that the pointer is over
    // there (the one that gets a click); an empty window when there is none.
    Window windowAt(const QPoint& screenPos) const;
    // The viewable top-level windows of exactly `size`.
    QVector<Window> viewableWindows(const QSize& size) const;

    // Gives the desktop (the root window) the plain colour `rgb`, so that a test can tell it from
    // what a window draws.
    bool paintDesktop(QRgb rgb) const;
    // The colour on the screen at `screenPos`, as the user sees it; 0 when it cannot be read.
    QRgb pixelAt(const QPoint& screenPos) const;
    // What the screen shows in `area`, as the user sees it; a null image when it cannot be read.
    QImage grab(const QRect& area) const;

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
    QProcess windowManager;
    QString displayName;
    QString error;
};

// Parses the output of "xwininfo -root -tree" into the top-level windows, in its order: for each
// child of the root its id, name and absolute geometry; a child without a name that holds a named
// window (a window manager's frame) stands for the first of those.
QVector<XvfbDisplay::Window> parseXwininfoTree(const QByteArray& output);
