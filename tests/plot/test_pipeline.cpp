#include "plot/frame.h"
#include "plot/host.h"
#include "plot/pipeline.h"
#include "plot/recordingsurface.h"
#include "testhost.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace kal;

namespace {

struct PlanePipeline : ::testing::Test {
    PlotState st;
    TestHost host;
    RecordingSurface surface{{10000, 8000}};

    void SetUp() override
    {
        st.setSpaceMode(false);
        controlfenetre(st, host, surface.windowSize());
    }
    void draw(double X, double Y, int mark = 0, bool tangent = false)
    {
        st.EcranX = X;
        st.EcranY = Y;
        pointcourbe(st, host, mark, colours::Red, surface, tangent);
    }
};

// Gives a state whose view and window are already worked out for this eye. A test that changes the
// eye afterwards would have to repeat both calls.
PlotState spaceState(double vx, double vy, float vz, double dx, double dy, double dz)
{
    PlotState st;
    st.Xviseur = vx;
    st.Yviseur = vy;
    st.Zviseur = vz;
    st.Xdirection = dx;
    st.Ydirection = dy;
    st.Zdirection = dz;
    reperevue(st);
    TestHost host;
    controlfenetre(st, host, {10000, 8000});
    return st;
}

} // namespace

TEST_F(PlanePipeline, JumpsOfMoreThanHalfTheAreaAreNotJoined)
{
    struct Case { double x0, y0, x1, y1; bool allowed; };
    const Case cases[] = {
        {100, 100, 4000, 100, true},
        {100, 100, 4300, 100, true},    // exactly half: still joined
        {100, 100, 4400, 100, false},
        {100, 100, 100, 3700, true},
        {100, 100, 100, 3800, false},
        {4400, 100, 100, 100, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(sautpermis(st, c.x0, c.y0, c.x1, c.y1), c.allowed) << c.x1 << "," << c.y1;

    draw(100, 100);
    draw(4000, 100);
    EXPECT_TRUE(surface.hasSegment(100, 100, 4000, 100));
    surface.reset();
    st.NbVisibles = 0;
    draw(100, 100);
    draw(4400, 100);
    EXPECT_EQ(surface.segments().size(), 0u);
    ASSERT_EQ(surface.count(RecordedOp::Point), 2);
    EXPECT_EQ(surface.ops().back().x1, 4400);
}

TEST_F(PlanePipeline, TheVisibleBandIsTheFrame)
{
    // The frame of a 10000 x 8000 window: x from 100 to 8500, y from 50 to 7250.
    struct Case { double X, Y; int visible; };
    const Case cases[] = {
        {100, 50, 1}, {8500, 7250, 1}, {8450, 100, 1}, {100, 7240, 1},
        {99, 100, 0}, {8501, 100, 0}, {100, 49, 0}, {100, 7251, 0}, {100, 8, 0},
    };
    st.TraceContinu = 0;
    for (const Case& c : cases) {
        // Starting from 3 shows both effects: a visible point adds one, and an invisible one sets
        // the count back to 0.
        st.NbVisibles = 3;
        draw(c.X, c.Y);
        EXPECT_EQ(st.PointVisible, c.visible) << c.X << "," << c.Y;
        EXPECT_EQ(st.NbVisibles, c.visible ? 4 : 0);
    }
}

TEST_F(PlanePipeline, SegmentsLeavingTheFrameAreCutAtItsEdge)
{
    // Out through the top edge and back: both parts are drawn up to y = 50.
    draw(100, 100);
    draw(200, 8);
    draw(300, 100);
    const auto segs = surface.segments();
    ASSERT_EQ(segs.size(), 2u);
    // From (100, 100) to (200, 8) y drops by 92, and the edge at 50 is reached after 50/92 of the
    // way, at x = 154.35. On the way back the frame is entered after 42/92, at x = 245.65.
    EXPECT_TRUE(surface.hasSegment(100, 100, 100 + 100 * 50.0 / 92, 50, 1e-9));
    EXPECT_TRUE(surface.hasSegment(200 + 100 * 42.0 / 92, 50, 300, 100, 1e-9));
    EXPECT_EQ(surface.count(RecordedOp::Point), 1); // the first point, set alone

    // The jump test looks at the visible part only: coming from far above,
    // 2950 twips inside are joined, 6950 are a jump (half the height is 3600).
    struct Case { double y; bool joined; };
    for (const Case& c : {Case{3000, true}, Case{7000, false}}) {
        surface.reset();
        st.NbVisibles = 0;
        draw(4000, -20000);
        draw(4000, c.y);
        EXPECT_EQ(surface.hasSegment(4000, 50, 4000, c.y, 1e-9), c.joined) << c.y;
        // When the jump is refused, the point that arrives is still set by itself; when it is
        // joined, the segment is enough.
        EXPECT_EQ(surface.count(RecordedOp::Point), c.joined ? 0 : 1) << c.y;
    }

    // Two points outside, the segment between them outside too: nothing.
    surface.reset();
    st.NbVisibles = 0;
    draw(50, 100);
    draw(60, 5000);
    EXPECT_TRUE(surface.ops().empty());
}

TEST_F(PlanePipeline, ARefusedPointLiftsThePen)
{
    draw(100, 100);
    penUp(st);
    draw(300, 100);
    EXPECT_EQ(surface.segments().size(), 0u);
    EXPECT_EQ(surface.count(RecordedOp::Point), 2);
    draw(400, 100);
    EXPECT_TRUE(surface.hasSegment(300, 100, 400, 100));
    // A point without position lifts it too.
    draw(NAN, 100);
    draw(500, 100);
    EXPECT_FALSE(surface.hasSegment(400, 100, 500, 100));
}

TEST(Clipping, SegmentsAreCutNeverMoved)
{
    const Band b{100, 50, 8500, 7250};
    struct Case { double x0, y0, x1, y1; bool inside; double cx0, cy0, cx1, cy1; };
    const Case cases[] = {
        {200, 200, 300, 300, true, 200, 200, 300, 300},              // inside: unchanged
        {4300, 3650, 4300 + 1e9, 3650, true, 4300, 3650, 8500, 3650}, // cut at the right edge
        {-1e7, 3650, 1e7, 3650, true, 100, 3650, 8500, 3650},         // through the whole frame
        {0, 0, 99, 8000, false, 0, 0, 0, 0},                          // left of the frame
        {0, 1000, 200, 3000, true, 100, 2000, 200, 3000},             // in through the left edge
    };
    for (const Case& c : cases) {
        double x0 = c.x0, y0 = c.y0, x1 = c.x1, y1 = c.y1;
        ASSERT_EQ(clipSegment(b, x0, y0, x1, y1), c.inside) << c.x0 << "," << c.y0;
        if (!c.inside)
            continue;
        EXPECT_NEAR(x0, c.cx0, 1e-6);
        EXPECT_NEAR(y0, c.cy0, 1e-6);
        EXPECT_NEAR(x1, c.cx1, 1e-6);
        EXPECT_NEAR(y1, c.cy1, 1e-6);
    }
    double x0 = NAN, y0 = 0, x1 = 1, y1 = 1;
    EXPECT_FALSE(clipSegment(b, x0, y0, x1, y1));
}

TEST_F(PlanePipeline, DottedTraceSetsPointsOnly)
{
    st.TraceContinu = 0;
    draw(100, 100);
    draw(200, 100);
    EXPECT_EQ(surface.segments().size(), 0u);
    EXPECT_EQ(surface.count(RecordedOp::Point), 2);
    EXPECT_EQ(st.NbVisibles, 2);
}

TEST_F(PlanePipeline, PlaneValidityBounds)
{
    struct Case { double X, Y; bool valid; };
    // These limits are not those of the frame: x = 8600 is valid although the frame ends at 8500,
    // and y = 7201 is not, although the frame goes down to 7250.
    const Case cases[] = {
        {0, 0, true}, {8600, 7200, true}, {8601, 100, false}, {100, 7201, false},
        {-1, 100, false}, {NAN, 100, false}, {100, INFINITY, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pointvalide(st, c.X, c.Y, 0, 0, 0), c.valid) << c.X << "," << c.Y;
}

TEST_F(PlanePipeline, MarkedPointDecorationsInOrder)
{
    st.CodeCourbe = 3;
    st.AvecRayon = 1;
    st.ProjOx = 1;
    st.ProjOy = 1;
    st.ProjOz = 1;   // space only: ignored in the plane
    st.TraitProjOx = 111;
    st.TraitProjOy = 222;
    st.TraitProjOz = 333;
    st.TangX1 = 1000;
    st.TangY1 = 1000;
    st.TangX2 = 2000;
    st.TangY2 = 2000;
    st.PointX = 2;
    st.PointY = 3;
    draw(4300 + 2 * 420, 3650 - 3 * 360, 1, true);

    const auto segs = surface.segments();
    ASSERT_EQ(segs.size(), 4u);
    EXPECT_EQ(segs[0].colour, st.CouleurTang);
    EXPECT_EQ(segs[0].x1, 1000);
    EXPECT_EQ(segs[1].colour, st.CouleurRayon);
    EXPECT_EQ(segs[1].x1, 4300);
    EXPECT_EQ(segs[1].y1, 3650);
    EXPECT_EQ(segs[2].colour, 111);
    EXPECT_EQ(segs[2].lineStyle, LineStyle::Dotted);
    EXPECT_EQ(segs[2].x2, 5140);
    EXPECT_EQ(segs[2].y2, 3650);
    EXPECT_EQ(segs[3].colour, 222);
    EXPECT_EQ(segs[3].x2, 4300);
    EXPECT_EQ(segs[3].y2, 2570);
    EXPECT_EQ(surface.lineStyle(), LineStyle::Solid);
    EXPECT_EQ(surface.circles().size(), 2u);   // one at each foot
    EXPECT_EQ(surface.ops().back().kind, RecordedOp::Point);

    // Without a tangent from the plotter, and unmarked: no decorations.
    surface.reset();
    draw(5000, 3000, 1, false);
    EXPECT_EQ(surface.segmentsOfColour(st.CouleurTang).size(), 0u);
    surface.reset();
    draw(5010, 3000, 0, true);
    ASSERT_EQ(surface.segments().size(), 1u);
    EXPECT_EQ(surface.segments()[0].colour, colours::Red);
}

TEST_F(PlanePipeline, PauseOnlyWhenAskedAndActive)
{
    struct Case { std::int16_t pause; bool active; bool waits; int mark; };
    const Case cases[] = {
        {0, true, false, 1}, {5, true, true, 1}, {5, false, false, 1}, {5, true, false, 0},
    };
    for (const Case& c : cases) {
        host.waits.clear();
        st.Pause = c.pause;
        st.PauseActive = c.active;
        draw(1000, 1000, c.mark);
        EXPECT_EQ(host.waits.size(), c.waits ? 1u : 0u) << c.pause << c.active << c.mark;
        if (c.waits) {
            EXPECT_EQ(host.waits[0], 5);
        }
    }
}

TEST(SpacePipeline, PointsInFrontOfTheEyeAreTakenAndThePictureCutsThem)
{
    PlotState st = spaceState(10, 10, 5, -1, -1, -0.5);
    double X, Y;
    ASSERT_TRUE(projette(st, 2, 1, 1, X, Y));
    EXPECT_TRUE(pointvalide(st, X, Y, 2, 1, 1));

    // Left of the picture: taken, but what is drawn of it is cut at the edge.
    ASSERT_TRUE(projette(st, 12, 0, 0, X, Y));
    EXPECT_NEAR(X, -64, 1);
    EXPECT_NEAR(Y, 5055, 1);
    EXPECT_TRUE(piedrejete(st, X, Y, 12, 0, 0));
    EXPECT_TRUE(pointvalide(st, X, Y, 12, 0, 0));
    EXPECT_FALSE(visibleBand(st).contains(X, Y));

    EXPECT_FALSE(pointvalide(st, NAN, 0, 2, 1, 1));
    // Behind the eye.
    ASSERT_TRUE(projette(st, 20, 20, 10, X, Y));
    EXPECT_FALSE(pointvalide(st, X, Y, 20, 20, 10));
}

TEST(SpacePipeline, FootBehindTheEyeOnTheWrongSideIsRejected)
{
    // From the eye to (9, 0, 0) the offset is (4, -2, -2); its product with the direction is -4 +
    // 0.4 + 0.4 = -3.2, so the foot is behind. projette still gives it a place, so the picture
    // bounds alone cannot refuse it.
    PlotState st = spaceState(5, 2, 2, -1, -0.2, -0.2);
    double X, Y;
    ASSERT_TRUE(projette(st, 9, 0, 0, X, Y));
    // Inside the picture, but on the side of the origin away from I.
    EXPECT_GT(X, 10);
    EXPECT_LT(X, 8600);
    EXPECT_GT(Y, 10);
    EXPECT_LT(Y, 7200);
    EXPECT_TRUE(piedrejete(st, X, Y, 9, 0, 0));
    // The same spot as a foot of the other sign passes the side test.
    EXPECT_FALSE(piedrejete(st, X, Y, -9, 0, 0));
}

TEST(SpacePipeline, FootAtTheEyeLeavesThePointValid)
{
    PlotState st = spaceState(5, 0, 0, -1, 0, 0);
    double X, Y;
    ASSERT_TRUE(projette(st, 4, 1, 1, X, Y));
    EXPECT_TRUE(pointvalide(st, X, Y, 4, 1, 1));   // its x foot (4, 0, 0) is right ahead
    ASSERT_TRUE(projette(st, 5, 1, 1, X, Y));
    EXPECT_FALSE(pointvalide(st, X, Y, 5, 1, 1));   // beside the eye, not in front of it
}

TEST(SpacePipeline, ProjectionLinesUseTheirChosenColours)
{
    PlotState st = spaceState(10, 10, 5, -1, -1, -0.5);
    st.ProjOx = st.ProjOy = st.ProjOz = st.ProjXOy = st.ProjXOz = st.ProjYOz = 1;
    st.TraitProjOx = 1;
    st.TraitProjOy = 2;
    st.TraitProjOz = 3;
    st.TraitProjXOy = 4;
    st.TraitProjXOz = 5;
    st.TraitProjYOz = 6;
    st.PointX = 2;
    st.PointY = 1;
    st.PointZ = 1;
    ASSERT_TRUE(projette(st, 2, 1, 1, st.EcranX, st.EcranY));
    RecordingSurface surface{{10000, 8000}};
    TestHost host;
    pointcourbe(st, host, 1, colours::Red, surface, false);

    const auto segs = surface.segments();
    ASSERT_EQ(segs.size(), 6u);
    const double feet[6][3] = {{2, 0, 0}, {0, 1, 0}, {0, 0, 1}, {2, 1, 0}, {2, 0, 1}, {0, 1, 1}};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(segs[i].colour, i + 1);
        EXPECT_EQ(segs[i].lineStyle, LineStyle::Dotted);
        double X, Y;
        projette(st, feet[i][0], feet[i][1], feet[i][2], X, Y);
        EXPECT_EQ(segs[i].x2, X);
        EXPECT_EQ(segs[i].y2, Y);
    }
    // The xOy colour is still the chosen one after the point was drawn.
    EXPECT_EQ(st.TraitProjXOy, 4);
}

TEST(SpacePipeline, ProjectionLinesToFeetOutOfSightAreCut)
{
    // The eye at (2, 1, 1) looking along +x at the point (6, 1.5, 2): the
    // feet (6, 0, 0), (6, 1.5, 0), (6, 0, 2) are ahead, the others behind
    // the eye. Every line starts at the point and stays in the picture; a
    // foot gets its circle only when it is seen.
    PlotState st = spaceState(2, 1, 1, 1, 0, 0);
    st.ProjOx = st.ProjOy = st.ProjOz = st.ProjXOy = st.ProjXOz = st.ProjYOz = 1;
    st.PointX = 6;
    st.PointY = 1.5;
    st.PointZ = 2;
    ASSERT_TRUE(projette(st, 6, 1.5, 2, st.EcranX, st.EcranY));
    RecordingSurface surface{{10000, 8000}};
    TestHost host;
    pointcourbe(st, host, 1, colours::Red, surface, false);

    const Band b = visibleBand(st);
    std::vector<RecordedOp> segs;
    for (const RecordedOp& g : surface.segments())
        if (g.lineStyle == LineStyle::Dotted)
            segs.push_back(g);
    EXPECT_EQ(segs.size(), 6u);
    for (const auto& g : segs) {
        EXPECT_EQ(g.x1, st.EcranX);
        EXPECT_EQ(g.y1, st.EcranY);
        EXPECT_TRUE(b.contains(g.x2, g.y2)) << g.x2 << "," << g.y2;
    }
    int vus = 0;
    for (const Vec3& f : {Vec3{6, 0, 0}, Vec3{0, 1.5, 0}, Vec3{0, 0, 2}, Vec3{6, 1.5, 0},
                          Vec3{6, 0, 2}, Vec3{0, 1.5, 2}}) {
        double X, Y;
        vus += inFrontOfEye(st, f.x, f.y, f.z) && projette(st, f.x, f.y, f.z, X, Y)
            && b.contains(X, Y);
    }
    EXPECT_EQ(vus, 3);
    EXPECT_EQ(surface.circles().size(), 3u);
}
