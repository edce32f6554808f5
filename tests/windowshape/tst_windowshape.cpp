/*
 * Tests util::roundedOutline, which turns a RoundedPanel, a rect with a corner radius, into a list
 * of horizontal QRect bands whose union is the panel with rounded corners. pixelsInAndOut asks
 * covers whether single pixels fall inside that union. bandsCoverThePanelOnceAndMirror checks the
 * band list as a whole: order, span, symmetry, and that it is empty for an empty rect.
 */
#include "windowshape.h"

#include <QtTest>

#include <algorithm>

// Registers RoundedPanel as a metatype so it can serve as a data column.
Q_DECLARE_METATYPE(util::RoundedPanel)

// The outline of a rounded panel as a table of pixels: in or out, at the corners, on the sides
// and at the panel's edges, for the toast's, the card's and the float window's panels and for
// odd radii.
class TestWindowShape : public QObject
{
    Q_OBJECT

private slots:
    void pixelsInAndOut_data();
    void pixelsInAndOut();
    void bandsCoverThePanelOnceAndMirror_data();
    void bandsCoverThePanelOnceAndMirror();
};

namespace {

// A pixel is inside the outline when any band contains it.
bool covers(const QVector<QRect>& bands, const QPoint& pixel)
{
    return std::any_of(bands.begin(), bands.end(), [&](const QRect& band) { return band.contains(pixel); });
}

// 274 x 174 at (3, 3), so the panel's last pixel is (276, 176); the corner radius is 8.
const util::RoundedPanel toastPanel{QRect(3, 3, 274, 174), 8};
// 92 x 92 at (4, 4), so the last pixel is (95, 95); the radius is 18.
const util::RoundedPanel floatPanel{QRect(4, 4, 92, 92), 18};

} // namespace

void TestWindowShape::pixelsInAndOut_data()
{
    QTest::addColumn<util::RoundedPanel>("panel");
    QTest::addColumn<QPoint>("pixel");
    QTest::addColumn<bool>("inside");

    QTest::newRow("toast: window corner") << toastPanel << QPoint(0, 0) << false;
    QTest::newRow("toast: panel corner") << toastPanel << QPoint(3, 3) << false;
    QTest::newRow("toast: panel corner, bottom right") << toastPanel << QPoint(276, 176) << false;
    // (11, 3) lies 8 pixels, one radius, along the top edge from the corner (3, 3), where the
    // curve joins the straight edge.
    QTest::newRow("toast: where the top edge's curve ends") << toastPanel << QPoint(11, 3) << true;
    QTest::newRow("toast: where the left edge's curve ends") << toastPanel << QPoint(3, 11) << true;
    QTest::newRow("toast: on the curve, just outside") << toastPanel << QPoint(4, 5) << false;
    QTest::newRow("toast: on the curve, just inside") << toastPanel << QPoint(5, 5) << true;
    QTest::newRow("toast: left of the panel") << toastPanel << QPoint(2, 90) << false;
    QTest::newRow("toast: the panel's left edge") << toastPanel << QPoint(3, 90) << true;
    QTest::newRow("toast: the panel's right edge") << toastPanel << QPoint(276, 90) << true;
    QTest::newRow("toast: right of the panel") << toastPanel << QPoint(277, 90) << false;
    QTest::newRow("toast: the middle") << toastPanel << QPoint(140, 90) << true;
    QTest::newRow("float: tile corner") << floatPanel << QPoint(4, 4) << false;
    // The arc's centre lies about 18 pixels in from the corner (4, 4) on both axes. (8, 8) is
    // roughly 20 pixels from that centre and falls outside, while (10, 10) is about 17 pixels away
    // and falls inside.
    QTest::newRow("float: 45 degrees, just outside") << floatPanel << QPoint(8, 8) << false;
    QTest::newRow("float: 45 degrees, just inside") << floatPanel << QPoint(10, 10) << true;
    QTest::newRow("float: top edge past the curve") << floatPanel << QPoint(22, 4) << true;
    QTest::newRow("float: top edge in the curve") << floatPanel << QPoint(12, 4) << false;
    // With radius 0 the corner pixel stays in, so the outline is the plain rectangle.
    QTest::newRow("no radius: the corner") << util::RoundedPanel{QRect(0, 0, 10, 10), 0} << QPoint(0, 0) << true;
    // A radius of 50 on a 10 x 10 panel acts as half the side, making a circle: (0, 1) near the
    // corner is out and the centre (5, 5) is in.
    QTest::newRow("radius beyond half: a circle")
        << util::RoundedPanel{QRect(0, 0, 10, 10), 50} << QPoint(0, 1) << false;
    QTest::newRow("radius beyond half: its middle")
        << util::RoundedPanel{QRect(0, 0, 10, 10), 50} << QPoint(5, 5) << true;
}

void TestWindowShape::pixelsInAndOut()
{
    QFETCH(util::RoundedPanel, panel);
    QFETCH(QPoint, pixel);
    QFETCH(bool, inside);
    QCOMPARE(covers(util::roundedOutline(panel), pixel), inside);
}

void TestWindowShape::bandsCoverThePanelOnceAndMirror_data()
{
    QTest::addColumn<util::RoundedPanel>("panel");
    QTest::newRow("toast") << toastPanel;
    QTest::newRow("card") << util::RoundedPanel{QRect(3, 3, 314, 234), 8};
    QTest::newRow("float window") << floatPanel;
    QTest::newRow("odd sizes") << util::RoundedPanel{QRect(-5, 7, 33, 21), 7};
    // An empty rect must produce no bands at all.
    QTest::newRow("empty") << util::RoundedPanel{QRect(), 8};
}

// The bands lie inside the panel, one under the other without gaps or overlaps, each as wide as
// the one mirrored about the middle row, and centred in the panel.
void TestWindowShape::bandsCoverThePanelOnceAndMirror()
{
    QFETCH(util::RoundedPanel, panel);
    const QVector<QRect> bands = util::roundedOutline(panel);
    if (panel.rect.isEmpty()) {
        QVERIFY(bands.isEmpty());
        return;
    }
    // The first band starts on the panel's top row and the last ends on its bottom row; with the
    // no-gap check below, the bands cover every row.
    QCOMPARE(bands.first().top(), panel.rect.top());
    QCOMPARE(bands.last().bottom(), panel.rect.bottom());
    for (int i = 0; i < bands.size(); ++i) {
        QVERIFY(panel.rect.contains(bands[i]));
        QCOMPARE(bands[i].left() - panel.rect.left(), panel.rect.right() - bands[i].right());
        QCOMPARE(bands[i].width(), bands[bands.size() - 1 - i].width());
        QCOMPARE(bands[i].height(), bands[bands.size() - 1 - i].height());
        if (i > 0)
            QCOMPARE(bands[i].top(), bands[i - 1].bottom() + 1);
    }
    // A non-zero radius needs more than one band, because a single band would be a rectangle with
    // square corners.
    QVERIFY(bands.size() > 1 || panel.radius == 0);
}

QTEST_APPLESS_MAIN(TestWindowShape)
#include "tst_windowshape.moc"
