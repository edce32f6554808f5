#include "messageboxcontent.h"

#include "alarm.h"
#include "alarmfull.h"
#include "desktopgeometry.h"
#include "workarea.h"

#include <QPixmap>
#include <QShowEvent>

namespace {

// A message box that takes its place as it shows, once it knows its size and before the window
// system maps it: clear of the toast column, the card row and the float window, so that nothing
// the program shows meanwhile covers it, whatever a window manager makes of the stacking.
class PlacedMessageBox : public QMessageBox
{
public:
    using QMessageBox::QMessageBox;

protected:
    void showEvent(QShowEvent* event) override
    {
        QMessageBox::showEvent(event); // lays the box out at its final size
        move(util::questionPosition(util::workArea(), size(), Alarm::windowSize(), AlarmFull::windowSize()));
    }
};

} // namespace

bool MessageBoxContent::operator==(const MessageBoxContent& other) const
{
    return icon == other.icon && title == other.title && text == other.text && textFormat == other.textFormat
        && buttons == other.buttons && styleSheet == other.styleSheet && iconPixmap == other.iconPixmap;
}

QMessageBox* openMessageBox(const MessageBoxContent& content)
{
    auto* box = new PlacedMessageBox(content.icon, content.title, content.text, content.buttons, nullptr,
        Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    box->setTextFormat(content.textFormat);
    if (!content.iconPixmap.isEmpty())
        box->setIconPixmap(QPixmap(content.iconPixmap));
    box->setStyleSheet(content.styleSheet);
    // Before the flags: a message box's modality setter puts back the dialog flags.
    box->setWindowModality(Qt::NonModal);
    box->setWindowFlags(Qt::WindowStaysOnTopHint);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
    return box;
}
