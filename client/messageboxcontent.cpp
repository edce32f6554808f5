#include "messageboxcontent.h"

#include <QAbstractButton>
#include <QPixmap>

QMessageBox::StandardButton runMessageBox(const MessageBoxContent& content)
{
    QMessageBox box(content.icon, content.title, content.text, content.buttons, nullptr,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box.setTextFormat(content.textFormat);
    if (!content.iconPixmap.isEmpty())
        box.setIconPixmap(QPixmap(content.iconPixmap));
    box.setStyleSheet(content.styleSheet);
    box.setWindowFlags(Qt::WindowStaysOnTopHint);
    box.exec();
    return box.standardButton(box.clickedButton());
}
