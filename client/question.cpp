/*
 * Runs message boxes that block nothing. Question holds at most one open box and turns its
 * finished signal into answered. MessageQueue connects answered to showNext, so each closed box
 * brings up the next waiting content.
 */
#include "question.h"

#include <QAbstractButton>

Question::Question(QObject* parent)
    : QObject(parent)
{ }

Question::~Question()
{
    if (box) {
        // Disconnecting first keeps the deletion of the box from reaching boxClosed.
        disconnect(box, nullptr, this, nullptr);
        delete box;
    }
}

bool Question::ask(const MessageBoxContent& content)
{
    if (box)
        return false;
    asked = content;
    box = openMessageBox(content);
    connect(box, &QDialog::finished, this, &Question::boxClosed);
    return true;
}

void Question::boxClosed()
{
    // The box deletes itself once control is back in the event loop.
    QMessageBox* closed = box;
    // Cleared before answered is emitted, so a handler such as MessageQueue::showNext can ask
    // again at once.
    box = nullptr;
    const QMessageBox::StandardButton button = closed->standardButton(closed->clickedButton());
    disconnect(closed, nullptr, this, nullptr);
    emit answered(button);
}

MessageQueue::MessageQueue(QObject* parent)
    : QObject(parent)
{
    connect(&current, &Question::answered, this, &MessageQueue::showNext);
}

void MessageQueue::show(const MessageBoxContent& content)
{
    if ((current.isOpen() && content == current.content()) || waiting.contains(content))
        return;
    waiting.append(content);
    if (!current.isOpen())
        showNext();
}

void MessageQueue::showNext()
{
    if (waiting.isEmpty())
        return;
    current.ask(waiting.takeFirst());
}
