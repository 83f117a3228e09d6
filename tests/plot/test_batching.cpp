#include "plot/batchingsurface.h"
#include "plot/recordingsurface.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

using namespace kal;

namespace {

// Records like its base and counts the polylines it was handed.
struct CountingSurface : RecordingSurface {
    std::vector<int> polylines;   // points of each polyline
    void polyline(const double* xs, const double* ys, int n, Colour c) override
    {
        polylines.push_back(n);
        RecordingSurface::polyline(xs, ys, n, c);
    }
};

bool sameOps(const std::vector<RecordedOp>& a, const std::vector<RecordedOp>& b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const RecordedOp &p = a[i], &q = b[i];
        const auto same = [](double u, double v) {
            return u == v || (std::isnan(u) && std::isnan(v));
        };
        if (p.kind != q.kind || !same(p.x1, q.x1) || !same(p.y1, q.y1) || !same(p.x2, q.x2)
            || !same(p.y2, q.y2) || p.radius != q.radius || p.colour != q.colour || p.text != q.text
            || p.lineStyle != q.lineStyle || p.drawMode != q.drawMode || p.width != q.width)
            return false;
    }
    return true;
}

// A drawing that mixes joined runs with everything that must break them.
void drawing(Surface& s)
{
    for (int i = 0; i < 20; ++i)
        s.segment(i * 10, i, i * 10 + 10, i + 1, 255);
    s.segment(200, 20, 210, 30, 65280);          // colour change
    s.segment(210, 30, 220, 40, 65280);
    s.segment(500, 500, 510, 510, 65280);        // not joined
    s.point(510, 510, 255);
    s.segment(510, 510, 520, 520, 255);
    s.setLineStyle(LineStyle::Dotted);
    s.segment(520, 520, 530, 530, 255);
    s.segment(530, 530, 540, 540, 255);
    s.setLineStyle(LineStyle::Solid);
    s.segment(540, 540, 550, 550, 255);
    s.setDrawMode(DrawMode::Invert);
    s.segment(0, 0, 100, 0, 0);
    s.segment(100, 0, 100, 100, 0);
    s.setDrawMode(DrawMode::Copy);
    s.circle(5, 5, 20, 255);
    s.segment(550, 550, 560, 560, 255);
    s.setLineWidth(2);
    s.segment(560, 560, 570, 570, 255);
    s.setTextColour(7);
    s.setCurrentPosition(1, 2);
    s.writeText("x");
    for (int i = 0; i < 30; ++i)
        s.segment(1000 + i, 0, 1001 + i, 0, 255);
    s.flush();
    s.segment(0, 0, 1, 1, 255);
    s.clear();
}

} // namespace

TEST(Batching, SameOperationsAsUnbatched)
{
    RecordingSurface direct;
    drawing(direct);

    CountingSurface recorded;
    {
        BatchingSurface batch(recorded, 8);
        drawing(batch);
    }
    EXPECT_TRUE(sameOps(direct.ops(), recorded.ops()));
    EXPECT_EQ(direct.segments().size(), recorded.segments().size());

    // Runs become polylines, never longer than the bound; invert-mode and
    // dotted segments were not among them.
    ASSERT_FALSE(recorded.polylines.empty());
    int inPolylines = 0;
    for (int n : recorded.polylines) {
        EXPECT_GE(n, 2);
        EXPECT_LE(n, 8);
        inPolylines += n - 1;
    }
    const int passedStraight = 4;   // two dotted, two inverted
    EXPECT_EQ(inPolylines + passedStraight, static_cast<int>(direct.segments().size()));
    EXPECT_EQ(recorded.polylines.front(), 8);
}

TEST(Batching, PendingRunReachesTheDeviceOnFlushAndDestruction)
{
    CountingSurface inner;
    BatchingSurface batch(inner);
    batch.segment(0, 0, 1, 1, 255);
    batch.segment(1, 1, 2, 2, 255);
    EXPECT_EQ(inner.segments().size(), 0u);
    batch.flush();
    EXPECT_EQ(inner.segments().size(), 2u);
    ASSERT_EQ(inner.polylines.size(), 1u);
    EXPECT_EQ(inner.polylines[0], 3);
    EXPECT_EQ(inner.ops().back().kind, RecordedOp::Flush);

    CountingSurface other;
    {
        BatchingSurface b2(other);
        b2.segment(0, 0, 1, 1, 255);
    }
    EXPECT_EQ(other.segments().size(), 1u);
}

TEST(Batching, PolylinesJoinAsTheirSegments)
{
    // A polyline handed to the batching surface reaches the device as the
    // same polylines as its segments handed one by one: across the run's
    // bound, after a run of another colour or ending elsewhere, around
    // points that are not numbers, and for the shortest polylines.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::vector<double> xs, ys;
        Colour colour;
    };
    std::vector<double> along, wave;
    for (int i = 0; i < 23; ++i) {
        along.push_back(i);
        wave.push_back(i % 3);
    }
    std::vector<double> holed = along, holedY = wave;
    holed[3] = nan;
    holedY[9] = nan;
    holedY[10] = nan;
    holed[22] = nan;
    const std::vector<Case> cases = {
        {"long", along, wave, 255},
        {"other colour", along, wave, 65280},
        {"not numbers", holed, holedY, 255},
        {"first not a number", {nan, 1, 2, 3}, {0, 1, 2, 3}, 255},
        {"two points", {4, 5}, {4, 5}, 255},
        {"one point", {6}, {6}, 255},
        {"none", {}, {}, 255},
    };
    for (const Case& k : cases)
    for (const bool afterRun : {false, true}) {
        const int n = static_cast<int>(k.xs.size());
        const auto draw = [&](Surface& s, bool asPolyline) {
            // A run of seven points ending at the polyline's first point
            // (or elsewhere when there is none).
            for (int i = 0; afterRun && i < 6; ++i)
                s.segment(i - 6, 0, i - 5, 0, 255);
            if (afterRun && n > 0)
                s.segment(0, 0, k.xs[0], k.ys[0], 255);
            if (asPolyline) {
                s.polyline(k.xs.data(), k.ys.data(), n, k.colour);
            } else {
                for (int i = 1; i < n; ++i)
                    s.segment(k.xs[i - 1], k.ys[i - 1], k.xs[i], k.ys[i], k.colour);
            }
            if (n > 0)
                s.segment(k.xs[n - 1], k.ys[n - 1], 100, 100, k.colour);
        };
        CountingSurface bySegments, byPolyline;
        {
            BatchingSurface batch(bySegments, 8);
            draw(batch, false);
        }
        {
            BatchingSurface batch(byPolyline, 8);
            draw(batch, true);
        }
        EXPECT_TRUE(sameOps(bySegments.ops(), byPolyline.ops()))
            << k.name << (afterRun ? " after a run" : "");
        EXPECT_EQ(bySegments.polylines, byPolyline.polylines)
            << k.name << (afterRun ? " after a run" : "");
    }
}
