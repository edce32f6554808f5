/*
 * Raises and activates Qt's active modal widget, if there is one.
 */
#include "modalquestion.h"

#include <QApplication>
#include <QWidget>

void keepQuestionAbove()
{
    QWidget* question = QApplication::activeModalWidget();
    if (!question)
        return;
    question->raise();
    question->activateWindow();
}
