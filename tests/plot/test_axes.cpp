#include "plot/axes.h"
#include "plot/format.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/pipeline.h"
#include "plot/recordingsurface.h"
#include "testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include <QLocale>

#include <cmath>

using namespace kal;

namespace {

bool hasText(const RecordingSurface& s, const QString& text, double x, double y)
{
    for (const RecordedOp& op : s.texts())
        if (op.text == text && op.x1 == x && op.y1 == y)
            return true;
    return false;
}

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
    return st;
}

// The value written at the end of the first axis segment starting at (x, y).
struct AxisEnd {
    bool found = false;
    double X = 0, Y = 0;
    QString label;
};

AxisEnd axisEndFrom(const RecordingSurface& s, double x, double y, Colour c)
{
    AxisEnd end;
    const auto& ops = s.ops();
    for (size_t i = 0; i < ops.size(); ++i) {
        const RecordedOp& op = ops[i];
        if (op.kind != RecordedOp::Segment || op.colour != c || op.x1 != x || op.y1 != y)
            continue;
        end.found = true;
        end.X = op.x2;
        end.Y = op.y2;
        for (size_t j = i + 1; j < ops.size(); ++j)
            if (ops[j].kind == RecordedOp::Text) {
                end.label = ops[j].text;
                break;
            }
        return end;
    }
    return end;
}

bool xEndRejected(const PlotState& st, double t)
{
    double X, Y;
    return !projette(st, t, 0, 0, X, Y) || piedrejete(st, X, Y, 1, 0, 0);
}

} // namespace

TEST(Axes, GraduationPatterns)
{
    struct Case { double v; const char* text; };
    const Case cases[] = {
        {2000, "2.00E+03"}, {1000, "1000.00"}, {10, "10.00"}, {-10, "-10.00"},
        {5, "5.000"},       {0.5, "0.500"},    {0.1, "1.00E-01"}, {0, "0.00E00"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(formatgrad(c.v, QLocale::c()), QString::fromLatin1(c.text)) << c.v;
    EXPECT_EQ(formatgrad(5, QLocale(QLocale::French, QLocale::France)), QStringLiteral("5,000"));
}

TEST(Axes, PlaneAxesTicksAndNumbers)
{
    PlotState st;
    st.setSpaceMode(false);
    st.CouleurRepere = 4242;
    TestHost host;
    RecordingSurface s({10000, 8000});
    repere(st, host, s);   // plane mode goes to repereplan

    EXPECT_TRUE(s.hasSegment(4300, 0, 4300, 7500));
    EXPECT_TRUE(s.hasSegment(4200, 50, 4400, 50));
    EXPECT_TRUE(s.hasSegment(4200, 7250, 4400, 7250));
    EXPECT_TRUE(s.hasSegment(0, 3650, 8700, 3650));
    EXPECT_TRUE(s.hasSegment(100, 3550, 100, 3750));
    EXPECT_TRUE(s.hasSegment(8500, 3550, 8500, 3750));

    EXPECT_TRUE(hasText(s, formatgrad(10), 3900, 70));
    EXPECT_TRUE(hasText(s, formatgrad(-10), 3850, 7070));
    EXPECT_TRUE(hasText(s, formatgrad(-10), 100, 3770));
    EXPECT_TRUE(hasText(s, formatgrad(10), 8100, 3770));

    // Between the bounds, numbered graduations at the round values at least
    // 900 twips apart: 5 units on both axes (2 would be 840 and 720 twips).
    EXPECT_EQ(s.segmentsOfColour(4242).size(), 6u + 4u);
    EXPECT_TRUE(s.hasSegment(2200, 3590, 2200, 3710));
    EXPECT_TRUE(hasText(s, formatgrad(-5), 2000, 3770));
    EXPECT_TRUE(hasText(s, formatgrad(5), 6200, 3770));
    EXPECT_TRUE(s.hasSegment(4240, 1850, 4360, 1850));
    EXPECT_TRUE(hasText(s, formatgrad(5), 3850, 1760));
    EXPECT_TRUE(hasText(s, formatgrad(-5), 3850, 5360));
    for (const RecordedOp& op : s.texts()) {
        if (op.text != "O" && op.text != "I" && op.text != "J") {
            EXPECT_EQ(op.colour, 4242);
        }
    }

    // Unit vectors in yellow to I (4720, 3650) and J (4300, 3290), six marks on
    // each and on the origin.
    EXPECT_TRUE(s.hasSegment(4300, 3650, 4720, 3650));
    EXPECT_TRUE(s.hasSegment(4300, 3650, 4300, 3290));
    EXPECT_EQ(s.segmentsOfColour(colours::Yellow).size(), 2u);
    int marks = 0;
    for (const RecordedOp& op : s.circles())
        if (op.colour == 4242)
            ++marks;
    EXPECT_EQ(marks, 18);
    EXPECT_TRUE(hasText(s, "O", 4350, 3690));
    EXPECT_TRUE(hasText(s, "I", 4770, 3690));
    EXPECT_TRUE(hasText(s, "J", 4350, 3330));
}

TEST(Axes, PlaneOriginLeftOfTheAreaOrAxesHidden)
{
    struct Case { double xmin, xmax; Flag visibleCount; size_t axesSegments; };
    const Case cases[] = {
        // No y axis: the x axis, its two bound ticks and seven round ones
        // (3 .. 9), and the y ticks at the left edge, at the bounds and at -5, 5.
        {2, 10, 1, 3 + 7 + 4},
        {-10, 10, 0, 0},  // axes hidden
    };
    for (const Case& c : cases) {
        PlotState st;
        st.setSpaceMode(false);
        st.Xmin = c.xmin;
        st.Xmax = c.xmax;
        st.AxesVisibles = c.visibleCount;
        st.CouleurRepere = 4242;
        TestHost host;
        RecordingSurface s({10000, 8000});
        repereplan(st, host, s);
        EXPECT_EQ(s.segmentsOfColour(4242).size(), c.axesSegments) << c.xmin;
        EXPECT_FALSE(s.hasSegment(st.OrigPlanX, 0, st.OrigPlanX, 7500)) << c.xmin;
        EXPECT_EQ(s.segmentsOfColour(colours::Yellow).size(), 2u);
        EXPECT_NE(s.findText("O"), nullptr);
        EXPECT_NE(s.findText("I"), nullptr);
        EXPECT_NE(s.findText("J"), nullptr);
        if (c.visibleCount == 0)
            continue;
        // The y numbers stand at the left edge of the frame (x = 100).
        EXPECT_TRUE(s.hasSegment(100, 50, 200, 50));
        EXPECT_TRUE(hasText(s, formatgrad(10), 250, 70));
        EXPECT_TRUE(hasText(s, formatgrad(-10), 250, 7070));
        EXPECT_TRUE(hasText(s, formatgrad(5), 250, 1760));
        EXPECT_TRUE(hasText(s, formatgrad(-5), 250, 5360));
    }
}

TEST(Axes, PlaneNumbersStayInsideThePicture)
{
    // The y axis at the left edge of the frame (Xmin 0) or just right of it:
    // its numbers move right of the axis rather than leave the picture; with
    // room on the left they stay there. Under an x axis at the bottom edge
    // the numbers have room, in the margin kept below the frame.
    struct Case {
        double xmin, ymin;
        TwipSize window;
        double yNumberX;   // where the y numbers start, 0 to look it up
    };
    const Case cases[] = {
        {0, -10, {10000, 8000}, 100 + 150},
        {-0.1, -10, {10000, 8000}, 0},   // the axis at 142 twips
        {-1, -10, {10000, 8000}, 0},     // at 520: room on the left
        {-10, 0, {10000, 8000}, 0},      // x axis at the bottom edge
        {0, 0, {1800, 1200}, 100 + 150}, // a tiny window, both at the edges
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.xmin << " " << c.ymin << " " << c.window.height);
        PlotState st;
        st.setSpaceMode(false);
        st.Xmin = c.xmin;
        st.Ymin = c.ymin;
        st.CouleurRepere = 4242;
        TestHost host;
        RecordingSurface s(c.window);
        repereplan(st, host, s);
        const double ox = st.OrigPlanX, oy = st.OrigPlanY;
        const double xY = c.yNumberX != 0 ? c.yNumberX : (ox - 400 >= 0 ? ox - 400 : ox + 150);
        EXPECT_TRUE(hasText(s, formatgrad(st.Ymax), xY, oy - st.Ymax * st.EchelleY + 20));
        for (const RecordedOp& op : s.texts()) {
            EXPECT_GE(op.x1, 0) << op.text.toStdString();
            if (op.text != "O" && op.text != "I" && op.text != "J")
                EXPECT_LE(op.y1 + 300, c.window.height) << op.text.toStdString();
        }
        EXPECT_TRUE(hasText(s, formatgrad(st.Xmax), std::max(0.0, ox + st.Xmax * st.EchelleX - 400),
                            oy + 120));
    }
}

TEST(Axes, PlaneBoundOfZeroReadsZeroAndNumbersKeepApart)
{
    // y from 0 to 10: the lower bound reads "0"; x from 0 to 1000 on 8400
    // twips: round values every 200 (168 twips a hundred would crowd).
    PlotState st;
    st.setSpaceMode(false);
    st.Xmin = 0, st.Xmax = 1000, st.Ymin = 0, st.Ymax = 10;
    st.CouleurRepere = 4242;
    TestHost host;
    RecordingSurface s({10000, 8000});
    repereplan(st, host, s);
    int zeros = 0;
    std::vector<double> xs;
    for (const RecordedOp& op : s.texts()) {
        zeros += op.text == QStringLiteral("0");
        EXPECT_NE(op.text, formatgrad(0));
        if (op.y1 == st.OrigPlanY + 120)
            xs.push_back(op.x1);
    }
    EXPECT_EQ(zeros, 2); // Xmin and Ymin
    EXPECT_TRUE(hasText(s, formatgrad(200), 100 + 200 * 8.4 - 200, st.OrigPlanY + 120));
    std::sort(xs.begin(), xs.end());
    ASSERT_GE(xs.size(), 4u);
    for (std::size_t i = 1; i < xs.size(); ++i)
        EXPECT_GE(xs[i] - xs[i - 1], 900 - 400) << i; // bound labels stand 400 left
}

TEST(Axes, SpaceAxisWhollyVisibleKeepsItsBound)
{
    PlotState st = spaceState(60, 40, 30, -50, -45, -30);
    TestHost host;
    RecordingSurface s({10000, 8000});
    repere(st, host, s);

    const AxisEnd x = axisEndFrom(s, st.UnitXEcranX, st.UnitXEcranY, st.CouleurRepere);
    ASSERT_TRUE(x.found);
    double X, Y;
    ASSERT_TRUE(projette(st, 10, 0, 0, X, Y));
    EXPECT_EQ(x.X, X);
    EXPECT_EQ(x.Y, Y);
    EXPECT_EQ(x.label, formatNumber(10, "0.0"));
    // Five rings at the end, and the label's mark in the curve colour.
    int rings = 0;
    for (const RecordedOp& op : s.circles())
        if (op.x1 == X && op.y1 == Y && op.colour == st.CouleurRepere)
            ++rings;
    EXPECT_EQ(rings, 5);

    EXPECT_TRUE(s.hasSegment(st.OrigineX, st.OrigineY, st.UnitZEcranX, st.UnitZEcranY));
    EXPECT_EQ(s.segmentsOfColour(st.CouleurTang).size(), 3u);
    for (const char* name : {"O", "I", "J", "K", "Vi"})
        EXPECT_NE(s.findText(name), nullptr) << name;
}

TEST(Axes, SpaceAxisEndsArePulledBackIntoThePicture)
{
    struct Case { double xmax; };
    const Case cases[] = {{40}, {1e7}};   // a short walk, and a far bound
    for (const Case& c : cases) {
        PlotState st = spaceState(10, 10, 5, -1, -1, -0.5);
        st.Xmax = c.xmax;
        TestHost host;
        RecordingSurface s({10000, 8000});
        repere(st, host, s);
        const AxisEnd x = axisEndFrom(s, st.UnitXEcranX, st.UnitXEcranY, st.CouleurRepere);
        ASSERT_TRUE(x.found) << c.xmax;
        bool ok = false;
        const double v = QLocale().toDouble(x.label, &ok);
        ASSERT_TRUE(ok) << qPrintable(x.label);
        EXPECT_GT(v, 1);
        EXPECT_LT(v, 12);
        EXPECT_FALSE(xEndRejected(st, v - 0.05));
        EXPECT_TRUE(xEndRejected(st, v + 0.1));
    }
}

TEST(Axes, HalfAxesWithoutVisiblePointDrawNothing)
{
    // Looking at right angles to the origin: it projects far outside the
    // picture and the only half-axis with an end in it is y > 0 (in front of
    // the eye, its end at the lower left). The drawing must end.
    PlotState st = spaceState(10, 10, 5, -1, 1, 0);
    st.Xmax = 9.5;
    st.Ymax = 9.5;
    TestHost host;
    RecordingSurface s({10000, 8000});
    repere(st, host, s);
    const auto axes = s.segmentsOfColour(st.CouleurRepere);
    ASSERT_EQ(axes.size(), 1u);
    double X, Y;
    ASSERT_TRUE(projette(st, 0, 9.5, 0, X, Y));
    EXPECT_TRUE(s.hasSegment(st.UnitYEcranX, st.UnitYEcranY, X, Y));
    EXPECT_EQ(s.findText(formatNumber(10, "0.0")), nullptr);

    // A range wholly below zero has no positive x half.
    PlotState neg = spaceState(10, 10, 5, -1, -1, -0.5);
    neg.Xmin = -10;
    neg.Xmax = -5;
    RecordingSurface t({10000, 8000});
    repere(neg, host, t);
    EXPECT_FALSE(axisEndFrom(t, neg.UnitXEcranX, neg.UnitXEcranY, neg.CouleurRepere).found);
    EXPECT_TRUE(axisEndFrom(t, neg.OrigineX, neg.OrigineY, neg.CouleurRepere).found);
}

TEST(Axes, AimedAtPointOnlyWhenNotTheOrigin)
{
    PlotState st;   // eye (10, 10, 5) looking along (-10, -10, -5): aims at O
    reperevue(st);
    TestHost host;
    RecordingSurface s({10000, 8000});
    repere(st, host, s);
    EXPECT_EQ(s.findText("Vi"), nullptr);
    EXPECT_NE(s.findText("K"), nullptr);
}

TEST(Axes, LabelMovesLeftNearTheRightEdge)
{
    PlotState st;
    st.CouleurRepere = 7;
    st.CouleurTrace = 9;
    RecordingSurface s({10000, 8000}, 9000);
    etiquetteaxe(st, s, 2.5, 5000, 1000);
    etiquetteaxe(st, s, 2.5, 7000, 1000);
    const auto texts = s.texts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].x1, 4990);
    EXPECT_EQ(texts[0].y1, 1040);
    EXPECT_EQ(texts[1].x1, 6800);
    EXPECT_EQ(texts[0].colour, 7);
    EXPECT_EQ(texts[0].text, formatNumber(2.5, "0.0"));
    ASSERT_EQ(s.circles().size(), 2u);
    EXPECT_EQ(s.circles()[0].radius, 20);
    EXPECT_EQ(s.circles()[0].colour, 9);
}

TEST(Axes, UnitPointNamesKeepClearOfTheOrigin)
{
    // The default view of a 1280 x 960 window puts I, J and K within a few
    // pixels of O; their names stand 12 pixels (180 twips) away at least.
    // Straight down the x axis, I projects onto O itself.
    struct Case { double vx, vy; float vz; double dx, dy, dz; };
    for (const Case& v : {Case{10, 10, 5, -10, -10, -5}, Case{25, 0, 0, -1, 0, 0}}) {
        PlotState st = spaceState(v.vx, v.vy, v.vz, v.dx, v.dy, v.dz);
        TestHost host;
        RecordingSurface s({19200, 14400});
        repere(st, host, s);
        const RecordedOp* o = s.findText("O");
        ASSERT_NE(o, nullptr);
        for (const char* name : {"I", "J", "K"}) {
            const RecordedOp* t = s.findText(name);
            ASSERT_NE(t, nullptr) << name;
            EXPECT_GE(std::hypot(t->x1 - o->x1, t->y1 - o->y1), 180 - 1e-9) << name << v.vx;
        }
    }
}
