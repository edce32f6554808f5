#pragma once

#include "messageboxcontent.h"

#include <QList>
#include <QMessageBox>
#include <QObject>
#include <QPointer>

// One of the program's questions: a message box that blocks nothing (openMessageBox), answered
// through a signal whenever the user answers it. While its box is open the question is not asked
// a second time.
class Question : public QObject
{
    Q_OBJECT

public:
    explicit Question(QObject* parent = nullptr);
    // Closes a box still open; it gives no answer then.
    ~Question() override;

    // Opens a box showing `content` and returns true; returns false and opens nothing while a
    // box of this question is open.
    bool ask(const MessageBoxContent& content);

    bool isOpen() const { return !box.isNull(); }
    // The open box, or null.
    QMessageBox* openBox() const { return box; }
    // What the box shows that was opened last.
    const MessageBoxContent& content() const { return asked; }

signals:
    // The box has been closed: by the standard button `button` (Escape counts as the box's No
    // or OK button), or NoButton when its window was closed. The question may be asked again
    // from here on.
    void answered(QMessageBox::StandardButton button);

private:
    void boxClosed();

    QPointer<QMessageBox> box;
    MessageBoxContent asked;
};

// Message boxes that say something, shown one after another: a box asked for while another is
// open waits its turn, and one that shows the same as the open box or a waiting one is not added.
class MessageQueue : public QObject
{
    Q_OBJECT

public:
    explicit MessageQueue(QObject* parent = nullptr);

    void show(const MessageBoxContent& content);

    QMessageBox* openBox() const { return current.openBox(); }
    int waitingCount() const { return waiting.size(); }

private:
    void showNext();

    Question current;
    QList<MessageBoxContent> waiting;
};

Q_DECLARE_METATYPE(QMessageBox::StandardButton)
