#include "plot/frame.h"
#include "plot/pointcache.h"
#include "plot/pointpipeline.h"
#include "plot/recordingsurface.h"
#include "testhost.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <functional>
#include <vector>

using namespace kal;

namespace {

// A host whose look at the progress may change the state, as a window that
// runs during a trace may.
struct RunningHost : TestHost {
    std::function<void()> onProgress;
    bool progress() override
    {
        if (onProgress)
            onProgress();
        return TestHost::progress();
    }
};

struct Pipeline : ::testing::Test {
    PlotState st;
    RunningHost host;
    RecordingSurface surface{{10000, 8000}};

    void space()
    {
        st.setSpaceMode(true);
        reperevue(st);
        controlfenetre(st, host, surface.windowSize());
    }
    // The eye moved: another view of the same points.
    void turn()
    {
        st.Xviseur += 3;
        st.Yviseur -= 2;
        reperevue(st);
    }
    bool same(double a, double b) { return std::bit_cast<std::uint64_t>(a) == std::bit_cast<std::uint64_t>(b); }
};

TEST_F(Pipeline, BlockViewProjectsAsProjetteToTheLastBit)
{
    const double points[][3] = {{0, 0, 0},   {1, 2, 3},      {-7.5, 3.25, 9}, {1e6, -1e6, 2},
                                {1e-9, 0, 0}, {12, 12, 12},   {-3, -40, 0.5}};
    for (bool inSpace : {false, true}) {
        if (inSpace)
            space();
        else {
            st.setSpaceMode(false);
            controlfenetre(st, host, surface.windowSize());
        }
        const BlockView view(st);
        for (const auto& p : points) {
            double X1 = 0, Y1 = 0, X2 = 0, Y2 = 0;
            const bool a = projette(st, p[0], p[1], p[2], X1, Y1);
            const bool b = view.project(p[0], p[1], p[2], X2, Y2);
            SCOPED_TRACE(testing::Message() << (inSpace ? "space " : "plane ") << p[0] << ","
                                            << p[1] << "," << p[2]);
            EXPECT_EQ(a, b);
            if (a) {
                EXPECT_TRUE(same(X1, X2)) << X1 << " " << X2;
                EXPECT_TRUE(same(Y1, Y2)) << Y1 << " " << Y2;
            }
        }
    }
}

// The pipeline keeps the view of a block, and takes it again whenever the
// window may have run: a pause at a marked point, a look at the progress.
TEST_F(Pipeline, ProjectsWithTheViewTheWindowLeftAfterItRan)
{
    struct Case {
        const char* what;
        std::function<void(Pipeline&, PointPipeline&)> runWindow;
    };
    const Case cases[] = {
        {"pause at a marked point",
         [](Pipeline& t, PointPipeline& p) {
             t.st.Pause = 2;
             t.st.PauseActive = true;
             t.host.onWait = [&t] { t.turn(); };
             t.st.PointX = 1;
             t.st.PointY = 1;
             t.st.PointZ = 1;
             p.handComputed(true, t.st.CouleurTrace);
         }},
        {"look at the progress",
         [](Pipeline& t, PointPipeline& p) {
             t.host.interval = std::chrono::milliseconds(0);
             t.host.onProgress = [&t] { t.turn(); };
             p.advance(ProgressPeriod);
         }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        space();
        host.onWait = nullptr;
        host.onProgress = nullptr;
        TraceContext c(st, host, surface);
        PointPipeline p(c);
        k.runWindow(*this, p);
        ASSERT_GE(host.waits.size() + std::size_t(host.progressCalls), 1u);
        st.PointX = 2.5;
        st.PointY = -1;
        st.PointZ = 4;
        // The pipeline first: projette brings the state's view work up to date.
        ASSERT_TRUE(p.project());
        double X = 0, Y = 0;
        ASSERT_TRUE(projette(st, 2.5, -1, 4, X, Y));
        EXPECT_TRUE(same(st.EcranX, X)) << st.EcranX << " " << X;
        EXPECT_TRUE(same(st.EcranY, Y)) << st.EcranY << " " << Y;
        host.waits.clear();
        host.progressCalls = 0;
    }
}

// What a worker records goes through the log into the trace's recorder as
// the same calls made there: the same curves, lifts and points; marked as
// the worker marked them, or by the drawing thread's count, with the curve
// indices moved on.
TEST_F(Pipeline, CaptureLogRecordsWhatTheWorkerRecorded)
{
    const auto calls = [](TraceRecorder& r, std::int32_t index0, bool (*mark)(int)) {
        int n = 0;
        r.beginCurve(CurveKind::CloudRow, index0, 3);
        r.addPoint(1, 2, 3, mark(n++), 3, nullptr, true);
        r.liftPen();
        r.addPoint(4, 5, 6, mark(n++), 3, nullptr, true);
        r.beginCurve(CurveKind::CloudRow, index0 + 1, 3); // a curve with no point
        r.beginCurve(CurveKind::CloudRow, index0 + 2, 5, true);
        for (int i = 0; i < 12; ++i)
            r.addPoint(i, -i, 0.5 * i, mark(n++), i < 6 ? 5 : 7, nullptr, false);
        r.liftPen();
    };
    const auto expectSame = [](const CapturedTrace& a, const CapturedTrace& b) {
        ASSERT_EQ(a.size(), b.size());
        ASSERT_EQ(a.curves().size(), b.curves().size());
        for (std::size_t i = 0; i < a.curves().size(); ++i) {
            const CapturedCurve &x = a.curves()[i], &y = b.curves()[i];
            EXPECT_EQ(x.first, y.first);
            EXPECT_EQ(x.count, y.count);
            EXPECT_EQ(x.index, y.index);
            EXPECT_EQ(x.colour, y.colour);
            EXPECT_EQ(x.kind, y.kind);
            EXPECT_EQ(x.continues, y.continues);
            EXPECT_EQ(x.resetsPrec, y.resetsPrec);
        }
        for (std::size_t i = 0; i < a.size(); ++i) {
            const CapturedPoint p = a.point(i), q = b.point(i);
            EXPECT_EQ(p.x, q.x);
            EXPECT_EQ(p.y, q.y);
            EXPECT_EQ(p.z, q.z);
            EXPECT_EQ(p.marked, q.marked) << i;
            EXPECT_EQ(p.thick, q.thick);
            EXPECT_EQ(p.liftBefore, q.liftBefore) << i;
        }
    };
    // Marked as the worker marked them (every third point, say).
    {
        CapturedTrace direct, forwarded;
        CaptureLog log;
        calls(direct, 4, [](int n) { return n % 3 == 2; });
        calls(log, 4, [](int n) { return n % 3 == 2; });
        TraceContext c(st, host, surface);
        PointPipeline p(c);
        log.forward(forwarded, 0, 5, nullptr, 0);
        log.forward(forwarded, 5, log.size(), nullptr, 0);
        expectSame(direct, forwarded);
    }
    // Marked here by the count (from 7: the 3rd, 13th... points), the
    // worker's rows counted from 0 moved to 4.
    {
        CapturedTrace direct, forwarded;
        CaptureLog log;
        calls(direct, 4, [](int n) { return (7 + n + 1) % MarkPeriod == 0; });
        calls(log, 0, [](int) { return false; });
        TraceContext c(st, host, surface);
        PointPipeline p(c);
        p.setMarkCount(7);
        log.forward(forwarded, 0, 3, &p, 4);
        log.forward(forwarded, 3, log.size(), &p, 4);
        expectSame(direct, forwarded);
    }
}

TEST_F(Pipeline, ThreadsForATraceFollowItsBlocksAndTheThreadsAsked)
{
    struct Case {
        unsigned asked;
        std::int64_t points, smallTrace, perBlock;
        unsigned threads;
    };
    const Case cases[] = {
        {0, 1000, 50000, 4096, 1},     // a small trace: one thread
        {3, 0, 0, 4096, 1},            // no point: one thread
        {3, 4096, 0, 4096, 1},         // one block
        {3, 4097, 0, 4096, 2},         // two blocks
        {8, 1000000, 0, 4096, 8},      // the threads asked
        {200, 100000000, 0, 1024, 64}, // no more than MaxThreads
    };
    for (const Case& k : cases) {
        TraceContext c(st, host, surface);
        c.threads = k.asked;
        c.expectedPoints = k.points;
        EXPECT_EQ(PointPipeline::threadsFor(c, k.smallTrace, k.perBlock), k.threads)
            << k.asked << " " << k.points << " " << k.perBlock;
    }
}

} // namespace
