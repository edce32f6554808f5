#pragma once

#include <QMessageBox>
#include <QString>

#include <functional>

// What one of the main window's message boxes shows.
struct MessageBoxContent
{
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QString title;
    QString text;
    Qt::TextFormat textFormat = Qt::PlainText;
    QMessageBox::StandardButtons buttons = QMessageBox::NoButton; // none: the box brings its own OK
    QString styleSheet;
    QString iconPixmap; // an image file that replaces the icon, or empty
};

// Shows `content` the way the main program shows its message boxes: without a parent, its window
// flags replaced by stay-on-top alone, modal in a nested event loop. Returns the standard button
// that closed it (NoButton when it was closed otherwise).
QMessageBox::StandardButton runMessageBox(const MessageBoxContent& content);

// The signature of runMessageBox(), so that a window can be given answers in tests.
using MessageBoxRunner = std::function<QMessageBox::StandardButton(const MessageBoxContent&)>;
