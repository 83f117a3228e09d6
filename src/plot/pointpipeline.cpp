/*
 * Lets parts of a trace run on worker threads and joins their results to the state of the drawing
 * thread. A worker walks a block through a pipeline of its own (drawIntoList), which fills a
 * drawing list, a log of the recorder calls, and steps placed where the trace looks at its
 * progress. The pen starts there as unknown, so that restore can later tell which values the block
 * wrote. Points can also just be projected ahead, and are used only while the constants of the
 * view are still the same bits.
 */
#include "plot/pointpipeline.h"

#include "plot/depth.h"
#include "plot/pipeline.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace kal {

// ---------------------------------------------------------------------------
// CaptureLog

void CaptureLog::beginCurve(CurveKind kind, std::int32_t index, Colour colour, bool resetsPrec)
{
    Entry e;
    e.what = What::Curve;
    e.kind = kind;
    e.index = index;
    e.colour = colour;
    e.flag = resetsPrec;
    entries_.push_back(e);
}

void CaptureLog::liftPen()
{
    Entry e;
    e.what = What::Lift;
    entries_.push_back(e);
}

void CaptureLog::addPoint(double x, double y, double z, bool marked, Colour colour, const Vec3*,
                          bool thick)
{
    Entry e;
    e.what = What::Point;
    e.x = x;
    e.y = y;
    e.z = z;
    e.colour = colour;
    e.flag = thick;
    e.marked = marked;
    entries_.push_back(e);
}

void CaptureLog::forward(TraceRecorder& r, std::size_t from, std::size_t to, PointPipeline* marks,
                         std::int32_t indexOffset) const
{
    for (std::size_t i = from; i < to; ++i) {
        const Entry& e = entries_[i];
        switch (e.what) {
        case What::Curve:
            r.beginCurve(e.kind, e.index + indexOffset, e.colour, e.flag);
            break;
        case What::Lift:
            r.liftPen();
            break;
        case What::Point:
            // nextMarked moves the count of the pipeline at each point, so entries must be
            // forwarded once and in order. traceBlock puts the count back afterwards and skips the
            // points inside, which leaves the same count with or without a capture.
            r.addPoint(e.x, e.y, e.z, marks ? marks->nextMarked() : e.marked, e.colour, nullptr,
                       e.flag);
            break;
        }
    }
}

// ---------------------------------------------------------------------------
// ProjectedAhead

void ProjectedAhead::handIn(const BlockView& view)
{
    // Null in the plane: project then does nothing and at() reports no point. In space the
    // constants are copied, so the worker does not read the view while the drawing thread may look
    // it up again.
    const ProjectionConstants* c = view.constants();
    valid_ = c != nullptr;
    if (c)
        constants_ = *c;
}

void ProjectedAhead::project(const double* xyz, std::size_t n)
{
    if (!valid_)
        return;
    xy_.resize(2 * n);
    flags_.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        const double x = xyz[3 * i], y = xyz[3 * i + 1], z = xyz[3 * i + 2];
        double X = 0, Y = 0;
        const bool ok = projette(constants_, x, y, z, X, Y);
        // acceptedPoint in space, with the same constants.
        const bool accepted = ok && isDefined(x, y, z) && std::isfinite(X) && std::isfinite(Y)
                              && eyeDepth(constants_, x, y, z) >= MinimumDistance;
        xy_[2 * i] = X;
        xy_[2 * i + 1] = Y;
        // The two flags differ for a point that projects but is too near the eye: it gets 1, an
        // accepted one 3.
        flags_[i] = std::uint8_t((ok ? HasProjection : 0) | (accepted ? Accepted : 0));
    }
}

bool ProjectedAhead::sameView(const ProjectionConstants* c) const
{
    // Compared bit for bit: no padding between the fields.
    static_assert(sizeof(ProjectionConstants) == 18 * sizeof(double));
    return c && std::memcmp(c, &constants_, sizeof(ProjectionConstants)) == 0;
}

// ---------------------------------------------------------------------------
// PointPipeline

unsigned PointPipeline::threadsFor(const TraceContext& c, std::int64_t smallTrace,
                                   std::int64_t pointsPerBlock)
{
    // Rounded up: 1000 points in blocks of 256 give 1255 / 256 = 4 blocks, so at most 4 threads
    // even on 8 cores. With no expected points the result is 0 blocks, which the clamp raises to 1
    // thread.
    const std::int64_t blocks = (c.expectedPoints + pointsPerBlock - 1) / pointsPerBlock;
    const unsigned cores = std::max(traceThreads(c, smallTrace), 1u);
    return unsigned(std::clamp<std::int64_t>(blocks, 1, std::int64_t(std::min(cores, MaxThreads))));
}

bool PointPipeline::advanceToCheck(std::int64_t n)
{
    if (list_)
        return cutSteps(n);
    // A look at the progress lets the window run when it reaches the host.
    const TraceContext::Clock::time_point before = c_.lastCheck;
    const bool go = n == 1 ? c_.advance() : c_.advance(n);
    // While lastCheck stands still the turn of the view does too, so points projected ahead stay
    // usable without comparing the constants again.
    if (c_.lastCheck != before)
        view_.refresh();
    return go;
}

// A large n may pass several looks at the progress, and each gets its step: with 30 points left,
// then 64, n = 100 cuts at 30 and 94 and only counts the last 6. The result is true because the
// cancel is decided when traceBlock takes the steps.
bool PointPipeline::cutSteps(std::int64_t n)
{
    while (n > 0) {
        const std::int64_t left = c_.pointsBeforeCheck();
        if (n < left) {
            c_.points += n;
            break;
        }
        c_.points += left;
        n -= left;
        addStep();
    }
    return true;
}

void PointPipeline::addStep()
{
    DrawnBlock::Step e;
    // end, operations and recorded are totals since the start of the block or list, while rows and
    // inside are differences from the previous step, since traceBlock adds them up.
    e.end = listDone();
    e.operations = list_->list.mark();
    e.recorded = list_->log.size();
    e.rows = counts.rows - countsBefore_.rows;
    e.inside = counts.inside - countsBefore_.inside;
    e.pen = PenState::of(c_);
    list_->steps.push_back(e);
    countsBefore_ = counts;
}

// ---------------------------------------------------------------------------
// Lists

bool workersDrawLists(const PlotState& s, unsigned threads)
{
    return threads > 1 && !decoratedMark(s, false) && !recordingScene(s);
}

PenState PenState::of(const TraceContext& c)
{
    const PlotState& s = c.s;
    return {s.NbVisibles, s.PointVisible, s.PrecX, s.PrecY, s.PointX, s.PointY, s.PointZ,
            s.EcranX,     s.EcranY,       c.last};
}

void PenState::forget(TraceContext& c)
{
    PlotState& s = c.s;
    s.PointVisible = UnknownVisibility;
    s.PrecX = s.PrecY = s.PointX = s.PointY = s.PointZ = s.EcranX = s.EcranY = Unknown;
    c.last = {Unknown, Unknown, Unknown, false, false};
    penUp(s);
}

void PenState::restore(TraceContext& c) const
{
    PlotState& s = c.s;
    const auto keep = [](double& v, double w) {
        // Only the exact bits of Unknown mean not written; any other NaN is a computed value and
        // is copied.
        if (!unknown(w))
            v = w;
    };
    s.NbVisibles = NbVisibles;
    if (PointVisible != UnknownVisibility)
        s.PointVisible = PointVisible;
    keep(s.PrecX, PrecX);
    keep(s.PrecY, PrecY);
    keep(s.PointX, PointX);
    keep(s.PointY, PointY);
    keep(s.PointZ, PointZ);
    keep(s.EcranX, EcranX);
    keep(s.EcranY, EcranY);
    // The worker computed no last point, for instance when all its points lay outside a cloud:
    // only the defined flag is taken, and the older coordinates stay.
    if (unknown(last.x))
        c.last.defined = last.defined;
    else
        c.last = last;
}

namespace {

// The host of a block drawn on a worker thread: the pipeline calls its host
// only for the pause of a marked point, and blocks with decorations at their
// marked points are not drawn there.
class QuietPlotterHost : public SilentHost {};

} // namespace

void drawIntoList(DrawnBlock& d, PlotState& view, std::int64_t blockStart, std::int64_t from,
                  std::int64_t points, bool recording, const BlockWalk& walk)
{
    d.list.clearList();
    d.log.clearLog();
    d.steps.clear();
    d.from = from;
    d.drawn = false;
    QuietPlotterHost host;
    TraceContext w(view, host, d.list);
    if (recording)
        w.capture = &d.log;
    PenState::forget(w);
    PointPipeline p(w);
    p.list_ = &d;
    p.listStart_ = blockStart;
    // Counted from the start of the trace, so that the steps fall on the same points as the looks
    // at the progress of a point-by-point trace.
    w.points = blockStart + from;
    walk(p);
    // Closes the list when its end is not itself a look at the progress. traceBlock relies on
    // this: it reads the last step without testing for an empty list, and needs the pen at the end
    // of the block.
    if (d.steps.empty() || d.steps.back().end != points) {
        w.points = blockStart + points;
        p.addStep();
    }
    // Set last: if the list could not take an operation, traceBlock ignores it and walks all the
    // points of the block directly.
    d.drawn = !d.list.unsupported();
}

} // namespace kal
