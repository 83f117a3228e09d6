// The picture in the window: the axes on a layer of their own above the
// curves, and curves never drawn in the background colour.

#include "windowfixture.h"

#include <QPainter>
#include <QPushButton>

#include <functional>

using namespace kal;
using namespace kaltest;

namespace {

// Pixels of im that differ from colour c.
int differing(const QImage& im, QRgb c, QSize area)
{
    int n = 0;
    for (int y = 0; y < std::min(im.height(), area.height()); ++y)
        for (int x = 0; x < std::min(im.width(), area.width()); ++x)
            n += (im.pixel(x, y) & 0xffffff) != (c & 0xffffff);
    return n;
}

// The drawing area as painted, over its own size.
QImage painted(DrawingArea* a)
{
    return a->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The curves with the whole axes layer over them (when shown), over the
// drawing area's size.
QImage composed(DrawingArea* a)
{
    QImage im = a->image().copy(a->rect()).convertToFormat(QImage::Format_RGB32);
    if (!a->axesShown || a->axesShown()) {
        QPainter p(&im);
        p.drawImage(0, 0, a->axesImage());
    }
    return im;
}

} // namespace

// The axes are cleared and shown over the curves only where they were drawn:
// what the widget paints is still the curves with the whole axes layer over
// them, with no trace of the axes of an earlier picture.
TEST_F(WindowTest, TheAreaPaintsTheCurvesWithTheWholeAxesLayerOverThem)
{
    open();
    const auto click = [&](const char* button) {
        child<QPushButton>(button)->click();
        QApplication::processEvents();
    };
    const struct Step {
        const char* what;
        std::function<void()> act;
    } steps[] = {
        {"the helix", [&] { trigger("mnufa_1"); }},
        {"a step about Oz", [&] { click("Command5_0"); }},
        {"settled", [&] { waitUntilSettled(); }},
        {"a step back", [&] { click("Command5_1"); waitUntilSettled(); }},
        {"axes erased", [&] { trigger("mnupara_4"); }},
        {"axes drawn", [&] { trigger("mnupara_3"); }},
        {"the torus", [&] { trigger("mnufa_4"); }},
        {"a larger window", [&] { w->resize(w->width() + 60, w->height() + 40); QApplication::processEvents(); trigger("mnuf_1"); }},
    };
    for (const Step& step : steps) {
        step.act();
        DrawingArea* a = w->drawingArea();
        const QImage shown = painted(a);
        EXPECT_EQ(shown, composed(a)) << step.what;
        EXPECT_EQ(shown, image().copy(a->rect()).convertToFormat(QImage::Format_RGB32)) << step.what;
    }
}

TEST_F(WindowTest, ErasingAndDrawingTheAxesNeverTouchACurvePixel)
{
    open();
    trigger("mnufa_1"); // the helix, crossing the axes
    const QImage curves = w->drawingArea()->image().copy();
    const QImage shown = image();
    ASSERT_GT(reddish(), 50);
    ASSERT_NE(shown, curves); // the axes are over the curves

    trigger("mnupara_4"); // "EffaceRepère"
    EXPECT_EQ(w->drawingArea()->image(), curves);
    // No ghost axes: what is shown is the curves alone.
    EXPECT_EQ(image(), curves);

    trigger("mnupara_3"); // "TraceRepère"
    EXPECT_EQ(w->drawingArea()->image(), curves);
    EXPECT_EQ(image(), shown);

    // A redraw with the axes hidden keeps them hidden.
    trigger("mnupara_4");
    trigger("mnuf_1"); // "LE MEME REPERE PROPRE"
    EXPECT_EQ(image(), w->drawingArea()->image());
    EXPECT_EQ(st().AxesVisibles, 0);
}

TEST_F(WindowTest, ACurveInTheBackgroundColourIsDrawnInItsComplement)
{
    struct Case {
        bool whiteBackground;
        const char* colourItem;
        QRgb expected;
    } cases[] = {
        {false, "mnucl_0", qRgb(255, 255, 255)}, // "Noir" on black: white
        {true, "mnucl_5", qRgb(0, 0, 0)},        // "Blanc" on white: black
        {true, "mnucl_0", qRgb(0, 0, 0)},        // "Noir" on white stays black
    };
    for (const Case& c : cases) {
        open();
        if (c.whiteBackground)
            trigger("mnupara_2"); // "InversionVidéo"
        trigger("mnupara_4");     // the axes out of the way
        trigger(c.colourItem);
        const QSize area = w->drawingArea()->size();
        const QRgb background = toQColor(w->drawingArea()->background()).rgb();
        ASSERT_EQ(differing(w->drawingArea()->image(), background, area), 0) << c.colourItem;
        trigger("mnufa_1");
        const QImage im = w->drawingArea()->image();
        // Grey pixels (the curve, antialiased) much nearer the expected
        // colour than the background.
        const int expectedValue = QColor(c.expected).lightness();
        int visibleOnes = 0;
        for (int y = 0; y < std::min(im.height(), area.height()); ++y)
            for (int x = 0; x < std::min(im.width(), area.width()); ++x) {
                const QColor p = im.pixelColor(x, y);
                const bool grey = std::abs(p.red() - p.green()) < 30
                                  && std::abs(p.green() - p.blue()) < 30;
                visibleOnes += grey && std::abs(p.lightness() - expectedValue) < 100;
            }
        EXPECT_GT(visibleOnes, 150) << c.colourItem << " on white " << c.whiteBackground;
        w->close();
        w.reset();
    }
}

TEST_F(WindowTest, TheSurfaceRenderingMenuDrawsThePictureAgainInItsMode)
{
    const auto different = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += a.pixel(x, y) != b.pixel(x, y);
        return n;
    };
    // Pictures compared pixel for pixel: no progress repaint in the middle of
    // a slow trace, and the redraw that follows the first resize is done.
    progressInterval = std::chrono::hours(1);
    open();
    QTest::qWait(400);
    EXPECT_TRUE(act("mnurendu_0")->isChecked());
    trigger("mnufa_2"); // the sphere
    const QImage wire = w->drawingArea()->image().copy();
    const int redsWire = reddish();
    ASSERT_GT(redsWire, 500);

    trigger("mnurendu_1");
    EXPECT_EQ(st().Rendering, SurfaceRendering::HiddenLines);
    EXPECT_TRUE(act("mnurendu_1")->isChecked());
    EXPECT_FALSE(act("mnurendu_0")->isChecked());
    const int redsCached = reddish();
    EXPECT_LT(redsCached, redsWire * 0.8); // the back curves are gone
    EXPECT_GT(redsCached, redsWire * 0.3);

    trigger("mnurendu_2");
    EXPECT_EQ(st().Rendering, SurfaceRendering::Shaded);
    EXPECT_GT(reddish(), redsWire); // the faces fill the disc
    const QImage sphere = w->drawingArea()->image().copy();

    // Back to the wire frame: the picture it was.
    trigger("mnurendu_0");
    EXPECT_EQ(w->drawingArea()->image(), wire);

    // The helix lies inside the sphere but for its upper end: in depth it
    // is hidden, whether it was traced before or is traced in depth.
    trigger("mnufa_1");
    const int helixWire = different(w->drawingArea()->image(), wire);
    ASSERT_GT(helixWire, 300);
    trigger("mnurendu_2");
    EXPECT_LT(different(w->drawingArea()->image(), sphere), helixWire * 0.3);
    const QImage two = w->drawingArea()->image().copy();
    trigger("mnufa_1");
    EXPECT_EQ(st().NbRangs, 3);
    EXPECT_LT(different(w->drawingArea()->image(), two), helixWire * 0.1);
}

TEST_F(WindowTest, InDepthTheAxesComeAndGoWithThePictureDrawnAgain)
{
    const auto whites = [](const QImage& im) {
        int n = 0;
        for (int y = 0; y < im.height(); ++y)
            for (int x = 0; x < im.width(); ++x) {
                const QColor p = im.pixelColor(x, y);
                n += p.red() > 200 && p.green() > 200 && p.blue() > 200;
            }
        return n;
    };
    progressInterval = std::chrono::hours(1);
    open();
    QTest::qWait(400);
    trigger("mnurendu_1"); // "Faces cachées"
    trigger("mnufa_2");    // the sphere, the axes through it
    const QImage with = image();
    const int axes = whites(with);
    ASSERT_GT(axes, 300);
    // The axes pass behind the sphere: they are part of the picture itself.
    EXPECT_GT(whites(w->drawingArea()->image()), axes / 2);

    trigger("mnupara_4"); // "EffaceRepère"
    EXPECT_EQ(st().AxesVisibles, 0);
    EXPECT_EQ(whites(image()), 0);
    EXPECT_GT(reddish(), 500);

    trigger("mnupara_3"); // "TraceRepère"
    EXPECT_EQ(image(), with);
}
