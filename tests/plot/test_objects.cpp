/*
 * Checks the way from typed text to drawn objects: points and linear equations are first read by
 * lispoint and lisequation alone, then droite, plan and point draw from formulas. The Objects
 * fixture puts the formulas into the shared PlotState, builds a TraceContext on it and lets the
 * object draw into a RecordingSurface. Expected positions come from projette on the same state, so
 * reperevue and controlfenetre have to run first, and again after a change of view or mode; SetUp
 * does both. A refused object leaves its message in the context and no operation on the surface.
 */
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/objects.h"
#include "plot/plotters.h"
#include "plot/recordingsurface.h"
#include "testhost.h"

#include <gtest/gtest.h>

#include <vector>

#include <cmath>
#include <set>
#include <tuple>

using namespace kal;

namespace {

TEST(Lispoint, ReadsNamesAndCoordinates)
{
    struct Case {
        const char* text;
        bool space;
        const char* name;
        double x, y, z;
    };
    // Coordinates are expressions, parted by commas or semicolons: "B(1/2,-P,2*(1+1))" gives 0.5,
    // -3.141592 and 4. P therefore has to be 3.141592 exactly; the nearest double to pi would fail
    // the comparison. Blanks do not become part of the name.
    const Case cases[] = {
        {"A(1,2,3)", true, "A", 1, 2, 3},
        {"(1;2;3)", true, "", 1, 2, 3},
        {"A(1,2)", false, "A", 1, 2, 99},
        {"B(1/2,-P,2*(1+1))", true, "B", 0.5, -3.141592, 4},
        {" M ( 1 , 2 , 3 ) ", true, "M", 1, 2, 3},
        {"C(1,2,3)", false, "C", 1, 2, 99}, // in the plane z is not read
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        QString name = QStringLiteral("?");
        // 99 occurs in none of the texts, so a z that still holds it was not written. The "?" does
        // the same for the name, which a nameless point must set to empty.
        double x = 99, y = 99, z = 99;
        QString err;
        ASSERT_TRUE(lispoint(QString::fromLatin1(k.text), k.space, name, x, y, z, &err))
            << err.toStdString();
        EXPECT_EQ(name, QString::fromLatin1(k.name));
        EXPECT_DOUBLE_EQ(x, k.x);
        EXPECT_DOUBLE_EQ(y, k.y);
        EXPECT_DOUBLE_EQ(z, k.z);
    }
}

TEST(Lispoint, EmptyLeavesValuesAndUnreadableIsRefused)
{
    QString name = QStringLiteral("N");
    double x = 4, y = 5, z = 6;
    // Empty text counts as success and changes nothing, so a caller's earlier values stay in
    // force.
    EXPECT_TRUE(lispoint(QString(), true, name, x, y, z));
    EXPECT_EQ(name, QStringLiteral("N"));
    EXPECT_EQ(std::make_tuple(x, y, z), std::make_tuple(4.0, 5.0, 6.0));

    QString err;
    // The first coordinate, 1, is readable, yet x stays 4: a refusal must not leave a point half
    // written. The message names the part that failed and the point.
    EXPECT_FALSE(lispoint(QStringLiteral("A(1,2+,3)"), true, name, x, y, z, &err));
    EXPECT_TRUE(err.contains(QStringLiteral("2+")));
    EXPECT_TRUE(err.contains(QStringLiteral("« A »")));
    EXPECT_EQ(std::make_tuple(x, y, z), std::make_tuple(4.0, 5.0, 6.0));

    // A wrong number of coordinates, or an empty one, is refused the same way.
    struct Case { const char* text; bool space; const char* named; };
    // The message quotes the point's name, or the whole text when it has none, as for "(1;2)". In
    // the plane one coordinate is too few and four are too many, though a third is accepted.
    const Case refused[] = {
        {"A(1,2,3,4)", true, "« A »"}, {"A(1,,3)", true, "« A »"}, {"C(1,2)", true, "« C »"},
        {"(1;2)", true, "« (1;2) »"},  {"B(1)", false, "« B »"},   {"B(1,2,3,4)", false, "« B »"},
    };
    for (const Case& k : refused) {
        SCOPED_TRACE(k.text);
        // Emptied so that the text found below comes from this call.
        err.clear();
        EXPECT_FALSE(lispoint(QString::fromLatin1(k.text), k.space, name, x, y, z, &err));
        EXPECT_TRUE(err.contains(QString::fromUtf8(k.named))) << err.toStdString();
        EXPECT_EQ(std::make_tuple(x, y, z), std::make_tuple(4.0, 5.0, 6.0));
    }
}

TEST(Lisequation, ReadsLinearEquationsWrittenAnyWay)
{
    struct Case {
        const char* text;
        double a, b, c, d;
    };
    // Both sides are brought together as aX+bY+cZ+d=0: "2(X+1)=Y" becomes 2X-Y+2=0, hence 2, -1,
    // 0, 2. Missing product signs and small letters are accepted.
    const Case cases[] = {
        {"2X+3Y-Z+1=0", 2, 3, -1, 1},  {"X+Y+Z=1", 1, 1, 1, -1},
        {"Z=2", 0, 0, 1, -2},          {"2*X-Y+1=0", 2, -1, 0, 1},
        {"2X+3Y+4Z-12=0", 2, 3, 4, -12}, {"2(X+1)=Y", 2, -1, 0, 2},
        {"x/2+y/4=1", 0.5, 0.25, 0, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        double a, b, c, d;
        QString err;
        ASSERT_TRUE(lisequation(QString::fromLatin1(k.text), a, b, c, d, &err)) << err.toStdString();
        EXPECT_DOUBLE_EQ(a, k.a);
        EXPECT_DOUBLE_EQ(b, k.b);
        EXPECT_DOUBLE_EQ(c, k.c);
        EXPECT_DOUBLE_EQ(d, k.d);
    }
}

TEST(Lisequation, RefusesWhatIsNotALinearEquation)
{
    // The reasons differ: not linear ("X*Y=1", "1/X=2"), two equals signs, no unknown at all
    // ("1=0"), an incomplete term ("2X+=0"), or a letter other than X, Y and Z ("X+T=0").
    for (const char* text : {"X*Y=1", "X^2+Y=0", "SIN(X)=0", "X=1=2", "1=0", "2X+=0", "LN(X)=Y",
                             "1/X=2", "X+T=0"}) {
        SCOPED_TRACE(text);
        double a = 7, b = 7, c = 7, d = 7;
        QString err;
        EXPECT_FALSE(lisequation(QString::fromLatin1(text), a, b, c, d, &err));
        EXPECT_FALSE(err.isEmpty());
        EXPECT_EQ(a, 7);
    }
}

// gtest builds a new fixture for each test, so a changed view, mode or formula does not reach the
// next one.
struct Objects : ::testing::Test {
    PlotState st;
    TestHost host;
    RecordingSurface surface{{10000, 8000}};

    // Tests that change the eye, the direction or the mode call this again, because the view frame
    // and the scales are derived from st and would otherwise belong to the old view. The two
    // colours let the tests tell an object's own marks from its traced line.
    void SetUp() override
    {
        reperevue(st);
        controlfenetre(st, host, surface.windowSize());
        st.CouleurCourante = st.CouleurTrace;
        st.CouleurObjet = st.CouleurTang;
    }
    // The formulas are written to st before the context is built on it; omitted ones become empty,
    // so nothing remains from an earlier call.
    TraceContext context(const char* f1, const char* f2 = "", const char* f3 = "")
    {
        st.Formule1 = QString::fromLatin1(f1);
        st.Formule2 = QString::fromLatin1(f2);
        st.Formule3 = QString::fromLatin1(f3);
        TraceContext c(st, host, surface);
        c.text = QStringLiteral("objet");
        return c;
    }
    std::pair<double, double> proj(double x, double y, double z) const
    {
        double X = 0, Y = 0;
        EXPECT_TRUE(projette(st, x, y, z, X, Y));
        return {X, Y};
    }
    // segmentnomme rounds the y of its second end.
    bool hasObjectSegment(const Vec3& p, const Vec3& q) const
    {
        // Give the ends in the order they are drawn: only the second one's y is rounded, and a
        // swapped pair would round the wrong end. The rounding moves it by up to half a unit, far
        // more than the tolerance.
        const auto [X1, Y1] = proj(p.x, p.y, p.z);
        const auto [X2, Y2] = proj(q.x, q.y, q.z);
        return surface.hasSegment(X1, Y1, X2, std::nearbyint(Y2), 1e-6);
    }
};

TEST_F(Objects, LineRunsItsParameterIn300Steps)
{
    // The eye stands at (30, 30, 20) and looks straight at the origin.
    st.Xviseur = 30, st.Yviseur = 30, st.Zviseur = 20;
    st.Xdirection = -30, st.Ydirection = -30, st.Zdirection = -20;
    SetUp();
    TraceContext c = context("A(0,0,0)", "(1,1,0)");
    droite(c);
    EXPECT_TRUE(c.refusal.isEmpty());
    // The 301st point would lie at -10 + 300 steps, just beyond 10, and is left out.
    EXPECT_EQ(c.points, 300); // step float(20/300) slightly above 1/15
    // The last point is number 299 counted from 0, near 9.933. The expected value needs the same
    // float step: with 20/300 in double it would be about 1e-6 off, far above the tolerance.
    EXPECT_NEAR(st.PointX, -10 + 299 * double(float(20.0 / 300)), 1e-12);
    // The vector M N and the circles at both ends.
    const auto [XM, YM] = proj(0, 0, 0);
    const auto [XN, YN] = proj(1, 1, 0);
    EXPECT_TRUE(surface.hasSegment(XM, YM, XN, YN));
    EXPECT_EQ(surface.segmentsOfColour(st.CouleurObjet).size(), 1u);
    EXPECT_GT(surface.segmentsOfColour(st.CouleurCourante).size(), 100u);
    EXPECT_EQ(surface.circles().size(), 2u);
}

TEST_F(Objects, LineAlongZUsesTheZRange)
{
    // The direction has no x part, so x cannot serve as the parameter. Along z from -10 the same
    // 300 points end near 9.933, between the two bounds below.
    TraceContext c = context("(0,0,0)", "(0,0,2)");
    droite(c);
    EXPECT_EQ(c.points, 300);
    EXPECT_GT(st.PointZ, 9.9);
    EXPECT_LE(st.PointZ, 10);
}

TEST_F(Objects, ZeroDirectionDrawsNothing)
{
    TraceContext c = context("A(1,2,3)", "(0,0,0)");
    droite(c);
    EXPECT_EQ(c.refusal, QStringLiteral("PAS POCHIBLE AVEC UNE NULLITE DE VECTEUR NUL"));
    // The refusal must come before any drawing: not even the named point A is marked.
    EXPECT_TRUE(surface.ops().empty());
}

TEST_F(Objects, EquationDrawsTheTriangleOfItsIntercepts)
{
    TraceContext c = context("2X+3Y+4Z-12=0");
    plan(1, c);
    EXPECT_TRUE(c.refusal.isEmpty()) << c.refusal.toStdString();
    EXPECT_EQ(surface.segments().size(), 3u);
    // With two unknowns at zero, 2x = 12, 3y = 12 and 4z = 12 give the intercepts 6, 4 and 3; the
    // sides run from x to y, y to z and z to x.
    EXPECT_TRUE(hasObjectSegment({6, 0, 0}, {0, 4, 0}));
    EXPECT_TRUE(hasObjectSegment({0, 4, 0}, {0, 0, 3}));
    EXPECT_TRUE(hasObjectSegment({0, 0, 3}, {6, 0, 0}));
}

TEST_F(Objects, PlanesThroughTheOriginAreDrawnByTheirOutlineInTheFrame)
{
    // The frame is [-10, 10] on every axis: the outline is the polygon where
    // the plane cuts that box, each side between two of its vertices.
    struct Case {
        int selector;
        const char* f1;
        const char* f2;
        const char* f3;
        std::vector<Vec3> vertices;
    };
    // These planes meet the axes at the origin, so their intercepts span no triangle. X+Y+Z=0 cuts
    // the box in a hexagon, each vertex with one coordinate 0 and the others 10 and -10. X+Y=0
    // contains the z axis and gives a rectangle. In the third case u and v have the normal (0, 1,
    // 1), which is the plane y+z=0.
    const Case cases[] = {
        {1, "X+Y+Z=0", "", "",
         {{10, -10, 0}, {10, 0, -10}, {0, 10, -10}, {-10, 10, 0}, {-10, 0, 10}, {0, -10, 10}}},
        {1, "X+Y=0", "", "", {{10, -10, -10}, {10, -10, 10}, {-10, 10, 10}, {-10, 10, -10}}},
        {0, "M(0,0,0)", "u(1,0,0)", "v(0,1,-1)",
         {{-10, -10, 10}, {10, -10, 10}, {10, 10, -10}, {-10, 10, -10}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.f1);
        // Removes the previous case's outline, which would otherwise be counted again.
        surface.reset();
        TraceContext c = context(k.f1, k.f2, k.f3);
        plan(k.selector, c);
        EXPECT_TRUE(c.refusal.isEmpty()) << c.refusal.toStdString();
        const auto outline = surface.segmentsOfColour(st.CouleurCourante);
        ASSERT_EQ(outline.size(), k.vertices.size());
        // Every vertex ends two sides.
        for (const Vec3& v : k.vertices) {
            const auto [X, Y] = proj(v.x, v.y, v.z);
            // A closed outline has as many sides as vertices, and two side ends at each vertex; a
            // gap or a side drawn twice gives another count. Second ends are compared with their y
            // rounded, as in hasObjectSegment.
            int ends = 0;
            for (const auto& g : outline)
                ends += (std::abs(g.x1 - X) < 1e-6 && std::abs(g.y1 - Y) < 1e-6)
                        + (std::abs(g.x2 - X) < 1e-6 && std::abs(g.y2 - std::nearbyint(Y)) < 1e-6);
            EXPECT_EQ(ends, 2) << v.x << "," << v.y << "," << v.z;
        }
    }
    // The point M keeps its name.
    EXPECT_NE(surface.findText(QStringLiteral("M")), nullptr);
}

TEST_F(Objects, PlaneThroughAPointGivesTheSameRectangleForBothVectorOrders)
{
    // Swapping the vectors turns the normal from (0, 0, 1) to (0, 0, -1), but the plane z = 5
    // stays the same, and so must the corners, 5 to either side of M.
    for (const auto& [u, v] : {std::pair{"(1,0,0)", "(0,1,0)"}, std::pair{"(0,1,0)", "(1,0,0)"}}) {
        SCOPED_TRACE(u);
        surface.reset();
        TraceContext c = context("M(0,0,5)", u, v);
        plan(0, c);
        EXPECT_TRUE(c.refusal.isEmpty());
        ASSERT_EQ(surface.segments().size(), 4u);
        EXPECT_TRUE(hasObjectSegment({-5, -5, 5}, {5, -5, 5}));
        EXPECT_TRUE(hasObjectSegment({5, -5, 5}, {5, 5, 5}));
        EXPECT_TRUE(hasObjectSegment({5, 5, 5}, {-5, 5, 5}));
        EXPECT_TRUE(hasObjectSegment({-5, 5, 5}, {-5, -5, 5}));
        EXPECT_NE(surface.findText(QStringLiteral("M")), nullptr);
    }
}

TEST_F(Objects, PlaneParallelToAnAxisDrawsFiveSegments)
{
    TraceContext c = context("Y+Z=2"); // parallel to x
    plan(1, c);
    // Y+Z=2 meets y and z at 2 and never meets x. One segment joins the two intercepts and two run
    // along x through them from -5 to 5; the remaining two are only counted.
    ASSERT_EQ(surface.segments().size(), 5u);
    EXPECT_TRUE(hasObjectSegment({0, 2, 0}, {0, 0, 2}));
    EXPECT_TRUE(hasObjectSegment({-5, 2, 0}, {5, 2, 0}));
    EXPECT_TRUE(hasObjectSegment({-5, 0, 2}, {5, 0, 2}));
}

TEST_F(Objects, RefusedPlanes)
{
    {
        // The second vector is twice the first, so their vector product is zero and gives no
        // normal.
        TraceContext c = context("M(0,0,0)", "(1,2,3)", "(2,4,6)");
        plan(0, c);
        EXPECT_EQ(c.refusal, QStringLiteral("pas pochible,vecteurs colinéaires"));
    }
    {
        TraceContext c = context("X*Y=1");
        plan(1, c);
        EXPECT_TRUE(c.refusal.startsWith(QStringLiteral("La formule objet\n est incorrecte")));
    }
    // Both refused planes used this surface, and neither may have drawn on it.
    EXPECT_TRUE(surface.ops().empty());
}

TEST_F(Objects, NamedPointHasItsMarkerAndName)
{
    TraceContext c = context("A(1,2,3)");
    point(c);
    const auto [X, Y] = proj(1, 2, 3);
    const auto circles = surface.circles();
    ASSERT_EQ(circles.size(), 1u);
    EXPECT_DOUBLE_EQ(circles[0].x1, X);
    EXPECT_DOUBLE_EQ(circles[0].radius, 20);
    EXPECT_EQ(circles[0].colour, st.CouleurObjet);
    const RecordedOp* t = surface.findText(QStringLiteral("A"));
    ASSERT_NE(t, nullptr);
    // The name stands 50 to the right of the point and 40 below it, since Y grows downwards.
    EXPECT_DOUBLE_EQ(t->x1, X + 50);
    EXPECT_DOUBLE_EQ(t->y1, Y + 40);
    EXPECT_EQ(t->colour, st.CouleurTang);
}

TEST_F(Objects, LinesInThePlane)
{
    st.setSpaceMode(false);
    // The first SetUp worked in space mode; the plane's origin and scales have to be computed
    // anew.
    SetUp();
    {
        TraceContext c = context("Y=2");
        plan(1, c);
        const auto [X1, Y1] = proj(-10, 2, 0);
        const auto [X2, Y2] = proj(10, 2, 0);
        EXPECT_TRUE(surface.hasSegment(X1, Y1, X2, Y2));
    }
    surface.reset();
    {
        TraceContext c = context("2*X-Y+1=0");
        plan(1, c);
        EXPECT_EQ(c.points, 201);
        const auto segs = surface.segmentsOfColour(st.CouleurTrace);
        ASSERT_FALSE(segs.empty());
        for (const auto& s : segs) { // every segment lies on y = 2x + 1
            // Undoes the plane projection X = OrigPlanX + x * EchelleX, Y = OrigPlanY - y *
            // EchelleY. With an origin of 4300 and a scale of 420, for example, X = 4720 gives x =
            // 1.
            const double x = (s.x1 - st.OrigPlanX) / st.EchelleX;
            const double y = (st.OrigPlanY - s.y1) / st.EchelleY;
            EXPECT_NEAR(y, 2 * x + 1, 1e-9);
        }
    }
}

} // namespace
