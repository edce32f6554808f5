/*
 * Draws a small clock-and-temperature window, and holds in floatclock the pure rules it uses. The
 * constructor takes its refresh and transition lengths from buildconfig. Each frame change of the
 * endless clock line calls update_datetime, which recomputes the face from the clock that can be
 * swapped in. Unless a transition is already running, it then sets transparent and starts the
 * one-shot transition line. That line's frame changes repaint a transparent frame through
 * _draw_trans, and its end repaints the face through _draw_real. Every paint loads and scales the
 * images again from the paths held in the fields.
 */
#include "floatwindow.h"

#include "buildconfig.h"
#include "framelessdrag.h"

#include <QDebug>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>

namespace {

const QString backgroundImage = QStringLiteral("res:images/float/70_static_image.png");
const QString weatherImage = QStringLiteral("res:images/float/71_live_weather_02.png");
const QString hourTensPattern = QStringLiteral("res:images/float/72_clock_hd_%1.png");
const QString hourUnitsPattern = QStringLiteral("res:images/float/73_clock_hu_%1.png");
const QString minuteTensPattern = QStringLiteral("res:images/float/74_clock_md_%1.png");
const QString minuteUnitsPattern = QStringLiteral("res:images/float/75_clock_mu_%1.png");
const QString temperaturePattern = QStringLiteral("res:images/float/79_centigrade_%1.png");
const QString degreeImage = QStringLiteral("res:images/float/79_centigrade_c.png");

// The city drawn under the clock; nothing changes it.
const QString defaultCity = QStringLiteral("北京");

// A text in which the temperature pattern finds the digits 00.
const QString initialTemperature = QStringLiteral("{\"t\":\"00\"}");

QString twoDigits(int number)
{
    // Pads with zeros to a width of 2: 7 gives "07", while 123 stays "123".
    return QStringLiteral("%1").arg(number, 2, 10, QLatin1Char('0'));
}

} // namespace

namespace floatclock {

int scaledLength(int length)
{
    // The factor is the single-precision 0.7, the product taken in double precision: 100 * 0.7f
    // rounded to float would be exactly 70.
    const double factor = 0.7f;
    return int(length * factor);
}

QPixmap loadScaledPixmap(const QString& path)
{
    const QPixmap pixmap(path);
    // A null pixmap is returned unscaled; drawing it in paintFace draws nothing.
    if (pixmap.isNull())
        return pixmap;
    return pixmap.scaledToWidth(scaledLength(pixmap.width()), Qt::SmoothTransformation);
}

QString temperatureDigits(const QString& text)
{
    // Static so the pattern is compiled once. Digits must follow the quote directly, so "t":"-3"
    // gives no capture and hence "00".
    static const QRegularExpression pattern(QStringLiteral("\"t\":\"(\\d+)"));
    const QString digits = pattern.match(text).captured(1);
    bool fits = false;
    const int value = digits.toInt(&fits, 10);
    // toInt fails on overflow and gives 0. A captured 5 becomes "05", and 123 stays "123", of
    // which the two images show only "1" and "2".
    return twoDigits(fits ? value : 0);
}

QString digitImage(const QString& pattern, const QString& digits, int index)
{
    // twoDigits always gives at least two characters, so the indices 0 and 1 used by this file are
    // always in range.
    return pattern.arg(index < digits.size() ? digits.at(index) : QChar());
}

ClockFace clockFace(const QDateTime& now)
{
    const QString hour = twoDigits(now.time().hour());
    const QString minute = twoDigits(now.time().minute());
    ClockFace face;
    face.dateText = QStringLiteral("%1.%2").arg(twoDigits(now.date().month()), twoDigits(now.date().day()));
    face.hourTensImage = digitImage(hourTensPattern, hour, 0);
    face.hourUnitsImage = digitImage(hourUnitsPattern, hour, 1);
    face.minuteTensImage = digitImage(minuteTensPattern, minute, 0);
    face.minuteUnitsImage = digitImage(minuteUnitsPattern, minute, 1);
    return face;
}

QString temperatureTensImage(const QString& digits)
{
    return digitImage(temperaturePattern, digits, 0);
}

QString temperatureUnitsImage(const QString& digits)
{
    return digitImage(temperaturePattern, digits, 1);
}

QMap<QString, QString> weatherIconMap()
{
    // Each float-window weather image and the weather codes it stands for.
    static const struct
    {
        const char* image;
        std::initializer_list<const char*> codes;
    } groups[] = {
        {"01", {"00"}},
        {"02", {"03"}},
        {"03", {"01"}},
        {"04", {"02"}},
        {"05", {"31"}},
        {"06", {"20"}},
        {"07", {"11", "12"}},
        {"08", {"07", "08", "21", "22", "24"}},
        {"09", {"09", "10", "23", "25", "32"}},
        {"10", {"04", "05"}},
        {"11", {"06", "13", "14", "15", "26", "27"}},
        {"12", {"16", "17", "19", "28", "33"}},
        {"17", {"29", "30", "53"}},
    };
    QMap<QString, QString> map;
    for (const auto& group : groups) {
        const QString value = QStringLiteral("res:images/float/71_live_weather_%1.png").arg(QLatin1String(group.image));
        // For example, code "07" maps "icon_weather_day_07.png" to
        // "res:images/float/71_live_weather_08.png".
        for (const char* code : group.codes)
            map.insert(QStringLiteral("icon_weather_day_%1.png").arg(QLatin1String(code)), value);
    }
    return map;
}

std::optional<QPoint> dragTargetForMove(Qt::MouseButtons buttons, const QPoint& globalPos, const QPoint& offset)
{
    // With no button held the move is a plain hover and the window stays where it is.
    if (buttons == Qt::NoButton)
        return std::nullopt;
    return globalPos - offset;
}

} // namespace floatclock

// dragPosition starts at zero, so a drag made before any left press puts the frame's top-left
// corner at the cursor.
FloatWindow::FloatWindow(QWidget* parent)
    : QWidget(parent)
    , dragPosition(0, 0)
    , clockLine(buildconfig::values().clockRefreshMs)
    , transitionLine(buildconfig::values().clockTransitionMs)
    , city(defaultCity)
    , now(&QDateTime::currentDateTime)
{
    const int tick = buildconfig::values().timeLineTickMs;
    clockLine.setUpdateInterval(tick);
    transitionLine.setUpdateInterval(tick);

    setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint);
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setFixedSize(320, 320);

    // Starts the first transition; the transition line is set up below, before the event loop
    // lets it tick.
    update_datetime(0);
    update_temperator(initialTemperature);

    // Frames 0 to 2 over the refresh length, with loop count 0 meaning endless; update_datetime
    // runs at each frame change, so several times per loop.
    clockLine.setFrameRange(0, 2);
    clockLine.setLoopCount(0);
    connect(&clockLine, &QTimeLine::frameChanged, this, &FloatWindow::update_datetime);
    clockLine.start();

    // One run from frame 0 to 1: _draw_trans runs when the frame changes, then finished calls
    // _draw_real to show the face again.
    transitionLine.setFrameRange(0, 1);
    transitionLine.setLoopCount(1);
    connect(&transitionLine, &QTimeLine::frameChanged, this, &FloatWindow::_draw_trans);
    connect(&transitionLine, &QTimeLine::finished, this, &FloatWindow::_draw_real);

    // A transparent window brush together with WA_TranslucentBackground keeps the areas the face
    // does not cover see-through.
    QPalette transparentWindow = palette();
    transparentWindow.setBrush(QPalette::Window, QBrush(Qt::transparent));
    setPalette(transparentWindow);

    initIconMap();
}

void FloatWindow::setClock(std::function<QDateTime()> clock)
{
    now = std::move(clock);
}

QStringList FloatWindow::clockImages() const
{
    return {hourTensImage, hourUnitsImage, minuteTensImage, minuteUnitsImage};
}

QStringList FloatWindow::temperatureImages() const
{
    return {tempTensImage, tempUnitsImage};
}

void FloatWindow::update_temperator(QString t)
{
    const QString digits = floatclock::temperatureDigits(t);
    tempTensImage = floatclock::temperatureTensImage(digits);
    tempUnitsImage = floatclock::temperatureUnitsImage(digits);
}

void FloatWindow::update_datetime(int frame)
{
    qDebug() << "timeline update" << frame;
    const floatclock::ClockFace face = floatclock::clockFace(now());
    dateText = face.dateText;
    hourTensImage = face.hourTensImage;
    hourUnitsImage = face.hourUnitsImage;
    minuteTensImage = face.minuteTensImage;
    minuteUnitsImage = face.minuteUnitsImage;
    // While a transition runs, later refreshes update only the fields; _draw_real paints them when
    // the transition ends.
    if (transparent)
        return;
    transparent = true;
    transitionLine.start();
}

void FloatWindow::_draw_trans()
{
    transparent = true;
    qDebug() << "drawing trans";
    // repaint paints at once instead of queueing like update, so the transparent frame shows
    // before the face returns.
    repaint();
}

void FloatWindow::_draw_real()
{
    qDebug() << "drawing real";
    transparent = false;
    repaint();
}

void FloatWindow::initIconMap()
{
    iconMap = floatclock::weatherIconMap();
}

void FloatWindow::mousePressEvent(QMouseEvent* event)
{
    // The press is the shared rule's: only the left button takes a new offset.
    if (event->button() != Qt::LeftButton)
        return;
    // Moves subtract this stored offset from the cursor position to place the frame's top-left
    // corner.
    dragPosition
        = util::dragOffsetAfterPress(event->button(), event->globalPos(), frameGeometry().topLeft(), dragPosition);
    event->accept();
}

void FloatWindow::mouseMoveEvent(QMouseEvent* event)
{
    // Any held button drags, so a right-button drag moves the window with the offset kept from the
    // last left press.
    const std::optional<QPoint> target
        = floatclock::dragTargetForMove(event->buttons(), event->globalPos(), dragPosition);
    if (!target)
        return;
    move(*target);
    event->accept();
}

void FloatWindow::enterEvent(QEvent*)
{
    setCursor(Qt::PointingHandCursor);
}

void FloatWindow::leaveEvent(QEvent*)
{
    setCursor(Qt::ArrowCursor);
}

void FloatWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QColor transparentBlack(0, 0, 0, 0);

    // During a transition the widget is erased and a fully transparent image drawn over it, so the
    // face vanishes for that frame.
    if (transparent) {
        QImage frame(width(), height(), QImage::Format_ARGB32_Premultiplied);
        painter.eraseRect(0, 0, width(), height());
        frame.fill(transparentBlack);
        painter.drawImage(0, 0, frame);
        return;
    }
    paintFace(painter);
}

void FloatWindow::paintFace(QPainter& painter)
{
    using floatclock::loadScaledPixmap;
    // Each pixmap is loaded from its path and scaled on every paint; the positions are fixed
    // widget coordinates.
    painter.drawPixmap(QPointF(0, 0), loadScaledPixmap(backgroundImage));
    painter.drawPixmap(QPointF(126, 126), loadScaledPixmap(weatherImage));
    painter.drawPixmap(QPointF(14, 31), loadScaledPixmap(hourTensImage));
    painter.drawPixmap(QPointF(54, 31), loadScaledPixmap(hourUnitsImage));
    painter.drawPixmap(QPointF(113, 31), loadScaledPixmap(minuteTensImage));
    painter.drawPixmap(QPointF(155, 31), loadScaledPixmap(minuteUnitsImage));

    QFont font = QGuiApplication::font();
    painter.setPen(Qt::white);
    font.setPointSize(13);
    painter.setFont(font);
    painter.drawText(QPointF(73, 28), dateText);
    font.setPointSize(16);
    painter.setFont(font);
    painter.drawText(QPointF(45, 182), city);

    // The temperature tens, units and degree sign sit side by side at x positions 42, 58 and 72.
    painter.drawPixmap(QPointF(42, 136), loadScaledPixmap(tempTensImage));
    painter.drawPixmap(QPointF(58, 136), loadScaledPixmap(tempUnitsImage));
    painter.drawPixmap(QPointF(72, 136), loadScaledPixmap(degreeImage));
}
