/*
 * Keeps one Question per box and turns answers into actions. The auto-start answer leaves as a
 * yes/no signal. The update answer is handled here: a decline is remembered for the rest of the
 * run, and a Yes starts the updater, falling back to a warning box if it cannot start.
 */
#include "mainquestions.h"

#include "clientupdater.h"
#include "mainpage.h"

MainQuestions::MainQuestions(clientupdater* updater, QObject* parent)
    : QObject(parent)
    , updater(updater)
{
    connect(&update, &Question::answered, this, &MainQuestions::updateAnswered);
    connect(&autoStart, &Question::answered, this,
        [this](QMessageBox::StandardButton button) { emit autoStartAnswered(button == QMessageBox::Yes); });
}

void MainQuestions::askUpdate()
{
    if (!updateDeclined)
        update.ask(mainpagetexts::updateQuestion());
}

void MainQuestions::askAutoStart()
{
    autoStart.ask(mainpagetexts::autoStartQuestion());
}

void MainQuestions::showAbout(const QString& identifier, const QString& version)
{
    about.ask(mainpagetexts::aboutBox(identifier, version));
}

void MainQuestions::updateAnswered(QMessageBox::StandardButton button)
{
    // Any answer but Yes, including closing the box, counts as a decline.
    if (button != QMessageBox::Yes) {
        updateDeclined = true;
        return;
    }
    // The program quits only when the updater has been started; otherwise it keeps running.
    if (!updater->startupdate())
        notStarted.ask(mainpagetexts::updaterNotStarted());
}
