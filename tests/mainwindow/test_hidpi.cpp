// The drawing area on a screen of two pixels to a pixel of the widgets: the
// picture is drawn in the screen's pixels, not drawn at the widgets' and
// scaled up.

#include "windowfixture.h"

#include <QPainter>

using namespace kal;
using namespace kaltest;

namespace {

// Lines, a circle and a text, as the engine would draw them.
void draw(Surface& s)
{
    s.segment(150, 150, 2800, 1900, 0x0000ff);
    s.segment(300, 1800, 2900, 400, 0x00ff00);
    s.circle(1500, 1100, 600, 0xffffff);
    s.setTextColour(0xffffff);
    s.setCurrentPosition(200, 200);
    s.writeText(QStringLiteral("Oz"));
}

} // namespace

TEST(HighDensityScreen, TheAreaShowsThePictureDrawnInTheScreensPixels)
{
    DrawingArea area;
    area.resize(200, 150);
    area.fitImage();
    ASSERT_EQ(area.devicePixelRatioF(), 2.0);
    EXPECT_EQ(area.image().size(), QSize(400, 300));
    EXPECT_EQ(area.image().devicePixelRatio(), 2.0);

    area.surface().clear();
    draw(area.surface());
    area.present();
    const QImage shown = area.grab().toImage().convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(shown.size(), QSize(400, 300));

    // The same drawings on an image of the screen's pixels at that ratio.
    QImage expected(400, 300, QImage::Format_RGB32);
    expected.setDevicePixelRatio(2);
    expected.setDotsPerMeterX(area.image().dotsPerMeterX());
    expected.setDotsPerMeterY(area.image().dotsPerMeterY());
    {
        PainterSurface s(&expected);
        BatchingSurface joined(s);
        joined.clear();
        draw(joined);
        joined.flush();
    }
    EXPECT_EQ(shown, expected.convertToFormat(QImage::Format_RGB32));

    // Not a picture of the widget's pixels scaled up: some square of four
    // screen pixels is not of one colour.
    bool sharp = false;
    for (int y = 0; y + 1 < shown.height() && !sharp; y += 2)
        for (int x = 0; x + 1 < shown.width() && !sharp; x += 2) {
            const QRgb c = shown.pixel(x, y);
            sharp = shown.pixel(x + 1, y) != c || shown.pixel(x, y + 1) != c
                    || shown.pixel(x + 1, y + 1) != c;
        }
    EXPECT_TRUE(sharp);
}

TEST_F(WindowTest, TheWindowsPictureIsInTheScreensPixels)
{
    open();
    w->show();
    QApplication::processEvents();
    trigger("mnufa_1"); // the helix and its axes
    DrawingArea* a = w->drawingArea();
    const QImage shown = a->grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(shown.size(), a->size() * 2);
    // The curves and the axes, each pixel as drawn.
    QImage im = a->picture().convertToFormat(QImage::Format_RGB32);
    im.setDevicePixelRatio(1);
    EXPECT_EQ(shown, im.copy(QRect(QPoint(0, 0), a->size() * 2)));
    EXPECT_GT(reddish(), 100);
}
