// The coordinate steps: a definition's formulas evaluated into the current point.

#include "plot/plotstate.h"
#include "plot/steps.h"

#include <gtest/gtest.h>

using namespace kal;

namespace {

// Each compile result is dereferenced unchecked, so all three texts must compile with vars
// variables, 1 or 2 in this test.
TraceFormulas trace(const char* f1, const char* f2, const char* f3, int vars)
{
    TraceFormulas t;
    t.f1 = *Formula::compile(QString::fromLatin1(f1), vars);
    t.f2 = *Formula::compile(QString::fromLatin1(f2), vars);
    t.f3 = *Formula::compile(QString::fromLatin1(f3), vars);
    return t;
}

TEST(CoordinateSteps, Points)
{
    PlotState s;
    // Radius 2 with angles 0 and P/2 ends on the vertical axis in space, at (0, 0, 2). In the
    // plane the third formula has no effect, and the same definition gives (2, 0, 0).
    const TraceFormulas polar = trace("2", "0", "P/2", 1);
    s.setSpaceMode(true);
    pointpolt(s, polar, 0);
    EXPECT_NEAR(s.PointX, 0, 1e-6);
    EXPECT_NEAR(s.PointY, 0, 1e-6);
    EXPECT_NEAR(s.PointZ, 2, 1e-12);
    s.setSpaceMode(false);
    pointpolt(s, polar, 0);
    EXPECT_EQ(s.PointX, 2);
    EXPECT_EQ(s.PointY, 0);
    EXPECT_EQ(s.PointZ, 0);

    const TraceFormulas curve = trace("T", "2T", "3T", 1);
    // No formula here can give 11, 12 or 13 from these arguments, so they show that a last
    // argument of 0 or 2 leaves the point untouched.
    s.PointX = 11;
    s.PointY = 12;
    s.PointZ = 13;
    pointt(s, curve, 1, 0);
    pointt(s, curve, 1, 2);
    EXPECT_EQ(s.PointX, 11);
    EXPECT_EQ(s.PointY, 12);
    EXPECT_EQ(s.PointZ, 13);
    pointt(s, curve, 1, 1); // plane: no z
    EXPECT_EQ(s.PointX, 1);
    EXPECT_EQ(s.PointY, 2);
    EXPECT_EQ(s.PointZ, 0);
    s.setSpaceMode(true);
    pointt(s, curve, 1, 1);
    EXPECT_EQ(s.PointZ, 3);

    pointyx(s, trace("X^2", "0", "0", 1), 3);
    EXPECT_EQ(s.PointY, 9);
    EXPECT_EQ(s.PointZ, 0);

    // The arguments come in the order a, t: a = 2 and t = 5 give z = 10.
    pointat(s, trace("A", "T", "A*T", 2), 2, 5);
    EXPECT_EQ(s.PointX, 2);
    EXPECT_EQ(s.PointY, 5);
    EXPECT_EQ(s.PointZ, 10);

    s.setSpaceMode(false); // the (a, t) polar surface is always in space
    pointpolat(s, trace("A", "T", "0", 2), 2, 0);
    EXPECT_EQ(s.PointX, 2);
    EXPECT_EQ(s.PointY, 0);
    EXPECT_EQ(s.PointZ, 0);
}

} // namespace
