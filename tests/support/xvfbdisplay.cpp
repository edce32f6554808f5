#include "xvfbdisplay.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {
const int toolTimeoutMs = 30000;

// Opens the lock below. Users who do not run as root share one folder for compiled keymaps, so
// the lock is shared by every user of the machine: the first creates it readable by all, and a
// read-only descriptor takes the lock as well. Should it still not open (a file of another user
// that others may not read), the user's own lock at least keeps the user's own starts apart.
int openStartLock()
{
    const QString shared = QDir::tempPath() + QStringLiteral("/nimbra-xvfb-start.lock");
    const int flags = O_CLOEXEC | O_NOFOLLOW;
    int fd = open(QFile::encodeName(shared).constData(), O_RDWR | O_CREAT | flags, 0644);
    struct stat status;
    if (fd >= 0 && fstat(fd, &status) == 0 && status.st_uid == geteuid())
        fchmod(fd, 0644); // whatever the umask took away
    if (fd < 0)
        fd = open(QFile::encodeName(shared).constData(), O_RDONLY | flags);
    if (fd < 0) {
        const QString own = QDir::tempPath() + QStringLiteral("/nimbra-xvfb-start-%1.lock").arg(geteuid());
        fd = open(QFile::encodeName(own).constData(), O_RDWR | O_CREAT | flags, 0600);
    }
    return fd;
}

// Held while one X server starts. Servers that start at the same moment (tests run side by side)
// race each other while they compile their keymaps, and one of them may fail with "XKB: Failed to
// compile keymap"; one start at a time, across processes, avoids that. The kernel releases the
// lock however the process ends.
class StartLock
{
public:
    StartLock()
        : fd(openStartLock())
    {
        if (fd >= 0)
            flock(fd, LOCK_EX);
    }
    ~StartLock()
    {
        if (fd >= 0)
            close(fd);
    }
    StartLock(const StartLock&) = delete;
    StartLock& operator=(const StartLock&) = delete;

private:
    int fd;
};
} // namespace

QVector<XvfbDisplay::Window> parseXwininfoTree(const QByteArray& output)
{
    // e.g.:     0x400007 "nimbra": ("nimbra" "nimbra")  280x180+0+0  +1000+814
    // Each level of the tree is indented further than the one above it.
    static const QRegularExpression line(QStringLiteral(
        R"re(^(\s+)(0x[0-9a-fA-F]+) (?:"([^"]*)"|\(has no name\)).*?\s(\d+)x(\d+)[+-]-?\d+[+-]-?\d+\s+([+-]-?\d+)([+-]-?\d+)\s*$)re"));
    QVector<XvfbDisplay::Window> windows;
    int topIndent = -1;
    bool standsForItsWindow = false; // the last top-level entry is a named window
    for (const QByteArray& raw : output.split('\n')) {
        const QRegularExpressionMatch match = line.match(QString::fromUtf8(raw));
        if (!match.hasMatch())
            continue;
        XvfbDisplay::Window window;
        window.id = match.captured(2);
        window.name = match.captured(3);
        const bool named = match.capturedStart(3) >= 0;
        const int x = match.captured(6).replace(QLatin1String("+-"), QLatin1String("-")).toInt();
        const int y = match.captured(7).replace(QLatin1String("+-"), QLatin1String("-")).toInt();
        window.geometry = QRect(x, y, match.captured(4).toInt(), match.captured(5).toInt());
        const int indent = match.capturedLength(1);
        if (topIndent < 0)
            topIndent = indent;
        if (indent <= topIndent) {
            window.topLevel = window.id;
            windows.append(window);
            standsForItsWindow = named;
        } else if (named && !standsForItsWindow && !windows.isEmpty()) {
            window.topLevel = windows.last().topLevel;
            windows.last() = window;
            standsForItsWindow = true;
        }
    }
    return windows;
}

XvfbDisplay::XvfbDisplay(const QSize& screen)
    : screen(screen)
{ }

XvfbDisplay::~XvfbDisplay()
{
    stopWindowManager();
    if (server.state() != QProcess::NotRunning) {
        server.terminate();
        if (!server.waitForFinished(10000)) {
            server.kill();
            server.waitForFinished(10000);
        }
    }
}

bool XvfbDisplay::start()
{
    // -displayfd 1: the server picks a free display and writes its number to standard output.
    // -noreset: by default the server resets when its last client leaves and refuses connections
    // for a moment while it does, so a program started right after another one ended could find
    // no display.
    server.setProgram(QStringLiteral("Xvfb"));
    server.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-noreset"),
        QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"), QStringLiteral("0"),
        QStringLiteral("%1x%2x24").arg(screen.width()).arg(screen.height())});
    server.setProcessChannelMode(QProcess::SeparateChannels);
    const StartLock oneStartAtATime; // until the server has said its display number
    server.start();
    if (!server.waitForStarted(toolTimeoutMs)) {
        error = QStringLiteral("Xvfb did not start: ") + server.errorString();
        return false;
    }
    while (!server.canReadLine()) {
        if (!server.waitForReadyRead(toolTimeoutMs)) {
            error = QStringLiteral("Xvfb gave no display number: ")
                + QString::fromLocal8Bit(server.readAllStandardError());
            return false;
        }
    }
    displayName = QLatin1Char(':') + QString::fromLatin1(server.readLine().trimmed());
    return true;
}

bool XvfbDisplay::startWindowManager()
{
    // The window manager announces itself on the root window (_NET_SUPPORTING_WM_CHECK) once it
    // has taken over the mapping of windows; xprop -spy prints the root window's properties and
    // then each one that changes. (Named alone, a property that does not exist yet is not
    // followed.)
    QProcess announcement;
    announcement.setProcessEnvironment(environment());
    announcement.start(QStringLiteral("xprop"), {QStringLiteral("-spy"), QStringLiteral("-root")});
    if (!announcement.waitForStarted(toolTimeoutMs) || !announcement.waitForReadyRead(toolTimeoutMs)) {
        error = QStringLiteral("xprop did not start: ") + announcement.errorString();
        return false;
    }
    windowManager.setProcessEnvironment(environment());
    windowManager.setStandardOutputFile(QProcess::nullDevice());
    windowManager.setStandardErrorFile(QProcess::nullDevice());
    windowManager.start(QStringLiteral("openbox"), {QStringLiteral("--sm-disable")});
    if (!windowManager.waitForStarted(toolTimeoutMs)) {
        error = QStringLiteral("openbox did not start: ") + windowManager.errorString();
        return false;
    }
    bool managing = false;
    while (!managing) {
        while (!managing && announcement.canReadLine())
            managing = announcement.readLine().startsWith("_NET_SUPPORTING_WM_CHECK(WINDOW)");
        if (!managing && !announcement.waitForReadyRead(toolTimeoutMs)) {
            error = QStringLiteral("openbox did not take over the screen");
            break;
        }
    }
    announcement.kill();
    announcement.waitForFinished(toolTimeoutMs);
    return managing;
}

void XvfbDisplay::stopWindowManager()
{
    if (windowManager.state() == QProcess::NotRunning)
        return;
    windowManager.terminate();
    if (!windowManager.waitForFinished(toolTimeoutMs)) {
        windowManager.kill();
        windowManager.waitForFinished(toolTimeoutMs);
    }
}

QProcessEnvironment XvfbDisplay::environment(QProcessEnvironment base) const
{
    base.insert(QStringLiteral("DISPLAY"), displayName);
    base.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    base.remove(QStringLiteral("XAUTHORITY"));
    base.remove(QStringLiteral("WAYLAND_DISPLAY"));
    return base;
}

QByteArray XvfbDisplay::run(const QString& program, const QStringList& arguments, bool* ok) const
{
    // xwininfo and friends convert window titles to the charset of their locale; without a
    // UTF-8 locale every Chinese title reads as a conversion failure.
    QProcessEnvironment env = environment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    QProcess tool;
    tool.setProcessEnvironment(env);
    tool.start(program, arguments);
    const bool finished = tool.waitForFinished(toolTimeoutMs);
    const bool succeeded = finished && tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
    if (ok)
        *ok = succeeded;
    return succeeded ? tool.readAllStandardOutput() : QByteArray();
}

QVector<XvfbDisplay::Window> XvfbDisplay::topLevelWindows() const
{
    QVector<Window> windows
        = parseXwininfoTree(run(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-tree")}));
    for (Window& window : windows)
        window.viewable = isViewable(window.id);
    return windows;
}

QVector<XvfbDisplay::Window> XvfbDisplay::viewableWindows(const QSize& size) const
{
    QVector<Window> found;
    for (const Window& window : topLevelWindows()) {
        if (window.viewable && window.geometry.size() == size)
            found.append(window);
    }
    return found;
}

QVector<XvfbDisplay::Window> XvfbDisplay::viewableWindowsNamed(const QString& name) const
{
    QVector<Window> found;
    for (const Window& window : topLevelWindows()) {
        if (window.viewable && window.name == name)
            found.append(window);
    }
    return found;
}

XvfbDisplay::Window XvfbDisplay::windowAt(const QPoint& screenPos) const
{
    bool ok = false;
    const QByteArray location = run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(screenPos.x()), QString::number(screenPos.y()),
            QStringLiteral("getmouselocation"), QStringLiteral("--shell")},
        &ok);
    static const QRegularExpression windowLine(QStringLiteral("^WINDOW=(\\d+)$"), QRegularExpression::MultilineOption);
    const QRegularExpressionMatch match = windowLine.match(QString::fromLatin1(location));
    if (!ok || !match.hasMatch())
        return Window();
    // xdotool names the child of the root window (or, in some versions, the window a frame
    // holds) in decimal; xwininfo writes ids in hexadecimal.
    const QString id = QStringLiteral("0x") + QString::number(match.captured(1).toULongLong(), 16);
    for (const Window& window : topLevelWindows()) {
        if (window.topLevel == id || window.id == id)
            return window;
    }
    Window unknown;
    unknown.id = id;
    unknown.topLevel = id;
    return unknown;
}

bool XvfbDisplay::isViewable(const QString& id) const
{
    return run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id}).contains("Map State: IsViewable");
}

bool XvfbDisplay::click(const QPoint& screenPos) const
{
    bool ok = false;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(screenPos.x()), QString::number(screenPos.y()),
            QStringLiteral("click"), QStringLiteral("1")},
        &ok);
    return ok;
}

bool XvfbDisplay::typeKey(const QString& windowId, const QString& key) const
{
    bool ok = false;
    run(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), windowId, QStringLiteral("key"), key}, &ok);
    return ok;
}

bool XvfbDisplay::doubleClick(const QPoint& screenPos) const
{
    bool ok = false;
    run(QStringLiteral("xdotool"),
        {QStringLiteral("mousemove"), QString::number(screenPos.x()), QString::number(screenPos.y()),
            QStringLiteral("click"), QStringLiteral("--repeat"), QStringLiteral("2"), QStringLiteral("1")},
        &ok);
    return ok;
}

namespace {
// A connection of the test's own to the display, closed with the object.
class XConnection
{
public:
    explicit XConnection(const QString& name)
        : display(XOpenDisplay(name.toLatin1().constData()))
    { }
    ~XConnection()
    {
        if (display)
            XCloseDisplay(display);
    }
    XConnection(const XConnection&) = delete;
    XConnection& operator=(const XConnection&) = delete;

    ::Display* const display;
};
} // namespace

bool XvfbDisplay::paintDesktop(QRgb rgb) const
{
    XConnection x(displayName);
    if (!x.display)
        return false;
    // The server's 24-bit TrueColor visual takes the colour as its pixel value.
    const ::Window root = DefaultRootWindow(x.display);
    XSetWindowBackground(x.display, root, rgb & 0xffffff);
    XClearWindow(x.display, root);
    XSync(x.display, False);
    return true;
}

QRgb XvfbDisplay::pixelAt(const QPoint& screenPos) const
{
    const QImage image = grab(QRect(screenPos, QSize(1, 1)));
    return image.isNull() ? 0 : image.pixel(0, 0);
}

QImage XvfbDisplay::grab(const QRect& area) const
{
    XConnection x(displayName);
    if (!x.display || area.isEmpty())
        return QImage();
    XImage* image = XGetImage(x.display, DefaultRootWindow(x.display), area.x(), area.y(), unsigned(area.width()),
        unsigned(area.height()), AllPlanes, ZPixmap);
    if (!image)
        return QImage();
    QImage result(area.size(), QImage::Format_RGB32);
    for (int y = 0; y < area.height(); ++y) {
        for (int x = 0; x < area.width(); ++x) {
            const unsigned long pixel = XGetPixel(image, x, y);
            result.setPixel(x, y, qRgb(int((pixel >> 16) & 0xff), int((pixel >> 8) & 0xff), int(pixel & 0xff)));
        }
    }
    XDestroyImage(image);
    return result;
}
