#pragma once

#include <QMessageBox>
#include <QString>

// What one of the program's message boxes shows.
struct MessageBoxContent
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    Qt::TextFormat textFormat = Qt::PlainText;
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton; // none: the box brings its own OK
    QString styleSheet;
    QString iconPixmap; // an image file that replaces the icon, or empty

    bool operator==(const MessageBoxContent& other) const;
    bool operator!=(const MessageBoxContent& other) const { return !(*this == other); }
};

// Opens `content` the way the program shows its message boxes: without a parent, its window flags
// replaced by stay-on-top alone, blocking nothing (not modal, no event loop of its own), placed
// where no warning window or float window goes, and deleted once it is closed. The box is shown
// when this returns; its signals (finished) tell its answer.
QMessageBox* openMessageBox(const MessageBoxContent& content);
