// Pictures in depth, drawn on the recording surface: what hides what, the
// colours of the faces, and surfaces that close on themselves.

#include "plot/axes.h"
#include "plot/depth.h"
#include "plot/objects.h"
#include "plot/pointcache.h"
#include "plot/recordingsurface.h"
#include "testhost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using namespace kal;

namespace {

// Looking straight down at the origin from z = 25.
PlotState topView(SurfaceRendering rendering)
{
    PlotState st;
    st.Xviseur = 0, st.Yviseur = 0, st.Zviseur = 25;
    st.Xdirection = 0, st.Ydirection = 0, st.Zdirection = -1;
    st.Rendering = rendering;
    reperevue(st);
    TestHost host;
    controlfenetre(st, host, {10000, 8000});
    return st;
}

// A family of curves in t: curve i through the points f(i, j), j < n.
template <class F>
void famille(CapturedTrace& t, int curves, int n, Colour c, F f)
{
    for (int i = 0; i < curves; ++i) {
        t.beginCurve(CurveKind::InT, i, c);
        for (int j = 0; j < n; ++j) {
            const Vec3 p = f(i, j);
            t.addPoint(p.x, p.y, p.z, false, c, nullptr, false);
        }
    }
}

int indexOf(const RecordingSurface& rec, RecordedOp::Kind k, Colour c)
{
    for (std::size_t i = 0; i < rec.ops().size(); ++i)
        if (rec.ops()[i].kind == k && rec.ops()[i].colour == c)
            return int(i);
    return -1;
}

} // namespace

TEST(Depth, FacesHideWhatLiesBehindThemAndNotWhatIsInFront)
{
    const PlotState st = topView(SurfaceRendering::HiddenLines);
    // One face, the square [-2, 2]^2 at z = 0; a blue segment under it, a
    // green one above it, both across it.
    CapturedTrace t;
    famille(t, 2, 2, colours::Red, [](int i, int j) { return Vec3{i * 4.0 - 2, j * 4.0 - 2, 0}; });
    t.beginCurve(CurveKind::Single, 0, colours::Blue);
    t.addPoint(-3, 0, -1, false, colours::Blue, nullptr, false);
    t.addPoint(3, 0, -1, false, colours::Blue, nullptr, false);
    t.beginCurve(CurveKind::Single, 0, colours::Green);
    t.addPoint(0, -3, 1, false, colours::Green, nullptr, false);
    t.addPoint(0, 3, 1, false, colours::Green, nullptr, false);
    DepthScene scene;
    scene.add(t);
    RecordingSurface rec;
    drawScene(st, scene, rec);

    const auto faces = rec.ofKind(RecordedOp::Polygon);
    ASSERT_EQ(faces.size(), 1u);
    EXPECT_EQ(faces[0].colour, st.CouleurFond); // hidden lines: the background
    EXPECT_EQ(faces[0].xs.size(), 4u);
    const int behindEye = indexOf(rec, RecordedOp::Segment, colours::Blue);
    const int face = indexOf(rec, RecordedOp::Polygon, st.CouleurFond);
    const int edge = indexOf(rec, RecordedOp::Segment, colours::Red);
    const int inFront = indexOf(rec, RecordedOp::Segment, colours::Green);
    ASSERT_GE(behindEye, 0);
    EXPECT_LT(behindEye, face);
    EXPECT_LT(face, edge); // the curves of the face over it
    EXPECT_LT(edge, inFront);
    // Its two curves (the family in t only), not the other sides.
    EXPECT_EQ(rec.segmentsOfColour(colours::Red).size(), 2u);
}

TEST(Depth, ShadedFacesAreDarkerTheMoreTheyTurnAway)
{
    struct Cas {
        double cosinus;
        Colour expected;
    };
    for (const Cas& c : {Cas{1, 0x00c8ff}, Cas{-1, 0x00c8ff}, Cas{0, 0x003240}, Cas{0.5, 0x007d9f},
                         Cas{NAN, 0x00c8ff}}) {
        EXPECT_EQ(shadedColour(0x00c8ff, c.cosinus), c.expected) << c.cosinus;
    }
    // A face square to the eye, and one tilted by 60 degrees from it.
    const PlotState st = topView(SurfaceRendering::Shaded);
    CapturedTrace flat, tilted;
    famille(flat, 2, 2, colours::Red, [](int i, int j) { return Vec3{i * 2.0 - 4, j * 2.0, 0}; });
    famille(tilted, 2, 2, colours::Red,
            [](int i, int j) { return Vec3{i * 1.0 + 2, j * 2.0, i * std::sqrt(3.0)}; });
    DepthScene scene;
    scene.add(flat);
    scene.add(tilted);
    RecordingSurface rec;
    drawScene(st, scene, rec);
    const auto faces = rec.ofKind(RecordedOp::Polygon);
    ASSERT_EQ(faces.size(), 2u);
    // Drawn far to near: the tilted face rises towards the eye.
    const int flatRed = faces[0].colour & 0xff, tiltedRed = faces[1].colour & 0xff;
    EXPECT_GT(flatRed, 245);
    EXPECT_LT(tiltedRed, flatRed - 60);
    EXPECT_GT(tiltedRed, 255 / 4);
}

TEST(Depth, ASurfaceThatClosesOnItselfHasNoSeam)
{
    // A ring of 12 points per curve around the z axis, 3 curves one above
    // the other; the curves end one step before they close.
    const auto ring = [](double end) {
        return [end](int i, int j) {
            const double a = end * j / 11;
            return Vec3{3 * std::cos(a), 3 * std::sin(a), i * 1.0 - 1};
        };
    };
    const PlotState st = topView(SurfaceRendering::HiddenLines);
    struct Cas {
        double end;
        std::size_t faces;
    };
    for (const Cas& c : {Cas{2 * M_PI * 11 / 12, 2 * 12}, Cas{M_PI, 2 * 11}}) {
        CapturedTrace t;
        famille(t, 3, 12, colours::Red, ring(c.end));
        DepthScene scene;
        scene.add(t);
        RecordingSurface rec;
        drawScene(st, scene, rec);
        EXPECT_EQ(rec.ofKind(RecordedOp::Polygon).size(), c.faces) << c.end;
    }
}

namespace {

// Whether (X, Y) lies inside the polygon op.
bool dedans(const RecordedOp& op, double X, double Y)
{
    bool in = false;
    const std::size_t n = op.xs.size();
    for (std::size_t i = 0, j = n - 1; i < n; j = i++) {
        const double xi = op.xs[i], yi = op.ys[i], xj = op.xs[j], yj = op.ys[j];
        if ((yi > Y) != (yj > Y) && X < (xj - xi) * (Y - yi) / (yj - yi) + xi)
            in = !in;
    }
    return in;
}

// Whether the middle of the segment or circle at ops[k] is covered by a
// face drawn after it.
bool covered(const RecordingSurface& rec, std::size_t k)
{
    const RecordedOp& op = rec.ops()[k];
    const double X = op.kind == RecordedOp::Circle ? op.x1 : (op.x1 + op.x2) / 2;
    const double Y = op.kind == RecordedOp::Circle ? op.y1 : (op.y1 + op.y2) / 2;
    for (std::size_t i = k + 1; i < rec.ops().size(); ++i)
        if (rec.ops()[i].kind == RecordedOp::Polygon && dedans(rec.ops()[i], X, Y))
            return true;
    return false;
}

// A grid of n x n faces over the square [-2, 2]^2 at height z.
CapturedTrace square(int n, double z)
{
    CapturedTrace t;
    famille(t, n + 1, n + 1, colours::Red,
            [&](int i, int j) { return Vec3{4.0 * i / n - 2, 4.0 * j / n - 2, z}; });
    return t;
}

// A sphere of radius r around the origin, 24 curves of 48 points, closed.
CapturedTrace sphere(double r)
{
    CapturedTrace t;
    famille(t, 25, 48, colours::Red, [&](int i, int j) {
        const double phi = M_PI * i / 24, theta = 2 * M_PI * j / 48;
        return Vec3{r * std::sin(phi) * std::cos(theta), r * std::sin(phi) * std::sin(theta),
                    r * std::cos(phi)};
    });
    return t;
}

} // namespace

TEST(Depth, ALongLineCrossingASurfaceIsHiddenOnlyWhereTheSurfaceIsInFront)
{
    // From above, a line rising from under the square to over it: hidden
    // for x < 0 inside the square (farther than half a face below it), seen
    // for x > 0, whatever its length.
    const PlotState st = topView(SurfaceRendering::HiddenLines);
    DepthScene scene;
    scene.add(square(16, 0));
    scene.line({-6, 0.1, -3}, {6, 0.1, 3}, colours::Blue);
    RecordingSurface rec;
    drawScene(st, scene, rec);
    double X0, Y0, X1, Y1;
    ASSERT_TRUE(projette(st, -2, 0, 0, X0, Y0));
    ASSERT_TRUE(projette(st, 2, 0, 0, X1, Y1));
    int hidden = 0, vus = 0;
    for (std::size_t k = 0; k < rec.ops().size(); ++k) {
        const RecordedOp& op = rec.ops()[k];
        if (op.kind != RecordedOp::Segment || op.colour != colours::Blue)
            continue;
        // x along the line, from the projections of x = -2 and x = 2.
        const double dx = X1 - X0, dy = Y1 - Y0;
        const double x = -2 + 4 * (((op.x1 + op.x2) / 2 - X0) * dx + ((op.y1 + op.y2) / 2 - Y0) * dy)
                                  / (dx * dx + dy * dy);
        if (x > -1.8 && x < -0.6) {
            EXPECT_TRUE(covered(rec, k)) << x;
            ++hidden;
        } else if ((x > 0.3 && x < 1.8) || std::abs(x) > 2.3) {
            EXPECT_FALSE(covered(rec, k)) << x;
            ++vus;
        }
    }
    EXPECT_GE(hidden, 2);
    EXPECT_GE(vus, 4);
}

TEST(Depth, TheAxesPassBehindTheFacesTheirNumbersStayOverEverything)
{
    // From above, the x and y axes cross a sphere of radius 3 along its
    // equator: hidden inside its disc, seen outside it. Hidden axes are
    // drawn on their own layer as in the wire frame.
    for (const Flag axes : {Flag(1), Flag(0)}) {
        SCOPED_TRACE(int(axes));
        PlotState st = topView(SurfaceRendering::HiddenLines);
        st.AxesVisibles = axes;
        st.CouleurRepere = colours::White;
        DepthScene scene;
        st.Scene = &scene;
        RecordingSurface rec;
        TestHost host;
        scene.setOpen(true);
        repere(st, host, rec);
        scene.add(sphere(3));
        scene.setOpen(false);
        drawScene(st, scene, rec);

        double OX, OY, RX, RY;
        ASSERT_TRUE(projette(st, 0, 0, 0, OX, OY));
        ASSERT_TRUE(projette(st, 3, 0, 0, RX, RY));
        const double r = std::hypot(RX - OX, RY - OY);
        int hidden = 0, vus = 0, flat = 0;
        std::size_t lastFace = 0;
        for (std::size_t k = 0; k < rec.ops().size(); ++k)
            if (rec.ops()[k].kind == RecordedOp::Polygon)
                lastFace = k;
        for (std::size_t k = 0; k < rec.ops().size(); ++k) {
            const RecordedOp& op = rec.ops()[k];
            if (op.kind == RecordedOp::Text) {
                EXPECT_EQ(op.layer, Layer::Axes);
            }
            if (op.kind != RecordedOp::Segment || op.colour != colours::White)
                continue;
            if (op.layer == Layer::Axes) {
                ++flat;
                continue;
            }
            // The z axis, seen end on.
            if (std::hypot(op.x2 - op.x1, op.y2 - op.y1) < 1)
                continue;
            const double d = std::hypot((op.x1 + op.x2) / 2 - OX, (op.y1 + op.y2) / 2 - OY);
            if (d < 0.9 * r) {
                EXPECT_TRUE(covered(rec, k)) << d / r;
                ++hidden;
            } else if (d > 1.1 * r) {
                EXPECT_FALSE(covered(rec, k)) << d / r;
                ++vus;
            }
        }
        if (axes) {
            EXPECT_GE(hidden, 4);
            EXPECT_GE(vus, 4);
            EXPECT_EQ(flat, 0);
        } else {
            EXPECT_EQ(hidden + vus, 0);
            EXPECT_GE(flat, 4);
            EXPECT_LT(lastFace, rec.ops().size());
        }
    }
}

TEST(Depth, AnObjectBehindASurfaceIsHiddenWithItsNames)
{
    struct Cas {
        double z;
        bool cache;
    };
    for (const Cas& c : {Cas{-1, true}, Cas{1, false}}) {
        SCOPED_TRACE(c.z);
        PlotState st = topView(SurfaceRendering::Shaded);
        st.CouleurCourante = colours::Blue;
        st.CouleurObjet = colours::Green;
        DepthScene scene;
        st.Scene = &scene;
        RecordingSurface flat, rec;
        scene.setOpen(true);
        scene.keepTextsOf(&flat);
        scene.add(square(4, 0));
        segmentnomme(st, flat, QStringLiteral("M"), {-1, -1, c.z}, QStringLiteral("N"), {1, 1, c.z});
        scene.setOpen(false);
        // The names were kept aside: nothing else.
        ASSERT_EQ(flat.ops().size(), flat.texts().size() + flat.count(RecordedOp::TextColourSet)
                                          + flat.count(RecordedOp::PositionSet));
        ASSERT_TRUE(flat.findText(QStringLiteral("M")));
        drawScene(st, scene, rec);
        replayFlat(flat, rec, &scene);
        int segments = 0, marks = 0;
        for (std::size_t k = 0; k < rec.ops().size(); ++k) {
            const RecordedOp& op = rec.ops()[k];
            if (op.kind == RecordedOp::Segment && op.colour == colours::Blue) {
                EXPECT_EQ(covered(rec, k), c.cache);
                ++segments;
            }
            if (op.kind == RecordedOp::Circle && op.colour == colours::Green) {
                EXPECT_EQ(covered(rec, k), c.cache);
                ++marks;
            }
        }
        EXPECT_GE(segments, 2);
        EXPECT_EQ(marks, 2);
        EXPECT_EQ(rec.findText(QStringLiteral("M")) != nullptr, !c.cache);
        EXPECT_EQ(rec.findText(QStringLiteral("N")) != nullptr, !c.cache);
    }
}

TEST(Depth, TheNamesOfTheAxesAreHiddenWhereTheirPointIsBehindAFace)
{
    // From above, a sphere around the origin hides O and, when it reaches
    // them, the unit points I, J, K; the numbers at the ends of the axes,
    // beyond the sphere, stay. With the axes out of the depth, all stay.
    struct Cas {
        double radius;
        Flag axes;
        bool origin, units;
    };
    for (const Cas& c : {Cas{3, 1, false, false}, Cas{0.5, 1, false, true}, Cas{3, 0, true, true}}) {
        SCOPED_TRACE(c.radius);
        SCOPED_TRACE(int(c.axes));
        PlotState st = topView(SurfaceRendering::HiddenLines);
        st.AxesVisibles = c.axes;
        DepthScene scene;
        st.Scene = &scene;
        RecordingSurface rec;
        TestHost host;
        withDepth(st, rec, [&](Surface& support) {
            repere(st, host, support);
            scene.add(sphere(c.radius));
        });
        EXPECT_EQ(rec.findText(QStringLiteral("O")) != nullptr, c.origin);
        for (const char* name : {"I", "J", "K"})
            EXPECT_EQ(rec.findText(QString::fromLatin1(name)) != nullptr, c.units) << name;
        EXPECT_GE(rec.texts().size(), 4u + (c.origin ? 1 : 0) + (c.units ? 3 : 0));
        for (const RecordedOp& op : rec.ops())
            if (op.kind == RecordedOp::Text)
                EXPECT_EQ(op.layer, Layer::Axes);
    }
}

TEST(Depth, TheMarkedPointsOfATraceCarryTheirDecorations)
{
    PlotState st = topView(SurfaceRendering::HiddenLines);
    st.CodeCourbe = 3; // a polar curve: its radius is drawn
    st.AvecRayon = 1;
    st.ProjOz = 1;
    st.ProjXOy = 0;
    st.DemiTangente = 1000;
    st.CouleurTang = colours::Green;
    st.CouleurRayon = colours::Yellow;
    st.TraitProjOz = colours::Blue;
    const DepthScene::Decorations decoration = DepthScene::decorations(st);
    struct Cas {
        Vec3 mark;
        bool decorated;
    };
    // A point of the picture, and one beside it (outside the picture).
    for (const Cas& c : {Cas{{2, 1, 3}, true}, Cas{{200, 1, 3}, false}}) {
        SCOPED_TRACE(c.mark.x);
        CapturedTrace t;
        t.beginCurve(CurveKind::Single, 0, colours::Red);
        t.addPoint(c.mark.x - 0.5, 1, 3, false, colours::Red, nullptr, false);
        const Vec3 probe{c.mark.x + 0.1, c.mark.y + 0.1, c.mark.z};
        t.addPoint(c.mark.x, c.mark.y, c.mark.z, true, colours::Red, &probe, false);
        DepthScene scene;
        scene.add(t, decoration);
        RecordingSurface rec;
        drawScene(st, scene, rec);
        const auto tangents = rec.segmentsOfColour(colours::Green);
        const auto radii = rec.segmentsOfColour(colours::Yellow);
        const auto projections = rec.segmentsOfColour(colours::Blue);
        if (!c.decorated) {
            EXPECT_TRUE(tangents.empty() && radii.empty() && projections.empty());
            continue;
        }
        double X, Y, OX, OY;
        ASSERT_TRUE(projette(st, c.mark.x, c.mark.y, c.mark.z, X, Y));
        ASSERT_TRUE(projette(st, 0, 0, 0, OX, OY));
        // The tangent: 2000 twips through the point, along the curve.
        ASSERT_EQ(tangents.size(), 1u);
        const RecordedOp& tg = tangents[0];
        EXPECT_NEAR(std::hypot(tg.x2 - tg.x1, tg.y2 - tg.y1), 2000, 1e-6);
        EXPECT_NEAR((tg.x1 + tg.x2) / 2, X, 1e-6);
        EXPECT_NEAR((tg.y1 + tg.y2) / 2, Y, 1e-6);
        EXPECT_NEAR(std::abs(tg.y2 - tg.y1), std::abs(tg.x2 - tg.x1), 1);
        // The radius from the origin and the dotted projection line down to
        // (0, 0, z) with a circle there, each in pieces end to end.
        double PX, PY;
        ASSERT_TRUE(projette(st, 0, 0, c.mark.z, PX, PY));
        const auto relie = [](const std::vector<RecordedOp>& pieces, double X0, double Y0,
                              double X1, double Y1) {
            const auto touching = [&](double x, double y) {
                return std::any_of(pieces.begin(), pieces.end(), [&](const RecordedOp& op) {
                    return std::hypot(op.x1 - x, op.y1 - y) < 1e-6
                        || std::hypot(op.x2 - x, op.y2 - y) < 1e-6;
                });
            };
            return touching(X0, Y0) && touching(X1, Y1);
        };
        EXPECT_TRUE(relie(radii, X, Y, OX, OY));
        EXPECT_TRUE(relie(projections, X, Y, PX, PY));
        for (const RecordedOp& op : projections)
            EXPECT_EQ(op.lineStyle, LineStyle::Dotted);
        for (const RecordedOp& op : radii)
            EXPECT_EQ(op.lineStyle, LineStyle::Solid);
        int feet = 0;
        for (const RecordedOp& op : rec.circles())
            feet += op.colour == colours::Blue && std::hypot(op.x1 - PX, op.y1 - PY) < 1e-6;
        EXPECT_EQ(feet, 1);
    }
}

TEST(Depth, TheContinuousTraceJoinsThePointsOfACloudRow)
{
    // Three points of a row, then one alone after a point outside.
    const PlotState base = topView(SurfaceRendering::HiddenLines);
    CapturedTrace t;
    t.beginCurve(CurveKind::CloudRow, 0, colours::Green);
    for (double x : {0.0, 0.5, 1.0})
        t.addPoint(x, 0, 0, false, colours::Green, nullptr, true);
    t.liftPen();
    t.addPoint(3, 0, 0, false, colours::Green, nullptr, true);
    struct Cas {
        Flag continuous;
        int segments, points;
    };
    for (const Cas& c : {Cas{1, 2, 2 * 4}, Cas{0, 0, 4 * 4}}) {
        PlotState st = base;
        st.TraceContinu = c.continuous;
        DepthScene scene;
        scene.add(t, DepthScene::decorations(st));
        RecordingSurface rec;
        drawScene(st, scene, rec);
        EXPECT_EQ(rec.count(RecordedOp::Segment), c.segments) << int(c.continuous);
        EXPECT_EQ(rec.count(RecordedOp::Point), c.points) << int(c.continuous);
    }
}
