#include "questionwatch.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QWidget>

namespace {
bool isModalWindow(QObject* object)
{
    const auto* widget = qobject_cast<QWidget*>(object);
    return widget && widget->isWindow() && widget->isModal();
}
} // namespace

QuestionWatch::QuestionWatch(QObject* parent)
    : QObject(parent)
{
    qApp->installEventFilter(this);
}

bool QuestionWatch::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::Show:
        // A widget gets its show event before its window is mapped: the warning windows are gone
        // before the question appears.
        if (!open && isModalWindow(watched)) {
            open = true;
            emit opened();
        }
        break;
    case QEvent::Hide:
        // By its hide event a window has left the list of modal windows; another question may
        // still be open below it. A question only minimised stays in that list.
        if (open && isModalWindow(watched) && !QGuiApplication::modalWindow()) {
            open = false;
            emit closed();
        }
        break;
    default:
        break;
    }
    return false;
}
