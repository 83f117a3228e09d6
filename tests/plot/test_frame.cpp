#include "plot/frame.h"
#include "plot/host.h"
#include "plot/recordingsurface.h"
#include "testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>

using namespace kal;

namespace {

PlotState planState(Flag orthonormal)
{
    PlotState st;
    st.setSpaceMode(false);
    st.RepereOrthonorme = orthonormal;
    return st;
}

PlotState spaceState()
{
    PlotState st;
    st.Xviseur = 10;
    st.Yviseur = 0;
    st.Zviseur = 0;
    st.Xdirection = -1;
    st.Ydirection = 0;
    st.Zdirection = 0;
    st.Rotadir = 0;
    return st;
}

} // namespace

TEST(Frame, VectorHelpers)
{
    const Vec3 c = vectoriel({1, 0, 0}, {0, 1, 0});
    EXPECT_EQ(c.x, 0);
    EXPECT_EQ(c.y, 0);
    EXPECT_EQ(c.z, 1);
    const Vec3 d = vectoriel({1, 2, 3}, {4, 5, 6});
    EXPECT_EQ(d.x, -3);
    EXPECT_EQ(d.y, 6);
    EXPECT_EQ(d.z, -3);
    EXPECT_EQ(carrenorme(1, 2, 3), 14);
    EXPECT_DOUBLE_EQ(cosangle(5, 3, 4), 0);      // right angle facing the hypotenuse
    EXPECT_DOUBLE_EQ(cosangle(1, 1, 1), 0.5);
    EXPECT_EQ(cosangle(1, 0, 1), 1);             // the division fails
    EXPECT_EQ(cosangle(1, 1, 0), 1);
}

TEST(Frame, PlaneScalesAndOrigin)
{
    struct Case { Flag ortho; double scaleX, scaleY, xAtMinus10; };
    const Case cases[] = {{0, 420, 360, 100}, {1, 360, 360, 700}};
    for (const Case& c : cases) {
        PlotState st = planState(c.ortho);
        TestHost host;
        ASSERT_TRUE(controlfenetre(st, host, {10000, 8000}));
        EXPECT_EQ(st.LargeurDessin, 8400.0f);
        EXPECT_EQ(st.HauteurDessin, 7200.0f);
        EXPECT_EQ(st.EchelleX, c.scaleX);
        EXPECT_EQ(st.EchelleY, c.scaleY);
        EXPECT_EQ(st.OrigPlanX, 4300);
        EXPECT_EQ(st.OrigPlanY, 3650);
        EXPECT_EQ(st.OrigineX, 4300);
        EXPECT_EQ(st.OrigineY, 3650);
        double X, Y;
        ASSERT_TRUE(projette(st, -10, 10, 123, X, Y));
        EXPECT_EQ(X, c.xAtMinus10);
        EXPECT_EQ(Y, 3650 - 10 * c.scaleY);
        EXPECT_EQ(host.readouts, 1);
        EXPECT_EQ(host.messages.size(), 0);
    }
}

TEST(Frame, OrthonormalFrameCentresTheRangeThatShrank)
{
    // x from 5 to 15 on 8400 twips, y from -10 to 10 on 7200: the common scale
    // is 360, and the 3600 twips of x stand in the middle of the area.
    struct Case { double xmin, xmax, ymin, ymax, left, right, top, bottom; };
    const Case cases[] = {
        {5, 15, -10, 10, 2500, 6100, 50, 7250},
        {0, 100, -10, 10, 100, 8500, 50 + (7200 - 1680) / 2.0, 50 + (7200 + 1680) / 2.0},
    };
    for (const Case& c : cases) {
        PlotState st = planState(1);
        st.Xmin = c.xmin, st.Xmax = c.xmax, st.Ymin = c.ymin, st.Ymax = c.ymax;
        TestHost host;
        ASSERT_TRUE(controlfenetre(st, host, {10000, 8000}));
        EXPECT_EQ(st.EchelleX, st.EchelleY);
        double X1, Y1, X2, Y2;
        ASSERT_TRUE(projette(st, c.xmin, c.ymax, 0, X1, Y1));
        ASSERT_TRUE(projette(st, c.xmax, c.ymin, 0, X2, Y2));
        EXPECT_NEAR(X1, c.left, 1e-9) << c.xmin;
        EXPECT_NEAR(X2, c.right, 1e-9) << c.xmin;
        EXPECT_NEAR(Y1, c.top, 1e-9) << c.xmin;
        EXPECT_NEAR(Y2, c.bottom, 1e-9) << c.xmin;
    }
}

TEST(Frame, TopViewTakesItsVerticalFromOx)
{
    // Straight down, and just beside: the same picture, x upwards, y to the left.
    const auto view = [](double dx) {
        PlotState st;
        st.Xviseur = 0, st.Yviseur = 0, st.Zviseur = 25;
        st.Xdirection = dx, st.Ydirection = 0, st.Zdirection = -1;
        reperevue(st);
        TestHost host;
        controlfenetre(st, host, {10000, 8000});
        return st;
    };
    const PlotState top = view(0), neighbour = view(1e-9);
    for (const Vec3& p : {Vec3{0, 0, 0}, Vec3{5, 0, 0}, Vec3{0, 5, 0}, Vec3{3, -4, 2}}) {
        double X, Y, Xv, Yv;
        ASSERT_TRUE(projette(top, p.x, p.y, p.z, X, Y));
        ASSERT_TRUE(projette(neighbour, p.x, p.y, p.z, Xv, Yv));
        EXPECT_NEAR(X, Xv, 1e-3) << p.x << "," << p.y;
        EXPECT_NEAR(Y, Yv, 1e-3) << p.x << "," << p.y;
    }
    double X, Y;
    ASSERT_TRUE(projette(top, 5, 0, 0, X, Y));
    EXPECT_NEAR(X, 4300, 1e-6);
    EXPECT_LT(Y, 3600 - 500);
    ASSERT_TRUE(projette(top, 0, 5, 0, X, Y));
    EXPECT_LT(X, 4300 - 500);
    EXPECT_NEAR(Y, 3600, 1e-6);
}

TEST(Frame, WindowSizeComesFromTheSupport)
{
    PlotState st = planState(0);
    RecordingSurface surface({5000, 4000});
    st.Support = &surface;
    TestHost host;
    ASSERT_TRUE(controlfenetre(st, host));
    EXPECT_EQ(st.LargeurDessin, 3400.0f);
    EXPECT_EQ(st.HauteurDessin, 3200.0f);
    EXPECT_EQ(st.windowWidth, 5000);
}

TEST(Frame, ViewFrameAndSpaceProjection)
{
    PlotState st = spaceState();
    reperevue(st);
    EXPECT_DOUBLE_EQ(st.CentreVueX, 9);
    EXPECT_DOUBLE_EQ(st.CentreVueY, 0);
    EXPECT_DOUBLE_EQ(st.CentreVueZ, 0);
    EXPECT_DOUBLE_EQ(st.RepHorizX, 9);
    EXPECT_DOUBLE_EQ(st.RepHorizY, 0.2);
    EXPECT_DOUBLE_EQ(st.RepHorizZ, 0);
    EXPECT_DOUBLE_EQ(st.RepVertX, 9);
    EXPECT_DOUBLE_EQ(st.RepVertY, 0);
    EXPECT_DOUBLE_EQ(st.RepVertZ, 0.2);

    TestHost host;
    ASSERT_TRUE(controlfenetre(st, host, {10000, 8000}));
    EXPECT_NEAR(st.OrigineX, 4300, 1e-6);
    EXPECT_NEAR(st.OrigineY, 3600, 1e-6);

    // One scale for both directions, the smaller (7200 twips for the picture
    // plane's -1..1): 0.1 across is 360 twips either way.
    struct Case { double x, y, z, X, Y; };
    const Case cases[] = {
        {0, 0, 0, 4300, 3600},
        {0, 1, 1, 4660, 3240},
        {0, -1, 0, 3940, 3600},
        {9, 0, 0, 4300, 3600},   // the view centre
    };
    for (const Case& c : cases) {
        double X, Y;
        ASSERT_TRUE(projette(st, c.x, c.y, c.z, X, Y));
        EXPECT_NEAR(X, c.X, 1e-4) << c.x << "," << c.y << "," << c.z;
        EXPECT_NEAR(Y, c.Y, 1e-4) << c.x << "," << c.y << "," << c.z;
    }
}

TEST(Frame, PointsWithoutProjection)
{
    PlotState st = spaceState();
    reperevue(st);
    TestHost host;
    controlfenetre(st, host, {10000, 8000});
    double X = 0, Y = 0;
    EXPECT_FALSE(projette(st, 10, 0, 0, X, Y));   // at the eye
    EXPECT_FALSE(projette(st, NAN, 0, 0, X, Y));
    EXPECT_FALSE(projette(st, INFINITY, 0, 0, X, Y));
    // Exactly 90 degrees off the viewing direction (sides 0.75, 1, 1.25 of the
    // triangle eye, view centre, point): k = 10^6, far outside but finite.
    ASSERT_TRUE(projette(st, 10, 0.75, 0, X, Y));
    EXPECT_GT(X, 1e9);

    PlotState plan = planState(0);
    controlfenetre(plan, host, {10000, 8000});
    EXPECT_FALSE(projette(plan, NAN, 0, 0, X, Y));
}

TEST(Frame, FailingViewStepsKeepTheirPoints)
{
    PlotState st = spaceState();
    reperevue(st);
    // Parallel to the up reference: the picture's vertical is Ox.
    st.Xdirection = 0;
    st.Zdirection = 2;
    reperevue(st);
    EXPECT_DOUBLE_EQ(st.CentreVueX, 10);
    EXPECT_DOUBLE_EQ(st.CentreVueZ, 1);
    EXPECT_DOUBLE_EQ(st.RepHorizY, 0.2);
    EXPECT_DOUBLE_EQ(st.RepVertX, 10.2);
    EXPECT_DOUBLE_EQ(st.RepVertZ, 1.0);
    // A zero direction changes nothing.
    st.Zdirection = 0;
    reperevue(st);
    EXPECT_DOUBLE_EQ(st.CentreVueZ, 1);
    // Nothing in the plane.
    PlotState plan = planState(0);
    reperevue(plan);
    EXPECT_EQ(plan.CentreVueX, 0);
}

TEST(Frame, InvalidRangesFallBackToTheBasicFrame)
{
    PlotState st = planState(0);
    st.Xmin = 5;
    st.Xmax = 5;
    TestHost host;
    EXPECT_FALSE(controlfenetre(st, host, {10000, 8000}));
    EXPECT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.messages.value(0), QStringLiteral("Pas pochible,je rétablis la base [-10,10 ]"));
    EXPECT_EQ(host.reloads, 0);   // plane: no reload
    EXPECT_EQ(host.basics, 1);
    EXPECT_EQ(st.Xmin, -10);
    EXPECT_EQ(st.Xmax, 10);
    EXPECT_EQ(st.EchelleX, 420);  // the drawing goes on in the basic frame
    EXPECT_FALSE(st.fallingBackToBasicFrame);
}

TEST(Frame, FallBackCannotRecurse)
{
    // The reloaded lasting parameters are themselves invalid, and the host
    // redraws (comes back into the frame computation) on reload and on the
    // basic frame.
    PlotState st = spaceState();
    reperevue(st);
    st.Zmax = -20;
    TestHost host;
    int nested = 0;
    host.onReload = [&] {
        st.Ymin = 3;
        st.Ymax = 1;
        ++nested;
        controlfenetre(st, host, {10000, 8000});
    };
    host.onBasic = [&] {
        ++nested;
        controlfenetre(st, host, {10000, 8000});
    };
    EXPECT_FALSE(controlfenetre(st, host, {10000, 8000}));
    EXPECT_EQ(nested, 2);
    EXPECT_EQ(host.messages.size(), 1);
    EXPECT_EQ(host.reloads, 1);
    EXPECT_EQ(host.basics, 1);
    EXPECT_EQ(st.Ymin, -10);
    EXPECT_EQ(st.Ymax, 10);
    EXPECT_EQ(st.Zmin, -10.0f);
    EXPECT_EQ(st.Zmax, 10);
    EXPECT_NEAR(st.OrigineX, 4300, 1e-6);
    EXPECT_FALSE(st.fallingBackToBasicFrame);

    // And a later valid call works normally again.
    host.onReload = nullptr;
    host.onBasic = nullptr;
    EXPECT_TRUE(controlfenetre(st, host, {10000, 8000}));
    EXPECT_EQ(host.messages.size(), 1);
}

namespace {

// The picture-plane construction step by step: the ray from the eye meets
// the plane one unit ahead at P', whose distances to D, E and F give the two
// cosines by the law of cosines.
bool projectionByDistances(const PlotState& st, double x, double y, double z, double& X,
                               double& Y)
{
    const double L = st.windowWidth - 1400, H = st.windowHeight - 800;
    const double vx = st.Xviseur, vy = st.Yviseur, vz = st.Zviseur;
    const double d1 = std::sqrt(carrenorme(x - vx, y - vy, z - vz));
    if (d1 == 0)
        return false;
    const double d2 = std::sqrt(carrenorme(x - st.CentreVueX, y - st.CentreVueY, z - st.CentreVueZ));
    const double c = cosangle(d2, d1, 1);
    const double k = c == 0 ? 1e6 : 1 / c;
    const double px = vx + (x - vx) * k / d1, py = vy + (y - vy) * k / d1,
                 pz = vz + (z - vz) * k / d1;
    const double r = std::sqrt(carrenorme(px - st.CentreVueX, py - st.CentreVueY, pz - st.CentreVueZ));
    const double e = std::sqrt(carrenorme(px - st.RepHorizX, py - st.RepHorizY, pz - st.RepHorizZ));
    const double f = std::sqrt(carrenorme(px - st.RepVertX, py - st.RepVertY, pz - double(st.RepVertZ)));
    const double ca = cosangle(e, r, 0.2);
    const double cb = static_cast<float>(cosangle(f, r, 0.2));
    const double S = std::min(L, H);
    X = (L + S * r * ca) / 2;
    Y = (H - S * r * cb) / 2;
    return true;
}

} // namespace

TEST(Frame, SpaceProjectionAgreesWithThePicturePlaneConstruction)
{
    // Eyes all around (a roll included), points in front, aside and behind.
    struct View { double vx, vy; float vz; double dx, dy, dz, roll; };
    const View views[] = {
        {10, 0, 0, -1, 0, 0, 0},       {10, 10, 5, -1, -1, -0.5, 0},
        {-7, 3, 12, 7, -3, -12, 0.7},  {0.5, -20, 2, 0, 1, 0.1, -2.5},
    };
    std::uint32_t seed = 12345;
    auto uniform = [&seed](double lo, double hi) {
        seed = seed * 1664525u + 1013904223u;
        return lo + (hi - lo) * (seed >> 8) / double(1u << 24);
    };
    for (const View& v : views) {
        PlotState st;
        st.Xviseur = v.vx; st.Yviseur = v.vy; st.Zviseur = v.vz;
        st.Xdirection = v.dx; st.Ydirection = v.dy; st.Zdirection = v.dz;
        st.Rotadir = v.roll;
        reperevue(st);
        for (int i = 0; i < 2000; ++i) {
            const double x = uniform(-30, 30), y = uniform(-30, 30), z = uniform(-30, 30);
            double X1, Y1, X2, Y2;
            ASSERT_TRUE(projette(st, x, y, z, X1, Y1));
            ASSERT_TRUE(projectionByDistances(st, x, y, z, X2, Y2));
            // Far less than a twip apart wherever the picture is (the
            // distances lose digits for far points; the tolerance follows).
            const double tol = 1e-6 * (1 + std::abs(X2) + std::abs(Y2));
            EXPECT_NEAR(X1, X2, tol) << x << " " << y << " " << z;
            EXPECT_NEAR(Y1, Y2, tol) << x << " " << y << " " << z;
        }
    }
}
