#include "workarea.h"

#include <QGuiApplication>
#include <QScreen>

namespace util {

QRect workArea()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

} // namespace util
