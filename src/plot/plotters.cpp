#include "plot/plotters.h"

#include "formula/quote.h"

#include "definitions/kinds.h"

#include "plot/curverefine.h"
#include "plot/depth.h"
#include "plot/drawinglist.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/pipeline.h"
#include "plot/pointpipeline.h"
#include "plot/refine.h"
#include "plot/pointcache.h"
#include "plot/rowblocks.h"

#include <QLocale>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <type_traits>
#include <vector>

namespace kal {

// ---------------------------------------------------------------------------
// Trace context

TraceContext::TraceContext(PlotState& st, Host& h, Surface& target)
    : s(st), host(h), surface(target), start(Clock::now()), lastCheck(start)
{
}

bool TraceContext::checkProgress()
{
    if (cancelled)
        return false;
    const auto current = Clock::now();
    if (current - lastCheck < host.progressInterval())
        return true;
    lastCheck = current;
    s.TopsTrace = std::max(s.TopsTrace, tenths());
    host.setCaption(caption + QStringLiteral("  (") + QLocale().toString(qlonglong(points))
                    + QStringLiteral(" points calculés)"));
    // What was drawn so far must be on the device before the host repaints;
    // a host that shows nothing leaves the run being gathered whole, so that
    // its picture does not depend on when the progress came.
    if (host.showsDrawing()) {
        if (pending)
            (*pending)();
        surface.flush();
    }
    host.traceProgress(points, expectedPoints);
    if (host.progress())
        cancelled = true;
    return !cancelled;
}

bool TraceContext::refuse(const QString& reason)
{
    if (refusal.isEmpty())
        refusal = reason;
    return false;
}

std::int32_t TraceContext::tenths() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
    return std::int32_t(ms.count() / 100);
}

QString incorrectFormulaMessage(const QString& text, const QString& detail)
{
    // A record is quoted whole, a longer text cut.
    QString m = QStringLiteral("La formule ") + quoteText(text, 0, 300).text + QLatin1Char('\n')
                + QStringLiteral(" est incorrecte, corrigez-la , svp");
    if (!detail.isEmpty())
        m += QLatin1Char('\n') + detail;
    return m;
}

// ---------------------------------------------------------------------------
// Loops

// The step moves the counter no more over the range: too small for it.
bool refuseTooSmallStep(TraceContext& c, const QString& what, double start, double last)
{
    return c.refuse(QStringLiteral("Le pas de %1 est trop petit pour l'intervalle de %2 à %3 : "
                                   "il ne fait plus avancer le calcul, tracé impossible.")
                        .arg(what, QString::number(start, 'g', 7), QString::number(last, 'g', 7)));
}

template <typename T>
bool loopAllowed(TraceContext& c, double firstAsked, double lastAsked, double stepAsked,
                   const QString& what)
{
    const T start = T(firstAsked), last = T(lastAsked), step = T(stepAsked);
    if (!std::isfinite(start) || !std::isfinite(last) || !std::isfinite(step))
        return c.refuse(QStringLiteral("Les bornes ou le pas de %1 ne sont pas des nombres "
                                       "utilisables : tracé impossible.")
                            .arg(what));
    if (stepAsked == 0)
        return c.refuse(QStringLiteral("Le pas de %1 est nul : tracé impossible.").arg(what));
    if (start != last && ((last > start) != (stepAsked > 0)))
        return c.refuse(QStringLiteral("Le pas de %1 ne mène pas de la première valeur à la "
                                       "dernière (signe du pas) : tracé impossible.")
                            .arg(what));
    // The counter must still move at both ends of the range in its own
    // precision (a step of 1e-300 is 0 for a single-precision counter).
    if (step == 0 || T(start + step) == start || T(last + step) == last)
        return refuseTooSmallStep(c, what, start, last);
    const double n = (double(last) - double(start)) / double(step);
    if (!(n <= MaxLoopValues))
        return c.refuse(QStringLiteral("Trop de valeurs de %1 à calculer (plus de 100 millions) : "
                                       "tracé impossible.")
                            .arg(what));
    return true;
}

template bool loopAllowed<float>(TraceContext&, double, double, double, const QString&);
template bool loopAllowed<double>(TraceContext&, double, double, double, const QString&);

double valueCount(double start, double last, double step)
{
    const double n = std::floor((last - start) / step) + 1;
    return std::isfinite(n) && n >= 1 ? n : 1;
}

bool workAllowed(TraceContext& c, double points)
{
    if (!(points <= MaxTracePoints)) {
        const QLocale fr(QLocale::French);
        const QString howMany = points < 1e15 ? fr.toString(qlonglong(points))
                                              : fr.toString(points, 'e', 1);
        return c.refuse(QStringLiteral("Ce tracé calculerait %1 points, plus que les 2 milliards "
                                       "permis : tracé impossible. "
                                       "Augmentez les pas ou resserrez les intervalles.")
                            .arg(howMany));
    }
    c.expectedPoints = std::int64_t(points);
    return true;
}

unsigned traceThreads(const TraceContext& c, std::int64_t smallTrace)
{
    if (c.threads)
        return c.threads;
    return c.expectedPoints < smallTrace ? 1 : availableCores();
}

namespace {

// "For v = debut To fin Step pas" with the counter in T: the last value does
// not pass the end; a negative step counts down. The body returns false to
// stop; so does the loop then. A single-precision counter adds the step in
// single precision at every turn; a double one is computed as start + i step,
// so that no rounding drift moves the grid (the value meant to be 1 in
// steps of 0.1 from -10 is 1, not 0.99999999999998).
template <typename T, typename F>
bool forEachValue(T start, T last, T step, F&& body)
{
    if constexpr (std::is_same_v<T, float>) {
        if (step > 0) {
            for (T v = start; v <= last; v = T(v + step))
                if (!body(v))
                    return false;
        } else {
            for (T v = start; v >= last; v = T(v + step))
                if (!body(v))
                    return false;
        }
    } else {
        for (std::int64_t i = 0;; ++i) {
            const T v = start + T(i) * step;
            if (step > 0 ? !(v <= last) : !(v >= last))
                break;
            if (!body(v))
                return false;
        }
    }
    return true;
}

// The step across a range divided into count computations, refused when the
// count is zero.
bool stepOf(TraceContext& c, double range, double count, const QString& what, double& step)
{
    if (count == 0 || !std::isfinite(count))
        return c.refuse(QStringLiteral("Le nombre de calculs en %1 est nul : tracé impossible.")
                            .arg(what));
    step = range / count;
    return true;
}

// In the plane a tangent half-length given in plane units becomes a length in
// twips along the screen direction angle, through the two plane scales.
double halfTangentInPlane(const PlotState& s, double angle, double length)
{
    const double ux = std::cos(angle) / s.EchelleX;
    const double uy = std::sin(angle) / s.EchelleY;
    const double perTwip = std::sqrt(ux * ux + uy * uy);
    const double l = length / perTwip;
    return (std::isfinite(l) && l > 0) ? l : 1000.0;
}

// Tangent segment at the point just computed (EcranX, EcranY) toward the
// probe projected at (X2, Y2), half-length halfLength.
void screenTangent(PlotState& s, double X2, double Y2, double halfLength, bool plan)
{
    const double angle = (s.EcranX == X2) ? 1.5708 : std::atan((s.EcranY - Y2) / (s.EcranX - X2));
    const double l = plan ? halfTangentInPlane(s, angle, halfLength) : halfLength;
    s.TangX1 = s.EcranX + std::cos(angle) * l;
    s.TangY1 = s.EcranY + std::sin(angle) * l;
    s.TangX2 = s.EcranX - std::cos(angle) * l;
    s.TangY2 = s.EcranY - std::sin(angle) * l;
}

// The tangent of the marked point just computed and projected (EcranX,
// EcranY) toward its probe point probe in space: TangX1..TangY2 set, and
// true, when the probe has a projection.
bool tangentTowards(PlotState& s, const Vec3& probe, bool plan)
{
    double X2 = 0, Y2 = 0;
    if (!projette(s, probe.x, probe.y, probe.z, X2, Y2))
        return false;
    screenTangent(s, X2, Y2, s.DemiTangente, plan);
    return true;
}

// What a point of a curve of t carries for its tangent: the probe point in
// space (the curve a twentieth of a step further on), and whether the
// tangent toward it is drawn.
struct TangentT {
    Vec3 probe;
    bool hasProbe = false;
    bool tangent = false;
    const Vec3* recordedProbe() const { return hasProbe ? &probe : nullptr; }
};

// The tangent of the point just computed at t, when it is marked and
// tangents are drawn: the probe, computed by point(t + step / 20) into
// PointX..PointZ (the point and ParamT given back afterwards), when the
// point is drawn (drawn) or the trace is recorded (a point without
// projection here may have one seen from elsewhere); the tangent toward it
// when the point is drawn.
template <typename Point>
TangentT tangentAtT(TraceContext& c, bool marked, bool drawn, double t, double step, bool plan,
                      Point&& point)
{
    PlotState& s = c.s;
    TangentT r;
    if (!marked || s.SegmentTangent != 1 || !(drawn || c.capture))
        return r;
    const double px = s.PointX, py = s.PointY, pz = s.PointZ;
    const double t2 = t + step / 20;
    s.ParamT = t2;
    point(t2);
    r.probe = {s.PointX, s.PointY, s.PointZ};
    r.hasProbe = true;
    r.tangent = drawn && tangentTowards(s, r.probe, plan);
    s.PointX = px;
    s.PointY = py;
    s.PointZ = pz;
    s.ParamT = t;
    return r;
}

double diagonalOver8(const PlotState& s)
{
    const double ex = s.Xmax - s.Xmin, ey = s.Ymax - s.Ymin;
    return std::sqrt(ex * ex + ey * ey) / 8;
}

// Points a formula evaluates at once (evalBlock).
constexpr int EvalBlock = 1024;

// How the plotters cut their work for the threads. A trace of fewer points
// than ...SmallTrace runs on one thread unless threads are asked for; no
// more than PointPipeline::MaxThreads work on one trace.
// y = f(x): blocks of a multiple of ProgressPeriod points, eight per
// thread, within these bounds.
constexpr std::int64_t CurveYXSmallTrace = 50000;
constexpr std::int64_t CurveYXBlockMin = ProgressPeriod, CurveYXBlockMax = 16 * ProgressPeriod;
// Families: blocks of whole curves of at least this many points.
constexpr std::int64_t FamilySmallTrace = 16384, FamilyPointsPerBlock = 4096;
// Clouds: blocks of this many grid points, a few milliseconds of work at
// most for usual formulas, so that the progress and the cancel stay prompt.
constexpr std::int64_t CloudPointsPerBlock = 8192;

// The point of the segment a-b at the smallest drawn distance in front of the
// eye, projected; a lies behind that distance and b beyond it, or the reverse.
bool clipInFront(const PlotState& s, const TraceContext::LastPoint& a, double bx, double by,
                 double bz, double& X, double& Y)
{
    const double pa = eyeDepth(s, a.x, a.y, a.z), pb = eyeDepth(s, bx, by, bz);
    const double target = 2 * MinimumDistance;
    if (!(pa != pb))
        return false;
    const double t = (target - pa) / (pb - pa);
    if (!(t >= 0 && t <= 1))
        return false;
    return projette(s, a.x + t * (bx - a.x), a.y + t * (by - a.y), a.z + t * (bz - a.z), X, Y);
}

// A point of an object in depth: it joins the scene whatever the view,
// what is drawn of it is decided when the scene is drawn.
void keepInScene(DepthScene& scene, PlotState& s, double x, double y, double z, Colour colour,
                bool thick)
{
    if (!isDefined(x, y, z)) {
        scene.liftPen();
        penUp(s);
        return;
    }
    if (thick) {
        scene.dot(x, y, z, colour);
        return;
    }
    if (s.NbVisibles <= 0)
        scene.liftPen();
    scene.curvePoint(x, y, z, colour);
    s.NbVisibles = 1;
}

} // namespace

bool acceptedPoint(const PlotState& s, bool projected)
{
    return acceptedPoint(s, projected, s.PointX, s.PointY, s.PointZ, s.EcranX, s.EcranY);
}

bool acceptedPoint(const PlotState& s, bool projected, double x, double y, double z, double X,
                  double Y)
{
    if (!projected || !isDefined(x, y, z))
        return false;
    return s.ModePlan || pointvalide(s, X, Y, x, y, z);
}

void tracepoint(TraceContext& c, bool accepted, int mark, Colour colour, bool tangent,
                bool thick, const Vec3* probe)
{
    PlotState& s = c.s;
    if (s.ModePlan) {
        if (accepted)
            pointcourbe(s, c.host, mark, colour, c.surface, tangent, thick);
        else
            penUp(s);
        return;
    }
    const double x = s.PointX, y = s.PointY, z = s.PointZ;
    if (c.capture)
        c.capture->addPoint(x, y, z, mark == 1, colour, probe, thick);
    // In depth nothing is drawn now: the points recorded go to the scene at
    // the end of the trace; an object's points go to it at once.
    if (DepthScene* scene = recordingScene(s)) {
        if (!c.capture)
            keepInScene(*scene, s, x, y, z, colour, thick);
        return;
    }
    // An accepted point is in front of the eye (pointvalide).
    const bool known = accepted || isDefined(x, y, z);
    const bool behindEye = !accepted && known && eyeDepth(s, x, y, z) < MinimumDistance;
    const TraceContext::LastPoint before = c.last;
    c.last = {x, y, z, known, behindEye};
    double X, Y;
    if (accepted) {
        // A run coming from behind the eye starts just in front of it.
        if (s.NbVisibles <= 0 && before.defined && before.behindEye
            && clipInFront(s, before, x, y, z, X, Y)) {
            s.PrecX = X;
            s.PrecY = Y;
            s.NbVisibles = 1;
        }
        pointcourbe(s, c.host, mark, colour, c.surface, tangent, thick);
        return;
    }
    // A run going behind the eye ends just in front of it.
    if (behindEye && s.NbVisibles > 0 && before.defined && !before.behindEye
        && clipInFront(s, before, x, y, z, X, Y))
        runEnd(s, X, Y, colour, c.surface);
    else
        penUp(s);
}

// ---------------------------------------------------------------------------
// y = f(x), in the plane

namespace {

// The points of y = f(x) that only extend the pen-down run, gathered and
// handed to the surface as one polyline: the same segments, in the same
// order, as one segment per point would give.
class CurveStroke {
public:
    explicit CurveStroke(Surface& surface) : surface_(surface)
    {
        xs_.reserve(Capacity);
        ys_.reserve(Capacity);
    }
    // Extends the run from (x0, y0), where the pen is, to (x1, y1).
    void add(double x0, double y0, double x1, double y1, Colour colour)
    {
        if (!xs_.empty() && colour != colour_)
            emitPoint();
        if (xs_.empty()) {
            xs_.push_back(x0);
            ys_.push_back(y0);
            colour_ = colour;
        }
        xs_.push_back(x1);
        ys_.push_back(y1);
        if (xs_.size() == Capacity) {
            emitPoint();
            xs_.push_back(x1);
            ys_.push_back(y1);
        }
    }
    // Extends the run from (x0, y0), where the pen is, through the n points
    // (xs[i], ys[i]): what n calls of add give.
    void extend(double x0, double y0, const double* xs, const double* ys, int n, Colour colour)
    {
        if (n <= 0)
            return;
        if (!xs_.empty() && colour != colour_)
            emitPoint();
        if (xs_.empty()) {
            xs_.push_back(x0);
            ys_.push_back(y0);
            colour_ = colour;
        }
        while (n > 0) {
            const int m = std::min<int>(n, int(Capacity - xs_.size()));
            xs_.insert(xs_.end(), xs, xs + m);
            ys_.insert(ys_.end(), ys, ys + m);
            xs += m;
            ys += m;
            n -= m;
            if (xs_.size() == Capacity) {
                const double x = xs_.back(), y = ys_.back();
                emitPoint();
                xs_.push_back(x);
                ys_.push_back(y);
            }
        }
    }
    // Draws what was gathered; before anything else is drawn or flushed.
    void emitPoint()
    {
        if (xs_.size() >= 2)
            surface_.polyline(xs_.data(), ys_.data(), int(xs_.size()), colour_);
        xs_.clear();
        ys_.clear();
    }

private:
    static constexpr std::size_t Capacity = 4096;
    Surface& surface_;
    std::vector<double> xs_, ys_;
    Colour colour_ = 0;
};

} // namespace

namespace {

// The settings a point of y = f(x) is mapped and judged with. The blocks
// mapped on worker threads used those of the start of the trace; a pause or
// a look at the progress lets the window run, which may change them: the
// drawing thread then maps the points again itself.
struct YXSettings {
    double OrigPlanX, OrigPlanY, EchelleX, EchelleY, DemiTangente;
    float LargeurDessin, HauteurDessin;
    Flag SegmentTangent, TraceContinu, ProjOx, ProjOy, AvecRayon;
    std::int16_t Pause, CodeCourbe;
    bool PauseActive, ModePlan, ModeEspace;

    static YXSettings of(const PlotState& s)
    {
        return {s.OrigPlanX,      s.OrigPlanY,    s.EchelleX,    s.EchelleY,  s.DemiTangente,
                s.LargeurDessin,  s.HauteurDessin, s.SegmentTangent, s.TraceContinu, s.ProjOx,
                s.ProjOy,         s.AvecRayon,    s.Pause,       s.CodeCourbe, s.PauseActive,
                s.ModePlan,       s.ModeEspace};
    }
    bool operator==(const YXSettings&) const = default;
};

// A point of y = f(x) mapped to the surface, with its tangent when it is
// marked and tangents are drawn (y2: f at the probe just after x).
struct PointYX {
    double X = 0, Y = 0;
    double TangX1 = 0, TangY1 = 0, TangX2 = 0, TangY2 = 0;
    bool tangent = false;
    bool accepted = false;
};

PointYX mapYX(const PlotState& s, double px, double py, bool marked, double y2, double probe)
{
    PointYX p;
    p.X = s.OrigPlanX + s.EchelleX * px;
    p.Y = s.OrigPlanY - s.EchelleY * py;
    if (marked && s.SegmentTangent == 1) {
        const double angle = std::atan((y2 - py) / probe);
        const double ex = px + std::cos(angle) * s.DemiTangente;
        const double ey = float(py + std::sin(angle) * s.DemiTangente);
        p.TangX1 = s.OrigPlanX + s.EchelleX * ex;
        p.TangY1 = s.OrigPlanY - s.EchelleY * ey;
        p.TangX2 = 2 * p.X - p.TangX1;
        p.TangY2 = 2 * p.Y - p.TangY1;
        p.tangent = std::isfinite(p.TangX1) && std::isfinite(p.TangY1);
    }
    p.accepted = isDefined(py) && std::isfinite(p.X) && std::isfinite(p.Y);
    return p;
}

// Whether the point may only extend the pen-down run, whatever came before
// it: accepted, inside the band, not a marked point with decorations, and
// the trace continuous in the plane.
bool onlyExtends(const PlotState& s, const Band& b, const PointYX& p, bool marked)
{
    return p.accepted && s.ModePlan && !s.ModeEspace && s.TraceContinu == 1 && b.contains(p.X, p.Y)
        && !(marked && decoratedMark(s, p.tangent));
}

// A block of y = f(x): the values, evaluated on a worker, and their mapping
// to the surface, made on the worker with the settings of the start of the
// trace and made again on the drawing thread for the points drawn after the
// settings changed. For each point whether it only extends the run drawn
// up to the point before it in the block (that point accepted and inside
// the band, no jump between them); the first point of a block, and the
// first one mapped again, are judged where they are drawn. The tangents of
// its marked points when they are drawn, one for each marked point.
struct YXBlock {
    std::int64_t start = 0; // index of its first sample
    std::int64_t n = 0;
    std::vector<double> py, X, Y;
    std::vector<std::uint8_t> code; // Accepted, Extended (the point itself), Joined (joined to the one before)
    std::vector<PointYX> tangents; // its marked points, when tangents are drawn
    // The points added between each point and the one before it (Added:
    // the count of those of point i from addedStart[i] in added; Lifted: the
    // pen is lifted before the point itself).
    std::vector<AddedPoint> added;
    std::vector<std::uint32_t> addedStart, addedCount;
    // The value before the first point (the last one of the block before).
    double pyBefore = 0;
    // The points before remapEnd are mapped with the settings before, the others
    // with after.
    std::int64_t remapEnd = 0;
    YXSettings before{}, after{};
    enum : std::uint8_t { Accepted = 1, Extended = 2, Joined = 4, Added = 8, Lifted = 16 };
};

} // namespace

void courbeyx(TraceContext& c)
{
    PlotState& s = c.s;
    s.DemiTangente = diagonalOver8(s);
    double step = 0;
    if (!stepOf(c, s.Xmax - s.Xmin, s.NbrCalX, QStringLiteral("x"), step))
        return;
    s.PasX = step;
    if (!loopAllowed<double>(c, s.Xmin, s.Xmax, step, QStringLiteral("x"))
        || !workAllowed(c, valueCount(s.Xmin, s.Xmax, step)))
        return;

    s.NbVisibles = 0;
    PointPipeline pipe(c);
    const double xmin = s.Xmin, xmax = s.Xmax;
    const auto valueAt = [&](std::int64_t i) { return xmin + double(i) * step; };
    const auto inRange = [&](double v) { return step > 0 ? v <= xmax : v >= xmax; };
    const double probe = step / 20;

    // A point that is accepted and visible, and joined to the previous one
    // inside the band without a jump, only extends the run (pointcourbe
    // would draw that one segment and move the pen): it is gathered. Any
    // other point, and a marked point that carries decorations, goes through
    // tracepoint once the gathered run is drawn.
    CurveStroke stroke(c.surface);
    Band b = visibleBand(s);

    // The values are evaluated and mapped in blocks, on one thread or on
    // several, then drawn here in order with the state of the pen, so that
    // the drawing is the one of the points taken one by one.
    const std::int64_t total = c.expectedPoints;
    const unsigned cores = traceThreads(c, CurveYXSmallTrace);
    const std::int64_t perBlock = std::clamp<std::int64_t>(
        total / (8 * std::int64_t(std::max(cores, 1u))) / ProgressPeriod * ProgressPeriod,
        CurveYXBlockMin, CurveYXBlockMax);
    const unsigned threads = PointPipeline::threadsFor(c, CurveYXSmallTrace, perBlock);

    const PlotState mapState = s; // what the workers map with
    const YXSettings mapSettings = YXSettings::of(s);
    const std::int64_t markStart = pipe.markCount(); // marks count from here (0)
    const auto isMarkedAt = [&](std::int64_t i) { return PointPipeline::markedAt(markStart + i); };
    // The first marked point of k, and the place of the tangent of its
    // marked point j.
    const auto firstMark = [&](const YXBlock& k) {
        return std::int64_t(MarkPeriod - 1) - (markStart + k.start) % MarkPeriod;
    };
    const auto tangentPlace = [&](const YXBlock& k, std::int64_t j) {
        return std::size_t((j - firstMark(k)) / MarkPeriod);
    };
    const Formula& f1 = c.f.f1;

    // Maps the points first..last - 1 of k with the settings of r.
    const auto remap = [&](YXBlock& k, std::int64_t first, std::int64_t last, const PlotState& r) {
        if (r.SegmentTangent == 1) {
            const std::int64_t m = firstMark(k);
            const std::size_t marques = k.n > m ? std::size_t((k.n - 1 - m) / MarkPeriod + 1) : 0;
            if (k.tangents.size() < marques)
                k.tangents.resize(marques);
        }
        const Band band = visibleBand(r);
        bool before = false; // the point before accepted and inside the band
        // The segments between two samples are looked at closer where they
        // would be drawn with the pen down.
        const bool refines = r.ModePlan && !r.ModeEspace && r.TraceContinu == 1;
        const double ox = r.OrigPlanX, oy = r.OrigPlanY, ex = r.EchelleX, ey = r.EchelleY;
        auto evalue = [&](double u, double& X, double& Y) {
            const double v = f1.evalOrNaN(u);
            X = ox + ex * u;
            Y = oy - ey * v;
            return isDefined(v) && std::isfinite(X) && std::isfinite(Y);
        };
        Refiner<decltype(evalue)> refiner(band, evalue, k.added);
        // The sample before first, mapped with r.
        double Xp = 0, Yp = 0;
        bool previous = false;
        if (refines && k.start + first > 0) {
            const double px = valueAt(k.start + first - 1);
            const double py = first > 0 ? k.py[std::size_t(first - 1)] : k.pyBefore;
            Xp = ox + ex * px;
            Yp = oy - ey * py;
            previous = isDefined(py) && std::isfinite(Xp) && std::isfinite(Yp);
            if (!previous)
                Yp = 0;
        }
        for (std::int64_t i = first; i < last; ++i) {
            const auto u = std::size_t(i);
            const double px = valueAt(k.start + i), py = k.py[u];
            const bool marked = isMarkedAt(k.start + i);
            const bool withTangent = marked && r.SegmentTangent == 1;
            const PointYX p =
                mapYX(r, px, py, marked, withTangent ? f1.eval(px + probe) : 0, probe);
            if (withTangent)
                k.tangents[tangentPlace(k, i)] = p;
            k.X[u] = p.X;
            k.Y[u] = p.Y;
            std::uint8_t code = 0;
            if (p.accepted)
                code |= YXBlock::Accepted;
            if (onlyExtends(r, band, p, marked))
                code |= YXBlock::Extended;
            if (i > first && before && sautpermis(r, k.X[u - 1], k.Y[u - 1], p.X, p.Y))
                code |= YXBlock::Joined;
            // Between two drawn samples seen apart by more than a few
            // pixels, and next to an undefined sample more than a pixel
            // away, where the curve stops being defined.
            int refineCase = 0;
            if (refines) {
                if (previous && p.accepted)
                    refineCase = std::abs(p.X - Xp) + std::abs(p.Y - Yp) > RefineLength ? 1 : 0;
                else if (previous != p.accepted && k.start + i > 0)
                    refineCase = std::abs(p.X - Xp) > PixelTwips ? 2 : 0;
            }
            if (refineCase != 0) {
                const std::size_t from = k.added.size();
                const double pa = valueAt(k.start + i - 1);
                const int halvings = Refiner<decltype(evalue)>::halvingsFor(std::abs(p.X - Xp));
                bool lifted = false;
                if (refineCase == 1)
                    lifted = refiner.run(pa, Xp, Yp, px, p.X, p.Y);
                else if (previous)
                    refiner.runToGap(pa, Xp, Yp, px, halvings);
                else
                    refiner.runFromGap(pa, px, p.X, p.Y, halvings);
                k.addedStart[u] = std::uint32_t(from);
                k.addedCount[u] = std::uint32_t(k.added.size() - from);
                if (k.addedCount[u] > 0 || lifted)
                    code = std::uint8_t((code & ~YXBlock::Joined) | YXBlock::Added
                                        | (lifted ? YXBlock::Lifted : 0));
            }
            previous = p.accepted;
            Xp = p.X;
            Yp = p.Y;
            k.code[u] = code;
            before = p.accepted && band.contains(p.X, p.Y);
        }
    };

    std::vector<YXBlock> blocks(PointPipeline::placesFor(threads));
    const auto evaluate = [&](YXBlock& k, unsigned) {
        const auto n = std::size_t(k.n);
        k.py.resize(n);
        k.X.resize(n);
        k.Y.resize(n);
        k.code.resize(n);
        k.tangents.clear();
        k.added.clear();
        k.addedStart.resize(n);
        k.addedCount.resize(n);
        if (k.start > 0)
            k.pyBefore = f1.evalOrNaN(valueAt(k.start - 1));
        double xs[EvalBlock];
        for (std::size_t d = 0; d < n; d += EvalBlock) {
            const std::size_t m = std::min<std::size_t>(EvalBlock, n - d);
            for (std::size_t i = 0; i < m; ++i)
                xs[i] = valueAt(k.start + std::int64_t(d + i));
            f1.evalBlockOrNaN(xs, k.py.data() + d, m);
        }
        remap(k, 0, k.n, mapState);
        k.remapEnd = 0;
        k.before = k.after = mapSettings;
    };

    // The block drawn here, in order, as the pipeline walks it: the points
    // mapped again when the settings changed, the runs of points that only
    // extend the run gathered into the stroke, every other point handed on
    // with its tangent and the points added before it.
    YXBlock* block = nullptr;
    // The point j as the state keeps it; a marked point's tangent when
    // tangents are drawn.
    const auto setPoint = [&](std::int64_t j) {
        const YXBlock& k = *block;
        s.PointX = valueAt(k.start + j);
        s.PointY = k.py[std::size_t(j)];
        s.PointZ = 0;
        s.EcranX = k.X[std::size_t(j)];
        s.EcranY = k.Y[std::size_t(j)];
    };
    const auto takeTangent = [&](std::int64_t j) {
        const PointYX& t = block->tangents[tangentPlace(*block, j)];
        s.TangX1 = t.TangX1;
        s.TangY1 = t.TangY1;
        s.TangX2 = t.TangX2;
        s.TangY2 = t.TangY2;
        return t.tangent;
    };
    const auto extendRun = [&](std::int64_t i, std::int64_t limit) -> std::int64_t {
        YXBlock& k = *block;
        const YXSettings current = YXSettings::of(s);
        if (!(current == (i < k.remapEnd ? k.before : k.after))) {
            // The settings changed while the window ran (a pause, a look at
            // the progress): the points up to the next look are mapped
            // again, as they are now.
            remap(k, i, limit, s);
            k.before = current;
            k.remapEnd = limit;
        }
        const auto code = [&](std::int64_t j) { return k.code[std::size_t(j)]; };
        const std::uint8_t firstCode = code(i);
        const bool extendsRun = (firstCode & YXBlock::Extended) && !(firstCode & YXBlock::Added)
            && s.NbVisibles > 0 && b.contains(s.PrecX, s.PrecY)
            && sautpermis(s, s.PrecX, s.PrecY, k.X[std::size_t(i)], k.Y[std::size_t(i)]);
        if (!extendsRun)
            return 0;
        // The run of points that only extend it.
        constexpr std::uint8_t JoinedRun = YXBlock::Extended | YXBlock::Joined;
        std::int64_t j = i + 1;
        while (j < limit && (code(j) & JoinedRun) == JoinedRun)
            ++j;
        stroke.extend(s.PrecX, s.PrecY, k.X.data() + i, k.Y.data() + i, int(j - i),
                      s.CouleurTrace);
        if (s.SegmentTangent == 1)
            for (std::int64_t m = j - 1; m >= i; --m)
                if (isMarkedAt(k.start + m)) {
                    takeTangent(m);
                    break;
                }
        setPoint(j - 1);
        s.PointVisible = 1;
        s.PrecX = k.X[std::size_t(j - 1)];
        s.PrecY = k.Y[std::size_t(j - 1)];
        s.NbVisibles = std::int32_t(std::min<std::int64_t>(INT32_MAX, s.NbVisibles + (j - i)));
        return j - i;
    };
    const auto prepareAt = [&](std::int64_t i, bool marked) {
        const YXBlock& k = *block;
        const std::uint8_t code = k.code[std::size_t(i)];
        const bool t = marked && s.SegmentTangent == 1 && takeTangent(i);
        stroke.emitPoint();
        if (code & YXBlock::Added) {
            const std::size_t a = k.addedStart[std::size_t(i)];
            for (std::size_t m = a; m < a + k.addedCount[std::size_t(i)]; ++m)
                addedPoint(s, k.added[m].X, k.added[m].Y, k.added[m].lift, s.CouleurTrace,
                           c.surface);
            if (code & YXBlock::Lifted)
                penUp(s);
        }
        return TangentAt{t, nullptr};
    };
    struct Points : PointSource {
        using DrawsRuns = std::true_type;
        using WatchesChecks = std::true_type;
        YXBlock*& k;
        PlotState& s;
        Band& b;
        CurveStroke& stroke;
        decltype(setPoint)& setAt;
        decltype(extendRun)& runFrom;
        decltype(prepareAt)& prepareFor;

        std::int64_t runAt(std::int64_t i, std::int64_t limit) { return runFrom(i, limit); }
        PointCarries place(std::int64_t i, PlotState&)
        {
            setAt(i);
            PointCarries r;
            r.colour = s.CouleurTrace;
            r.projected = true;
            r.accepted = (k->code[std::size_t(i)] & YXBlock::Accepted) != 0;
            r.X = s.EcranX;
            r.Y = s.EcranY;
            return r;
        }
        TangentAt prepare(std::int64_t i, bool marked, bool, bool) { return prepareFor(i, marked); }
        // A pause lets the window run.
        void handed(std::int64_t, bool) { b = visibleBand(s); }
        // The progress check flushes the surface and may let the window run:
        // what was gathered goes first.
        void beforeCheck() { stroke.emitPoint(); }
        void afterCheck() { b = visibleBand(s); }
    } points{{}, block, s, b, stroke, setPoint, extendRun, prepareAt};
    const auto drawBlock = [&](YXBlock& k) {
        block = &k;
        return pipe.walk(points, 0, k.n);
    };

    std::int64_t start = 0;
    const auto fill = [&](YXBlock& k) {
        if (!inRange(valueAt(start)))
            return false;
        k.start = start;
        k.n = 0;
        while (k.n < perBlock && inRange(valueAt(start + k.n)))
            ++k.n;
        start += perBlock;
        return true;
    };
    PointPipeline::runBlocks(blocks, threads, fill, evaluate, drawBlock);
    stroke.emitPoint();
}

// ---------------------------------------------------------------------------
// x, y, z = f1(t), f2(t), f3(t)

namespace {

// How a curve of t is cut for the threads: a trace of fewer points than
// CurveSmallTrace on one thread unless threads are asked for, blocks of
// CurvePointsPerBlock values.
constexpr std::int64_t CurveSmallTrace = 50000, CurvePointsPerBlock = 4096;

// A block of a curve of t: its values of t, their points evaluated on a
// worker, and when tangents are drawn the probe point of each of its marked
// points (probes).
struct CurveBlock {
    std::int64_t start = 0; // index of its first value in the trace
    std::vector<double> ts, xyz;
    std::vector<Vec3> probes;
    bool withProbes = false;
    ProjectedAhead ahead;
};

// A curve of t: next(t) gives its values one after another (false after the
// last one), point(v, t) computes the point of t into v.PointX..PointZ.
// The points are evaluated in blocks, on one thread or on several (with
// each marked point's tangent probe, a twentieth of a step further on, when
// tangents are drawn), then projected and run through the point pipeline
// here in order, marked every MarkPeriod-th point, with the state as it is:
// the same drawing as the points computed one by one. plan: the tangent's
// half-length is in plane units. acceptedOnly: the point is kept as the
// last one drawn (SauvX..SauvT), and its tangent drawn, only when accepted;
// otherwise when it has a projection.
template <typename Next, typename Point>
void curveOfT(TraceContext& c, double step, bool plan, bool acceptedOnly, Next&& next,
              Point&& point)
{
    PlotState& s = c.s;
    s.NbVisibles = 0;
    if (c.capture) {
        c.capture->keepParameters(CurveOfTPoint::of(c));
        c.capture->expect(c.expectedPoints);
        c.capture->beginCurve(CurveKind::Single, 0, s.CouleurCourante);
    }
    PointPipeline pipe(c);
    const unsigned threads = PointPipeline::threadsFor(c, CurveSmallTrace, CurvePointsPerBlock);
    std::vector<PlotState> views(threads, s);
    const bool probesAhead = s.SegmentTangent == 1;

    const auto evaluate = [&](CurveBlock& k, unsigned worker) {
        PlotState& v = views[worker];
        const std::size_t n = k.ts.size();
        k.xyz.resize(3 * n);
        k.probes.clear();
        k.withProbes = probesAhead;
        for (std::size_t i = 0; i < n; ++i) {
            const double u = k.ts[i];
            point(v, u);
            double* p = k.xyz.data() + 3 * i;
            p[0] = v.PointX;
            p[1] = v.PointY;
            p[2] = v.PointZ;
            if (probesAhead && PointPipeline::markedAt(k.start + std::int64_t(i))) {
                point(v, u + step / 20);
                k.probes.push_back({v.PointX, v.PointY, v.PointZ});
            }
        }
        k.ahead.project(k.xyz.data(), n);
    };

    // The segments between samples looked at closer (points computed here,
    // with the state as it is).
    BetweenSamples between(s);
    // The points of a block as the pipeline walks them: with their values
    // of t and their tangents at marked points, the last point kept, and
    // the segments from the sample before looked at closer.
    CurveBlock* block = nullptr;
    std::size_t probe = 0; // the next of the block's probes
    TangentT tg;
    const auto preparePoint = [&](std::int64_t i, bool marked, bool ok, bool accepted) {
        const CurveBlock& k = *block;
        const double u = k.ts[std::size_t(i)];
        if (!acceptedOnly || accepted) {
            s.SauvX = s.PointX;
            s.SauvY = s.PointY;
            s.SauvZ = s.PointZ;
            s.SauvT = u;
        }
        const Vec3* kept = marked && k.withProbes ? &k.probes[probe++] : nullptr;
        const bool drawn = acceptedOnly ? accepted : ok;
        tg = TangentT{};
        if (kept && s.SegmentTangent == 1 && (drawn || c.capture)) {
            tg.probe = *kept;
            tg.hasProbe = true;
            tg.tangent = drawn && tangentTowards(s, tg.probe, plan);
        } else {
            // Tangents asked for while the trace ran: the probe computed here.
            tg = tangentAtT(c, marked, drawn, u, step, plan, [&](double t2) { point(s, t2); });
        }
        between.before(c, u, accepted, point);
        return TangentAt{tg.tangent, tg.recordedProbe()};
    };
    const auto afterPoint = [&](std::int64_t i, bool accepted) {
        between.after(c, block->ts[std::size_t(i)], accepted);
    };
    struct Points : PointSource {
        CurveBlock*& k;
        const BlockView& view;
        decltype(preparePoint)& prepareAt;
        decltype(afterPoint)& handedAt;
        PointCarries place(std::int64_t i, PlotState& v) const
        {
            const double* p = k->xyz.data() + 3 * i;
            v.ParamT = k->ts[std::size_t(i)];
            v.PointX = p[0];
            v.PointY = p[1];
            v.PointZ = p[2];
            PointCarries r;
            r.colour = v.CouleurCourante;
            r.projected =
                k->ahead.at(view, std::size_t(i), r.X, r.Y, r.hasProjection, r.accepted);
            return r;
        }
        TangentAt prepare(std::int64_t i, bool marked, bool ok, bool accepted)
        {
            return prepareAt(i, marked, ok, accepted);
        }
        void handed(std::int64_t i, bool accepted) { handedAt(i, accepted); }
    } points{{}, block, pipe.view(), preparePoint, afterPoint};
    const auto take = [&](CurveBlock& k) {
        block = &k;
        k.ahead.takeBack();
        probe = 0;
        return pipe.walk(points, 0, std::int64_t(k.ts.size()));
    };
    std::int64_t start = 0;
    double u = 0;
    bool more = next(u);
    std::vector<CurveBlock> blocks(PointPipeline::placesFor(threads));
    const auto fill = [&](CurveBlock& k) {
        if (!more)
            return false;
        k.start = start;
        k.ts.clear();
        k.ahead.handIn(pipe.view());
        for (; more && std::int64_t(k.ts.size()) < CurvePointsPerBlock; more = next(u))
            k.ts.push_back(u);
        start += std::int64_t(k.ts.size());
        return true;
    };
    PointPipeline::runBlocks(blocks, threads, fill, evaluate, take);
}

} // namespace

void courbet(TraceContext& c)
{
    PlotState& s = c.s;
    const bool plan = !s.ModeEspace;
    s.DemiTangente = plan ? diagonalOver8(s) : 1000.0;
    const double stepT = s.PasT;
    if (!std::isfinite(s.Tmin) || !std::isfinite(s.Tmax) || !std::isfinite(stepT))
        return void(c.refuse(QStringLiteral("Les bornes ou le pas de t ne sont pas des nombres "
                                            "utilisables : tracé impossible.")));
    if (!(stepT > 0))
        return void(c.refuse(QStringLiteral("Le pas de t doit être positif pour cette courbe : "
                                            "tracé impossible.")));
    // The counter is single precision and goes up while below Tmax.
    if (!loopAllowed<float>(c, s.Tmin, s.Tmax, stepT, QStringLiteral("t")))
        return;
    if (float(float(s.Tmin) + stepT) == float(s.Tmin) || float(float(s.Tmax) + stepT) == float(s.Tmax))
        return void(refuseTooSmallStep(c, QStringLiteral("t"), s.Tmin, s.Tmax));
    if (!workAllowed(c, valueCount(s.Tmin, s.Tmax, stepT)))
        return;

    const std::int16_t code = s.CodeCourbe;
    const double tmax = s.Tmax;
    float t = float(s.Tmin - stepT);
    const auto next = [&](double& value) {
        if (!(t < tmax))
            return false;
        t = float(t + stepT);
        value = double(t);
        return true;
    };
    curveOfT(c, stepT, plan, false, next,
             [&](PlotState& v, double u) { pointt(v, c.f, u, code); });
}

// ---------------------------------------------------------------------------
// R, Agh, Agv = f1(t), f2(t), f3(t)

void courbepolaire(TraceContext& c)
{
    PlotState& s = c.s;
    s.DemiTangente = 1000;
    if (!loopAllowed<double>(c, s.Tmin, s.Tmax, s.PasT, QStringLiteral("t"))
        || !workAllowed(c, valueCount(s.Tmin, s.Tmax, s.PasT)))
        return;
    const double stepT = s.PasT, tmin = s.Tmin, tmax = s.Tmax;
    std::int64_t i = 0;
    const auto next = [&](double& value) {
        // The values of "For t = Tmin To Tmax Step PasT" (see forEachValue).
        const double v = tmin + double(i) * stepT;
        if (stepT > 0 ? !(v <= tmax) : !(v >= tmax))
            return false;
        ++i;
        value = v;
        return true;
    };
    curveOfT(c, stepT, false, true, next, [&](PlotState& v, double u) { pointpolt(v, c.f, u); });
}

// ---------------------------------------------------------------------------
// A recorded trace seen from the current viewpoint

void replayBlock(TraceContext& c, const CapturedTrace& t)
{
    PlotState& s = c.s;
    c.capture = nullptr;
    const CapturedTrace::WorkValues& w = t.workValues();
    s.DemiTangente = w.DemiTangente;
    c.expectedPoints = t.expectedPoints();
    s.NbVisibles = 0;
    PointPipeline pipe(c);
    // The recorded points of a curve, marked as they were, their tangents
    // toward their recorded probe points; a curve of t looked at between
    // its samples as a new trace does.
    BetweenSamples between(s);
    struct Points : PointSource {
        TraceContext& c;
        const CapturedTrace& t;
        PlotState& s;
        BetweenSamples& between;
        const CurveOfTPoint* curvePoint = t.curvePoint();
        Colour colour = 0;
        std::size_t probes = 0; // probes of the points before
        bool hasProbe = false;  // the point placed last has one
        PointCarries place(std::int64_t i, PlotState& v)
        {
            const CapturedPoint p = t.point(std::size_t(i));
            v.PointX = p.x;
            v.PointY = p.y;
            v.PointZ = p.z;
            hasProbe = p.hasProbe;
            PointCarries r;
            r.colour = colour;
            r.thick = p.thick;
            r.liftBefore = p.liftBefore;
            r.markGiven = true;
            r.marked = p.marked;
            return r;
        }
        TangentAt prepare(std::int64_t i, bool, bool projected, bool accepted)
        {
            TangentAt r;
            if (hasProbe) {
                const Vec3 probe = t.probe(probes++);
                r = {projected && tangentTowards(s, probe, false), nullptr};
            }
            if (curvePoint)
                between.before(c, t.parameter(std::size_t(i)), accepted, *curvePoint);
            return r;
        }
        void handed(std::int64_t i, bool accepted)
        {
            if (curvePoint)
                between.after(c, t.parameter(std::size_t(i)), accepted);
        }
    } points{{}, c, t, s, between};
    for (const CapturedCurve& cu : t.curves()) {
        if (!cu.continues) {
            between.restart();
            pipe.startCurve(cu.kind, cu.index, cu.colour, cu.resetsPrec);
        }
        s.CouleurCourante = cu.colour;
        points.colour = cu.colour;
        if (!pipe.walk(points, cu.first, std::int64_t(cu.first) + cu.count))
            return;
    }
    s.ParamT = w.ParamT;
    s.ParamA = w.ParamA;
}

// ---------------------------------------------------------------------------
// Inequality clouds g < f < h

void nuage(TraceContext& c)
{
    PlotState& s = c.s;
    double dx = 0, dy = 0, dz = 0;
    if (!stepOf(c, s.Xmax - s.Xmin, s.NbrCalX, QStringLiteral("x"), dx)
        || !stepOf(c, s.Ymax - s.Ymin, s.NbrCalY, QStringLiteral("y"), dy))
        return;
    // In the plane the cloud is the plane picture at z = 0, drawn once.
    const bool plan = s.ModePlan;
    const float z0 = plan ? 0.0f : s.Zmin, z1 = plan ? 0.0f : float(s.Zmax);
    if (!plan && !stepOf(c, double(s.Zmax) - double(s.Zmin), s.NbrCalZ, QStringLiteral("z"), dz))
        return;
    const float pz = plan ? 1.0f : float(dz);
    if (!loopAllowed<double>(c, s.Xmin, s.Xmax, dx, QStringLiteral("x"))
        || !loopAllowed<double>(c, s.Ymin, s.Ymax, dy, QStringLiteral("y"))
        || (!plan && !loopAllowed<float>(c, z0, z1, dz, QStringLiteral("z"))))
        return;
    if (!workAllowed(c, valueCount(s.Xmin, s.Xmax, dx) * valueCount(s.Ymin, s.Ymax, dy)
                              * (plan ? 1 : valueCount(z0, z1, pz))))
        return;

    const double xmin = s.Xmin, xlast = s.Xmax;
    const auto valueAt = [&](std::int64_t i) { return xmin + double(i) * dx; };
    const auto inRange = [&](double v) { return dx > 0 ? v <= xlast : v >= xlast; };
    // The points of a row (the values of x are increasing or decreasing).
    std::int64_t columns =
        std::max<std::int64_t>(0, std::int64_t(valueCount(xmin, xlast, dx)) - 2);
    while (columns > 0 && !inRange(valueAt(columns - 1)))
        --columns;
    while (inRange(valueAt(columns)))
        ++columns;

    // The grid points are evaluated and projected in blocks of rows on
    // every core, then drawn here in grid order: the picture is the one a
    // single thread draws, and the progress and the cancel run here, at the
    // same points. Each thread works with a copy of the state of its own
    // (the drawing changes the state, and the projection keeps its per-view
    // work in it). Code of a point: 0 outside the cloud, 1 inside without
    // being drawn (no projection, or pointvalide rejects it), 2 drawn; the
    // projection of every point inside follows in values.
    constexpr std::int64_t PointsPerBlock = CloudPointsPerBlock;
    const unsigned threads = PointPipeline::threadsFor(c, 0, PointsPerBlock);
    std::vector<PlotState> views(threads, s);
    const bool lists = workersDrawLists(s, threads);
    // A block of the grid, and what a worker drew of it.
    struct CloudBlock : RowBlock {
        DrawnBlock drawing;
    };
    const std::int64_t firstPoint = c.points;
    const Colour colour = s.CouleurCourante;
    const TraceFormulas& fs = c.f;
    PointPipeline pipe(c);

    // A cloud is a set of points: a segment joins only two points of the
    // cloud that follow each other along a row (same y and z); any grid point
    // outside the cloud, and the start of every row, lift the pen. The
    // points a .. e - 1 of b through the pipeline p, in order, each point
    // inside marked by the marking count when marks (on the drawing thread;
    // on a worker the list drawn is the same whatever the marks, since they
    // carry no decorations there, and the drawing thread marks what it
    // records).
    struct Points : PointSource {
        const RowBlock& b;
        decltype(valueAt)& xAt;
        Colour colour;
        WalkCounts& counts;
        std::size_t piece = 0;
        std::int64_t pieceStart = 0, pieceEnd = 0; // of the piece in the block
        const RowBlock::Piece* p = nullptr;
        const double* screen = nullptr;

        // The cursor on the piece of point i, from a on.
        Points(const RowBlock& block, decltype(valueAt)& x, Colour c, WalkCounts& n, std::int64_t a)
            : b(block), xAt(x), colour(c), counts(n)
        {
            const std::uint8_t* code = b.codes.data();
            screen = b.values.data() + 2 * (a - std::count(code, code + a, std::uint8_t(0)));
            pieceEnd = b.pieces.empty() ? 0 : b.pieces[0].count;
            while (a >= pieceEnd && piece + 1 < b.pieces.size()) {
                pieceStart = pieceEnd;
                pieceEnd += b.pieces[++piece].count;
            }
            p = b.pieces.empty() ? nullptr : &b.pieces[piece];
        }
        // A piece of a row; a row starts with its first point.
        std::int64_t span(std::int64_t i, bool& starts, CurveStart& start)
        {
            if (i >= pieceEnd) {
                pieceStart = pieceEnd;
                pieceEnd += b.pieces[++piece].count;
                p = &b.pieces[piece];
            }
            starts = i == pieceStart && p->first == 0;
            if (starts) {
                start.kind = CurveKind::CloudRow;
                start.index = counts.rows++;
                start.colour = colour;
            }
            return pieceEnd;
        }
        // A run of points outside: one lift of the pen for all.
        std::int64_t outsideRun(std::int64_t i, std::int64_t end) const
        {
            const std::uint8_t* code = b.codes.data();
            if (code[i] != 0)
                return 0;
            std::int64_t j = i + 1;
            while (j < end && code[j] == 0)
                ++j;
            return j - i;
        }
        PointCarries place(std::int64_t i, PlotState& v)
        {
            v.PointX = xAt(p->first + (i - pieceStart));
            v.PointY = p->y;
            v.PointZ = p->z;
            PointCarries r;
            r.colour = colour;
            r.thick = true;
            r.projected = true;
            r.accepted = b.codes[std::size_t(i)] == 2;
            r.X = screen[0];
            r.Y = screen[1];
            screen += 2;
            ++counts.inside;
            return r;
        }
    };
    const auto walk = [&](PointPipeline& p, const RowBlock& b, std::int64_t a, std::int64_t e,
                          bool marks) {
        Points points(b, valueAt, colour, p.counts, a);
        return p.walk(points, a, e, marks);
    };
    // The worker's part of a block b, drawn into d with the state view:
    // from its first lift of the pen on (the start of a row or a point
    // outside), where what the pipeline draws no longer depends on the
    // points before.
    const auto drawBlock = [&](const RowBlock& b, DrawnBlock& d, PlotState& view) {
        d.drawn = false;
        std::int64_t k = 0;
        bool found = false;
        for (const RowBlock::Piece& piece : b.pieces) {
            if (piece.first == 0) {
                found = true;
                break;
            }
            const std::uint8_t* code = b.codes.data() + k;
            const std::int64_t zero =
                std::find(code, code + piece.count, std::uint8_t(0)) - code;
            k += zero;
            if (zero < piece.count) {
                found = true;
                break;
            }
        }
        if (!found)
            return;
        drawIntoList(d, view, firstPoint + b.index * PointsPerBlock, k, b.points,
                     c.capture != nullptr,
                     [&](PointPipeline& p) { walk(p, b, k, b.points, false); });
    };

    const auto evaluate = [&](CloudBlock& b, unsigned worker) {
        PlotState& view = views[worker];
        const BlockView projection(view);
        double xs[EvalBlock], ys[EvalBlock], zs[EvalBlock], g[EvalBlock], f[EvalBlock], h[EvalBlock];
        b.codes.resize(std::size_t(b.points));
        b.values.clear();
        std::uint8_t* code = b.codes.data();
        for (const RowBlock::Piece& piece : b.pieces) {
            for (std::int64_t done = 0; done < piece.count;) {
                const auto n = std::size_t(std::min<std::int64_t>(EvalBlock, piece.count - done));
                for (std::size_t i = 0; i < n; ++i) {
                    xs[i] = valueAt(piece.first + done + std::int64_t(i));
                    ys[i] = piece.y;
                    zs[i] = piece.z;
                }
                fs.f1.evalBlockOrNaN(xs, ys, zs, g, n);
                fs.f2.evalBlockOrNaN(xs, ys, zs, f, n);
                fs.f3.evalBlockOrNaN(xs, ys, zs, h, n);
                for (std::size_t i = 0; i < n; ++i) {
                    const double fv = float(f[i]);
                    if (!(g[i] < fv && fv < h[i])) {
                        *code++ = 0;
                        continue;
                    }
                    double X = 0, Y = 0;
                    const bool ok = projection.project(xs[i], piece.y, piece.z, X, Y);
                    *code++ = acceptedPoint(view, ok, xs[i], piece.y, piece.z, X, Y) ? 2 : 1;
                    b.values.push_back(X);
                    b.values.push_back(Y);
                }
                done += std::int64_t(n);
            }
        }
        if (lists)
            drawBlock(b, b.drawing, view);
    };
    const auto draw = [&](const CloudBlock& b) {
        return traceBlock(
            pipe, lists ? &b.drawing : nullptr, b.points,
            [&](std::int64_t end) { return walk(pipe, b, 0, end, true); }, &pipe.counts,
            [](const DrawnBlock::Step&) {});
    };

    // The rows of the grid, in order: every y of every plane z.
    std::vector<double> ys, zs;
    forEachValue<double>(s.Ymin, s.Ymax, dy, [&](double y) {
        ys.push_back(y);
        return true;
    });
    if (plan)
        zs.push_back(0.0);
    else
        forEachValue<float>(z0, z1, pz, [&](float z) {
            zs.push_back(z);
            return true;
        });
    RowBlocks rows(columns, PointsPerBlock, std::move(ys), std::move(zs));
    const auto fill = [&](CloudBlock& b) { return rows.fill(b); };
    std::vector<CloudBlock> blocks(PointPipeline::placesFor(threads));
    PointPipeline::runBlocks(blocks, threads, fill, evaluate, draw);
}

// ---------------------------------------------------------------------------
// Families of curves of (a, t)

namespace {

// Tc, Ta: precision of the t and a loops. polar: coordinates by radius,
// longitude, azimuth; the marking count then restarts with every curve and
// the start of a curve only lifts the pen.
template <typename Tc, typename Ta>
void famille(TraceContext& c, bool polar)
{
    PlotState& s = c.s;
    const Tc t0 = Tc(s.Tmin), t1 = Tc(s.Tmax), pt = Tc(s.PasT);
    const Ta a0 = Ta(s.Amin), a1 = Ta(s.Amax), pa = Ta(s.PasA);
    if (!loopAllowed<Tc>(c, s.Tmin, s.Tmax, s.PasT, QStringLiteral("t"))
        || !loopAllowed<Ta>(c, s.Amin, s.Amax, s.PasA, QStringLiteral("a")))
        return;
    // Every (a, t) once, or twice when both families of curves are drawn.
    const double families = s.OrdreBoucles == 2 || s.OrdreBoucles == 3 ? 2 : 1;
    if (!workAllowed(c, families * valueCount(t0, t1, pt) * valueCount(a0, a1, pa)))
        return;

    if (c.capture)
        c.capture->expect(c.expectedPoints);

    // The values of t and of a as their loops give them, and the curves in
    // the order they are drawn: one in t for each a, one in a for each t,
    // with their colours.
    std::vector<double> ts, as;
    forEachValue<Tc>(t0, t1, pt, [&](Tc t) {
        ts.push_back(double(t));
        return true;
    });
    forEachValue<Ta>(a0, a1, pa, [&](Ta a) {
        as.push_back(double(a));
        return true;
    });
    struct Curve {
        CurveKind kind;
        std::int32_t index;
        double fixed; // its a (a curve in t) or its t (a curve in a)
        Colour colour;
    };
    std::vector<Curve> curves;
    {
        Colour colour = s.CouleurCourante;
        int k = 0;
        const auto add = [&](CurveKind kind, const std::vector<double>& fixedValues) {
            for (std::size_t i = 0; i < fixedValues.size(); ++i) {
                if (s.Moirure) {
                    ++k;
                    if (k == 16)
                        k = 2;
                    colour = Palette[std::size_t(k)];
                }
                curves.push_back({kind, std::int32_t(i), fixedValues[i], colour});
            }
        };
        switch (s.OrdreBoucles) {
        case 1:
            add(CurveKind::InA, ts);
            break;
        case 2:
        case 3: {
            const bool twoColours = s.OrdreBoucles == 3 && !s.Moirure;
            if (twoColours)
                colour = colours::Red;
            add(CurveKind::InA, ts);
            if (twoColours)
                colour = colours::Green;
            add(CurveKind::InT, as);
            break;
        }
        default:
            add(CurveKind::InT, as);
            break;
        }
    }
    const auto valuesOf = [&](const Curve& q) -> const std::vector<double>& {
        return q.kind == CurveKind::InT ? ts : as;
    };
    const auto pointOf = [&](PlotState& v, const Curve& q, double u) {
        const double a = q.kind == CurveKind::InT ? q.fixed : u;
        const double t = q.kind == CurveKind::InT ? u : q.fixed;
        v.ParamA = a;
        v.ParamT = t;
        if (polar)
            pointpolat(v, c.f, a, t);
        else
            pointat(v, c.f, a, t);
    };

    // The points of the family are evaluated in blocks, on one thread or on
    // several, and go through the pipeline in order, by one walk. Large
    // families on every core: blocks of whole curves evaluated and walked in
    // one pass by the workers into lists (a curve starts with the pen
    // lifted: what it draws does not depend on the curves before), then
    // handed to the surface here in order, the progress and the cancel
    // counted as the points one by one give them. When the workers draw no
    // lists (workersDrawLists) they only evaluate, and the points are walked
    // here with the state as it is.
    constexpr std::int64_t PerBlock = FamilyPointsPerBlock;
    const unsigned threads = PointPipeline::threadsFor(c, FamilySmallTrace, PerBlock);
    // A block of lists holds whole curves: with long curves fewer blocks
    // are in flight, so that they hold a few tens of megabytes at most;
    // when two blocks would take more, the blocks are parts of curves
    // drawn here point by point.
    const std::size_t longest = std::max(ts.size(), as.size());
    const std::size_t bytesPerBlock =
        (std::size_t(PerBlock) + longest)
        * (5 * sizeof(double) + (c.capture ? CaptureLog::BytesPerPoint : 0));
    constexpr std::size_t Memory = std::size_t(32) << 20;
    const bool longCurves = bytesPerBlock > Memory;
    const bool lists = workersDrawLists(s, threads) && curves.size() >= 2 && !longCurves;

    struct FamilyBlock {
        // Its curves; with lists whole ones, otherwise from point from of
        // the first one on, and the last one maybe in part.
        std::size_t first = 0, end = 0;
        std::size_t from = 0;
        std::int64_t start = 0; // points of the trace before it
        std::int64_t points = 0;
        DrawnBlock d;
        std::vector<double> xyz; // its points, when evaluated ahead (evaluated)
        bool evaluated = false;
        std::int32_t marks = 0; // the marking count at its start
    };
    std::vector<FamilyBlock> blocks(
        lists ? std::clamp<std::size_t>(Memory / bytesPerBlock, 2, PointPipeline::placesFor(threads))
              : PointPipeline::placesFor(threads));
    std::vector<PlotState> views(threads, s);
    const std::int64_t firstPoint = c.points;
    const bool recording = c.capture != nullptr;
    std::int64_t markCount = 0; // marking count at the start of the next block (cartesian)
    PointPipeline pipe(c);

    // f(q, u, value) for the first end points of k in order (all of them
    // without end), the u-th value of its curve q; stops when f returns
    // false, and returns false then.
    const auto eachPoint = [&](const FamilyBlock& k, auto&& f, std::int64_t end = -1) {
        std::int64_t left = end < 0 ? k.points : std::min(end, k.points);
        std::size_t u = k.from;
        for (std::size_t n = k.first; left > 0 && n < curves.size(); ++n, u = 0) {
            const Curve& q = curves[n];
            const std::vector<double>& vs = valuesOf(q);
            for (; u < vs.size() && left > 0; ++u, --left)
                if (!f(q, u, vs[u]))
                    return false;
        }
        return true;
    };
    // The points of k evaluated into k.xyz, with the state v.
    const auto evaluateBlock = [&](FamilyBlock& k, PlotState& v) {
        k.xyz.resize(3 * std::size_t(k.points));
        double* p = k.xyz.data();
        eachPoint(k, [&](const Curve& q, std::size_t, double u) {
            pointOf(v, q, u);
            p[0] = v.PointX;
            p[1] = v.PointY;
            p[2] = v.PointZ;
            p += 3;
            return true;
        });
        k.evaluated = true;
    };
    // The first end points of k, evaluated (taken from k.xyz when the block
    // was evaluated ahead, otherwise computed here with the state of p),
    // projected and run through the pipeline p in order, marked by its
    // count, which goes on from where it is. The start of a curve: the pen
    // lifted, and in cartesian coordinates the previous point put far away;
    // in polar ones the marking count starts again.
    // The points of a block as the pipeline walks them, curve after curve.
    struct Points : PointSource {
        const FamilyBlock& k;
        const std::vector<Curve>& curves;
        decltype(valuesOf)& values;
        decltype(pointOf)& pointAt;
        bool polar;
        std::size_t n, u; // the curve of the next point, and its place along it
        const double* xyz;

        // A curve, or what is left of it; it starts with its first point.
        std::int64_t span(std::int64_t i, bool& starts, CurveStart& start) const
        {
            const Curve& q = curves[n];
            const std::int64_t end = i + std::int64_t(values(q).size() - u);
            starts = u == 0;
            if (!starts)
                return end;
            start.kind = q.kind;
            start.index = q.index;
            start.colour = q.colour;
            start.resetsPrevious = !polar;
            start.restartsMarks = polar;
            start.setsColour = true;
            return end;
        }
        PointCarries place(std::int64_t, PlotState& v)
        {
            const Curve& q = curves[n];
            const std::vector<double>& vs = values(q);
            const double value = vs[u];
            if (xyz) {
                v.ParamA = q.kind == CurveKind::InT ? q.fixed : value;
                v.ParamT = q.kind == CurveKind::InT ? value : q.fixed;
                v.PointX = xyz[0];
                v.PointY = xyz[1];
                v.PointZ = xyz[2];
                xyz += 3;
            } else {
                pointAt(v, q, value);
            }
            if (++u == vs.size()) {
                ++n;
                u = 0;
            }
            PointCarries r;
            r.colour = v.CouleurCourante;
            return r;
        }
    };
    const auto walk = [&](PointPipeline& p, const FamilyBlock& k, std::int64_t end) {
        Points points{{}, k, curves, valuesOf, pointOf, polar, k.first, k.from,
                      k.evaluated ? k.xyz.data() : nullptr};
        return p.walk(points, 0, std::min(end, k.points));
    };

    // On a worker: the points of the block evaluated, and with lists drawn
    // into its list in the same pass.
    const auto evaluate = [&](FamilyBlock& k, unsigned worker) {
        PlotState& view = views[worker];
        k.evaluated = false;
        if (!lists)
            return evaluateBlock(k, view);
        drawIntoList(k.d, view, firstPoint + k.start, 0, k.points, recording,
                     [&](PointPipeline& p) {
                         p.setMarkCount(k.marks);
                         walk(p, k, k.points);
                     });
    };

    // The block drawn here, in order: from its list, or point by point
    // without lists or when its list could not take what the pipeline drew.
    const auto take = [&](FamilyBlock& k) {
        return traceBlock(
            pipe, lists ? &k.d : nullptr, k.points,
            [&](std::int64_t end) {
                // The lists leave the marking count behind.
                if (lists)
                    pipe.setMarkCount(k.marks);
                return walk(pipe, k, end);
            },
            nullptr,
            [&](const DrawnBlock::Step& e) {
                // The last point where the block stops.
                std::int64_t before = 0;
                std::size_t n = k.first;
                while (n + 1 < k.end && before + std::int64_t(valuesOf(curves[n]).size()) < e.end) {
                    before += std::int64_t(valuesOf(curves[n]).size());
                    ++n;
                }
                const Curve& q = curves[n];
                const auto& vs = valuesOf(q);
                const std::int64_t last = std::clamp<std::int64_t>(
                    e.end - before - 1, 0, std::int64_t(vs.size()) - 1);
                s.ParamA = q.kind == CurveKind::InT ? q.fixed : vs[std::size_t(last)];
                s.ParamT = q.kind == CurveKind::InT ? vs[std::size_t(last)] : q.fixed;
                s.CouleurCourante = q.colour;
            });
    };

    std::int64_t start = 0;
    std::size_t nextCurve = 0, along = 0;
    const auto fill = [&](FamilyBlock& k) {
        std::size_t& n = nextCurve;
        std::size_t& u = along;
        if (n >= curves.size())
            return false;
        k.first = n;
        k.from = u;
        k.start = start;
        k.points = 0;
        k.marks = polar ? 0 : std::int32_t(markCount % MarkPeriod);
        if (lists) {
            while (n < curves.size() && (k.points < PerBlock || n == k.first)) {
                k.points += std::int64_t(valuesOf(curves[n]).size());
                ++n;
            }
        } else {
            while (n < curves.size() && k.points < PerBlock) {
                const std::size_t size = valuesOf(curves[n]).size();
                const std::size_t taken =
                    std::min<std::size_t>(size - u, std::size_t(PerBlock - k.points));
                k.points += std::int64_t(taken);
                u += taken;
                if (u == size) {
                    ++n;
                    u = 0;
                }
            }
        }
        k.end = n;
        start += k.points;
        markCount += k.points;
        return true;
    };
    PointPipeline::runBlocks(blocks, threads, fill, evaluate, take);
}

} // namespace

void surfaceat(TraceContext& c)
{
    famille<float, double>(c, false);
}

void surfacepolaire(TraceContext& c)
{
    famille<double, float>(c, true);
}

} // namespace kal
