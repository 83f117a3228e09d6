#include "formula/formula.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/pipeline.h"
#include "plot/plotters.h"
#include "plot/refine.h"
#include "plot/pointcache.h"
#include "plot/recordingsurface.h"
#include "testhost.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <cmath>
#include <string>
#include <vector>

using namespace kal;

namespace {

Formula compile(const char* text, int count)
{
    FormulaError err;
    auto f = Formula::compile(QString::fromLatin1(text), count, &err);
    EXPECT_TRUE(f.has_value()) << text << ": " << err.message().toStdString();
    return f ? *f : Formula();
}

// Plane or space state on a 10000 x 8000 twips window, frame [-10, 10].
struct Plotters : ::testing::Test {
    PlotState st;
    TestHost host;
    RecordingSurface surface{{10000, 8000}};

    void plane()
    {
        st.setSpaceMode(false);
        controlfenetre(st, host, surface.windowSize());
    }
    void space()
    {
        st.setSpaceMode(true);
        reperevue(st);
        controlfenetre(st, host, surface.windowSize());
    }
    TraceContext context(std::int16_t code, const char* f1, const char* f2 = "",
                         const char* f3 = "", int count = 1)
    {
        st.CodeCourbe = code;
        st.CouleurCourante = st.CouleurTrace;
        st.CouleurObjet = st.CouleurTang;
        TraceContext c(st, host, surface);
        c.f.f1 = compile(f1, count);
        c.f.f2 = compile(f2, count);
        c.f.f3 = compile(f3, count);
        return c;
    }
    int drawn() const
    {
        return surface.count(RecordedOp::Segment) + surface.count(RecordedOp::Point);
    }
};

TEST_F(Plotters, CourbeyxComputes201PointsAndMarksEveryTenth)
{
    plane();
    st.NbrCalX = 200;
    st.TraceContinu = 0;
    st.ProjOx = 1; // marked points carry a projection line and a circle at its foot
    st.TraitProjOx = colours::Green;
    TraceContext c = context(0, "0");
    courbeyx(c);
    EXPECT_TRUE(c.refusal.isEmpty());
    EXPECT_EQ(c.points, 201);
    EXPECT_DOUBLE_EQ(st.PointX, 10.0);
    // Marked points 10, 20, ... 200 (x = 9.9) are all inside the frame.
    const auto circles = surface.circles();
    ASSERT_EQ(circles.size(), 20u);
    EXPECT_NEAR(circles[0].x1, 4300 - 9.1 * 420, 1e-6);
    EXPECT_NEAR(circles[1].x1, 4300 - 8.1 * 420, 1e-6);
}

TEST_F(Plotters, CourbeyxTangentIsSymmetricAboutThePoint)
{
    plane();
    st.NbrCalX = 200;
    st.SegmentTangent = 1;
    TraceContext c = context(0, "X");
    courbeyx(c);
    // First marked point x = -9.1, slope 1: half-length sqrt(800)/8 at 45 degrees.
    const double X = 4300 - 9.1 * 420, Y = 3650 + 9.1 * 360;
    const double X1 = 4300 - 6.6 * 420, Y1 = 3650 + 6.6 * 360;
    EXPECT_TRUE(surface.hasSegment(X1, Y1, 2 * X - X1, 2 * Y - Y1, 1e-3));
}

TEST_F(Plotters, CourbetRunsPastTmaxInSinglePrecision)
{
    space();
    st.Tmin = 0;
    st.Tmax = 1;
    st.PasT = 0.3;
    TraceContext c = context(1, "T", "T", "T");
    courbet(c);
    EXPECT_EQ(c.points, 5);
    EXPECT_FLOAT_EQ(float(st.ParamT), 1.2f);
}

TEST_F(Plotters, CourbetTangentInThePlaneUsesThePlaneScales)
{
    plane();
    st.Tmin = -5;
    st.Tmax = 5;
    st.PasT = 1;
    st.SegmentTangent = 1;
    TraceContext c = context(1, "T", "T");
    courbet(c);
    // The tenth point is t = 4; one eighth of the diagonal (2.5 along each
    // axis at 45 degrees) converts to 1050 by 900 twips.
    const double X = 4300 + 4 * 420, Y = 3650 - 4 * 360;
    EXPECT_TRUE(surface.hasSegment(X + 1050, Y - 900, X - 1050, Y + 900, 1e-6));
}

TEST_F(Plotters, FamilyOfTwoColoursHasRedCurvesOfConstantTAndGreenOfConstantA)
{
    plane();
    st.Amin = -2, st.Amax = 2, st.PasA = 1;
    st.Tmin = -2, st.Tmax = 2, st.PasT = 1;
    st.OrdreBoucles = 3;
    TraceContext c = context(2, "A", "T", "", 2);
    surfaceat(c);
    const auto red = surface.segmentsOfColour(colours::Red);
    const auto green = surface.segmentsOfColour(colours::Green);
    ASSERT_EQ(red.size(), 20u); // 5 curves of 4 segments
    ASSERT_EQ(green.size(), 20u);
    for (const auto& s : red)
        EXPECT_DOUBLE_EQ(s.y1, s.y2);
    for (const auto& s : green)
        EXPECT_DOUBLE_EQ(s.x1, s.x2);
}

TEST_F(Plotters, MoireGivesThe16thCurvePaletteColour2)
{
    plane();
    st.Amin = 1, st.Amax = 16, st.PasA = 1;
    st.Tmin = -2, st.Tmax = 2, st.PasT = 1;
    st.Moirure = true;
    for (auto plotter : {surfaceat, surfacepolaire}) {
        surface.reset();
        // surfacepolaire: R = t, longitude 0 gives points along x.
        TraceContext c = plotter == surfaceat ? context(2, "A/2-4", "T", "", 2)
                                              : context(4, "T+A/4", "0", "0", 2);
        plotter(c);
        std::vector<Colour> sequence;
        for (const auto& s : surface.segments())
            if (sequence.empty() || sequence.back() != s.colour)
                sequence.push_back(s.colour);
        ASSERT_EQ(sequence.size(), 16u);
        for (int k = 1; k <= 15; ++k)
            EXPECT_EQ(sequence[std::size_t(k - 1)], Palette[std::size_t(k)]);
        EXPECT_EQ(sequence[15], Palette[2]);
    }
}

TEST_F(Plotters, CloudDrawsOnlyTheGridPointsInside)
{
    plane();
    st.NbrCalX = 200;
    st.NbrCalY = 20;
    st.TraceContinu = 0;
    TraceContext c = context(14, "0", "X", "1", 3);
    nuage(c);
    EXPECT_TRUE(c.refusal.isEmpty()) << c.refusal.toStdString();
    // x = 0.1 ... 0.9 (x = 0 and x = 1 are not inside) on the 21 rows, once:
    // in the plane the z loop runs once. Each is a dot of four pixels, 15
    // twips apart.
    const auto points = surface.ofKind(RecordedOp::Point);
    ASSERT_EQ(points.size(), 4u * 9u * 21u);
    EXPECT_EQ(surface.count(RecordedOp::Segment), 0);
    for (std::size_t i = 0; i < points.size(); i += 4) {
        EXPECT_EQ(points[i + 3].x1 - points[i].x1, 15);
        EXPECT_EQ(points[i + 3].y1 - points[i].y1, 15);
        const double x = (points[i].x1 - st.OrigPlanX) / st.EchelleX;
        EXPECT_GT(x, 0.05);
        EXPECT_LT(x, 0.95);
    }
}

TEST_F(Plotters, CloudRunsJoinOnlyRowNeighbours)
{
    // Two strips 1 < x^2 < 4 on 21 rows: x = -1.9 .. -1.1 and 1.1 .. 1.9, nine
    // points each (the bounds are not inside), joined by eight segments.
    plane();
    st.NbrCalX = 200;
    st.NbrCalY = 20;
    TraceContext c = context(14, "1", "X^2", "4", 3);
    nuage(c);
    const auto segs = surface.segments();
    EXPECT_EQ(segs.size(), 2u * 8u * 21u);
    for (const auto& g : segs) {
        EXPECT_EQ(g.y1, g.y2);                              // along a row
        EXPECT_NEAR(std::abs(g.x2 - g.x1), 0.1 * 420, 1e-6); // between neighbours
    }
}

// What a trace drew, without the flushes: those follow the progress clock
// (every 100 ms), not the drawing.
std::vector<RecordedOp> drawing(const RecordingSurface& surface)
{
    std::vector<RecordedOp> ops;
    for (const RecordedOp& op : surface.ops())
        if (op.kind != RecordedOp::Flush)
            ops.push_back(op);
    return ops;
}

// Every operation, flushes included, the same in both.
void expectSameOps(const std::vector<RecordedOp>& ops, const std::vector<RecordedOp>& reference)
{
    ASSERT_EQ(ops.size(), reference.size());
    for (std::size_t i = 0; i < ops.size(); ++i) {
        const RecordedOp &a = ops[i], &b = reference[i];
        ASSERT_TRUE(a.kind == b.kind && a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2
                    && a.y2 == b.y2 && a.colour == b.colour && a.radius == b.radius
                    && a.lineStyle == b.lineStyle)
            << "operation " << i << " of " << reference.size() << ", kind " << a.kind
            << " against " << b.kind;
    }
}

// The same value, or both undefined (NaN).
bool sameValue(double a, double b)
{
    return a == b || (std::isnan(a) && std::isnan(b));
}

// The points, curves and lifts recorded for rotation, the same in both.
void expectSameCapture(const CapturedTrace& t, const CapturedTrace& reference)
{
    ASSERT_EQ(t.size(), reference.size());
    ASSERT_EQ(t.curves().size(), reference.curves().size());
    for (std::size_t i = 0; i < t.curves().size(); ++i) {
        const CapturedCurve &a = t.curves()[i], &b = reference.curves()[i];
        ASSERT_TRUE(a.first == b.first && a.count == b.count && a.index == b.index
                    && a.kind == b.kind && a.colour == b.colour && a.continues == b.continues)
            << "curve " << i;
    }
    for (std::size_t i = 0; i < t.size(); ++i) {
        const CapturedPoint a = t.point(i), b = reference.point(i);
        ASSERT_TRUE(sameValue(a.x, b.x) && sameValue(a.y, b.y) && sameValue(a.z, b.z) && a.marked == b.marked
                    && a.thick == b.thick && a.liftBefore == b.liftBefore)
            << "point " << i;
    }
}

// The pen and the last point the pipeline leaves, the same in both.
void expectSamePen(const PlotState& s, const PlotState& reference)
{
    EXPECT_PRED2(sameValue, s.PointX, reference.PointX);
    EXPECT_PRED2(sameValue, s.PointY, reference.PointY);
    EXPECT_PRED2(sameValue, s.PointZ, reference.PointZ);
    EXPECT_EQ(s.EcranX, reference.EcranX);
    EXPECT_EQ(s.EcranY, reference.EcranY);
    EXPECT_EQ(s.PrecX, reference.PrecX);
    EXPECT_EQ(s.PrecY, reference.PrecY);
    EXPECT_EQ(s.NbVisibles, reference.NbVisibles);
    EXPECT_EQ(s.PointVisible, reference.PointVisible);
}

// What a trace drew on one thread, which the same trace on more threads
// must draw again: the drawing, the point count, the progress calls, the
// pen and last point, and the points recorded when it was recorded.
struct OneThreadTrace {
    std::vector<RecordedOp> ops;
    std::int64_t points = 0;
    int progress = 0;
    PlotState end;
    CapturedTrace trace;

    void keep(const RecordingSurface& surface, const TraceContext& c, int progressCalls,
              CapturedTrace& recorded)
    {
        ops = surface.ops();
        points = c.points;
        progress = progressCalls;
        end = c.s;
        trace = std::move(recorded);
    }
    void expectDrawnAgain(const RecordingSurface& surface, const TraceContext& c,
                          int progressCalls, const CapturedTrace* recorded) const
    {
        EXPECT_EQ(c.points, points);
        EXPECT_EQ(progressCalls, progress);
        expectSameOps(surface.ops(), ops);
        expectSamePen(c.s, end);
        if (recorded)
            expectSameCapture(*recorded, trace);
    }
};

TEST_F(Plotters, CloudOnManyThreadsDrawsWhatOneThreadDraws)
{
    // A shell in space, a ball with the eye inside it (points behind the eye,
    // runs cut in front of it), in the plane rows longer than a block of
    // the threads' work with undefined values, the same in space, a dotted
    // shell, a box the whole grid is inside (the pen lifted only at row
    // starts), and a shell whose last rows leave the picture: the same
    // drawing with the progress flushes at the same places (a look at the
    // progress at every 1024 points), the same points recorded for
    // rotation, the same count of points and the same final state,
    // whatever the threads.
    struct Case {
        bool space;
        double eyeX;
        int nx, ny, nz;
        const char *g, *f, *h;
        bool pointille = false;
    };
    for (const Case& k : {Case{true, 0, 60, 60, 60, "9", "X^2+Y^2+Z^2", "25"},
                          Case{true, 3, 40, 40, 40, "0", "X^2+Y^2+Z^2", "64"},
                          Case{false, 0, 20000, 12, 1, "1", "X^2+LN(Y)", "4"},
                          Case{true, 0, 12000, 4, 3, "1", "X^2/1000+LN(Y)", "40"},
                          Case{true, 0, 50, 50, 50, "9", "X^2+Y^2+Z^2", "25", true},
                          Case{true, 0, 30, 30, 30, "-1", "0", "1"},
                          Case{true, 2, 50, 50, 50, "30", "X^2+Y^2+Z^2", "90"}}) {
        for (const bool stored : {false, true}) {
            OneThreadTrace one;
            for (const unsigned threads : {1u, 3u, 8u}) {
                SCOPED_TRACE(::testing::Message() << k.g << " < " << k.f << " < " << k.h << " on "
                                                  << threads << " threads"
                                                  << (stored ? ", recorded" : ""));
                st = PlotState();
                surface.reset();
                host.interval = std::chrono::milliseconds(0);
                host.progressCalls = 0;
                if (k.space) {
                    if (k.eyeX != 0) {
                        st.Xviseur = k.eyeX, st.Yviseur = 1, st.Zviseur = 0.5f;
                        st.Xdirection = -1, st.Ydirection = 0.2, st.Zdirection = 0.1;
                    }
                    space();
                } else {
                    plane();
                }
                st.NbrCalX = k.nx, st.NbrCalY = k.ny, st.NbrCalZ = k.nz;
                if (k.pointille)
                    st.TraceContinu = 0;
                TraceContext c = context(k.space ? 15 : 14, k.g, k.f, k.h, 3);
                c.threads = threads;
                CapturedTrace trace;
                if (stored)
                    c.capture = &trace;
                nuage(c);
                ASSERT_TRUE(c.refusal.isEmpty()) << c.refusal.toStdString();
                if (threads == 1) {
                    one.keep(surface, c, host.progressCalls, trace);
                    ASSERT_GT(drawn(), 1000);
                    continue;
                }
                one.expectDrawnAgain(surface, c, host.progressCalls, stored ? &trace : nullptr);
            }
        }
    }
}

TEST_F(Plotters, CancelledCloudStopsWhereOneThreadStops)
{
    // Cancelled at the first look at the progress (point 1024), inside a
    // block, at the end of one, in the next one, and with the count of
    // points not starting at 0 (the looks then fall before a block's first
    // row start): the threads that evaluated further are stopped, and what
    // was drawn and recorded, the points counted and the pen are those of
    // one thread stopped there.
    struct CancellingHost : TestHost {
        int after = 1;
        bool progress() override { return ++progressCalls >= after; }
    };
    for (const int after : {1, 5, 8, 9, 17})
        for (const std::int64_t before : {0, 1000}) {
            std::vector<RecordedOp> reference;
            PlotState end;
            CapturedTrace referenceTrace;
            std::int64_t referencePoints = 0;
            for (const unsigned threads : {1u, 8u}) {
                SCOPED_TRACE(::testing::Message() << "stopped at look " << after << " after "
                                                  << before << ", " << threads << " threads");
                st = PlotState();
                surface.reset();
                space();
                st.NbrCalX = st.NbrCalY = st.NbrCalZ = 60;
                CancellingHost cancellingHost;
                cancellingHost.after = after;
                cancellingHost.interval = std::chrono::milliseconds(0);
                st.CodeCourbe = 15;
                st.CouleurCourante = st.CouleurTrace;
                TraceContext c(st, cancellingHost, surface);
                c.f.f1 = compile("4", 3);
                c.f.f2 = compile("X^2+Y^2+Z^2", 3);
                c.f.f3 = compile("1000", 3);
                c.threads = threads;
                c.points = before;
                CapturedTrace trace;
                c.capture = &trace;
                nuage(c);
                EXPECT_TRUE(c.cancelled);
                EXPECT_EQ(c.points, (before / 1024 + after) * 1024);
                if (threads == 1) {
                    reference = surface.ops();
                    end = st;
                    referenceTrace = std::move(trace);
                    referencePoints = c.points;
                    ASSERT_GT(drawing(surface).size(), 10u);
                    continue;
                }
                EXPECT_EQ(c.points, referencePoints);
                expectSameOps(surface.ops(), reference);
                expectSamePen(st, end);
                expectSameCapture(trace, referenceTrace);
            }
        }
}

TEST_F(Plotters, CurvesOfTOnManyThreadsDrawWhatOneThreadDraws)
{
    // Curves of t longer than a block of the threads' work: in the plane and
    // in space, with tangents at the marked points, undefined stretches (the
    // pen lifted), a polar curve passing behind the eye, recorded for
    // rotation: the same drawing, the same progress, points recorded, count
    // and final state (the last point drawn included) whatever the threads.
    struct Case {
        std::int16_t code;
        bool space;
        bool tangents;
        const char* f1;
        const char* f2;
        const char* f3;
        double eyeX = 0;
    };
    for (const Case& k : {Case{1, false, true, "T/1000", "SIN(T/500)+0*LN(T-3000)", ""},
                          Case{1, true, true, "5*COS(T/900)", "5*SIN(T/900)", "T/3000-5"},
                          Case{3, false, true, "3+SIN(T/700)", "T/2000", ""},
                          Case{3, true, false, "4+0*SQR(T-9000)", "T/1500", "T/4000", 2},
                          Case{3, true, true, "4", "T/1500", "SIN(T/2500)"}}) {
        for (const bool stored : {false, true}) {
            OneThreadTrace one;
            for (const unsigned threads : {1u, 3u, 8u}) {
                SCOPED_TRACE(::testing::Message() << k.f1 << ", " << k.f2 << ", " << k.f3
                                                  << " on " << threads << " threads"
                                                  << (stored ? ", recorded" : ""));
                st = PlotState();
                surface.reset();
                host.interval = std::chrono::milliseconds(0);
                host.progressCalls = 0;
                if (k.space) {
                    if (k.eyeX != 0) {
                        st.Xviseur = k.eyeX, st.Yviseur = 1, st.Zviseur = 0.5f;
                        st.Xdirection = -1, st.Ydirection = 0.2, st.Zdirection = 0.1;
                    }
                    space();
                } else {
                    plane();
                }
                st.Tmin = 0, st.Tmax = 20000, st.PasT = 1;
                st.SegmentTangent = k.tangents ? 1 : 0;
                TraceContext c = context(k.code, k.f1, k.f2, k.f3);
                c.threads = threads;
                CapturedTrace trace;
                if (stored && k.space)
                    c.capture = &trace;
                if (k.code == 1)
                    courbet(c);
                else
                    courbepolaire(c);
                ASSERT_TRUE(c.refusal.isEmpty()) << c.refusal.toStdString();
                if (threads == 1) {
                    one.keep(surface, c, host.progressCalls, trace);
                    ASSERT_GT(drawn(), 100);
                    continue;
                }
                one.expectDrawnAgain(surface, c, host.progressCalls,
                                     stored && k.space ? &trace : nullptr);
                EXPECT_EQ(st.SauvX, one.end.SauvX);
                EXPECT_EQ(st.SauvY, one.end.SauvY);
                EXPECT_EQ(st.SauvZ, one.end.SauvZ);
                EXPECT_EQ(st.SauvT, one.end.SauvT);
                EXPECT_EQ(st.ParamT, one.end.ParamT);
            }
        }
    }
}

TEST_F(Plotters, CurveOfTTurnedWhileItRunsDrawsWithTheNewView)
{
    // The eye moves at a look at the progress early in the trace (as the
    // window may move it while a trace runs), when the points of every
    // block are already worked out ahead: the points after it are projected
    // with the new view, on one thread as on several.
    struct TurningHost : TestHost {
        PlotState* st = nullptr;
        bool progress() override
        {
            if (++progressCalls == 2)
                st->Xviseur += 0.3;
            return cancel;
        }
    };
    for (const unsigned threads : {1u, 8u}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads");
        st = PlotState();
        surface.reset();
        space();
        TurningHost turning;
        turning.st = &st;
        turning.interval = std::chrono::milliseconds(0);
        st.Tmin = 0, st.Tmax = 20000, st.PasT = 1;
        const PlotState before = st;
        TraceContext c = context(1, "5*COS(T/900)", "5*SIN(T/900)", "T/3000-5");
        TraceContext turned(st, turning, surface);
        turned.f = c.f;
        turned.threads = threads;
        courbet(turned);
        ASSERT_TRUE(turned.refusal.isEmpty());
        ASSERT_GE(turning.progressCalls, 2);
        const std::vector<RecordedOp> segments = surface.segments();
        ASSERT_FALSE(segments.empty());
        double X = 0, Y = 0, oldX = 0, oldY = 0;
        ASSERT_TRUE(projette(st, st.PointX, st.PointY, st.PointZ, X, Y));
        ASSERT_TRUE(projette(before, st.PointX, st.PointY, st.PointZ, oldX, oldY));
        EXPECT_GT(std::abs(X - oldX) + std::abs(Y - oldY), 1);
        EXPECT_EQ(segments.back().x2, X);
        EXPECT_EQ(segments.back().y2, Y);
        EXPECT_EQ(st.EcranX, X);
        EXPECT_EQ(st.EcranY, Y);
    }
}

TEST_F(Plotters, FamiliesOnManyThreadsDrawWhatOneThreadDraws)
{
    // A torus in its family in t, in both (one colour and two), in moiré
    // colours; a sphere by radius and angles; a saddle with the eye inside
    // it (points behind the eye); a surface undefined on part of its
    // domain; dotted; and cancelled at several looks at the progress,
    // counting from 0 or not: the same drawing with the progress flushes at
    // the same places, the same points recorded for rotation, the same count
    // of points and the same final state, whatever the threads.
    struct CancellingHost : TestHost {
        int after = 0; // 0: never
        bool progress() override { return ++progressCalls == after; }
    };
    struct Case {
        std::int16_t code;
        const char *f1, *f2, *f3;
        int ordre = 0;
        bool moirure = false;
        double eyeX = 0;
        bool pointille = false;
        int after = 0;
        std::int64_t before = 0;
        bool plan = false;
    };
    const char* tx = "(6+2COS(T))COS(A)";
    const char* ty = "(6+2COS(T))SIN(A)";
    const char* tz = "2SIN(T)";
    for (const Case& k : {Case{2, tx, ty, tz}, Case{2, tx, ty, tz, 2}, Case{2, tx, ty, tz, 3},
                          Case{2, tx, ty, tz, 2, true}, Case{4, "5", "A", "T/2-P/2", 2},
                          Case{2, "A-3", "T-3", "((A-3)^2-(T-3)^2)/3", 2, false, 3},
                          Case{2, "A-3", "T-3", "LN(A-T)", 2},
                          Case{2, tx, ty, tz, 2, false, 0, true},
                          Case{2, tx, ty, tz, 2, false, 0, false, 1},
                          Case{2, tx, ty, tz, 2, true, 0, false, 7, 1000},
                          Case{4, "5", "A", "T/2-P/2", 2, false, 0, false, 12},
                          Case{2, "A-3", "T*SIN(A)", "0", 2, false, 0, false, 0, 0, true}}) {
        for (const bool stored : {false, true}) {
            OneThreadTrace one;
            for (const unsigned threads : {1u, 3u, 8u}) {
                SCOPED_TRACE(::testing::Message()
                             << "code " << k.code << " " << k.f3 << ", order " << k.ordre
                             << (k.moirure ? ", moiré" : "") << ", stopped at look " << k.after
                             << ", " << threads << " threads" << (stored ? ", recorded" : ""));
                st = PlotState();
                surface.reset();
                if (k.eyeX != 0) {
                    st.Xviseur = k.eyeX, st.Yviseur = 1, st.Zviseur = 0.5f;
                    st.Xdirection = -1, st.Ydirection = 0.2, st.Zdirection = 0.1;
                }
                if (k.plan)
                    plane();
                else
                    space();
                st.Tmin = 0, st.Tmax = 6.283184, st.PasT = 0.02;
                st.Amin = 0, st.Amax = 6.283184, st.PasA = 0.03;
                st.OrdreBoucles = std::uint8_t(k.ordre);
                st.Moirure = k.moirure;
                if (k.pointille)
                    st.TraceContinu = 0;
                CancellingHost cancellingHost;
                cancellingHost.after = k.after;
                cancellingHost.interval = std::chrono::milliseconds(0);
                st.CodeCourbe = k.code;
                st.CouleurCourante = st.CouleurTrace;
                TraceContext c(st, cancellingHost, surface);
                c.f.f1 = compile(k.f1, 2);
                c.f.f2 = compile(k.f2, 2);
                c.f.f3 = compile(k.f3, 2);
                c.threads = threads;
                c.points = k.before;
                CapturedTrace trace;
                if (stored)
                    c.capture = &trace;
                if (k.code == 4)
                    surfacepolaire(c);
                else
                    surfaceat(c);
                ASSERT_TRUE(c.refusal.isEmpty()) << c.refusal.toStdString();
                EXPECT_EQ(c.cancelled, k.after != 0);
                if (threads == 1) {
                    one.keep(surface, c, cancellingHost.progressCalls, trace);
                    ASSERT_GT(drawing(surface).size(), 100u);
                    continue;
                }
                one.expectDrawnAgain(surface, c, cancellingHost.progressCalls, stored ? &trace : nullptr);
                EXPECT_EQ(st.ParamA, one.end.ParamA);
                EXPECT_EQ(st.ParamT, one.end.ParamT);
                EXPECT_EQ(st.CouleurCourante, one.end.CouleurCourante);
            }
        }
    }
}

TEST_F(Plotters, UndefinedPolarRadiusOrAngleDrawsNothing)
{
    // For t <= 0 the logarithm is undefined: no point may appear there (the
    // angle Infini would put one at about 0.58 radian) nor be joined to the arc.
    struct Case { const char* r; const char* angle; };
    for (const Case& k : {Case{"5", "2+T+0*LN(T)"}, Case{"5+0*LN(T)", "2+T"}}) {
        SCOPED_TRACE(k.angle);
        st = PlotState();
        surface.reset();
        plane();
        st.Tmin = -1, st.Tmax = 1, st.PasT = 0.05;
        TraceContext c = context(3, k.r, k.angle);
        courbepolaire(c);
        ASSERT_GT(drawn(), 0);
        for (const auto& op : surface.ops()) {
            for (const auto& [X, Y] : {std::pair{op.x1, op.y1}, std::pair{op.x2, op.y2}}) {
                if (op.kind == RecordedOp::Point && &X != &op.x1)
                    continue;
                const double x = (X - st.OrigPlanX) / st.EchelleX;
                const double y = (st.OrigPlanY - Y) / st.EchelleY;
                EXPECT_LE(std::hypot(x, y), 5.0001);
                if (std::hypot(x, y) > 1e-6) {
                    EXPECT_GE(std::atan2(y, x), 1.99);
                    EXPECT_LE(std::atan2(y, x), 3.01);
                }
            }
        }
    }
}

TEST_F(Plotters, ASphereIsDrawnWholeFromEverySide)
{
    // The eye 25 away, looking at the origin, from the six axis directions
    // and between them: every point of the sphere of radius 5 is in front of
    // the eye and inside the picture, so every curve of the family is one
    // run with every point joined.
    std::vector<Vec3> eyes = {{25, 0, 0}, {-25, 0, 0}, {0, 25, 0},
                              {0, -25, 0}, {0, 0, 25}, {0, 0, -25}};
    for (int k = 0; k < 12; ++k) {
        const double a = k * 0.5236, b = -1.2 + k * 0.2;
        eyes.push_back({25 * std::cos(b) * std::cos(a), 25 * std::cos(b) * std::sin(a),
                        25 * std::sin(b)});
    }
    for (const Vec3& v : eyes) {
        SCOPED_TRACE(testing::Message() << v.x << "," << v.y << "," << v.z);
        st = PlotState();
        surface.reset();
        st.Xviseur = v.x, st.Yviseur = v.y, st.Zviseur = float(v.z);
        st.Xdirection = -v.x, st.Ydirection = -v.y, st.Zdirection = -v.z;
        space();
        st.Amin = 0, st.Amax = 6.2, st.PasA = 0.2; // 32 curves
        st.Tmin = 0, st.Tmax = 6.2, st.PasT = 0.2; // of 32 points
        TraceContext c = context(2, "5*COS(A)*COS(T)", "5*COS(A)*SIN(T)", "5*SIN(A)", 2);
        surfaceat(c);
        EXPECT_EQ(surface.count(RecordedOp::Segment), 32 * 31);
        EXPECT_EQ(surface.count(RecordedOp::Point), 32); // the first point of each curve
    }
}

TEST_F(Plotters, LoopsThatCannotEndAreRefusedBeforeDrawing)
{
    struct Case {
        const char* name;
        std::int16_t code;
        void (*set)(PlotState&);
    };
    const Case cases[] = {
        {"zero t step", 1, [](PlotState& s) { s.PasT = 0; }},
        {"negative t step upward", 1, [](PlotState& s) { s.Tmin = 0, s.Tmax = 1, s.PasT = -0.1; }},
        {"polar t step of the wrong sign", 3, [](PlotState& s) { s.Tmin = 0, s.Tmax = 1, s.PasT = -0.1; }},
        {"zero x count", 0, [](PlotState& s) { s.NbrCalX = 0; }},
        {"t step below single precision at Tmax", 2,
         [](PlotState& s) { s.Tmin = 0, s.Tmax = 1, s.PasT = 1e-9; }},
        {"a step below single precision", 4,
         [](PlotState& s) { s.Amin = 0, s.Amax = 1e8, s.PasA = 1; }},
        {"zero a step", 2, [](PlotState& s) { s.PasA = 0; }},
        {"zero z count in space", 14, [](PlotState& s) { s.NbrCalZ = 0; }},
        {"infinite step", 3, [](PlotState& s) { s.PasT = INFINITY; }},
        {"too many values", 3, [](PlotState& s) { s.Tmin = 0, s.Tmax = 1e9, s.PasT = 1; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        st = PlotState();
        surface.reset();
        if (k.code == 0)
            plane();
        else
            space();
        k.set(st);
        const int count = (k.code == 2 || k.code == 4) ? 2 : k.code >= 10 ? 3 : 1;
        TraceContext c = context(k.code, "1", "1", "1", count);
        switch (k.code) {
        case 0: courbeyx(c); break;
        case 1: courbet(c); break;
        case 2: surfaceat(c); break;
        case 3: courbepolaire(c); break;
        case 4: surfacepolaire(c); break;
        default: nuage(c); break;
        }
        EXPECT_FALSE(c.refusal.isEmpty());
        EXPECT_EQ(c.points, 0);
        EXPECT_EQ(drawn(), 0);
    }
}

// A step that the counter's precision turns into 0 is too small for the
// range, not zero; a step of 0 is zero.
TEST_F(Plotters, StepTooSmallForItsCounterIsNotCalledZero)
{
    struct Case {
        std::int16_t code;
        double step;
        const char* says;
    };
    const Case cases[] = {
        {1, 1e-300, "Le pas de t est trop petit pour l'intervalle de 0 à 1"},
        {2, 1e-300, "Le pas de t est trop petit pour l'intervalle de 0 à 1"},
        {3, 1e-300, "Le pas de t est trop petit pour l'intervalle de 0 à 1"},
        {3, 0, "Le pas de t est nul"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.code);
        st = PlotState();
        surface.reset();
        space();
        st.Tmin = 0;
        st.Tmax = 1;
        st.PasT = k.step;
        TraceContext c = context(k.code, "1", "1", "1", k.code == 2 ? 2 : 1);
        switch (k.code) {
        case 1: courbet(c); break;
        case 2: surfaceat(c); break;
        default: courbepolaire(c); break;
        }
        EXPECT_TRUE(c.refusal.contains(QString::fromUtf8(k.says))) << c.refusal.toStdString();
        EXPECT_EQ(drawn(), 0);
    }
}

TEST_F(Plotters, TracesOfTooManyPointsInAllAreRefusedWithTheirCount)
{
    // Each loop alone is allowed; their product is not.
    struct Case {
        const char* name;
        std::int16_t code;
        void (*set)(PlotState&);
        const char* count; // as the message gives it, without separators
    };
    const Case cases[] = {
        {"surface of 1e6 x 1e7", 2,
         [](PlotState& s) { s.Tmin = 0, s.Tmax = 1e6 - 1, s.PasT = 1, s.Amin = 0, s.Amax = 1e7 - 1, s.PasA = 1; },
         "10000000000000"},
        {"both families of 4e4 x 4e4", 4,
         [](PlotState& s) { s.Tmin = 0, s.Tmax = 39999, s.PasT = 1, s.Amin = 0, s.Amax = 39999, s.PasA = 1, s.OrdreBoucles = 2; },
         "3200000000"},
        {"cloud of 1e7 x 1e7 x 1000", 15,
         [](PlotState& s) { s.NbrCalX = 1e7, s.NbrCalY = 1e7, s.NbrCalZ = 1000; }, "1,0E+17"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        st = PlotState();
        surface.reset();
        space();
        k.set(st);
        TraceContext c = context(k.code, "1", "1", "1", k.code == 15 ? 3 : 2);
        k.code == 15 ? nuage(c) : k.code == 2 ? surfaceat(c) : surfacepolaire(c);
        QString digits = c.refusal;
        digits.remove(QRegularExpression(QStringLiteral("[\\s\\x{202F}\\x{A0}]")));
        EXPECT_TRUE(digits.contains(QString::fromLatin1(k.count))) << c.refusal.toStdString();
        EXPECT_TRUE(c.refusal.contains(QStringLiteral("2 milliards"))) << c.refusal.toStdString();
        EXPECT_EQ(c.points, 0);
        EXPECT_EQ(drawn(), 0);
    }
    // Just under the bound in all: the count is known, nothing is refused.
    st = PlotState();
    space();
    st.Tmin = 0, st.Tmax = 9, st.PasT = 1, st.Amin = 0, st.Amax = 99, st.PasA = 1, st.OrdreBoucles = 3;
    TraceContext c = context(2, "A", "T", "1", 2);
    surfaceat(c);
    EXPECT_TRUE(c.refusal.isEmpty());
    EXPECT_EQ(c.expectedPoints, 2000);
    EXPECT_EQ(c.points, 2000);
}

TEST_F(Plotters, PointsWithoutProjectionAreSkippedAndTheTraceGoesOn)
{
    space();
    // The eye is at (10, 10, 5): t = 0 puts the point on it.
    st.Tmin = 0, st.Tmax = 1, st.PasT = 0.25;
    TraceContext c = context(1, "10+T", "10", "5");
    courbet(c);
    EXPECT_TRUE(c.refusal.isEmpty());
    EXPECT_EQ(c.points, 5);
    for (const auto& op : surface.ops())
        EXPECT_TRUE(std::isfinite(op.x1) && std::isfinite(op.y1) && std::isfinite(op.x2)
                    && std::isfinite(op.y2));
}

TEST_F(Plotters, CancelledTraceStopsAndKeepsWhatWasDrawn)
{
    plane();
    st.NbrCalX = 2000000;
    host.cancel = true;
    TraceContext c = context(0, "SIN(X)");
    // Pretend the last look at the clock was long ago.
    c.lastCheck -= std::chrono::seconds(1);
    courbeyx(c);
    EXPECT_TRUE(c.cancelled);
    EXPECT_EQ(host.progressCalls, 1);
    EXPECT_EQ(c.points, 1024);
    EXPECT_GT(drawn(), 0);
    EXPECT_TRUE(host.caption().contains(QStringLiteral("points calculés")));
}

} // namespace

namespace {

// y = f(x) drawn the plain way: every point evaluated, mapped, marked and
// handed to tracepoint one by one.
void courbeyxPointByPoint(TraceContext& c)
{
    PlotState& s = c.s;
    s.DemiTangente = std::sqrt((s.Xmax - s.Xmin) * (s.Xmax - s.Xmin)
                               + (s.Ymax - s.Ymin) * (s.Ymax - s.Ymin))
                     / 8;
    const double step = (s.Xmax - s.Xmin) / s.NbrCalX;
    s.PasX = step;
    s.NbVisibles = 0;
    int count = 0;
    // The sample before, and the points added between it and the next one
    // when both are drawn with the continuous trace.
    double pxBefore = 0, pyBefore = 0;
    bool before = false; // that sample drawn
    std::vector<AddedPoint> added;
    for (std::int64_t i = 0;; ++i) {
        const double px = s.Xmin + double(i) * step;
        if (!(px <= s.Xmax))
            break;
        double py = 0;
        c.f.f1.evalBlockOrNaN(&px, &py, 1);
        const auto screen = [&](double x, double y, double& X, double& Y) {
            X = s.OrigPlanX + s.EchelleX * x;
            Y = s.OrigPlanY - s.EchelleY * y;
            return isDefined(y) && std::isfinite(X) && std::isfinite(Y);
        };
        double Xi, Yi, Xa, Ya;
        const bool ici = screen(px, py, Xi, Yi);
        before = i > 0 && screen(pxBefore, pyBefore, Xa, Ya);
        if (s.TraceContinu == 1 && i > 0 && (ici || before)
            && (ici == before || std::abs(Xi - (s.OrigPlanX + s.EchelleX * pxBefore)) > PixelTwips)) {
            auto evalue = [&](double u, double& X, double& Y) { return screen(u, c.f.f1.evalOrNaN(u), X, Y); };
            added.clear();
            Refiner<decltype(evalue)> r(visibleBand(s), evalue, added);
            const int moities = Refiner<decltype(evalue)>::halvingsFor(std::abs(Xi - Xa));
            bool lifted = false;
            if (ici && before)
                lifted = r.run(pxBefore, Xa, Ya, px, Xi, Yi);
            else if (before)
                r.runToGap(pxBefore, Xa, Ya, px, moities);
            else
                r.runFromGap(pxBefore, px, Xi, Yi, moities);
            for (const AddedPoint& a : added)
                addedPoint(s, a.X, a.Y, a.lift, s.CouleurTrace, c.surface);
            if (lifted)
                penUp(s);
        }
        pxBefore = px;
        pyBefore = py;
        s.PointX = px;
        s.PointY = py;
        s.PointZ = 0;
        s.EcranX = s.OrigPlanX + s.EchelleX * px;
        s.EcranY = s.OrigPlanY - s.EchelleY * py;
        const bool marquee = ++count == 10;
        if (marquee)
            count = 0;
        bool tangent = false;
        if (marquee && s.SegmentTangent == 1) {
            const double probe = step / 20;
            const double y2 = c.f.f1.eval(px + probe);
            const double angle = std::atan((y2 - py) / probe);
            const double ex = px + std::cos(angle) * s.DemiTangente;
            const double ey = float(py + std::sin(angle) * s.DemiTangente);
            s.TangX1 = s.OrigPlanX + s.EchelleX * ex;
            s.TangY1 = s.OrigPlanY - s.EchelleY * ey;
            s.TangX2 = 2 * s.EcranX - s.TangX1;
            s.TangY2 = 2 * s.EcranY - s.TangY1;
            tangent = std::isfinite(s.TangX1) && std::isfinite(s.TangY1);
        }
        const bool accepted = isDefined(py) && std::isfinite(s.EcranX) && std::isfinite(s.EcranY);
        tracepoint(c, accepted, marquee ? 1 : 0, s.CouleurTrace, tangent);
        if (!c.advance())
            return;
    }
}

} // namespace

TEST_F(Plotters, CourbeyxDrawsWhatThePointByPointTraceDraws)
{
    // Poles, undefined stretches, a curve leaving the frame and coming back,
    // a saw whose teeth jump across the frame inside it,
    // with every kind of decoration at the marked points and the dotted
    // trace, drawn on one thread and on several (blocks mapped on workers,
    // whose edges fall anywhere in the curve), with a look at the progress
    // (and its flush) at every 1024 points, and a window that moves the
    // frame at every pause: the same operations, flushes included, in the
    // same order, the same pen at the end.
    const char* formulas[] = {"TAN(X)", "RAC(X*X-4)", "1/X", "30*SIN(X)", "RAC(X)+TAN(3*X)*RAC(4-X*X)",
                              "19*(X/2-INT(X/2))-9.5"};
    const std::vector<std::pair<const char*, void (*)(PlotState&)>> settings = {
        {"plain", [](PlotState&) {}},
        {"tangents", [](PlotState& s) { s.SegmentTangent = 1; }},
        {"projection lines", [](PlotState& s) { s.ProjOx = s.ProjOy = 1; s.TraitProjOx = colours::Green; }},
        {"pause", [](PlotState& s) { s.Pause = 3; s.PauseActive = true; }},
        {"pause moving the frame", [](PlotState& s) { s.Pause = 3; s.PauseActive = true; }},
        {"dotted", [](PlotState& s) { s.TraceContinu = 0; }},
        {"many points", [](PlotState& s) { s.NbrCalX = 60000; }},
        {"many points with tangents", [](PlotState& s) { s.NbrCalX = 60000; s.SegmentTangent = 1; }},
    };
    const unsigned threads[] = {1, 1, 3, 8}; // the first one: point by point
    for (const char* f : formulas)
        for (const auto& [name, regle] : settings) {
            RecordingSurface expected{{10000, 8000}};
            PlotState end[4];
            std::vector<int> waits[4];
            for (int k = 0; k < 4; ++k) {
                SCOPED_TRACE(testing::Message() << f << ", " << name << ", "
                                                << (k == 0 ? "point by point" : "courbeyx") << " on "
                                                << threads[k] << " threads");
                st = PlotState();
                host.waits.clear();
                host.interval = std::chrono::milliseconds(0);
                host.onWait = nullptr;
                if (std::string(name) == "pause moving the frame")
                    host.onWait = [this] { st.OrigPlanX += 7; };
                plane();
                st.NbrCalX = 2000;
                regle(st);
                st.CodeCourbe = 0;
                RecordingSurface got{{10000, 8000}};
                RecordingSurface& target = k == 0 ? expected : got;
                TraceContext c(st, host, target);
                c.f.f1 = compile(f, 1);
                c.threads = threads[k];
                if (k == 0)
                    courbeyxPointByPoint(c);
                else
                    courbeyx(c);
                end[k] = st;
                waits[k] = host.waits;
                if (k == 0) {
                    EXPECT_GT(drawing(expected).size(), 100u);
                    continue;
                }
                const auto& a = expected.ops();
                const auto& b = got.ops();
                ASSERT_EQ(a.size(), b.size());
                for (std::size_t i = 0; i < a.size(); ++i) {
                    ASSERT_EQ(a[i].kind, b[i].kind) << i;
                    ASSERT_EQ(a[i].x1, b[i].x1) << i;
                    ASSERT_EQ(a[i].y1, b[i].y1) << i;
                    ASSERT_EQ(a[i].x2, b[i].x2) << i;
                    ASSERT_EQ(a[i].y2, b[i].y2) << i;
                    ASSERT_EQ(a[i].radius, b[i].radius) << i;
                    ASSERT_EQ(a[i].colour, b[i].colour) << i;
                    ASSERT_EQ(a[i].lineStyle, b[i].lineStyle) << i;
                }
                EXPECT_EQ(waits[0], waits[k]);
                EXPECT_EQ(end[0].NbVisibles, end[k].NbVisibles);
                EXPECT_EQ(end[0].PrecX, end[k].PrecX);
                EXPECT_EQ(end[0].PrecY, end[k].PrecY);
                EXPECT_EQ(end[0].PointVisible, end[k].PointVisible);
                EXPECT_EQ(end[0].PointX, end[k].PointX);
                EXPECT_EQ(end[0].EcranY, end[k].EcranY);
                EXPECT_EQ(end[0].TangX1, end[k].TangX1);
                EXPECT_EQ(end[0].TangY2, end[k].TangY2);
            }
        }
}

TEST_F(Plotters, CourbeyxOnThreadsStopsWhereThePointByPointTraceStops)
{
    // Cancelled at the 1st, 3rd and 9th look at the progress, the curve
    // leaving the frame: the same drawing up to there, the same count, the
    // same pen.
    struct CancellingHost : TestHost {
        int after = 1;
        bool progress() override { return ++progressCalls >= after; }
    };
    for (const int after : {1, 3, 9}) {
        RecordingSurface expected{{10000, 8000}};
        PlotState end;
        std::int64_t points = 0;
        for (const unsigned threads : {0u, 1u, 8u}) {
            SCOPED_TRACE(testing::Message() << "stopped at look " << after << ", "
                                            << (threads ? "courbeyx" : "point by point") << " on "
                                            << threads << " threads");
            st = PlotState();
            plane();
            st.NbrCalX = 30000;
            st.CodeCourbe = 0;
            CancellingHost cancellingHost;
            cancellingHost.after = after;
            cancellingHost.interval = std::chrono::milliseconds(0);
            RecordingSurface got{{10000, 8000}};
            TraceContext c(st, cancellingHost, threads == 0 ? expected : got);
            c.f.f1 = compile("12*SIN(X*X)", 1);
            c.threads = std::max(threads, 1u);
            if (threads == 0) {
                courbeyxPointByPoint(c);
                end = st;
                points = c.points;
                EXPECT_EQ(points, 1024 * after);
                continue;
            }
            courbeyx(c);
            EXPECT_TRUE(c.cancelled);
            EXPECT_EQ(c.points, points);
            const auto &a = expected.ops(), &b = got.ops();
            ASSERT_EQ(a.size(), b.size());
            for (std::size_t i = 0; i < a.size(); ++i)
                ASSERT_TRUE(a[i].kind == b[i].kind && a[i].x1 == b[i].x1 && a[i].y1 == b[i].y1
                            && a[i].x2 == b[i].x2 && a[i].y2 == b[i].y2)
                    << i;
            EXPECT_EQ(st.NbVisibles, end.NbVisibles);
            EXPECT_EQ(st.PrecX, end.PrecX);
            EXPECT_EQ(st.PointX, end.PointX);
        }
    }
}
