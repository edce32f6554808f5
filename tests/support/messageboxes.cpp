/*
 * Filters the top-level widgets down to the message boxes that are visible.
 */
#include "messageboxes.h"

#include <QApplication>
#include <QMessageBox>

QList<QMessageBox*> visibleMessageBoxes()
{
    QList<QMessageBox*> boxes;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box && box->isVisible())
            boxes.append(box);
    }
    return boxes;
}
