// The validity of points in space (pointvalide) and the projection, checked
// against the plain construction: every point projected from the state's
// fields as they stand.

#include "plot/frame.h"
#include "plot/pipeline.h"
#include "testhost.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <random>
#include <vector>

using namespace kal;

namespace {

// The projection computed from the state's fields at every call.
bool simpleProjette(const PlotState& st, double x, double y, double z, double& X, double& Y)
{
    const double L = st.windowWidth - 1400;
    const double H = st.windowHeight - 800;
    const double vx = st.Xviseur, vy = st.Yviseur, vz = st.Zviseur;
    const double qx = x - vx, qy = y - vy, qz = z - vz;
    const double qq = carrenorme(qx, qy, qz);
    if (qq == 0 || !std::isfinite(qq))
        return false;
    const double mx = st.CentreVueX - vx, my = st.CentreVueY - vy, mz = st.CentreVueZ - vz;
    const double ax = st.RepHorizX - st.CentreVueX, ay = st.RepHorizY - st.CentreVueY,
                 az = st.RepHorizZ - st.CentreVueZ;
    const double bx = st.RepVertX - st.CentreVueX, by = st.RepVertY - st.CentreVueY,
                 bz = static_cast<double>(st.RepVertZ) - st.CentreVueZ;
    const double cd1 = qx * mx + qy * my + qz * mz + (1 - carrenorme(mx, my, mz)) / 2;
    const double sc = cd1 == 0 ? 1e6 / std::sqrt(qq) : 1 / cd1;
    const double px = qx * sc - mx, py = qy * sc - my, pz = qz * sc - mz;
    const double rr = carrenorme(px, py, pz);
    double rca = 0, rcb = 0;
    if (rr != 0) {
        rca = (px * ax + py * ay + pz * az + (0.04 - carrenorme(ax, ay, az)) / 2) / 0.2;
        rcb = (px * bx + py * by + pz * bz + (0.04 - carrenorme(bx, by, bz)) / 2) / 0.2;
    }
    const double S = std::min(L, H);
    X = (L + S * rca) / 2;
    Y = (H - S * rcb) / 2;
    return std::isfinite(X) && std::isfinite(Y);
}

double simpleEyeDepth(const PlotState& st, double x, double y, double z)
{
    const double mx = st.CentreVueX - st.Xviseur, my = st.CentreVueY - st.Yviseur,
                 mz = st.CentreVueZ - double(st.Zviseur);
    const double p = (x - st.Xviseur) * mx + (y - st.Yviseur) * my + (z - double(st.Zviseur)) * mz;
    return std::isfinite(p) ? p : -1;
}

// A point is taken when it has a projection and lies in front of the eye,
// wherever its axis feet fall.
bool simplePointvalide(const PlotState& st, double X, double Y, double x, double y, double z)
{
    if (!std::isfinite(X) || !std::isfinite(Y))
        return false;
    return simpleEyeDepth(st, x, y, z) >= MinimumDistance;
}

struct Views {
    std::mt19937_64 random{20261218};

    double uniform(double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); }

    int rang = 0;

    // First the usual view and the views along the axes (one axis on the
    // view axis, the up reference along the view); then an eye at a random
    // distance and direction, looking at a point near the origin, a random
    // roll and window.
    PlotState view()
    {
        PlotState st;
        const double specials[][3] = {{10, 10, 5}, {0, 0, 25}, {0, 0, -3}, {25, 0, 0}, {0, -7, 0}};
        if (rang < 5) {
            const auto& e = specials[rang++];
            st.Xviseur = e[0], st.Yviseur = e[1], st.Zviseur = float(e[2]);
            st.Xdirection = -e[0], st.Ydirection = -e[1], st.Zdirection = -e[2];
            reperevue(st);
            TestHost host;
            controlfenetre(st, host, {10000, 8000});
            return st;
        }
        const double r = std::exp(uniform(std::log(0.5), std::log(400.0)));
        const double a = uniform(-3.2, 3.2), b = uniform(-1.57, 1.57);
        st.Xviseur = r * std::cos(b) * std::cos(a);
        st.Yviseur = r * std::cos(b) * std::sin(a);
        st.Zviseur = float(r * std::sin(b));
        st.Xdirection = uniform(-2, 2) - st.Xviseur;
        st.Ydirection = uniform(-2, 2) - st.Yviseur;
        st.Zdirection = uniform(-2, 2) - st.Zviseur;
        st.Rotadir = uniform(-3.2, 3.2);
        reperevue(st);
        TestHost host;
        controlfenetre(st, host, {uniform(1000, 30000), uniform(500, 20000)});
        return st;
    }
};

} // namespace

TEST(SpaceValidity, ProjectionIsThePlainConstructionToTheLastBit)
{
    Views views;
    for (int v = 0; v < 200; ++v) {
        const PlotState st = views.view();
        for (int i = 0; i < 500; ++i) {
            const double x = views.uniform(-50, 50), y = views.uniform(-50, 50),
                         z = views.uniform(-50, 50);
            double X1, Y1, X2, Y2;
            const bool a = projette(st, x, y, z, X1, Y1), b = simpleProjette(st, x, y, z, X2, Y2);
            ASSERT_EQ(a, b);
            if (a) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(X1), std::bit_cast<std::uint64_t>(X2));
                ASSERT_EQ(std::bit_cast<std::uint64_t>(Y1), std::bit_cast<std::uint64_t>(Y2));
            }
            ASSERT_EQ(eyeDepth(st, x, y, z), simpleEyeDepth(st, x, y, z));
        }
    }
}

TEST(SpaceValidity, PointsInFrontOfTheEyeAreTakenWhereverTheirFeetFall)
{
    // Over many views, at every scale: the decision is the depth alone, the
    // same through the view's work as through the state.
    Views views;
    const double scales[] = {1, 10, 100, 1e4, 1e8};
    long accepted = 0, total = 0, feetOutside = 0;
    for (int v = 0; v < 100; ++v) {
        const PlotState st = views.view();
        ViewCache& view = currentView(st);
        for (int i = 0; i < 2000; ++i) {
            const double e = scales[i % 5];
            const double x = views.uniform(-e, e), y = views.uniform(-e, e), z = views.uniform(-e, e);
            double X = 0, Y = 0;
            projette(st, x, y, z, X, Y);
            const bool expected = simplePointvalide(st, X, Y, x, y, z);
            ASSERT_EQ(pointvalide(st, X, Y, x, y, z), expected) << x << "," << y << "," << z;
            ASSERT_EQ(pointvalide(view, X, Y, x, y, z), expected) << x << "," << y << "," << z;
            accepted += expected;
            ++total;
            double Xp, Yp;
            if (expected && projette(st, x, 0, 0, Xp, Yp) && piedrejete(st, Xp, Yp, x, 0, 0))
                ++feetOutside;
        }
    }
    EXPECT_GT(accepted, total / 20);
    EXPECT_LT(accepted, total - total / 20);
    // Many points taken have a foot out of the picture or behind the eye.
    EXPECT_GT(feetOutside, accepted / 20);
}

TEST(SpaceValidity, CloseViewsAndEyesInsideTheFrame)
{
    // The eye close to or among the points, the axis feet of the points
    // ahead out of the picture or behind the eye: the points ahead are
    // taken, the points behind refused.
    struct Case {
        Vec3 eye, direction, ahead, behind;
    };
    const Case cases[] = {
        {{8, -5, 0}, {0, 1, 0}, {8.7, 0, 0.7}, {8, -6, 0}},
        {{0, 0, 0}, {1, 0, 0}, {5, 1, 1}, {-5, 1, 1}},
        {{0.5, 0.5, 0.5}, {0, 0, -1}, {0, 0, -5}, {0, 0, 5}},   // inside a sphere of radius 5
        {{2, 1, 1}, {1, 0, 0}, {6, 1, 2}, {1, 1, 1}},
    };
    TestHost host;
    for (const Case& c : cases) {
        PlotState st;
        st.Xviseur = c.eye.x, st.Yviseur = c.eye.y, st.Zviseur = float(c.eye.z);
        st.Xdirection = c.direction.x, st.Ydirection = c.direction.y, st.Zdirection = c.direction.z;
        reperevue(st);
        controlfenetre(st, host, {19200, 14400});
        double X, Y;
        ASSERT_TRUE(projette(st, c.ahead.x, c.ahead.y, c.ahead.z, X, Y));
        EXPECT_TRUE(pointvalide(st, X, Y, c.ahead.x, c.ahead.y, c.ahead.z)) << c.eye.x;
        ASSERT_TRUE(projette(st, c.behind.x, c.behind.y, c.behind.z, X, Y));
        EXPECT_FALSE(pointvalide(st, X, Y, c.behind.x, c.behind.y, c.behind.z)) << c.eye.x;
    }
}

TEST(SpaceValidity, FollowsFieldsChangedInPlace)
{
    // Fields set directly, without the view being recomputed, are taken into
    // account at once, however odd the frame they make.
    PlotState st;
    reperevue(st);
    TestHost host;
    controlfenetre(st, host, {10000, 8000});
    const auto changes = std::vector<void (*)(PlotState&)>{
        [](PlotState& s) { s.Xviseur += 3; },
        [](PlotState& s) { s.Zviseur = -4; },
        [](PlotState& s) { s.CentreVueY += 0.5; },     // D off the unit sphere
        [](PlotState& s) { s.RepHorizZ -= 0.3; },      // E off its circle
        [](PlotState& s) { s.RepVertZ = 2; },
        [](PlotState& s) { s.windowHeight = 3000; },
        [](PlotState& s) { s.windowWidth = 1500; }, // a picture narrower than its margins
    };
    Views views;
    for (auto change : changes) {
        change(st);
        for (int i = 0; i < 20000; ++i) {
            const double x = views.uniform(-20, 20), y = views.uniform(-20, 20),
                         z = views.uniform(-20, 20);
            double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
            const bool a = projette(st, x, y, z, X1, Y1);
            ASSERT_EQ(a, simpleProjette(st, x, y, z, X2, Y2));
            if (a) {
                ASSERT_EQ(X1, X2);
                ASSERT_EQ(Y1, Y2);
            }
            ASSERT_EQ(pointvalide(st, X1, Y1, x, y, z), simplePointvalide(st, X1, Y1, x, y, z));
        }
    }
}
