#pragma once
// The function plotters: y = f(x), the Cartesian and polar curves of t, the
// Cartesian and polar families of (a, t), and the inequality clouds. Each
// checks the loops of its kind, cuts its points into blocks, says how a
// block is evaluated on the formulas compiled for the trace and what each
// point carries; PointPipeline (pointpipeline.h) runs the blocks and walks
// their points to the surface.

#include "plot/frame.h"
#include "plot/steps.h"
#include "plot/plotstate.h"
#include "plot/surface.h"

#include <QString>

#include <chrono>
#include <functional>
#include <cstdint>

namespace kal {

class CapturedTrace;
class TraceRecorder;
class Host;

// Points computed between two looks at the clock for the progress and the
// cancel (a power of two): the progress and the cancel are taken at the
// points whose count is a multiple of it.
constexpr std::int64_t ProgressPeriod = 1024;
// Whether the count-th point computed is one where the progress is looked at.
constexpr bool progressCheckAt(std::int64_t count)
{
    return (count & (ProgressPeriod - 1)) == 0;
}

// Every MarkPeriod-th point computed along a curve is a marked point.
constexpr int MarkPeriod = 10;

// Everything one trace needs besides the plot state: the compiled formulas,
// the host and surface, the cancellation and refusal, the progress timing.
struct TraceContext {
    TraceContext(PlotState& st, Host& h, Surface& surface);

    PlotState& s;
    Host& host;
    Surface& surface;
    TraceFormulas f;

    // The record text without surrounding blanks, for messages.
    QString text;
    // Caption of the trace (" TRACE DE COURBES...text[n]"), shown with the
    // progress while the trace runs.
    QString caption;
    // The user cancelled the trace (Escape): what was drawn stays.
    bool cancelled = false;
    // Threads evaluating the points of the trace; 0: chosen by the plotter
    // (traceThreads).
    unsigned threads = 0;
    // Why the trace was refused (French); empty when it was not.
    QString refusal;
    // When set, the space plotters record every point they hand to
    // tracepoint and every start of a curve there (pointcache.h), so that
    // the trace can be replayed from another viewpoint; they then also
    // compute the tangent's probe point of every marked point when tangents
    // are drawn, whatever the viewpoint.
    TraceRecorder* capture = nullptr;
    // Points computed so far, and the points the whole trace computes (0
    // while not known), counted before the loops start.
    std::int64_t points = 0;
    std::int64_t expectedPoints = 0;

    // The last point computed in space, defined or not and whether it lay
    // behind the eye: a segment between it and the next one is cut where it
    // passes in front of the eye.
    struct LastPoint {
        double x = 0, y = 0, z = 0;
        bool defined = false;
        bool behindEye = false;
    } last;

    // Drawing a plotter holds back (a list handed to the surface at once
    // later): done before the progress shows the picture, so that the
    // picture shown holds every point counted.
    const std::function<void()>* pending = nullptr;

    using Clock = std::chrono::steady_clock;
    Clock::time_point start;
    Clock::time_point lastCheck;

    // Call once per computed point. Cheap: every ProgressPeriod points it
    // looks at the clock and, about every 100 ms, shows the progress and
    // lets the host repaint and cancel. False when the trace must stop.
    bool advance()
    {
        if (!progressCheckAt(++points))
            return !cancelled;
        return checkProgress();
    }
    // Points still to compute up to the next look at the progress (1 up to
    // ProgressPeriod).
    std::int64_t pointsBeforeCheck() const { return ProgressPeriod - (points & (ProgressPeriod - 1)); }
    // n points computed at once, none of them drawn: the count, the clock
    // and the cancel as n calls of advance() give them.
    bool advance(std::int64_t n)
    {
        while (n > 0) {
            const std::int64_t left = pointsBeforeCheck();
            if (n < left) {
                points += n;
                return !cancelled;
            }
            points += left;
            n -= left;
            if (!checkProgress())
                return false;
        }
        return !cancelled;
    }
    bool checkProgress();
    // Records the refusal and returns false, so that loops can `return refuse(...)`.
    bool refuse(const QString& reason);
    bool stopped() const { return cancelled || !refusal.isEmpty(); }
    // Tenths of a second since the trace started.
    std::int32_t tenths() const;
};

// "La formule <texte>" / " est incorrecte, corrigez-la , svp", then the
// detail (the compiler's reason and position) on a line of its own.
QString incorrectFormulaMessage(const QString& text, const QString& detail = QString());

// Loop checks, made before a loop starts: a non-zero, finite step with the
// sign that reaches the end, which still advances the counter at both ends
// of the range in the counter's own precision, and a bounded number of
// values. what names the counter in the message ("t", "a", "x" ...).
// False (refusal recorded in c) otherwise.
// The bounds and step are given as requested and narrowed to T here.
template <typename T>
bool loopAllowed(TraceContext& c, double start, double last, double step, const QString& what);

// Most values one loop of a plotter may run through.
constexpr double MaxLoopValues = 1e8;

// Whether the point just computed (PointX, PointY, PointZ, projected into
// EcranX, EcranY when projected) is drawn: its coordinates are defined, it has
// a projection, and in space pointvalide accepts it. In the plane every such
// point goes to the pipeline, which draws curves up to the frame edges.
bool acceptedPoint(const PlotState& s, bool projected);
// The same for the point (x, y, z) projected at (X, Y), whatever the state's
// current point: s is only read.
bool acceptedPoint(const PlotState& s, bool projected, double x, double y, double z, double X,
                  double Y);

// Hands the point just computed to the point pipeline when accepted, and
// otherwise lifts the pen; in space a run that passes behind the eye is
// drawn up to (and taken up again from) a point just in front of it. In
// space the point is recorded in c.capture when set, with probe, the
// tangent's probe point in space (null when the point has none).
void tracepoint(TraceContext& c, bool accepted, int mark, Colour colour, bool tangent,
                bool thick = false, const Vec3* probe = nullptr);

// Draws a recorded trace again from the current viewpoint: every point goes
// through the projection, acceptedPoint, the tangent from its probe point and
// tracepoint, with the pen lifts and resets of the curve starts, as the
// plotter that recorded it would draw it now; the work values the plotter
// left are given back at the end. Cancellation and progress as in a trace.
void replayBlock(TraceContext& c, const CapturedTrace& t);

// The threads a plotter evaluates its blocks on: c.threads when set,
// otherwise one for a trace of fewer than smallTrace points (c.expectedPoints) and
// one per available core for a larger one.
unsigned traceThreads(const TraceContext& c, std::int64_t smallTrace);

// Most points a whole trace may compute (nested loops multiply).
constexpr double MaxTracePoints = 2e9;

// The number of values of the loop from start to last by step (a loop that
// loopAllowed accepted).
double valueCount(double start, double last, double step);

// Checked once the loops of a trace are known, before any point: a trace of
// more than MaxTracePoints points is refused with its count in the message.
// Otherwise records the count in c.expectedPoints for the progress and returns true.
bool workAllowed(TraceContext& c, double points);

// The plotters (codes 0, 1, 3, 2, 4, and 10 and above).
void courbeyx(TraceContext& c);
void courbet(TraceContext& c);
void courbepolaire(TraceContext& c);
void surfaceat(TraceContext& c);
void surfacepolaire(TraceContext& c);
void nuage(TraceContext& c);

} // namespace kal
