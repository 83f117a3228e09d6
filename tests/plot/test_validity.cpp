// The validity of points in space (pointvalide) and the projection, checked
// against the plain construction: every point projected from the state's
// fields as they stand, the point and its three axis feet one by one.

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
bool projetteSimple(const PlotState& st, double x, double y, double z, double& X, double& Y)
{
    const double L = st.LargeurFenetre - 1400;
    const double H = st.HauteurFenetre - 800;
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
        const double rcbExact =
            (px * bx + py * by + pz * bz + (0.04 - carrenorme(bx, by, bz)) / 2) / 0.2;
        const double r = std::sqrt(rr);
        rcb = r * enSimple(rcbExact / r);
    }
    const double S = std::min(L, H);
    X = (L + S * rca) / 2;
    Y = (H - S * rcb) / 2;
    return std::isfinite(X) && std::isfinite(Y);
}

double profondeurSimple(const PlotState& st, double x, double y, double z)
{
    const double mx = st.CentreVueX - st.Xviseur, my = st.CentreVueY - st.Yviseur,
                 mz = st.CentreVueZ - double(st.Zviseur);
    const double p = (x - st.Xviseur) * mx + (y - st.Yviseur) * my + (z - double(st.Zviseur)) * mz;
    return std::isfinite(p) ? p : -1;
}

bool piedSimple(const PlotState& st, double px, double py, double pz)
{
    double Xp, Yp;
    if (!projetteSimple(st, px, py, pz, Xp, Yp))
        return false;
    if (!std::isfinite(Xp) || !std::isfinite(Yp) || profondeurSimple(st, px, py, pz) < DistanceMinimale)
        return false;
    const double largeur = st.LargeurFenetre - 1400;
    const double hauteur = std::nearbyint(st.HauteurFenetre - 800);
    return 10 < Xp && Xp < largeur && 10 < Yp && Yp < hauteur;
}

bool pointvalideSimple(const PlotState& st, double X, double Y, double x, double y, double z)
{
    if (!std::isfinite(X) || !std::isfinite(Y))
        return false;
    if (profondeurSimple(st, x, y, z) < DistanceMinimale)
        return false;
    return piedSimple(st, x, 0, 0) && piedSimple(st, 0, y, 0) && piedSimple(st, 0, 0, z);
}

struct Vues {
    std::mt19937_64 alea{20261218};

    double uniforme(double a, double b) { return std::uniform_real_distribution<double>(a, b)(alea); }

    int rang = 0;

    // First the usual view and the views along the axes (one axis on the
    // view axis, the up reference along the view); then an eye at a random
    // distance and direction, looking at a point near the origin, a random
    // roll and window.
    PlotState vue()
    {
        PlotState st;
        const double speciales[][3] = {{10, 10, 5}, {0, 0, 25}, {0, 0, -3}, {25, 0, 0}, {0, -7, 0}};
        if (rang < 5) {
            const auto& e = speciales[rang++];
            st.Xviseur = e[0], st.Yviseur = e[1], st.Zviseur = float(e[2]);
            st.Xdirection = -e[0], st.Ydirection = -e[1], st.Zdirection = -e[2];
            reperevue(st);
            TestHost host;
            controlfenetre(st, host, {10000, 8000});
            return st;
        }
        const double r = std::exp(uniforme(std::log(0.5), std::log(400.0)));
        const double a = uniforme(-3.2, 3.2), b = uniforme(-1.57, 1.57);
        st.Xviseur = r * std::cos(b) * std::cos(a);
        st.Yviseur = r * std::cos(b) * std::sin(a);
        st.Zviseur = float(r * std::sin(b));
        st.Xdirection = uniforme(-2, 2) - st.Xviseur;
        st.Ydirection = uniforme(-2, 2) - st.Yviseur;
        st.Zdirection = uniforme(-2, 2) - st.Zviseur;
        st.Rotadir = uniforme(-3.2, 3.2);
        reperevue(st);
        TestHost host;
        controlfenetre(st, host, {uniforme(1000, 30000), uniforme(500, 20000)});
        return st;
    }
};

// Along each axis the values at which the foot test changes, found by
// scanning and halving (with the plain test).
std::vector<double> bascules(const PlotState& st, int axe)
{
    const auto pied = [&](double s) {
        return piedSimple(st, axe == 0 ? s : 0, axe == 1 ? s : 0, axe == 2 ? s : 0);
    };
    std::vector<double> out;
    double prec = -2000;
    bool avant = pied(prec);
    for (int i = 1; i <= 4000; ++i) {
        const double s = -2000 + i;
        const bool ici = pied(s);
        if (ici != avant) {
            double a = prec, b = s;
            for (int k = 0; k < 100 && std::nextafter(a, b) != b; ++k) {
                const double m = a + (b - a) / 2;
                (pied(m) == avant ? a : b) = m;
            }
            out.push_back(b);
        }
        prec = s;
        avant = ici;
    }
    return out;
}

} // namespace

TEST(SpaceValidity, ProjectionIsThePlainConstructionToTheLastBit)
{
    Vues vues;
    for (int v = 0; v < 200; ++v) {
        const PlotState st = vues.vue();
        for (int i = 0; i < 500; ++i) {
            const double x = vues.uniforme(-50, 50), y = vues.uniforme(-50, 50),
                         z = vues.uniforme(-50, 50);
            double X1, Y1, X2, Y2;
            const bool a = projette(st, x, y, z, X1, Y1), b = projetteSimple(st, x, y, z, X2, Y2);
            ASSERT_EQ(a, b);
            if (a) {
                ASSERT_EQ(std::bit_cast<std::uint64_t>(X1), std::bit_cast<std::uint64_t>(X2));
                ASSERT_EQ(std::bit_cast<std::uint64_t>(Y1), std::bit_cast<std::uint64_t>(Y2));
            }
            ASSERT_EQ(profondeur(st, x, y, z), profondeurSimple(st, x, y, z));
        }
    }
}

TEST(SpaceValidity, SameDecisionsAsProjectingEveryFoot)
{
    // A million points over 250 views, at every scale from inside the unit
    // cube to far beyond the picture, plus the points just around every
    // value where a foot changes from refused to accepted.
    Vues vues;
    const double echelles[] = {1, 10, 100, 1e4, 1e8};
    long acceptes = 0, total = 0;
    for (int v = 0; v < 250; ++v) {
        const PlotState st = vues.vue();
        SCOPED_TRACE(testing::Message() << "eye " << st.Xviseur << "," << st.Yviseur << ","
                                        << st.Zviseur);
        for (int i = 0; i < 4000; ++i) {
            const double e = echelles[i % 5];
            const double x = vues.uniforme(-e, e), y = vues.uniforme(-e, e), z = vues.uniforme(-e, e);
            double X = 0, Y = 0;
            projette(st, x, y, z, X, Y);
            const bool attendu = pointvalideSimple(st, X, Y, x, y, z);
            ASSERT_EQ(pointvalide(st, X, Y, x, y, z), attendu) << x << "," << y << "," << z;
            acceptes += attendu;
            ++total;
        }
        for (int axe = 0; axe < 3; ++axe) {
            for (double b : bascules(st, axe)) {
                for (double d : {0.0, 1e-15, 1e-12, 1e-9, 1e-6, 1e-3, 1e-1}) {
                    for (double s : {b - d * (1 + std::abs(b)), b + d * (1 + std::abs(b)),
                                     std::nextafter(b, -INFINITY), std::nextafter(b, INFINITY)}) {
                        // The other coordinates small, so that their feet pass.
                        double p[3] = {vues.uniforme(-0.1, 0.1), vues.uniforme(-0.1, 0.1),
                                       vues.uniforme(-0.1, 0.1)};
                        p[axe] = s;
                        double X = 0, Y = 0;
                        projette(st, p[0], p[1], p[2], X, Y);
                        ASSERT_EQ(pointvalide(st, X, Y, p[0], p[1], p[2]),
                                  pointvalideSimple(st, X, Y, p[0], p[1], p[2]))
                            << "axis " << axe << " at " << s;
                    }
                }
            }
        }
    }
    // Both decisions occur often enough for the comparison to mean something.
    EXPECT_GT(acceptes, total / 20);
    EXPECT_LT(acceptes, total - total / 20);
}

TEST(SpaceValidity, FollowsFieldsChangedInPlace)
{
    // Fields set directly, without the view being recomputed, are taken into
    // account at once, however odd the frame they make.
    PlotState st;
    reperevue(st);
    TestHost host;
    controlfenetre(st, host, {10000, 8000});
    const auto changements = std::vector<void (*)(PlotState&)>{
        [](PlotState& s) { s.Xviseur += 3; },
        [](PlotState& s) { s.Zviseur = -4; },
        [](PlotState& s) { s.CentreVueY += 0.5; },     // D off the unit sphere
        [](PlotState& s) { s.RepHorizZ -= 0.3; },      // E off its circle
        [](PlotState& s) { s.RepVertZ = 2; },
        [](PlotState& s) { s.HauteurFenetre = 3000; },
        [](PlotState& s) { s.LargeurFenetre = 1500; }, // a picture narrower than its margins
    };
    Vues vues;
    for (auto change : changements) {
        change(st);
        for (int i = 0; i < 20000; ++i) {
            const double x = vues.uniforme(-20, 20), y = vues.uniforme(-20, 20),
                         z = vues.uniforme(-20, 20);
            double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
            const bool a = projette(st, x, y, z, X1, Y1);
            ASSERT_EQ(a, projetteSimple(st, x, y, z, X2, Y2));
            if (a) {
                ASSERT_EQ(X1, X2);
                ASSERT_EQ(Y1, Y2);
            }
            ASSERT_EQ(pointvalide(st, X1, Y1, x, y, z), pointvalideSimple(st, X1, Y1, x, y, z));
        }
    }
}
