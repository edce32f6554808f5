#pragma once

#include <QPoint>

#include <optional>

// The drag rule of the frameless windows: a left-button press remembers the offset of the
// cursor's global position from the frame's top-left corner; each move with the left button held
// puts the frame's top-left corner at the cursor's global position minus that offset. Each window
// keeps its own offset and decides itself whether the event also reaches its page; windowdrag.h
// applies the rule to a widget.
namespace util {

// The offset after a press of `button` at `globalPos` on a window whose frame starts at
// `frameTopLeft`: the new offset for the left button, `currentOffset` for any other.
QPoint dragOffsetAfterPress(
    Qt::MouseButton button, const QPoint& globalPos, const QPoint& frameTopLeft, const QPoint& currentOffset);

// Where the frame's top-left corner goes for a move to `globalPos` with `buttons` held: nowhere
// unless the left button is among them.
std::optional<QPoint> dragTargetForMove(Qt::MouseButtons buttons, const QPoint& globalPos, const QPoint& offset);

} // namespace util
