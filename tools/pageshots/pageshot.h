#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

class RecordingBridge;

// Loads `url` at `size` with `bridge` published as "BBCaller", runs `scripts` in it as native
// code would, and returns the rendered page (transparent where the page is). Script errors are
// appended to `errors`.
QImage renderPage(
    const QString& url, const QSize& size, RecordingBridge* bridge, const QStringList& scripts, QStringList* errors);
