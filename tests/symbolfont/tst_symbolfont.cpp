#include "symbolfont.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPainter>
#include <QToolTip>
#include <QtTest>

namespace {

// The interface's CJK font, by the name the font database gives it: fontconfig names it in the
// user's language where it can ("文泉驿微米黑" under zh_CN).
QString installedCjkFamily()
{
    const QStringList installed = QFontDatabase().families();
    for (const char* name : {"WenQuanYi Micro Hei", "文泉驿微米黑", "文泉驛微米黑"}) {
        if (installed.contains(QString::fromUtf8(name)))
            return QString::fromUtf8(name);
    }
    return QString();
}

// `text` drawn in black with `font` on white.
QImage drawn(const QFont& font, const QString& text)
{
    QImage image(200, 60, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QPoint(4, 44), text);
    return image;
}

// How many pixels of `text` are ink.
int inkOf(const QFont& font, const QString& text)
{
    const QImage image = drawn(font, text);
    int ink = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            ink += image.pixel(x, y) != qRgb(255, 255, 255);
    }
    return ink;
}

QFont cjkFont()
{
    QFont font(installedCjkFamily());
    font.setPixelSize(28);
    return font;
}

} // namespace

class TestSymbolFont : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void everyCharacterIsDrawn_data();
    void everyCharacterIsDrawn();
    void chineseStaysInTheCjkFont();
    void toolTipsDrawEveryCharacter();
};

void TestSymbolFont::initTestCase()
{
    QVERIFY2(!installedCjkFamily().isEmpty(),
        "the font of fonts-wqy-microhei is missing (bash scripts/install-deps installs it)");
    QVERIFY2(QFontDatabase().families().contains(util::symbolFamily()),
        "the font of fonts-dejavu-core is missing (bash scripts/install-deps installs it)");
}

void TestSymbolFont::everyCharacterIsDrawn_data()
{
    QTest::addColumn<QString>("character");
    for (const char* c :
        {"℃", "℉", "ǎ", "ǐ", "ǒ", "ǔ", "ǘ", "ǚ", "ǜ", "ˊ", "ˋ", "‾", "Å", "Ⅴ", "Ⅹ", "∼", "°", "，", "上"})
        QTest::newRow(c) << QString::fromUtf8(c);
}

// The tray's tooltip read "北京 多云 2" for "北京 多云 2℃": the CJK font alone draws nothing for
// some characters.
void TestSymbolFont::everyCharacterIsDrawn()
{
    QFETCH(QString, character);
    QVERIFY2(inkOf(util::withSymbolFamily(cjkFont()), character) > 0, "nothing drawn");
}

// The symbol family comes first, yet Chinese still comes from the CJK font: drawn alike.
void TestSymbolFont::chineseStaysInTheCjkFont()
{
    const QString text = QStringLiteral("北京多云");
    QCOMPARE(drawn(util::withSymbolFamily(cjkFont()), text), drawn(cjkFont(), text));
    QVERIFY(inkOf(cjkFont(), text) > 0);
}

void TestSymbolFont::toolTipsDrawEveryCharacter()
{
    QToolTip::setFont(cjkFont());
    util::useSymbolFamilyForToolTips();
    const QFont font = QToolTip::font();
    QCOMPARE(font.families().value(0), util::symbolFamily());
    QVERIFY(font.families().contains(installedCjkFamily()));
    QCOMPARE(font.pixelSize(), 28);
    QVERIFY(inkOf(font, QStringLiteral("℃")) > 0);
}

QTEST_MAIN(TestSymbolFont)
#include "tst_symbolfont.moc"
