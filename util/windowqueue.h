#pragma once

#include <QString>
#include <QStringList>

// The rule by which warning windows of one kind share the room the screen has: one window per
// warning id, at most `room` open at once, and the ones that do not fit wait in the order they
// were asked for. Pure functions over the ids, so that the rule can be checked with tables.
namespace util {

enum class Admission
{
    AlreadyThere, // the id has an open or a waiting window of this kind: nothing more to do
    OpenNow, // there is room and nobody is waiting before it
    Wait, // append the id to the waiting ids
};

// What a new request for `id` does, with the ids of the open windows, those waiting, and room for
// `room` windows.
Admission admission(const QStringList& open, const QStringList& waiting, const QString& id, int room);

// The waiting ids that open now, oldest first, when `openCount` windows are open and there is
// room for `room`.
QStringList admitted(int openCount, const QStringList& waiting, int room);

} // namespace util
