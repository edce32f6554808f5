#pragma once

#include "question.h"

#include <QObject>
#include <QString>

class clientupdater;

// The main window's questions, none of which blocks the program: warnings, pages and the tray go
// on while one is open, and each answer takes effect whenever it comes. A question that is open
// is not asked again.
class MainQuestions : public QObject
{
    Q_OBJECT

public:
    // `updater` starts the update on a Yes; not owned, it must outlive this.
    explicit MainQuestions(clientupdater* updater, QObject* parent = nullptr);

    // New versions have been announced: asks whether to update, unless the question is open or
    // has been answered with anything but Yes in this run. A Yes starts the updater (and the
    // program quits); when the updater cannot be started the program says so and runs on.
    void askUpdate();
    // Asks whether the program is to start at log-on, unless the question is open.
    void askAutoStart();
    // Shows the about box for the client `identifier`, unless it is open.
    void showAbout(const QString& identifier, const QString& version);

    // The questions themselves, for a look at their open boxes (tests).
    const Question& updateQuestion() const { return update; }
    const Question& autoStartQuestion() const { return autoStart; }
    const Question& aboutBox() const { return about; }
    const Question& updaterNotStartedBox() const { return notStarted; }

signals:
    // The auto-start question has been answered: Yes, or anything else (No, Escape, closed).
    void autoStartAnswered(bool yes);

private:
    void updateAnswered(QMessageBox::StandardButton button);

    clientupdater* const updater;
    Question update;
    Question autoStart;
    Question about;
    Question notStarted;
    bool updateDeclined = false; // the update question had an answer other than Yes
};
