#pragma once
// The way every plotter's points go to the surface. A plotter describes its
// points: the blocks its parameters are cut into, how a block is evaluated
// (on a worker thread, or on the drawing thread when there is one thread:
// the same code), and what each point carries (marked, thick, pen lift,
// colour, the start of a curve). PointPipeline takes the blocks back in
// order on the drawing thread and runs their points through the one chain:
// the projection with the view of the block, the acceptance, tracepoint
// (pen, frame, decorations of marked points and their pause), the capture,
// and the count with the progress and the cancel. Where the workers draw
// whole blocks into lists (drawIntoList), the drawing thread hands the
// lists to the surface and takes the progress, the cancel and the capture at
// the same points as a trace drawn point by point (traceBlock).

#include "plot/drawinglist.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/pipeline.h"
#include "plot/plotters.h"
#include "plot/pointcache.h"
#include "plot/rowblocks.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <climits>
#include <cstdint>
#include <functional>
#include <type_traits>
#include <vector>

namespace kal {

// The projection of one state with the view's work (currentView) looked up
// once, not at every point: taken again by the pipeline whenever the window
// may have run (a look at the progress, a pause), the only times the view
// may change during a trace. The same results, to the last bit, as projette.
class BlockView {
public:
    explicit BlockView(const PlotState& s) : s_(s) {}
    // The view's work is looked up again at the next projection.
    void refresh()
    {
        constants_ = nullptr;
        ++turn_;
    }
    bool project(double x, double y, double z, double& X, double& Y) const
    {
        if (s_.ModePlan)
            return projette(s_, x, y, z, X, Y);
        return projette(*constants(), x, y, z, X, Y);
    }
    // The view's constants in space (null in the plane).
    const ProjectionConstants* constants() const
    {
        if (s_.ModePlan)
            return nullptr;
        if (!constants_)
            constants_ = &currentView(s_).p;
        return constants_;
    }
    // How many times the view was looked up again: the constants are the
    // same while this is.
    std::uint32_t turn() const { return turn_; }

private:
    const PlotState& s_;
    mutable const ProjectionConstants* constants_ = nullptr;
    std::uint32_t turn_ = 0;
};

// The points of a block projected ahead on a worker, in space, with the
// view's constants as they were when the block was handed in. The drawing
// thread takes them while its view is still that one (the same results, to
// the last bit, as projecting and accepting there) and projects the points
// itself otherwise (the view turned while the trace ran, or in the plane).
class ProjectedAhead {
public:
    // On the drawing thread, when the block is handed in.
    void handIn(const BlockView& view);
    // On the worker: the block's n points, their coordinates at xyz (three
    // doubles a point).
    void project(const double* xyz, std::size_t n);

    // On the drawing thread, when the block is taken back.
    void takeBack() { checked_ = false; }
    // Whether point i is projected ahead for view: then X, Y, whether it has
    // a projection and whether it is accepted.
    bool at(const BlockView& view, std::size_t i, double& X, double& Y, bool& projected,
            bool& accepted)
    {
        if (!checked_ || turn_ != view.turn()) {
            checked_ = true;
            turn_ = view.turn();
            usable_ = valid_ && sameView(view.constants());
        }
        if (!usable_)
            return false;
        X = xy_[2 * i];
        Y = xy_[2 * i + 1];
        projected = (flags_[i] & HasProjection) != 0;
        accepted = (flags_[i] & Accepted) != 0;
        return true;
    }

private:
    enum : std::uint8_t { HasProjection = 1, Accepted = 2 };
    bool sameView(const ProjectionConstants* c) const;
    ProjectionConstants constants_;
    bool valid_ = false;
    bool checked_ = false, usable_ = false;
    std::uint32_t turn_ = 0;
    std::vector<double> xy_;
    std::vector<std::uint8_t> flags_;
};

class PointPipeline;
struct DrawnBlock;

// What a walk through the points of a block counts besides the points: the
// rows started (the curves of a cloud) and the points inside the cloud.
struct WalkCounts {
    std::int32_t rows = 0;
    std::int64_t inside = 0;
};

// What a pipeline on a worker thread records, kept in order until the
// drawing thread records it into the trace's recorder at the same place of
// the trace: the same calls, in the same order.
class CaptureLog final : public TraceRecorder {
public:
    void clearLog() { entries_.clear(); }
    std::size_t size() const { return entries_.size(); }

    void beginCurve(CurveKind kind, std::int32_t index, Colour colour, bool resetsPrec) override;
    void liftPen() override;
    void expect(std::int64_t) override {}
    // Points with a probe are not drawn on workers (their tangent is a
    // decoration).
    void addPoint(double x, double y, double z, bool marked, Colour colour, const Vec3* probe,
                  bool thick) override;

    // Records the entries from .. to - 1 into r, the index of a curve moved
    // by indexOffset; with marks, the points are marked by its count (a
    // worker that walks without knowing the marking count), otherwise as
    // the worker marked them.
    void forward(TraceRecorder& r, std::size_t from, std::size_t to, PointPipeline* marks,
                 std::int32_t indexOffset) const;

private:
    enum class What : std::uint8_t { Curve, Lift, Point };
    struct Entry {
        double x = 0, y = 0, z = 0;
        Colour colour = 0;
        std::int32_t index = 0;
        What what = What::Point;
        CurveKind kind = CurveKind::Single;
        bool flag = false; // resetsPrec of a curve, thick of a point
        bool marked = false;
    };
    std::vector<Entry> entries_;

public:
    // What the log takes for each point it keeps.
    static constexpr std::size_t BytesPerPoint = sizeof(Entry);
};

// The walk of a block's points through the pipeline p (of a worker's
// context or of the trace's), counting in p.counts, calling p.advance(n)
// after every n of them (false: stop).
using BlockWalk = std::function<void(PointPipeline& p)>;

void drawIntoList(DrawnBlock& d, PlotState& view, std::int64_t blockStart, std::int64_t from,
                  std::int64_t points, bool recording, const BlockWalk& walk);

// A curve that starts at a point, as its plotter describes it.
struct CurveStart {
    CurveKind kind = CurveKind::Single;
    std::int32_t index = 0;
    Colour colour = 0;
    bool resetsPrevious = false; // PrecX, PrecY put far away (FarPoint)
    bool restartsMarks = false;  // the marking count starts again
    bool setsColour = false;     // CouleurCourante becomes colour
};

// What a point carries, as its plotter describes it.
struct PointCarries {
    Colour colour = 0;
    bool thick = false;      // set alone as a thick dot (clouds)
    bool liftBefore = false; // the pen is lifted before it
    // Projected by the plotter already, at (X, Y), whether it has a
    // projection, and whether it is drawn.
    bool projected = false;
    bool hasProjection = true;
    bool accepted = false;
    double X = 0, Y = 0;
    // Marked as given (a recorded trace) rather than by the marking count.
    bool markGiven = false;
    bool marked = false;
};

// The tangent drawn at a marked point, and its probe point in space to
// record (null when it has none).
struct TangentAt {
    bool drawn = false;
    const Vec3* probe = nullptr;
};

// The points of a block as a plotter describes them to PointPipeline::walk,
// which asks for them in order. place(i, state) (required) puts the point i
// into PointX, PointY, PointZ (and the parameters) and says what it
// carries. The rest may stay as here:
// - span(i, starts, start): the end of the points from i on along which no
//   curve starts (a row, a curve), and whether (and which) one starts at i;
// - outsideRun(i, end): how many points from i are no points of the
//   picture (they lift the pen once and are counted);
// - prepare(i, marked, projected, accepted): what is done at the point
//   before it is drawn (its tangent when marked, points added before it),
//   and handed(i, accepted) after;
// - runAt(i, limit), with DrawsRuns: how many points from i (up to limit,
//   the next look at the progress) the source drew itself as they only
//   extend the pen's run (counted, not marked one by one);
// - beforeCheck() and afterCheck(), with WatchesChecks: around a look at
//   the progress.
struct PointSource {
    using DrawsRuns = std::false_type;
    using WatchesChecks = std::false_type;
    std::int64_t span(std::int64_t, bool&, CurveStart&) { return INT64_MAX; }
    std::int64_t outsideRun(std::int64_t, std::int64_t) { return 0; }
    std::int64_t runAt(std::int64_t, std::int64_t) { return 0; }
    TangentAt prepare(std::int64_t, bool, bool, bool) { return {}; }
    void handed(std::int64_t, bool) {}
    void beforeCheck() {}
    void afterCheck() {}
};

class PointPipeline {
public:
    explicit PointPipeline(TraceContext& c) : c_(c), view_(c.s) {}
    PointPipeline(const PointPipeline&) = delete;
    PointPipeline& operator=(const PointPipeline&) = delete;

    TraceContext& context() const { return c_; }

    // The threads a trace cut into blocks of pointsPerBlock points runs on:
    // traceThreads, no more than blocks, and no more than MaxThreads.
    static unsigned threadsFor(const TraceContext& c, std::int64_t smallTrace,
                               std::int64_t pointsPerBlock);
    // No more than this many threads work on one trace.
    static constexpr unsigned MaxThreads = 64;
    // Blocks in flight for threads: enough that no worker waits while the
    // drawing thread takes one back; on one thread one, drawn as soon as it
    // is evaluated, while its results are still in the cache.
    static std::size_t placesFor(unsigned threads)
    {
        return threads <= 1 ? 1 : 3 * std::size_t(threads);
    }

    // The marking count: every MarkPeriod-th point computed is marked.
    bool nextMarked()
    {
        if (++marks_ >= MarkPeriod) {
            marks_ = 0;
            return true;
        }
        return false;
    }
    int markCount() const { return marks_; }
    void setMarkCount(int n) { marks_ = n; }
    // n points computed without being marked one by one.
    void skipMarks(std::int64_t n) { marks_ = int((marks_ + n) % MarkPeriod); }
    // Whether the index-th point of a count started from 0 is marked (for
    // the workers, which evaluate ahead what a marked point needs).
    static constexpr bool markedAt(std::int64_t index) { return (index + 1) % MarkPeriod == 0; }

    // The point PointX, PointY, PointZ of the state projected into EcranX,
    // EcranY; false when it has no projection.
    bool project()
    {
        PlotState& s = c_.s;
        double X = 0, Y = 0;
        const bool ok = view_.project(s.PointX, s.PointY, s.PointZ, X, Y);
        s.EcranX = X;
        s.EcranY = Y;
        return ok;
    }
    bool project(double x, double y, double z, double& X, double& Y) const
    {
        return view_.project(x, y, z, X, Y);
    }
    // The view taken again (the window may have run).
    void refreshView() { view_.refresh(); }
    const BlockView& view() const { return view_; }

    // The point of the state handed on: tracepoint, which records it.
    void hand(bool accepted, bool marked, Colour colour, bool tangent, bool thick = false,
              const Vec3* probe = nullptr)
    {
        tracepoint(c_, accepted, marked ? 1 : 0, colour, tangent, thick, probe);
        // A pause at a marked point lets the window run.
        if (marked && c_.s.Pause >= 1 && c_.s.PauseActive)
            view_.refresh();
    }
    // The point of the state projected, accepted and handed on.
    void handComputed(bool marked, Colour colour, bool thick = false)
    {
        hand(acceptedPoint(c_.s, project()), marked, colour, false, thick);
    }
    // A curve starts (drawn in colour): the pen lifted, the last point
    // forgotten, and with resetsPrevious the previous point put far away
    // (FarPoint); recorded.
    void startCurve(CurveKind kind, std::int32_t index, Colour colour, bool resetsPrevious)
    {
        PlotState& s = c_.s;
        penUp(s);
        c_.last.defined = false;
        if (resetsPrevious) {
            s.PrecX = FarPoint;
            s.PrecY = FarPoint;
        }
        if (c_.capture)
            c_.capture->beginCurve(kind, index, colour, resetsPrevious);
    }
    // The pen lifted and the last point forgotten (a point outside a cloud,
    // a lift of a recorded trace); recorded.
    void liftPen()
    {
        penUp(c_.s);
        c_.last.defined = false;
        if (c_.capture)
            c_.capture->liftPen();
    }

    // n points computed: the count, the progress and the cancel. False when
    // the trace must stop.
    bool advance(std::int64_t n = 1)
    {
        // Up to the next look at the progress, only the count.
        if (n < c_.pointsBeforeCheck()) {
            c_.points += n;
            return !c_.cancelled;
        }
        return advanceToCheck(n);
    }

    // The blocks of a trace, in order: fill(block) describes the next one in
    // a free slot (false: there is none left), evaluate(block, worker) runs
    // on a worker (or here with one thread), take(block) here in order
    // (false stops the trace). False when the trace stopped.
    template <typename Block, typename Fill, typename Evaluate, typename Take>
    static bool runBlocks(std::vector<Block>& blocks, unsigned threads, Fill&& fill,
                          Evaluate&& evaluate, Take&& take)
    {
        OrderedPool pool(threads, blocks.size(), [&](std::size_t slot, unsigned worker) {
            evaluate(blocks[slot], worker);
        });
        const OrderedPool::Take back = [&](std::size_t slot) { return take(blocks[slot]); };
        for (;;) {
            std::size_t slot = 0;
            if (!pool.next(slot, back))
                return false;
            if (!fill(blocks[slot]))
                break;
            pool.submit(slot);
        }
        return pool.drain(back);
    }

    // The points from .. end - 1 of a block described by source, in order:
    // the curve starts, the lifts of the pen, the projection, the marks
    // (with countMarks, by the marking count; otherwise unmarked), the
    // acceptance, tracepoint, and the count with the progress and the
    // cancel. False when the trace must stop.
    template <typename Source>
    bool walk(Source& source, std::int64_t from, std::int64_t end, bool countMarks = true);

    // What the walk counts besides the points (rows, points inside).
    WalkCounts counts;

private:
    friend void drawIntoList(DrawnBlock&, PlotState&, std::int64_t, std::int64_t, std::int64_t,
                             bool, const BlockWalk&);
    // On a worker drawing into a list, the context counts the points of
    // the trace from the block's start (listStart_): its looks at the
    // progress cut the list into steps.
    bool cutSteps(std::int64_t n);
    void addStep();
    // n points that reach a look at the progress.
    bool advanceToCheck(std::int64_t n);
    std::int64_t listDone() const { return c_.points - listStart_; }
    // n points counted by walk, with the source told around a look at the
    // progress.
    template <typename Source>
    bool count(Source& source, std::int64_t n);

    TraceContext& c_;
    BlockView view_;
    int marks_ = 0;
    DrawnBlock* list_ = nullptr;
    std::int64_t listStart_ = 0;
    WalkCounts countsBefore_;
};

// ---------------------------------------------------------------------------
// Blocks drawn by the workers into lists, handed to the surface in order

// Whether the workers run their blocks through the pipeline into lists that
// the drawing thread only hands to the surface: with threads, when no marked
// point draws decorations (those need the host, and a pause lets the window
// change the view), and not in depth (the points go to the scene).
// Otherwise the drawing thread runs the points evaluated by the workers
// through the pipeline itself.
bool workersDrawLists(const PlotState& s, unsigned threads);

// What the pipeline keeps from one point to the next: the pen, the last point
// computed and where it went. A worker draws a block from a lift of the pen
// on, not knowing these values before it: it starts them as Unknown, and
// what it never wrote keeps the drawing thread's value.
struct PenState {
    std::int32_t NbVisibles = 0;
    std::int16_t PointVisible = 0;
    double PrecX = 0, PrecY = 0;
    double PointX = 0, PointY = 0, PointZ = 0, EcranX = 0, EcranY = 0;
    TraceContext::LastPoint last;

    // A NaN of its own: no computation gives it, none reads it.
    static constexpr double Unknown = std::bit_cast<double>(0x7ffc00005ec00001ull);
    static constexpr std::int16_t UnknownVisibility = -32768;
    static bool unknown(double v)
    {
        return std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(Unknown);
    }

    static PenState of(const TraceContext& c);
    // The values a worker does not know yet, with the pen lifted.
    static void forget(TraceContext& c);
    // Given back to c, but for what the worker never wrote.
    void restore(TraceContext& c) const;
};

// A block drawn by a worker into a list, from a lift of the pen on (the
// start of a row or a curve, a point outside a cloud): from there what the
// pipeline draws does not depend on the points before, and the points
// before it are drawn on the drawing thread. The list is cut at every look
// at the progress, with the pen as it is there, so that the drawing thread
// draws, flushes and stops exactly where a point-by-point trace does.
struct DrawnBlock {
    struct Step {
        std::int64_t end = 0;        // points of the block done at this step
        std::size_t operations = 0;  // operations of the list drawn by then
        std::size_t recorded = 0;    // entries of the capture log by then
        std::int32_t rows = 0;       // rows started since the last step
        std::int64_t inside = 0;     // points inside since the last step
        PenState pen;
    };
    DrawingList list;
    CaptureLog log;
    bool drawn = false;
    std::int64_t from = 0; // the worker's part starts at this point of the block
    std::vector<Step> steps;
};


// The part of a block from its point `from` on (of `points`), drawn on a
// worker into the list of d with the state view: walk runs those points in
// order through the pipeline of a worker's context, whose progress cuts the
// list into steps at every look at the progress (the block's first point is
// the blockStart-th point of the trace); what it records goes to d.log.
void drawIntoList(DrawnBlock& d, PlotState& view, std::int64_t blockStart, std::int64_t from,
                  std::int64_t points, bool recording, const BlockWalk& walk);

// A block taken back on the drawing thread, in order: the points a worker
// did not draw into the list of d (all of them without a list, or when the
// list could not take what the pipeline drew; otherwise those before
// d.from) go through direct(end), which walks the points before end with
// the trace's pipeline p; then the list, each step with the count, the
// clock and the cancel as the points drawn one by one give them and its
// records forwarded to the trace's recorder. With counts (a worker that
// walked without the marking count and counted its rows from 0), the rows
// and the points inside it counted are added to counts and to the marking
// count, and its records are marked and numbered here. afterwards(step) is
// then called with the step where the list stops (the last one when the
// trace goes on). False when the trace must stop.
template <typename Direct, typename Afterwards>
bool traceBlock(PointPipeline& p, const DrawnBlock* d, std::int64_t points, Direct&& direct,
                WalkCounts* counts, Afterwards&& afterwards);

// ---------------------------------------------------------------------------

template <typename Source>
bool PointPipeline::count(Source& source, std::int64_t n)
{
    if constexpr (Source::WatchesChecks::value) {
        const bool check = progressCheckAt(c_.points + n);
        if (check)
            source.beforeCheck();
        if (!advance(n))
            return false;
        if (check)
            source.afterCheck();
        return true;
    } else {
        return advance(n);
    }
}

template <typename Source>
bool PointPipeline::walk(Source& source, std::int64_t from, std::int64_t end, bool countMarks)
{
    PlotState& v = c_.s;
    for (std::int64_t i = from; i < end;) {
        CurveStart start;
        bool starts = false;
        const std::int64_t spanEnd = std::min(end, source.span(i, starts, start));
        if (starts) {
            if (start.restartsMarks)
                marks_ = 0;
            if (start.setsColour)
                v.CouleurCourante = start.colour;
            startCurve(start.kind, start.index, start.colour, start.resetsPrevious);
        }
        while (i < spanEnd) {
            if (const std::int64_t n = source.outsideRun(i, spanEnd)) {
                liftPen();
                if (!count(source, n))
                    return false;
                i += n;
                continue;
            }
            if constexpr (Source::DrawsRuns::value) {
                const std::int64_t limit = std::min(spanEnd, i + c_.pointsBeforeCheck());
                if (const std::int64_t n = source.runAt(i, limit)) {
                    skipMarks(n);
                    if (!count(source, n))
                        return false;
                    i += n;
                    continue;
                }
            }
            const PointCarries p = source.place(i, v);
            if (p.liftBefore)
                liftPen();
            bool ok = true;
            if (p.projected) {
                v.EcranX = p.X;
                v.EcranY = p.Y;
                ok = p.hasProjection;
            } else {
                ok = project();
            }
            const bool marked = p.markGiven ? p.marked : countMarks && nextMarked();
            const bool accepted = p.projected ? p.accepted : acceptedPoint(v, ok);
            const TangentAt tangent = source.prepare(i, marked, ok, accepted);
            hand(accepted, marked, p.colour, tangent.drawn, p.thick, tangent.probe);
            source.handed(i, accepted);
            if (!count(source, 1))
                return false;
            ++i;
        }
    }
    return true;
}

template <typename Direct, typename Afterwards>
bool traceBlock(PointPipeline& p, const DrawnBlock* d, std::int64_t points, Direct&& direct,
                WalkCounts* counts, Afterwards&& afterwards)
{
    if (!d || !d->drawn)
        return direct(points);
    if (!direct(d->from))
        return false;
    TraceContext& c = p.context();
    // The list handed to the surface in as few pieces as it can (the surface
    // may share a piece between threads): what was held back is drawn where
    // the steps stop, or before the progress shows the picture.
    std::size_t drawn = 0, upTo = 0;
    const std::function<void()> catchUp = [&] {
        c.surface.drawList(d->list, drawn, upTo);
        drawn = upTo;
    };
    c.pending = &catchUp;
    struct Release {
        TraceContext& c;
        ~Release() { c.pending = nullptr; }
    } release{c};
    const std::int32_t rowsBefore = counts ? counts->rows : 0;
    std::size_t recorded = 0;
    std::int64_t done = d->from;
    const DrawnBlock::Step* stop = nullptr;
    for (const DrawnBlock::Step& e : d->steps) {
        if (counts) {
            const int marks = p.markCount();
            if (c.capture)
                d->log.forward(*c.capture, recorded, e.recorded, &p, rowsBefore);
            counts->rows += e.rows;
            counts->inside += e.inside;
            p.setMarkCount(marks);
            p.skipMarks(e.inside);
        } else if (c.capture) {
            d->log.forward(*c.capture, recorded, e.recorded, nullptr, 0);
        }
        recorded = e.recorded;
        upTo = e.operations;
        const bool go = p.advance(e.end - done);
        done = e.end;
        if (!go) {
            stop = &e;
            break;
        }
    }
    catchUp();
    const DrawnBlock::Step& last = stop ? *stop : d->steps.back();
    last.pen.restore(c);
    afterwards(last);
    return stop == nullptr;
}

} // namespace kal
