// The points of a space trace kept between rotation steps: a picture drawn
// from them at a new viewpoint is exactly the picture a new trace draws
// there, and they are used only while nothing but the viewpoint changed.

#include "definitions/definitionlist.h"
#include "plot/depth.h"
#include "plot/frame.h"
#include "plot/curverefine.h"
#include "plot/openlist.h"
#include "plot/plotfields.h"
#include "plot/pointcache.h"
#include "plot/recordingsurface.h"
#include "plot/tracedriver.h"
#include "testhost.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>

using namespace kal;

namespace {

// The first difference between two recordings, or an empty string.
std::string difference(const std::vector<RecordedOp>& a, const std::vector<RecordedOp>& b)
{
    // The common prefix is compared first, so a differing operation is reported before a differing
    // length. Recordings of 5 and 7 operations whose first five agree give "lengths 5 / 7".
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        const RecordedOp &p = a[i], &q = b[i];
        // The comparison is exact, with no tolerance, because a replayed picture has to be the
        // same picture and not a close one. The message prints kind, coordinates and colour, so
        // when its two halves look alike the difference lies in the radius, text, width, line
        // style, draw mode or layer.
        if (p.kind != q.kind || p.x1 != q.x1 || p.y1 != q.y1 || p.x2 != q.x2 || p.y2 != q.y2
            || p.radius != q.radius || p.colour != q.colour || p.text != q.text
            || p.width != q.width || p.lineStyle != q.lineStyle || p.drawMode != q.drawMode
            || p.layer != q.layer) {
            std::ostringstream o;
            o << "op " << i << ": kind " << p.kind << " (" << p.x1 << ", " << p.y1 << ")-(" << p.x2
              << ", " << p.y2 << ") colour " << p.colour << " / kind " << q.kind << " (" << q.x1
              << ", " << q.y1 << ")-(" << q.x2 << ", " << q.y2 << ") colour " << q.colour;
            return o.str();
        }
    }
    if (a.size() != b.size())
        return "lengths " + std::to_string(a.size()) + " / " + std::to_string(b.size());
    return {};
}

struct View {
    const char* name;
    double x, y;
    float z;
    double rotadir = 0;
    // Direction (toward the origin when all zero).
    double dx = 0, dy = 0, dz = 0;
};

// Viewpoints around the pictures, some inside them, so that runs pass
// behind the eye and points leave the frame.
const View Views[] = {
    {"de loin", 10, 10, 5},
    {"tourné", -9.96, 0.87, 5},
    {"d'en haut", 0.5, 0.3, 14},
    {"roulis", 7, -8, 3, 0.7},
    {"au milieu", 6, 0, 0.5, 0, 0, 1, 0},
    {"tout près", 1.5, -1, 1},
    {"d'en dessous", 3, 4, -9},
};

struct Replay : ::testing::Test {
    QTemporaryDir dir;
    PlotState st;
    TestHost host;
    DefinitionList list;
    RecordingSurface surface{{12000, 9000}};
    PointCache cache;

    void SetUp() override
    {
        // Pictures are compared operation for operation: no progress flush in
        // the middle of a slow trace.
        host.interval = std::chrono::hours(1);
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(ouvreliste(st, list, dir.filePath(QStringLiteral("Lisurf.lsu"))));
        st.Support = &surface;
        look(Views[0]);
        controlfenetre(st, host, surface.windowSize());
    }
    int add(std::int16_t code, const char* text)
    {
        list.videfiche();
        list.record.code = code;
        EXPECT_TRUE(list.record.setText(QString::fromLatin1(text)));
        const int n = list.NbFiches() + 1;
        EXPECT_TRUE(list.ecritfiche(n));
        EXPECT_TRUE(ouvreliste(st, list, list.path()));
        return n;
    }
    void look(const View& v)
    {
        st.Xviseur = v.x;
        st.Yviseur = v.y;
        st.Zviseur = v.z;
        const bool towardsOrigin = v.dx == 0 && v.dy == 0 && v.dz == 0;
        st.Xdirection = towardsOrigin ? -v.x : v.dx;
        st.Ydirection = towardsOrigin ? -v.y : v.dy;
        st.Zdirection = towardsOrigin ? -double(v.z) : v.dz;
        st.Rotadir = v.rotadir;
        reperevue(st);
    }
    IssueTrace trace(int number, PointCache* c)
    {
        double n = number;
        return tracecourbe(st, host, list, n, 0, 0, st.NbRangs + 1, surface, nullptr, c);
    }
    // The whole picture at the current viewpoint, every row re-traced.
    std::vector<RecordedOp> picture(PointCache* c)
    {
        surface.reset();
        retracer(st, host, list, 0, {}, c);
        return surface.ops();
    }
    TraceKey rowKey(int rang)
    {
        PlotState copy = st;
        applyRow(copy, st.MemCourbes[std::size_t(rang)]);
        copy.CouleurCourante = copy.CouleurTrace;
        list.lisfiche(int(st.MemCourbes[std::size_t(rang)][MemCol::Number]));
        return traceKey(copy, list.record.code, list.record.text);
    }
};

// Every kind of space trace, with the options that decorate its points.
TEST_F(Replay, PictureFromThePointsIsTheNewTracesPicture)
{
    struct Case {
        const char* name;
        std::int16_t code;
        const char* text;
        std::function<void(PlotState&)> settings;
    };
    const auto without = [](PlotState&) {};
    const Case cases[] = {
        {"hélice, tangentes et projections", 1, "x=f1(t)=4COS(3T)][y=f2(t)=4SIN(3T)][z=f3(t)=T-3",
         [](PlotState& s) {
             s.SegmentTangent = 1;
             s.ProjOx = s.ProjOz = s.ProjXOy = s.ProjYOz = 1;
         }},
        {"valeurs indéfinies", 1, "x=f1(t)=1/(T-3)][y=f2(t)=RAC(T-1)][z=f3(t)=LN(T-2)",
         [](PlotState& s) { s.SegmentTangent = 1; }},
        {"en pointillés", 1, "x=f1(t)=4COS(T)][y=f2(t)=4SIN(T)][z=f3(t)=T",
         [](PlotState& s) { s.TraceContinu = 0; }},
        {"polaire, rayon et tangentes", 3, "R=f1(t)=6][Agh=f2(t)=T][Agv=f3(t)=SIN(4T)/2",
         [](PlotState& s) {
             s.SegmentTangent = 1;
             s.AvecRayon = 1;
             s.ProjXOz = 1;
         }},
        {"tore, courbes en t", 2,
         "x=f1(a,t)=(6+2COS(T))COS(A)][y=f2(a,t)=(6+2COS(T))SIN(A)][z=f3(a,t)=2SIN(T)", without},
        {"tore, treillis deux couleurs", 2,
         "x=f1(a,t)=(6+2COS(T))COS(A)][y=f2(a,t)=(6+2COS(T))SIN(A)][z=f3(a,t)=2SIN(T)",
         [](PlotState& s) {
             s.OrdreBoucles = 3;
             s.PasA = s.PasT = 0.2;
         }},
        {"selle, moirure en a", 2, "x=f1(a,t)=A-3][y=f2(a,t)=T-3][z=f3(a,t)=((A-3)^2-(T-3)^2)/3",
         [](PlotState& s) {
             s.OrdreBoucles = 1;
             s.Moirure = true;
             s.ProjOy = 1;
         }},
        {"sphère polaire, treillis moiré", 4, "R=f1(a,t)=5][Agh=f2(a,t)=A][Agv=f3(a,t)=T/2-P/2",
         [](PlotState& s) {
             s.OrdreBoucles = 2;
             s.Moirure = true;
             s.PasA = s.PasT = 0.15;
         }},
        {"nuage", 15, "Z-1<X^2+Y^2<Z-0.5",
         [](PlotState& s) {
             s.NbrCalX = s.NbrCalY = s.NbrCalZ = 24;
             s.ProjOz = 1;
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PlotState settings = st;
        k.settings(st);
        const int n = add(k.code, k.text);
        look(Views[0]);
        ASSERT_EQ(trace(n, &cache), IssueTrace::Trace);
        ASSERT_NE(cache.find(st.NbRangs, rowKey(st.NbRangs)), nullptr);
        for (const View& v : Views) {
            SCOPED_TRACE(v.name);
            look(v);
            const std::vector<RecordedOp> replayed = picture(&cache);
            const std::vector<RecordedOp> fresh = picture(nullptr);
            EXPECT_EQ(difference(replayed, fresh), "");
            const double work[] = {st.ParamT, st.ParamA, st.PointX, st.PointY,
                                      st.PointZ, double(st.CouleurCourante)};
            const int beepCount = host.beeps;
            picture(&cache);
            const double after[] = {st.ParamT, st.ParamA, st.PointX, st.PointY,
                                    st.PointZ, double(st.CouleurCourante)};
            for (std::size_t i = 0; i < std::size(work); ++i)
                EXPECT_EQ(std::isnan(work[i]) ? 0 : work[i],
                          std::isnan(after[i]) ? 0 : after[i])
                    << "valeur de travail " << i;
            if (k.code == 15) {
                EXPECT_EQ(host.beeps, beepCount + 1); // a cloud still ends with its beep
            }
        }
        // The next case starts from an empty memory.
        st = settings;
        st.Support = &surface;
        st.NbRangs = 0;
        st.MemCourbes.assign(2, MemRow{});
        cache.clear();
    }
}

TEST_F(Replay, PausesAtMarkedPointsAsANewTraceDoes)
{
    st.Pause = 5;
    st.PauseActive = true;
    const int n = add(1, "x=f1(t)=4COS(T)][y=f2(t)=4SIN(T)][z=f3(t)=T");
    ASSERT_EQ(trace(n, &cache), IssueTrace::Trace);
    look(Views[3]);
    host.waits.clear();
    picture(&cache);
    const std::vector<int> replayed = host.waits;
    host.waits.clear();
    picture(nullptr);
    EXPECT_FALSE(replayed.empty());
    EXPECT_EQ(replayed, host.waits);
}

TEST_F(Replay, OnlyTheViewpointLeavesThePointsUsable)
{
    const int torus = add(2, "x=f1(a,t)=(6+2COS(T))COS(A)][y=f2(a,t)=(6+2COS(T))SIN(A)]"
                             "[z=f3(a,t)=2SIN(T)");
    const int other = add(2, "x=f1(a,t)=A][y=f2(a,t)=T][z=f3(a,t)=0");
    st.PasA = st.PasT = 0.3;
    ASSERT_EQ(trace(torus, &cache), IssueTrace::Trace);
    const TraceKey key = rowKey(1);
    ASSERT_NE(cache.find(1, key), nullptr);

    struct Case {
        const char* name;
        std::function<void(PlotState&)> change;
        bool samePoints;
    };
    const Case cases[] = {
        {"viseur", [](PlotState& s) { s.Xviseur = -3; s.Zviseur = 7; }, true},
        {"direction", [](PlotState& s) { s.Ydirection = 2; }, true},
        {"roulis", [](PlotState& s) { s.Rotadir = 1; }, true},
        {"pas de t", [](PlotState& s) { s.PasT = 0.25; }, false},
        {"intervalle de a", [](PlotState& s) { s.Amax = 3; }, false},
        {"ordre des boucles", [](PlotState& s) { s.OrdreBoucles = 2; }, false},
        {"moirure", [](PlotState& s) { s.Moirure = true; }, false},
        {"tangentes", [](PlotState& s) { s.SegmentTangent = 1; }, false},
        {"couleur", [](PlotState& s) { s.CouleurTrace = colours::Green; }, false},
        {"bornes en z", [](PlotState& s) { s.Zmin = -2; }, false},
        {"nombre de calculs", [](PlotState& s) { s.NbrCalX = 10; }, false},
        {"mode plan", [](PlotState& s) { s.setSpaceMode(false); }, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        PlotState s = st;
        applyRow(s, st.MemCourbes[1]);
        s.CouleurCourante = s.CouleurTrace;
        k.change(s);
        s.CouleurCourante = s.CouleurTrace;
        list.lisfiche(torus);
        EXPECT_EQ(traceKey(s, list.record.code, list.record.text) == key, k.samePoints);
    }
    list.lisfiche(other);
    EXPECT_FALSE(traceKey(st, list.record.code, list.record.text) == key);

    // Row 1 now holds another record: its picture is the other record's.
    st.MemCourbes[1][MemCol::Number] = other;
    look(Views[1]);
    const std::vector<RecordedOp> withCache = picture(&cache);
    EXPECT_EQ(difference(withCache, picture(nullptr)), "");

    // A row changed in the curve memory (a figure read back) is traced anew.
    st.MemCourbes[1][MemCol::Number] = torus;
    st.MemCourbes[1][MemCol::PasT] = 0.5;
    const std::vector<RecordedOp> memoire = picture(&cache);
    EXPECT_EQ(difference(memoire, picture(nullptr)), "");
}

// Curves of t whose samples are far apart on the screen are looked at between
// their samples from each viewpoint: a picture turned to a new viewpoint
// through the recorded samples is the one a new trace draws there, whatever
// the viewpoint it was recorded at, and no segment joins the two sides of a
// pole, though two samples straddle it inside the frame.
TEST_F(Replay, LooksBetweenTheSamplesFromEveryViewpointAsANewTrace)
{
    struct Case {
        const char* name;
        std::int16_t code;
        const char* text;
        double tmin, tmax, step;
        // The x of the poles of a curve lying in the plane y = 0, each the
        // line x = pole there.
        std::vector<double> poles;
    };
    const double h = M_PI / 2;
    const Case cases[] = {
        // Samples at pi/2 -+ 0.15 (z = +-6.6) and at -+0.3 (z = -+3.3).
        {"tangente", 1, "x=f1(t)=T][y=f2(t)=0][z=f3(t)=TAN(T)", h - 0.15 - 2.7, 4.2, 0.3, {h}},
        {"inverse", 1, "x=f1(t)=T][y=f2(t)=0][z=f3(t)=1/T", -2.7, 2.8, 0.6, {0}},
        {"hélice lâche", 1, "x=f1(t)=4COS(T)][y=f2(t)=4SIN(T)][z=f3(t)=T/2-3", 0, 12.6, 0.7, {}},
        {"polaire, pôle", 3, "R=f1(t)=1/(T-1)][Agh=f2(t)=T][Agv=f3(t)=T/3", -2, 4, 0.45, {}},
    };
    const View* startViews[] = {&Views[0], &Views[3], &Views[5]};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        const PlotState saved = st;
        st.Tmin = k.tmin;
        st.Tmax = k.tmax;
        st.PasT = k.step;
        const int n = add(k.code, k.text);
        for (const View* v0 : startViews) {
            SCOPED_TRACE(std::string("tracée ") + v0->name);
            st.NbRangs = 0;
            st.MemCourbes.assign(2, MemRow{});
            cache.clear();
            look(*v0);
            ASSERT_EQ(trace(n, &cache), IssueTrace::Trace);
            const CapturedTrace* recorded = cache.find(st.NbRangs, rowKey(st.NbRangs));
            ASSERT_NE(recorded, nullptr);
            ASSERT_NE(recorded->curvePoint(), nullptr);
            const Colour colour = st.CouleurTrace;
            for (const View& v : Views) {
                SCOPED_TRACE(v.name);
                look(v);
                const std::vector<RecordedOp> replayed = picture(&cache);
                const std::vector<RecordedOp> fresh = picture(nullptr);
                EXPECT_EQ(difference(replayed, fresh), "");
                if (v.y == 0)
                    continue; // the plane y = 0 seen edge on
                for (double pole : k.poles) {
                    // The line x = pole of the plane y = 0 on the screen: the
                    // points of that plane on either side of it are on either
                    // side of the pole.
                    double ax, ay, bx, by;
                    ASSERT_TRUE(projette(st, pole, 0, -2, ax, ay));
                    ASSERT_TRUE(projette(st, pole, 0, 2, bx, by));
                    const double lx = bx - ax, ly = by - ay, l = std::hypot(lx, ly);
                    const auto side = [&](double x, double y) {
                        return (lx * (y - ay) - ly * (x - ax)) / l;
                    };
                    int strokes = 0;
                    for (const RecordedOp& o : replayed) {
                        if (o.kind != RecordedOp::Segment || o.colour != colour)
                            continue;
                        ++strokes;
                        const double s1 = side(o.x1, o.y1), s2 = side(o.x2, o.y2);
                        EXPECT_FALSE((s1 > 1 && s2 < -1) || (s1 < -1 && s2 > 1))
                            << "pole " << pole << ": (" << o.x1 << ", " << o.y1 << ")-(" << o.x2
                            << ", " << o.y2 << ")";
                    }
                    if (v.x != 1.5) // from close by little of the curve is in view
                        EXPECT_GT(strokes, 10);
                }
            }
        }
        st = saved;
        st.Support = &surface;
        st.NbRangs = 0;
        st.MemCourbes.assign(2, MemRow{});
        cache.clear();
    }
}

TEST_F(Replay, TracesPastTheCapAreTracedAgainEveryTime)
{
    const int small = add(1, "x=f1(t)=4COS(T)][y=f2(t)=4SIN(T)][z=f3(t)=T");
    const int large = add(2, "x=f1(a,t)=(6+2COS(T))COS(A)][y=f2(a,t)=(6+2COS(T))SIN(A)]"
                              "[z=f3(a,t)=2SIN(T)");
    // Room for the curve (101 points) but not for the torus (10,201): the
    // points are kept in blocks of 4096 (about 100 kB).
    cache.setCeiling(300000);
    ASSERT_EQ(trace(small, &cache), IssueTrace::Trace);
    ASSERT_EQ(trace(large, &cache), IssueTrace::Trace);
    EXPECT_NE(cache.find(1, rowKey(1)), nullptr);
    EXPECT_EQ(cache.find(2, rowKey(2)), nullptr);
    EXPECT_LE(cache.bytes(), cache.ceiling());
    for (const View& v : {Views[1], Views[2]}) {
        SCOPED_TRACE(v.name);
        look(v);
        const std::vector<RecordedOp> replayed = picture(&cache);
        EXPECT_EQ(difference(replayed, picture(nullptr)), "");
        EXPECT_EQ(cache.find(2, rowKey(2)), nullptr);
        EXPECT_LE(cache.bytes(), cache.ceiling());
    }
    // Forgetting frees the room: the torus fits once alone under a larger cap.
    cache.clear();
    cache.setCeiling(PointCache::DefaultCeiling);
    picture(&cache);
    EXPECT_NE(cache.find(2, rowKey(2)), nullptr);
    cache.keepRows(1);
    EXPECT_EQ(cache.find(2, rowKey(2)), nullptr);
    EXPECT_NE(cache.find(1, rowKey(1)), nullptr);
}

// What a recorded family gives to a reader: its grid, its colours, in order.
TEST(CapturedTraceTest, KeepsTheGridOfAFamilyAndItsRuns)
{
    CapturedTrace t;
    t.beginCurve(CurveKind::InA, 0, colours::Red, true);
    t.addPoint(1, 2, 3, false, colours::Red, nullptr, false);
    t.addPoint(4, 5, 6, true, colours::Red, nullptr, false);
    // The colour changes along the curve: the run continues in a new record.
    t.addPoint(7, 8, 9, false, colours::Green, nullptr, false);
    t.beginCurve(CurveKind::InT, 0, colours::Blue, true);
    t.beginCurve(CurveKind::InT, 1, colours::Blue, true); // the empty one is replaced
    const Vec3 probe{0.5, 0.25, 0.125};
    t.addPoint(-1, -2, -3, true, colours::Blue, &probe, false);
    t.liftPen();
    t.liftPen();
    t.addPoint(-4, -5, -6, false, colours::Blue, nullptr, true);

    ASSERT_EQ(t.size(), 5u);
    const auto& c = t.curves();
    ASSERT_EQ(c.size(), 3u);
    EXPECT_EQ(c[0].kind, CurveKind::InA);
    EXPECT_EQ(c[0].count, 2u);
    EXPECT_TRUE(c[0].resetsPrec);
    EXPECT_TRUE(c[1].continues);
    EXPECT_EQ(c[1].first, 2u);
    EXPECT_EQ(c[1].along, 2u);
    EXPECT_EQ(c[1].colour, colours::Green);
    EXPECT_EQ(c[1].kind, CurveKind::InA);
    EXPECT_EQ(c[2].kind, CurveKind::InT);
    EXPECT_EQ(c[2].index, 1);
    EXPECT_EQ(c[2].first, 3u);
    EXPECT_EQ(c[2].count, 2u);

    const CapturedPoint p1 = t.point(1), p3 = t.point(3), p4 = t.point(4);
    EXPECT_EQ(p1.y, 5);
    EXPECT_TRUE(p1.marked);
    EXPECT_FALSE(p1.hasProbe);
    EXPECT_TRUE(p3.hasProbe);
    ASSERT_EQ(t.probeCount(), 1u);
    EXPECT_EQ(t.probe(0).z, 0.125);
    EXPECT_FALSE(p3.liftBefore);
    EXPECT_TRUE(p4.liftBefore);
    EXPECT_TRUE(p4.thick);
    EXPECT_EQ(p4.z, -6);
}

TEST(CapturedTraceTest, StopsAndGivesItsMemoryBackPastItsBudget)
{
    CapturedTrace t(100000);
    t.beginCurve(CurveKind::Single, 0, 0);
    for (int i = 0; i < 10000 && !t.overflowed(); ++i)
        t.addPoint(i, i, i, false, 0, nullptr, false);
    EXPECT_TRUE(t.overflowed());
    EXPECT_EQ(t.size(), 0u);
    EXPECT_EQ(t.bytes(), 0u);

    CapturedTrace announced(100000);
    announced.expect(5000); // 125,000 bytes
    EXPECT_TRUE(announced.overflowed());

    // The parameters of a curve of t count: 3,500 points fit without them
    // (87,500 bytes), not with them (115,500).
    CapturedTrace bare(100000), withParameters(100000);
    withParameters.keepParameters(std::make_shared<CurveOfTPoint>());
    bare.expect(3500);
    withParameters.expect(3500);
    EXPECT_FALSE(bare.overflowed());
    EXPECT_TRUE(withParameters.overflowed());
    // Growing point by point: two blocks of points (204,800 bytes) fit
    // under 250,000 bytes, with the parameters of some 4,600 points only:
    // the recording stops in the second block.
    const auto grow = [](bool parameters) {
        CapturedTrace t(250000);
        if (parameters)
            t.keepParameters(std::make_shared<CurveOfTPoint>());
        t.beginCurve(CurveKind::Single, 0, 0);
        int n = 0;
        for (; n < 20000 && !t.overflowed(); ++n) {
            t.addPoint(n, n, n, false, 0, nullptr, false);
            if (parameters) {
                t.addParameter(0.5 * n);
                if (n == 4500)
                    EXPECT_EQ(t.parameter(4500), 2250);
            }
        }
        EXPECT_TRUE(t.overflowed());
        EXPECT_EQ(t.bytes(), 0u);
        return n;
    };
    EXPECT_EQ(grow(false), 8193);
    const int n = grow(true);
    EXPECT_GT(n, 4500);
    EXPECT_LT(n, 8193);

    // An unfinished recording (a cancelled trace) is not kept.
    PointCache cache;
    PlotState s;
    TraceKey k;
    k.code = 1;
    CapturedTrace* r = cache.record(3, k);
    ASSERT_NE(r, nullptr);
    r->beginCurve(CurveKind::Single, 0, 0);
    r->addPoint(1, 1, 1, false, 0, nullptr, false);
    cache.finish(3, false, s, 1);
    EXPECT_EQ(cache.find(3, k), nullptr);
    EXPECT_TRUE(cache.empty());
}

} // namespace

// In depth a new trace joins the picture of the rows kept in one pass; its
// points go to the cache when they fit, and are drawn whether they fit or not.
TEST_F(Replay, ANewTraceInDepthIsDrawnAmongTheOthersAndKeptWhenItFits)
{
    const int curve = add(1, "x=f1(t)=4COS(T)][y=f2(t)=4SIN(T)][z=f3(t)=T");
    const int torus = add(2, "x=f1(a,t)=(6+2COS(T))COS(A)][y=f2(a,t)=(6+2COS(T))SIN(A)]"
                             "[z=f3(a,t)=2SIN(T)");
    DepthScene scene;
    st.Scene = &scene;
    st.Rendering = SurfaceRendering::HiddenLines;
    struct Case {
        std::size_t ceiling;
        bool kept;
    };
    for (const Case& c : {Case{300000, false}, Case{PointCache::DefaultCeiling, true}}) {
        SCOPED_TRACE(c.ceiling);
        cache.clear();
        cache.setCeiling(c.ceiling);
        st.NbRangs = 0;
        ASSERT_EQ(trace(curve, &cache), IssueTrace::Trace);
        surface.reset();
        double n = torus;
        ASSERT_EQ(retraceWith(st, host, list, n, &cache), IssueTrace::Trace);
        EXPECT_EQ(st.NbRangs, 2);
        const std::vector<RecordedOp> with = surface.ops();
        // The faces of the torus, the curve and the axes in one picture.
        EXPECT_GT(std::count_if(with.begin(), with.end(),
                                [](const RecordedOp& op) { return op.kind == RecordedOp::Polygon; }),
                  1000);
        EXPECT_NE(cache.find(1, rowKey(1)), nullptr);
        EXPECT_EQ(cache.find(2, rowKey(2)) != nullptr, c.kept);
        EXPECT_LE(cache.bytes(), cache.ceiling());
        EXPECT_EQ(difference(picture(&cache), with), "");
    }
}
