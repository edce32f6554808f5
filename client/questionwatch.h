#pragma once

#include <QObject>

class QEvent;

// Follows whether the program has a modal question open: a message box run with its own event
// loop (the auto-start and update questions, the about box, the bridge's alert), or any other
// modal window. While one is open the warning windows stay off the screen. A window manager
// decides the stacking of the windows it manages, the question among them, whatever the program
// asks, so the only sure way not to cover the question is to show nothing that could.
class QuestionWatch : public QObject
{
    Q_OBJECT

public:
    // Watches every window the application shows or hides, from now on.
    explicit QuestionWatch(QObject* parent = nullptr);

    // A modal question is open.
    bool isOpen() const { return open; }

signals:
    // The first question has been asked: it is about to appear.
    void opened();
    // The last open question has closed.
    void closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool open = false;
};
