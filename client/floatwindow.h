#pragma once

#include <QDateTime>
#include <QMap>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QTimeLine>
#include <QWidget>

#include <functional>
#include <optional>

// The rules of the clock and temperature window, each depending on nothing but its arguments.
namespace floatclock {

// The length at which the window draws an image `length` pixels long: 70 % of it (the
// single-precision 0.7), truncated toward zero. 100 gives 69, 200 gives 139.
int scaledLength(int length);

// The image file at `path`, scaled to scaledLength of its width (the height follows the aspect
// ratio). A missing or unreadable file gives an empty pixmap.
QPixmap loadScaledPixmap(const QString& path);

// The temperature a text carries as at least two digits: the digits after the first `"t":"`,
// padded with 0 on the left. No digits there, or more than an int holds, give "00".
QString temperatureDigits(const QString& text);

// `pattern` with its "%1" filled by the character at `index` of `digits` (the null character when
// `digits` is shorter).
QString digitImage(const QString& pattern, const QString& digits, int index);

// What the face shows at `now`: the date as "MM.dd" and the four clock digit images.
struct ClockFace
{
    QString dateText;
    QString hourTensImage;
    QString hourUnitsImage;
    QString minuteTensImage;
    QString minuteUnitsImage;
};
ClockFace clockFace(const QDateTime& now);

// The temperature digit images for the digits of temperatureDigits: tens, then units.
QString temperatureTensImage(const QString& digits);
QString temperatureUnitsImage(const QString& digits);

// Weather icon names ("icon_weather_day_NN.png") to the window's weather images.
QMap<QString, QString> weatherIconMap();

// Where the frame's top-left corner goes for a move to `globalPos` with `buttons` held: unlike
// the other frameless windows, this one follows any held button, not only the left one.
std::optional<QPoint> dragTargetForMove(Qt::MouseButtons buttons, const QPoint& globalPos, const QPoint& offset);

} // namespace floatclock

// A small frameless, always-on-top, translucent 320 x 320 window: a clock face drawn from digit
// images (hours and minutes), the date, a city name and a two-digit temperature over a fixed
// background and weather image. An endless time line refreshes the clock; each refresh paints one
// fully transparent frame and then the face again. Nothing in the program creates one: the float
// window it shows is the MiniBrowser.
class FloatWindow : public QWidget
{
    Q_OBJECT

public:
    explicit FloatWindow(QWidget* parent);

    // Reads the time through `clock` instead of the system clock (tests).
    void setClock(std::function<QDateTime()> clock);

    // What the window holds, for tests.
    bool isTransparent() const { return transparent; }
    QString shownDate() const { return dateText; }
    QStringList clockImages() const;
    QStringList temperatureImages() const;
    const QMap<QString, QString>& icons() const { return iconMap; }
    QPoint dragOffset() const { return dragPosition; }
    QString cityName() const { return city; }

public slots:
    void update_temperator(QString t);
    void update_datetime(int);
    void _draw_trans();
    void _draw_real();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void initIconMap();
    void paintFace(QPainter& painter);

    QPoint dragPosition;
    QTimeLine clockLine;
    QTimeLine transitionLine;
    bool transparent = false;
    QMap<QString, QString> iconMap;
    QString city;
    QString tempTensImage;
    QString tempUnitsImage;
    QString dateText;
    QString hourTensImage;
    QString hourUnitsImage;
    QString minuteTensImage;
    QString minuteUnitsImage;

    std::function<QDateTime()> now;
};
