#pragma once

#include <QMutex>
#include <QVector>

// A first-in, first-out queue of received byte chunks. Every operation holds the queue's own
// (non-recursive) mutex for its duration only.
class threadsafequeue
{
public:
    // Appends a copy of the chunk.
    void push(const QVector<char>& chunk);
    // Removes and returns the first chunk; an empty vector when the queue is empty.
    QVector<char> pop();
    bool isEmpty();
    // Drops every chunk.
    void clear();

private:
    QVector<QVector<char>> items;
    QMutex mutex;
};
