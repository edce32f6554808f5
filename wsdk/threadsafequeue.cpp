/*
 * Implements the chunk queue: each operation holds the queue's mutex, through a mutexlocker, for
 * that call alone.
 */
#include "threadsafequeue.h"

#include "mutexlocker.h"

void threadsafequeue::push(const QVector<char>& chunk)
{
    mutexlocker lock(&mutex);
    items.append(chunk);
}

QVector<char> threadsafequeue::pop()
{
    mutexlocker lock(&mutex);
    // Checked under the same lock as takeFirst, which needs a non-empty list; an empty queue
    // yields an empty vector.
    if (items.isEmpty())
        return QVector<char>();
    return items.takeFirst();
}

bool threadsafequeue::isEmpty()
{
    mutexlocker lock(&mutex);
    return items.isEmpty();
}

void threadsafequeue::clear()
{
    mutexlocker lock(&mutex);
    items.clear();
}
