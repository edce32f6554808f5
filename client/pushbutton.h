#pragma once

#include <QPushButton>

class QGraphicsOpacityEffect;
class QTimeLine;

// A flat push button whose background and whole drawing fade in while the mouse is over it and
// fade out when it leaves. Each frame change of the running time line is one step: the
// background's alpha (the brush of the Button role, QColor(250, 250, 250, a)) moves by 5 between
// 0 and 150, the opacity of the whole button by 0.1 (held within 0 and 1 by the effect). A press
// with any mouse button makes the background more opaque; the release emits clicked(false).
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(QWidget* parent);

    void setBackgroundAlpha(int alpha);
    void startShow();
    void startHide();

    // What the fade holds, for tests.
    int fadeAlpha() const { return alpha; }
    const QTimeLine* showTimeLine() const { return showLine; }
    const QTimeLine* hideTimeLine() const { return hideLine; }

public slots:
    void animateShow(int i);
    void animateHide(int i);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QTimeLine* showLine = nullptr;
    QTimeLine* hideLine = nullptr;
    QGraphicsOpacityEffect* effect = nullptr;
    int alpha = 150;
};
