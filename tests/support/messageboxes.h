#pragma once

#include <QList>

class QMessageBox;

// The message boxes on the screen, in the order of the application's top-level widgets.
QList<QMessageBox*> visibleMessageBoxes();
