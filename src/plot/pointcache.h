#pragma once
// The space points of a trace, kept so that the picture can be drawn again
// from another viewpoint without evaluating the formulas.
//
// A turn of the picture (the rotation buttons, the full turn, the roll, a
// mouse drag) changes only the viewpoint: the points the plotters computed
// stay the same, only their projection, their validity (pointvalide) and
// the cuts in front of the eye change. While a space plotter runs with a
// recorder (TraceContext::capture), every point it hands to tracepoint is
// recorded with what the point pipeline needs to be replayed exactly: the
// space point, the marked and thick-dot flags, the colour, the tangent's
// probe point in space, and the starts of curves with their pen lifts and
// resets; for a curve of t also the parameter of every point and the
// curve's formulas, since what is drawn between two of its points depends
// on the viewpoint (curverefine.h). replayBlock (plotters.h) replays a
// recorded trace through the same pipeline from the current viewpoint,
// which draws what a new trace would.
//
// PointCache keeps one recorded trace per row of the curve memory, under a
// key made of everything the points depend on (the record, the mode, the
// ranges, steps and options of the trace; everything but the viewpoint),
// within a memory cap: a trace that does not fit is traced again each time.
//
// Reading a recorded trace (for instance to sort surface points by depth):
//   for (const CapturedCurve& cu : trace.curves())
//       for (std::uint32_t i = cu.first; i < cu.first + cu.count; ++i) {
//           const CapturedPoint p = trace.point(i);
//           // p.x, p.y, p.z; cu.colour; the grid position of a family
//           // point is (cu.kind, cu.index, cu.along + (i - cu.first))
//       }
// Points are in the order the plotter computed them; the curves cover them
// in order without gaps. A family hands every grid point to tracepoint,
// defined or not, so the grid is complete: whether a point is drawn is
// decided again at each replay (acceptedPoint: defined, projected, valid).
// Points are recorded in space only (the plane has no viewpoint).
//
// Recording one trace without the cache:
//   CapturedTrace t;
//   ctx.capture = &t;
//   aiguillage(ctx);        // or the plotter itself
//   t.finish(ctx.s, ctx.expectedPoints);

#include "plot/frame.h"
#include "plot/plotstate.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <vector>

namespace kal {

struct CurveOfTPoint;

// What a recorded curve is within its trace.
enum class CurveKind : std::uint8_t {
    Single, // the curve of t (codes 1, 3): one curve for the whole trace
    InT,    // a curve in t of a family (codes 2, 4), for one value of a
    InA,    // a curve in a of a family (codes 2, 4), for one value of t
    CloudRow, // one row of a cloud (one y and z), x running
};

// A run of consecutive points of a trace: one curve as the plotter began it
// (pen lifted, the last point forgotten), or the rest of one when the colour
// changed along it (then the pen is not lifted and continues is set).
struct CapturedCurve {
    std::uint32_t first = 0; // index of its first point in the trace
    std::uint32_t count = 0; // number of points
    // Index along its curve of the first point (0 but for a continuation).
    std::uint32_t along = 0;
    // Index of the curve within its family, from 0 in the order drawn: the
    // index of a for a curve in t, of t for a curve in a, of the row (y,
    // then z) for a cloud, 0 for a single curve.
    std::int32_t index = 0;
    // The colour every point of the run is drawn in (CouleurCourante from
    // the start of the run).
    Colour colour = 0;
    CurveKind kind = CurveKind::Single;
    bool continues = false;  // a continuation: no pen lift, no reset
    bool resetsPrec = false; // the start also sets PrecX, PrecY to FarPoint (pipeline.h)
};

// One recorded point.
struct CapturedPoint {
    double x = 0, y = 0, z = 0;
    bool marked = false;    // marque 1 (every tenth computed point)
    bool thick = false;     // set alone as a thick dot (clouds)
    // The plotter lifted the pen and forgot the last point just before this
    // one (the grid points of a cloud outside it).
    bool liftBefore = false;
    // The point has a tangent's probe point in space (a marked point of a
    // curve drawn with tangents): see CapturedTrace::probe.
    bool hasProbe = false;
};

// What a plotter records of its trace, as it hands its points to tracepoint
// (TraceContext::capture): the starts of curves, the pen lifts and the
// points. CapturedTrace keeps them; the point pipeline also keeps them for a
// while, in order, for the blocks it draws on worker threads.
class TraceRecorder {
public:
    virtual ~TraceRecorder() = default;
    // A curve starts in colour: pen lifted, last point forgotten; resetsPrec
    // when the plotter also sets PrecX, PrecY to FarPoint (pipeline.h).
    virtual void beginCurve(CurveKind kind, std::int32_t index, Colour colour,
                            bool resetsPrec = false) = 0;
    // The plotter lifted the pen and forgot the last point without a new
    // curve (a grid point outside a cloud).
    virtual void liftPen() = 0;
    // The plotter will hand about n points (known before its loops).
    virtual void expect(std::int64_t n) = 0;
    // A point handed to tracepoint; probe is the tangent's probe point or null.
    virtual void addPoint(double x, double y, double z, bool marked, Colour colour,
                          const Vec3* probe, bool thick) = 0;
    // A curve of t: how its points are computed from their parameters, and
    // the parameter of the point just added; a recorder that does not replay
    // curves of t forgets them.
    virtual void keepParameters(std::shared_ptr<const CurveOfTPoint>) {}
    virtual void addParameter(double) {}
};

// The points of one trace, compact: 25 bytes a point, 24 more for a probe,
// 8 more for the parameter of a point of a curve of t,
// in blocks of a fixed size, so that a growing trace never copies what it
// holds (no moment with the points twice in memory). Complete when finish()
// was called and it did not overflow.
class CapturedTrace final : public TraceRecorder {
public:
    // Most bytes the recording may take; past it the recording stops, its
    // memory is given back and overflowed() is true.
    explicit CapturedTrace(std::size_t budget = SIZE_MAX) : budget_(budget) {}

    // Recording, as the plotters call it (through TraceContext::capture).
    void beginCurve(CurveKind kind, std::int32_t index, Colour colour,
                    bool resetsPrec = false) override;
    void liftPen() override { liftPending_ = true; }
    // The recording stops at once when the n points cannot fit.
    void expect(std::int64_t n) override;
    void addPoint(double x, double y, double z, bool marked, Colour colour, const Vec3* probe,
                  bool thick) override;

    // The work values the plotter leaves in the plot state (the last
    // parameters, which the parameters dialog may read, and the tangent
    // half-length), kept at the end of the trace and given back at the end
    // of a replay.
    struct WorkValues {
        double ParamT = 0, ParamA = 0;
        double DemiTangente = 0;
    };
    void finish(const PlotState& s, std::int64_t expectedPoints);
    const WorkValues& workValues() const { return work_; }
    // The points the plotter said it would compute (for the progress).
    std::int64_t expectedPoints() const { return expectedPoints_; }

    bool overflowed() const { return overflowed_; }
    std::size_t size() const { return size_; }
    std::size_t bytes() const;
    // Gives back the memory of points 0 .. i - 1, which are not read again
    // (for a reader that takes the points in order and keeps them itself).
    void releaseBefore(std::size_t i);
    const std::vector<CapturedCurve>& curves() const { return curves_; }
    // Point i, 0 <= i < size(); its probe, when it has one, is the next of
    // probe(k) in point order.
    CapturedPoint point(std::size_t i) const;

    // The k-th probe point of the trace, in point order (hasProbe points).
    Vec3 probe(std::size_t k) const { return {probes_[3 * k], probes_[3 * k + 1], probes_[3 * k + 2]}; }
    std::size_t probeCount() const { return probes_.size() / 3; }

    // A curve of t: the recording keeps the parameter of every point and how
    // a point is computed from it (called before expect), so that a replay
    // can look between the points as a new trace does (curverefine.h).
    void keepParameters(std::shared_ptr<const CurveOfTPoint> point) override;
    // The parameter of the point just added (addPoint).
    void addParameter(double t) override;
    // How the points are computed from their parameters, or null when the
    // parameters are not kept.
    const CurveOfTPoint* curvePoint() const { return curvePoint_.get(); }
    // The parameter of point i, when curvePoint() is set.
    double parameter(std::size_t i) const { return params_[i]; }

private:
    enum Flag : std::uint8_t { Marked = 1, Thick = 2, Probe = 4, LiftBefore = 8 };
    template <class T> bool reserveFor(std::vector<T>& v, std::size_t n);
    void overflow();
    void newRun(Colour colour, bool continues);

    static constexpr std::size_t PointsPerBlock = 4096; // points a block
    struct Block {
        double xyz[3 * PointsPerBlock];
        std::uint8_t flags[PointsPerBlock];
    };

    std::vector<std::unique_ptr<Block>> blocks_;
    std::size_t size_ = 0;
    std::vector<double> probes_; // 3 a point with Probe, in order
    std::vector<double> params_; // one a point, when curvePoint_ is set
    std::shared_ptr<const CurveOfTPoint> curvePoint_;
    std::vector<CapturedCurve> curves_;
    WorkValues work_;
    std::int64_t expectedPoints_ = 0;
    std::size_t budget_;
    bool liftPending_ = false;
    bool overflowed_ = false;
};

// What the points of a trace depend on: the record and every setting but
// the viewpoint. Two traces with equal keys compute the same points.
struct TraceKey {
    std::int16_t code = 0;
    QString text;
    bool inSpace = true;
    std::vector<double> settings;
    bool operator==(const TraceKey& o) const;
};
// The key of record (code, text) traced now with the settings of s.
TraceKey traceKey(const PlotState& s, std::int16_t code, const QString& text);

// Whether the points of a record of this code are recorded (space curves,
// families and clouds; the objects are cheap to trace again).
bool isRecordable(std::int16_t code);

class PointCache {
public:
    // Default memory cap for all the recorded traces together.
    static constexpr std::size_t DefaultCeiling = 64u << 20;

    explicit PointCache(std::size_t ceiling = DefaultCeiling) : ceiling_(ceiling) {}

    // The complete trace recorded for row rang under key, or null.
    const CapturedTrace* find(int rang, const TraceKey& key) const;
    // Starts recording row rang under key, replacing what the row held:
    // the recorder to hand to the plotter, or null when the row's trace is
    // known not to fit under the cap.
    CapturedTrace* record(int rang, const TraceKey& key);
    // The recording of row rang ended: kept when the trace was complete
    // (and within the cap), dropped otherwise. A trace that overflowed is
    // remembered as too large, so that it is not recorded again for the
    // same key while the other traces hold their memory.
    void finish(int rang, bool complete, const PlotState& s, std::int64_t expectedPoints);

    // Forgets every row (Efface Ecran, another list, a reload).
    void clear();
    // Forgets the rows past lastRow (rows that no longer exist).
    void keepRows(int lastRow);

    std::size_t bytes() const;
    std::size_t ceiling() const { return ceiling_; }
    void setCeiling(std::size_t limit);
    bool empty() const { return rows_.empty(); }

private:
    struct Row {
        TraceKey key;
        std::unique_ptr<CapturedTrace> trace;
        bool complete = false;
        bool tooLarge = false;
    };
    std::map<int, Row> rows_;
    std::size_t ceiling_;
};

} // namespace kal
