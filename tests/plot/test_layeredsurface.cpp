// The axes layer on one-layer devices, and drawings kept visible on their
// background.

#include "plot/batchingsurface.h"
#include "plot/layeredsurface.h"
#include "plot/recordingsurface.h"

#include <gtest/gtest.h>

using namespace kal;

namespace {

// Reduces the recorded segments to their colours in drawing order. The axes test gives each
// segment a colour of its own, so the list tells both which segments arrived and when.
std::vector<Colour> segmentColours(const RecordingSurface& r)
{
    std::vector<Colour> c;
    for (const RecordedOp& op : r.segments())
        c.push_back(op.colour);
    return c;
}

TEST(AxesOnTop, TheLatestAxesAreDrawnOverTheCurvesAtTheEndOfThePage)
{
    RecordingSurface device;
    AxesOnTopSurface s(device);
    s.segment(0, 0, 1, 1, 1);           // a curve
    s.beginAxes();
    // Set only in the first axes block, yet the text of the second is expected in colour 7:
    // replacing the drawing must not lose the state set with it.
    s.setTextColour(7);
    s.segment(0, 0, 9, 0, 2);           // first axes, replaced below
    s.endAxes();
    s.setLineStyle(LineStyle::Dotted);  // a curve's style, not the axes'
    s.segment(1, 1, 2, 2, 3);
    // Back to solid before the second axes, whose segment is checked for this style after the
    // dotted curve has gone to the device.
    s.setLineStyle(LineStyle::Solid);
    s.beginAxes();
    s.segment(0, 0, 0, 9, 4);
    s.setCurrentPosition(50, 60);
    s.writeText(QStringLiteral("10.0"));
    s.endAxes();
    s.segment(2, 2, 3, 3, 5);
    // Nothing of the axes reached the device yet.
    EXPECT_EQ(segmentColours(device), (std::vector<Colour>{1, 3, 5}));
    EXPECT_EQ(device.texts().size(), 0u);

    // The held axes go out before the page end: colour 4 comes last although curve 5 was drawn
    // after it, and colour 2 never arrives.
    s.endPage();
    EXPECT_EQ(segmentColours(device), (std::vector<Colour>{1, 3, 5, 4}));
    const RecordedOp axisSegment = device.segments().back();
    EXPECT_EQ(axisSegment.layer, Layer::Axes);
    EXPECT_EQ(axisSegment.lineStyle, LineStyle::Solid);
    ASSERT_EQ(device.texts().size(), 1u);
    EXPECT_EQ(device.texts()[0].x1, 50);
    EXPECT_EQ(device.texts()[0].colour, 7u);
    EXPECT_EQ(device.count(RecordedOp::EndPage), 1);
    // The page is done: the next one starts without axes.
    s.endPage();
    // Still the three curves and one axis segment: the second endPage has nothing left to draw.
    EXPECT_EQ(device.segments().size(), 4u);
}

TEST(AxesOnTop, HiddenOrClearedAxesAreNotDrawn)
{
    for (const bool cleared : {false, true}) {
        RecordingSurface device;
        AxesOnTopSurface s(device);
        // The flag picks one of two ways to lose the axes: false hides them and never clears, true
        // shows them and clears after they are held.
        s.setShown(cleared);
        s.beginAxes();
        s.circle(5, 5, 10, 2);
        s.endAxes();
        if (cleared)
            s.clear();
        // Drawn after the clear, so exactly one point is expected in both passes.
        s.point(1, 1, 3);
        // Held axes would come out here; without this call the absence of circles would prove
        // nothing.
        s.finish();
        EXPECT_EQ(device.circles().size(), 0u) << cleared;
        EXPECT_EQ(device.count(RecordedOp::Point), 1) << cleared;
    }
}

TEST(Contrast, AColourEqualToTheBackgroundIsDrawnInItsComplement)
{
    struct Case {
        Colour background, asked, drawn;
    } cases[] = {
        {colours::Black, colours::Black, colours::White},
        {colours::Black, colours::Red, colours::Red},
        {colours::White, colours::White, colours::Black},
        {colours::White, colours::Black, colours::Black},
        {colours::Yellow, colours::Yellow, colours::Blue},
    };
    for (const Case& c : cases) {
        RecordingSurface device;
        ContrastSurface s(device, c.background);
        // Batching sits above the contrast layer, so the replacement must also work on operations
        // that arrive in batches.
        BatchingSurface batching(s);
        batching.segment(0, 0, 1, 0, c.asked);
        batching.segment(1, 0, 2, 0, c.asked);
        batching.circle(0, 0, 5, c.asked);
        batching.point(0, 0, c.asked);
        batching.rectangle(0, 0, 1, 1, c.asked);
        batching.setTextColour(c.asked);
        // Hands on what the batching surface still holds before the device is read.
        batching.flush();
        for (const RecordedOp& op : device.ops())
            if (op.kind == RecordedOp::Segment || op.kind == RecordedOp::Circle
                || op.kind == RecordedOp::Point || op.kind == RecordedOp::Rectangle) {
                EXPECT_EQ(op.colour, c.drawn) << c.background << " " << c.asked;
            }
        EXPECT_EQ(device.textColour(), c.drawn);
    }
    // A text colour set before the background changes follows it.
    RecordingSurface device;
    ContrastSurface s(device, colours::Black);
    s.setTextColour(colours::White);
    s.setBackgroundColour(colours::White);
    // White on black stays white; once the background is white too, the text turns black, and it
    // is white again when the background returns to black. No new setTextColour is needed for
    // either change.
    EXPECT_EQ(device.textColour(), colours::Black);
    s.setBackgroundColour(colours::Black);
    EXPECT_EQ(device.textColour(), colours::White);
    s.clear();
    EXPECT_EQ(device.ops().back().kind, RecordedOp::Clear);
}

} // namespace
