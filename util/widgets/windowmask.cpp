/*
 * Keeps an X11 shape on a window. ShapeWatch turns the panel's outline bands into one region once,
 * filters its window's Show events and sets or clears the mask at each one; shapeWhenNotComposited
 * creates the watch and applies it at once.
 */
#include "windowmask.h"

#include <QEvent>
#include <QGuiApplication>
#include <QRegion>
#include <QWidget>
#include <QX11Info>

namespace util {

namespace {

// Shapes its window at every showing, as shapeWhenNotComposited says.
class ShapeWatch : public QObject
{
public:
    ShapeWatch(QWidget* window, const RoundedPanel& panel)
        : QObject(window)
        , window(window)
    {
        for (const QRect& band : roundedOutline(panel))
            outline += band;
        window->installEventFilter(this);
    }

    void apply()
    {
        if (compositingManagerRunning())
            window->clearMask();
        else
            window->setMask(outline);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window && event->type() == QEvent::Show)
            apply();
        // Returning false lets the Show event reach the window as usual.
        return false;
    }

private:
    QWidget* const window;
    QRegion outline;
};

} // namespace

bool compositingManagerRunning()
{
    // Off X11 the answer is always true, so no other platform ever gets a mask.
    if (!QX11Info::isPlatformX11())
        return true;
    return QX11Info::isCompositingManagerRunning();
}

void shapeWhenNotComposited(QWidget* window, const RoundedPanel& panel)
{
    (new ShapeWatch(window, panel))->apply();
}

} // namespace util
