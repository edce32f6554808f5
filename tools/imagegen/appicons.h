#pragma once

#include <QColor>
#include <QString>

class QPainter;

// The program's own pictures: logo, tray-menu icons, window buttons, warning marks, arrow.
// Each function draws into the design space named beside it; the caller scales the painter.
namespace appicons {

void logo(QPainter& painter); // 64 x 64
void about(QPainter& painter); // 32 x 32, the menu's about entry
void quit(QPainter& painter); // 32 x 32, the menu's quit entry
void floatWindow(QPainter& painter); // 32 x 32, the menu's float-window entry
void rightArrow(QPainter& painter); // 32 x 48
// A white 16 x 16 window button: "min", "close", "menu", "share", "add", "remove", "bell".
void titleButton(QPainter& painter, const QString& kind);
// A warning triangle in the colour of `level` (1 to 4), 48 x 48.
void levelMark(QPainter& painter, int level);
QColor levelColour(int level);

} // namespace appicons
