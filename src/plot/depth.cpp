#include "plot/depth.h"

#include "definitions/kinds.h"
#include "plot/pipeline.h"
#include "plot/pointcache.h"
#include "plot/recordingsurface.h"
#include "plot/workers.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace kal {

// ---------------------------------------------------------------------------
// Recording

void DepthScene::clear()
{
    grids_.clear();
    runs_.clear();
    dots_.clear();
    lines_.clear();
    marks_.clear();
    tangents_.clear();
    anchors_.clear();
    penDown_ = false;
}

DepthScene::Decorations DepthScene::decorations(const PlotState& s)
{
    Decorations d;
    d.tangentColour = s.CouleurTang;
    d.halfTangent = s.DemiTangente;
    const KindFacts* kind = kindFacts(s.CodeCourbe);
    d.radius = s.AvecRayon == 1 && kind && kind->drawsRadius;
    d.radiusColour = Colour(s.CouleurRayon);
    const Flag flags[6] = {s.ProjOx, s.ProjOy, s.ProjOz, s.ProjXOy, s.ProjXOz, s.ProjYOz};
    const Colour colours[6] = {s.TraitProjOx,  s.TraitProjOy,  s.TraitProjOz,
                                s.TraitProjXOy, s.TraitProjXOz, s.TraitProjYOz};
    for (int i = 0; i < 6; ++i) {
        d.projections[i] = flags[i] == 1;
        d.projectionColours[i] = colours[i];
    }
    d.continuous = s.TraceContinu == 1;
    return d;
}

namespace {

double distanceBetween(const Vec3& a, const Vec3& b)
{
    return std::sqrt(carrenorme(a.x - b.x, a.y - b.y, a.z - b.z));
}

// Whether the lines of points first(k) .. last(k), k < n, close: on every
// line whose ends are defined the last point is no farther from the first
// one than about a step.
template <class P, class D, class A>
bool closesOnItself(const DepthScene::Grid& g, int n, P firstOf, D lastOf, A beforeLastOf)
{
    int seen = 0;
    for (int k = 0; k < n; ++k) {
        const std::size_t p = firstOf(k), q = lastOf(k), r = beforeLastOf(k);
        if (!g.defined(p) || !g.defined(q) || !g.defined(r))
            continue;
        const double step = distanceBetween(g.points[q], g.points[r]);
        if (!(distanceBetween(g.points[p], g.points[q]) <= 1.5 * step + 1e-12))
            return false;
        ++seen;
    }
    return seen > 0;
}

} // namespace

void DepthScene::findWrapping(Grid& g)
{
    const std::size_t c = std::size_t(g.cols);
    if (g.cols >= 3)
        g.wrapCols = closesOnItself(
            g, g.rows, [&](int i) { return std::size_t(i) * c; },
            [&](int i) { return std::size_t(i) * c + c - 1; },
            [&](int i) { return std::size_t(i) * c + c - 2; });
    if (g.rows >= 3)
        g.wrapRows = closesOnItself(
            g, g.cols, [&](int j) { return std::size_t(j); },
            [&](int j) { return std::size_t(g.rows - 1) * c + std::size_t(j); },
            [&](int j) { return std::size_t(g.rows - 2) * c + std::size_t(j); });
}

void DepthScene::addTrace(const CapturedTrace& t, const Decorations& d, CapturedTrace* consumed)
{
    const auto isFamily = [](CurveKind k) { return k == CurveKind::InT || k == CurveKind::InA; };
    const auto& curves = t.curves();
    const auto firstFamily = std::find_if(curves.begin(), curves.end(),
                                       [&](const CapturedCurve& cu) { return isFamily(cu.kind); });
    // The points are given back as the grid takes them only when nothing
    // reads them afterwards: no curve but the families', no decorations.
    const bool decorated = d.radius || t.probeCount() > 0
        || std::any_of(std::begin(d.projections), std::end(d.projections), [](bool b) { return b; });
    if (consumed
        && (decorated || !std::all_of(curves.begin(), curves.end(),
                                      [&](const CapturedCurve& cu) { return isFamily(cu.kind); })))
        consumed = nullptr;
    if (firstFamily != curves.end() && grids_.size() < 65535) {
        const CurveKind rowKind = firstFamily->kind;
        Grid g;
        for (const CapturedCurve& cu : curves)
            if (cu.kind == rowKind && cu.index >= 0) {
                g.rows = std::max(g.rows, cu.index + 1);
                g.cols = std::max(g.cols, int(cu.along + cu.count));
            }
        // A grid holds each of its points once: anything larger is not one.
        const double size = double(g.rows) * double(g.cols);
        if (g.rows > 0 && g.cols > 0 && size <= 2.0 * double(t.size()) + 16) {
            const std::size_t n = std::size_t(size);
            g.points.reset(static_cast<Vec3*>(std::calloc(n, sizeof(Vec3))));
            if (!g.points)
                throw std::bad_alloc();
            g.definedBits.assign((n + 63) / 64, 0);
            g.rowColours.assign(std::size_t(g.rows), 0);
            std::vector<Colour> columnColours(std::size_t(g.cols), 0);
            bool otherFamily = false;
            std::size_t trimmed = 0;
            for (const CapturedCurve& cu : curves) {
                if (!isFamily(cu.kind) || cu.index < 0)
                    continue;
                if (cu.kind != rowKind) {
                    if (cu.index < g.cols && !cu.continues)
                        columnColours[std::size_t(cu.index)] = cu.colour;
                    otherFamily = true;
                    continue;
                }
                if (!cu.continues)
                    g.rowColours[std::size_t(cu.index)] = cu.colour;
                for (std::uint32_t i = 0; i < cu.count; ++i) {
                    const CapturedPoint p = t.point(cu.first + i);
                    const std::size_t k = std::size_t(cu.index) * std::size_t(g.cols) + cu.along + i;
                    g.points[k] = {p.x, p.y, p.z};
                    const std::uint64_t bit = std::uint64_t(1) << (k & 63);
                    if (isDefined(p.x, p.y, p.z))
                        g.definedBits[k >> 6] |= bit;
                    else
                        g.definedBits[k >> 6] &= ~bit;
                }
                if (consumed) {
                    consumed->releaseBefore(cu.first + cu.count);
#ifdef __GLIBC__
                    // The blocks given back lie among other allocations:
                    // without this their pages stay with the process until
                    // the end.
                    constexpr std::size_t TrimEvery = std::size_t(1) << 19; // points
                    if (cu.first + cu.count >= trimmed + TrimEvery) {
                        malloc_trim(0);
                        trimmed = cu.first + cu.count;
                    }
#endif
                }
            }
            if (otherFamily)
                g.colColours = std::move(columnColours);
            findWrapping(g);
            grids_.push_back(std::move(g));
#ifdef __GLIBC__
            if (consumed)
                malloc_trim(0);
#endif
        }
    }
    for (const CapturedCurve& cu : curves) {
        if (isFamily(cu.kind))
            continue;
        if (!cu.continues)
            liftPen();
        for (std::uint32_t i = 0; i < cu.count; ++i) {
            const CapturedPoint p = t.point(cu.first + i);
            if (p.liftBefore)
                liftPen();
            if (!isDefined(p.x, p.y, p.z)) {
                liftPen();
            } else if (p.thick && !d.continuous) {
                dot(p.x, p.y, p.z, cu.colour);
            } else if (p.thick) {
                // The continuous trace joins the points of a cloud row; the
                // first one of a run is set as a dot.
                if (!penDown_)
                    dot(p.x, p.y, p.z, cu.colour);
                curvePoint(p.x, p.y, p.z, cu.colour, true);
            } else {
                curvePoint(p.x, p.y, p.z, cu.colour);
            }
        }
    }
    liftPen();

    // The decorations of the marked points, the probes taken in point order.
    const bool projections = std::any_of(std::begin(d.projections), std::end(d.projections),
                                         [](bool b) { return b; });
    if (!d.radius && !projections && t.probeCount() == 0)
        return;
    std::size_t probeIndex = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const CapturedPoint p = t.point(i);
        const Vec3 q{p.x, p.y, p.z};
        if (p.hasProbe) {
            const Vec3 probe = t.probe(probeIndex++);
            if (p.marked && isDefined(p.x, p.y, p.z))
                tangent(q, probe, d.halfTangent, d.tangentColour);
        }
        if (!p.marked || !isDefined(p.x, p.y, p.z))
            continue;
        if (d.radius)
            line(q, Vec3{}, d.radiusColour, OfMarkedPoint);
        if (projections)
            for (int k = 0; k < 6; ++k)
                if (d.projections[k])
                    line(q, projectionFoot(q, k), d.projectionColours[k],
                         Dotted | OfMarkedPoint | FootCircle);
    }
}

Vec3 DepthScene::projectionFoot(const Vec3& p, int k)
{
    switch (k) {
    case 0: return {p.x, 0, 0};
    case 1: return {0, p.y, 0};
    case 2: return {0, 0, p.z};
    case 3: return {p.x, p.y, 0};
    case 4: return {p.x, 0, p.z};
    default: return {0, p.y, p.z};
    }
}

void DepthScene::projectionLines(const PlotState& s, const Vec3& p, bool ofMarkedPoint)
{
    const Decorations d = decorations(s);
    const std::uint8_t flags = Dotted | FootCircle | (ofMarkedPoint ? OfMarkedPoint : 0);
    for (int k = 0; k < 6; ++k)
        if (d.projections[k])
            line(p, projectionFoot(p, k), d.projectionColours[k], flags);
}

void DepthScene::line(const Vec3& a, const Vec3& b, Colour c, std::uint8_t flags)
{
    if (isDefined(a.x, a.y, a.z) && isDefined(b.x, b.y, b.z))
        lines_.push_back({a, b, c, flags});
}

void DepthScene::anchorText(const Vec3& p)
{
    if (flat_ && isDefined(p.x, p.y, p.z))
        anchors_.push_back({p, flat_->ops().size()});
}

void DepthScene::mark(const Vec3& p, double radius, Colour c)
{
    if (isDefined(p.x, p.y, p.z))
        marks_.push_back({p, radius, c});
}

void DepthScene::tangent(const Vec3& p, const Vec3& q, double half, Colour c)
{
    if (isDefined(p.x, p.y, p.z) && isDefined(q.x, q.y, q.z))
        tangents_.push_back({p, q, half, c});
}

void DepthScene::curvePoint(double x, double y, double z, Colour c, bool cloud)
{
    if (!penDown_ || runs_.empty()) {
        runs_.push_back({{}, c, cloud});
        penDown_ = true;
    } else if (runs_.back().colour != c) {
        // The curve goes on in another colour, from its last point.
        const Vec3 last = runs_.back().points.back();
        runs_.push_back({{last}, c, cloud});
    }
    runs_.back().points.push_back({x, y, z});
}

void DepthScene::dot(double x, double y, double z, Colour c)
{
    dots_.push_back({{x, y, z}, c});
}

// ---------------------------------------------------------------------------
// Drawing

int DepthScene::workThreads() const
{
    return std::clamp(threads_ > 0 ? threads_ : int(availableCores()), 1, 64);
}

void DepthScene::runPieces(std::size_t count, const PieceJob& job)
{
    const int threads = int(std::min<std::size_t>(std::size_t(workThreads()), count));
    if (threads <= 1) {
        for (std::size_t i = 0; i < count; ++i)
            job(i, 0);
        return;
    }
    std::atomic<std::size_t> next{0};
    team().run([&](int thread) {
        for (std::size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < count;)
            job(i, thread);
    });
}

struct DepthScene::Turn {
    std::atomic<std::size_t> next{0};
    std::size_t count = 0;
    const PieceJob* job = nullptr;
    WorkerTeam::Job work;
    bool started = false;
};

DepthScene::DepthScene() = default;
DepthScene::~DepthScene() = default;

WorkerTeam& DepthScene::team()
{
    const int helpers = workThreads() - 1;
    if (!team_ || team_->helpers() != helpers)
        team_ = std::make_unique<WorkerTeam>(helpers);
    return *team_;
}

void DepthScene::startPieces(std::size_t count, const PieceJob& job)
{
    if (workThreads() <= 1 || count == 0) {
        for (std::size_t i = 0; i < count; ++i)
            job(i, 0);
        return;
    }
    if (!turn_)
        turn_ = std::make_unique<Turn>();
    Turn& t = *turn_;
    t.next = 0;
    t.count = count;
    t.job = &job;
    t.work = [&t](int thread) {
        for (std::size_t i; (i = t.next.fetch_add(1, std::memory_order_relaxed)) < t.count;)
            (*t.job)(i, thread);
    };
    t.started = true;
    team().start(t.work);
}

void DepthScene::finishPieces()
{
    if (turn_ && turn_->started) {
        turn_->started = false;
        team_->wait();
    }
}

namespace {

enum Kind : std::uint8_t { Face, Edge, Segment, Point, LinePiece, Ring, TangentSegment };

int red(Colour c) { return int(std::uint32_t(c) & 0xff); }
int green(Colour c) { return int((std::uint32_t(c) >> 8) & 0xff); }
int blue(Colour c) { return int((std::uint32_t(c) >> 16) & 0xff); }
// x rounded to the nearest integer, halves away from zero, within 0 .. 255
// (NaN as 0): lround and a clamp, without the library call a face would
// pay several times.
inline int toByte(double x)
{
    if (!(x >= 0.5))
        return 0;
    if (x >= 255)
        return 255;
    return int(x + 0.5);
}

Colour rgb(double r, double g, double b)
{
    return Colour(toByte(r) + 256 * toByte(g) + 65536 * toByte(b));
}

// The mix of a and b: a at 0, b at 1.
Colour mix(Colour a, Colour b, double f)
{
    return rgb(red(a) + (red(b) - red(a)) * f, green(a) + (green(b) - green(a)) * f,
               blue(a) + (blue(b) - blue(a)) * f);
}

Colour darkened(Colour c, double f)
{
    return rgb(red(c) * f, green(c) * f, blue(c) * f);
}

constexpr double Ambient = 0.25;
// The curves over a shaded surface: its own light, darker.
constexpr double LineOnShaded = 0.6;
constexpr double LineLightSteps = 6;
// How much of the way to the background the farthest cloud point goes.
constexpr double CloudHaze = 0.7;
// Faces a sample of faceSamples stands for.
constexpr std::size_t SampleStep = 32;
// Up to this many points the scene keeps them projected.
constexpr std::size_t KeptProjections = std::size_t(1) << 18;
constexpr std::size_t KeptProjectionsOnOneThread = std::size_t(1) << 21;
// Below this many faces the drawing runs on the calling thread alone.
constexpr std::size_t SmallScene = 65536;

// The light l of a face taken to its step, for the curves over it: as
// std::round(l * LineLightSteps) / LineLightSteps, to the last bit, without
// the library call an edge would pay (a light lies within 0 .. 1).
inline float lightStep(double l)
{
    const double x = l * LineLightSteps;
    if (!(x >= 0 && x < 1e9))
        return float(std::round(x) / LineLightSteps);
    // x - whole is exact: whole is x without its fraction.
    double whole = double(int(x));
    if (x - whole >= 0.5)
        whole += 1;
    return float(whole / LineLightSteps);
}

// The order of the keys below is the drawing order: from the farthest to
// the nearest item, and at equal distance by kind.
inline std::uint32_t sortKey(float distance)
{
    const float f = distance + 0.0f; // -0 as 0
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    // Ascending as the floats, then reversed.
    u = (u & 0x80000000u) ? ~u : (u | 0x80000000u);
    return ~u;
}

// The distance whose order value is k (sortKey(keyOf(k)) == k; -0 comes
// back as 0).
inline float keyOf(std::uint32_t k)
{
    std::uint32_t u = ~k;
    u = (u & 0x80000000u) ? (u & 0x7fffffffu) : ~u;
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

struct Painter {
    const PlotState& s;
    DepthScene& scene;
    Surface& out;
    Band band;
    bool shaded;
    // Whether the surface smooths the outline of the faces (else it is not
    // looked for).
    bool smooth;
    Colour background;
    // The projection's work for this view, taken once for all the points.
    ViewCache& view;
    // The largest jump between two joined points, across and down (as
    // sautpermis).
    double jumpX, jumpY;

    Painter(const PlotState& st, DepthScene& sc, Surface& o)
        : s(st), scene(sc), out(o), band(visibleBand(st)),
          shaded(st.Rendering == SurfaceRendering::Shaded), smooth(o.smoothsOutlines()),
          background(st.CouleurFond), view(currentView(st)), jumpX(0.5 * st.LargeurDessin),
          jumpY(0.5 * st.HauteurDessin)
    {
    }

    DepthScene::Projected project(const Vec3& p, bool defined) const
    {
        DepthScene::Projected q{0, 0, DepthScene::Projected::Hidden};
        if (!defined || !isDefined(p.x, p.y, p.z))
            return q;
        if (!projette(view.p, p.x, p.y, p.z, q.X, q.Y))
            return q;
        if (pointvalide(view, q.X, q.Y, p.x, p.y, p.z))
            q.depth = eyeDepth(view.p, p.x, p.y, p.z);
        return q;
    }
    // Point k of grid g (one of the scene's), projected.
    DepthScene::Projected at(const DepthScene::Grid& g, std::size_t k) const
    {
        if (onlyGridKept)
            return onlyGridKept[k];
        if (projectedKept)
            return scene.projectedGrids[std::size_t(&g - scene.grids().data())][k];
        return project(g.points[k], g.defined(k));
    }
    // Whether the points are projected once, kept in projectedGrids; those
    // of the only grid, when there is one.
    bool projectedKept = false;
    const DepthScene::Projected* onlyGridKept = nullptr;

    bool joinable(const DepthScene::Projected& a, const DepthScene::Projected& b) const
    {
        return a.ok() && b.ok() && !(std::abs(b.X - a.X) > jumpX) && !(std::abs(b.Y - a.Y) > jumpY);
    }

    void stroke(const DepthScene::Projected& a, const DepthScene::Projected& b, Colour c) const
    {
        double x0 = a.X, y0 = a.Y, x1 = b.X, y1 = b.Y;
        if (clipSegment(band, x0, y0, x1, y1))
            out.segment(x0, y0, x1, y1, c);
    }

    // The four corners of face (i, j): (i, j), (i, j + 1), (i + 1, j + 1),
    // (i + 1, j), the last row and column joining the first ones when the
    // surface closes.
    static void corners(const DepthScene::Grid& g, int i, int j, std::size_t k[4])
    {
        const int in = i + 1 == g.rows ? 0 : i + 1, jn = j + 1 == g.cols ? 0 : j + 1;
        const std::size_t c = std::size_t(g.cols);
        k[0] = std::size_t(i) * c + std::size_t(j);
        k[1] = std::size_t(i) * c + std::size_t(jn);
        k[2] = std::size_t(in) * c + std::size_t(jn);
        k[3] = std::size_t(in) * c + std::size_t(j);
    }

    // The place of face (fi, fj) of grid gi in the drawing order (taken
    // round when the surface closes) as a number that grows along it, 1 +
    // (sortKey << 32 | its number); 0 when there is no such face or it is
    // not drawn.
    [[gnu::always_inline]] std::uint64_t rankOf(std::size_t gi, int fi, int fj) const
    {
        const DepthScene::Grid& g = scene.grids()[gi];
        // fi, fj are at most one face off the grid.
        const int fr = g.faceRows(), fc = g.faceCols();
        if (unsigned(fi) < unsigned(fr) && unsigned(fj) < unsigned(fc))
            return faceRank(scene.faceOffsets[gi]
                            + std::uint32_t(std::size_t(fi) * std::size_t(fc) + std::size_t(fj)));
        if (g.wrapRows)
            fi = fi < 0 ? fi + fr : fi >= fr ? fi - fr : fi;
        if (g.wrapCols)
            fj = fj < 0 ? fj + fc : fj >= fc ? fj - fc : fj;
        if (fi < 0 || fj < 0 || fi >= fr || fj >= fc)
            return 0;
        const std::uint32_t id
            = scene.faceOffsets[gi] + std::uint32_t(std::size_t(fi) * std::size_t(fc) + std::size_t(fj));
        return faceRank(id);
    }
    std::uint64_t faceRank(std::uint32_t id) const
    {
        if (ranksKept)
            return scene.faceRanks[id];
        const float key = scene.faceKeys[id];
        if (key != key)
            return 0;
        return ((std::uint64_t(sortKey(key)) << 32) | id) + 1;
    }

    // The cosine between the normal of face (i, j) and the eye.
    double cosine(const DepthScene::Grid& g, int i, int j) const
    {
        std::size_t k[4];
        corners(g, i, j, k);
        const Vec3 &p00 = g.points[k[0]], &p01 = g.points[k[1]], &p11 = g.points[k[2]],
                   &p10 = g.points[k[3]];
        const Vec3 d1{p11.x - p00.x, p11.y - p00.y, p11.z - p00.z};
        const Vec3 d2{p01.x - p10.x, p01.y - p10.y, p01.z - p10.z};
        const Vec3 n = vectoriel(d1, d2);
        const Vec3 l{s.Xviseur - (p00.x + p11.x) / 2, s.Yviseur - (p00.y + p11.y) / 2,
                     double(s.Zviseur) - (p00.z + p11.z) / 2};
        const double nn = std::sqrt(carrenorme(n.x, n.y, n.z)) * std::sqrt(carrenorme(l.x, l.y, l.z));
        const double c = nn > 0 ? std::abs(n.x * l.x + n.y * l.y + n.z * l.z) / nn : 1;
        return std::isfinite(c) ? std::min(c, 1.0) : 1;
    }
    double light(const DepthScene::Grid& g, int i, int j) const
    {
        if (lightsKept)
            return scene.faceLights[(onlyGridKept ? 0
                                                  : scene.faceOffsets[std::size_t(&g - scene.grids().data())])
                                    + std::size_t(i) * std::size_t(g.faceCols()) + std::size_t(j)];
        return Ambient + (1 - Ambient) * cosine(g, i, j);
    }
    // Whether the light of every face drawn is kept in faceLights, the
    // place of every face in faceRanks, the light of every edge of a face
    // in edgeLights.
    bool lightsKept = false, ranksKept = false, edgeLightsKept = false;

    Colour visible(Colour c) const
    {
        return (c & 0xffffff) == (background & 0xffffff) ? complement(c) : c;
    }

    // The sides of face (i, j), of place rank in the drawing order, on the
    // outline of the surface as drawn (bit s: side s, from corner s to the
    // next one, as corners numbers them): those across which no face is
    // drawn, and those where the surface folds (the face across turns the
    // other way on the picture, lying on the same side of their common side)
    // when that face is drawn before this one: the later of the two covers
    // the pixels along the fold, and smooths it once. Across the other sides
    // a face fills up to the side.
    std::uint32_t outline(std::size_t gi, int i, int j, std::uint64_t rank,
                          const DepthScene::Projected pr[4]) const
    {
        const DepthScene::Grid& g = scene.grids()[gi];
        const int fr = g.faceRows(), fc = g.faceCols();
        static constexpr int Di[4] = {-1, 0, 1, 0}, Dj[4] = {0, 1, 0, -1};
        std::uint32_t sides = 0;
        for (int side = 0; side < 4; ++side) {
            int fi = i + Di[side], fj = j + Dj[side];
            const std::uint64_t r = rankOf(gi, fi, fj);
            if (r == 0) {
                sides |= 1u << side;
                continue;
            }
            if (r > rank)
                continue; // drawn after this face: it smooths a fold itself
            fi = fi < 0 ? fi + fr : fi >= fr ? fi - fr : fi;
            fj = fj < 0 ? fj + fc : fj >= fc ? fj - fc : fj;
            std::size_t m[4];
            corners(g, fi, fj, m);
            // Side s from p to q; this face's next corner beyond q, and the
            // face's across corner s, which is not on the side either.
            const DepthScene::Projected &p = pr[side], &q = pr[(side + 1) & 3],
                                        &here = pr[(side + 2) & 3];
            const DepthScene::Projected there = at(g, m[side]);
            const double ex = q.X - p.X, ey = q.Y - p.Y;
            const double a = ex * (here.Y - p.Y) - ey * (here.X - p.X);
            const double b = ex * (there.Y - p.Y) - ey * (there.X - p.X);
            if (!(a * b < 0))
                sides |= 1u << side;
        }
        return sides;
    }

    // What drawing a face hands to the surface.
    struct FaceCall {
        double xs[4], ys[4];
        Colour colour;
        std::uint32_t sides;
    };
    void prepareFace(std::uint32_t id, FaceCall& call) const
    {
        const std::size_t gi = gridOfFace(id);
        const DepthScene::Grid& g = scene.grids()[gi];
        const std::uint32_t index = id - scene.faceOffsets[gi];
        const int fc = g.faceCols();
        const int i = int(index / std::uint32_t(fc)), j = int(index - std::uint32_t(i * fc));
        std::size_t k[4];
        corners(g, i, j, k);
        const DepthScene::Projected pr[4] = {at(g, k[0]), at(g, k[1]), at(g, k[2]), at(g, k[3])};
        for (int c = 0; c < 4; ++c) {
            call.xs[c] = pr[c].X;
            call.ys[c] = pr[c].Y;
        }
        call.sides = smooth ? outline(gi, i, j, faceRank(id), pr) : 0;
        call.colour = shaded ? darkened(visible(g.rowColours[std::size_t(i)]), light(g, i, j))
                             : background;
    }
    void draw(const FaceCall& call) const
    {
        out.polygonInSurface(call.xs, call.ys, 4, call.colour, call.sides);
    }

    std::size_t gridOfFace(std::uint32_t id) const
    {
        const auto& o = scene.faceOffsets;
        if (o.size() == 2)
            return 0;
        return std::size_t(std::upper_bound(o.begin(), o.end(), id) - o.begin()) - 1;
    }
    std::size_t gridOfEdge(std::uint32_t id) const
    {
        const auto& o = scene.edgeOffsets;
        if (o.size() == 2)
            return 0;
        return std::size_t(std::upper_bound(o.begin(), o.end(), id) - o.begin()) - 1;
    }

    // The colour of a curve of colour c drawn over a face of light l (its
    // step).
    Colour lineColour(Colour c, float l) const
    {
        return shaded ? darkened(visible(c), double(l) * LineOnShaded) : c;
    }

    // Edge e of grid g (numbered as the Edge items: along the rows, then
    // down the columns): its ends and colour.
    static void ends(const DepthScene::Grid& g, std::uint32_t e, std::size_t& p, std::size_t& q,
                     Colour& c)
    {
        const std::uint32_t n = std::uint32_t(g.rows * g.cols);
        if (e < n) {
            p = e, q = e + 1;
            c = g.rowColours[std::size_t(int(e) / g.cols)];
        } else {
            p = e - n, q = p + std::size_t(g.cols);
            c = g.colColours[p % std::size_t(g.cols)];
        }
    }
    // The two faces edge e of g borders: (ai, aj) and (bi, bj).
    static void borders(const DepthScene::Grid& g, std::uint32_t e, int& ai, int& aj, int& bi,
                        int& bj)
    {
        const std::uint32_t n = std::uint32_t(g.rows * g.cols);
        if (e < n) {
            const int i = int(e) / g.cols, j = int(e) % g.cols;
            ai = i - 1, aj = j, bi = i, bj = j;
        } else {
            const int i = int(e - n) / g.cols, j = int(e - n) % g.cols;
            ai = i, aj = j - 1, bi = i, bj = j;
        }
    }

    // What drawing an edge hands to the surface: its line, cut to the
    // picture, unless it is not seen.
    struct EdgeCall {
        double x0, y0, x1, y1;
        Colour colour;
        bool shown;
    };
    // Edge (place << 32) | number.
    void prepareEdge(std::uint64_t edge, EdgeCall& call) const
    {
        const std::uint32_t id = std::uint32_t(edge);
        const std::size_t gi = gridOfEdge(id);
        const DepthScene::Grid& g = scene.grids()[gi];
        const std::uint32_t index = id - scene.edgeOffsets[gi];
        std::size_t p, q;
        Colour c;
        ends(g, index, p, q, c);
        float l = 1.0f;
        if (edgeLightsKept) {
            l = scene.edgeLights[id];
        } else if (shaded) {
            // The light of the later of the faces it borders.
            int ai, aj, bi, bj;
            borders(g, index, ai, aj, bi, bj);
            const bool first = rankOf(gi, ai, aj) > rankOf(gi, bi, bj);
            int fi = first ? ai : bi, fj = first ? aj : bj;
            const int fr = g.faceRows(), fc = g.faceCols();
            fi = fi < 0 ? fi + fr : fi >= fr ? fi - fr : fi;
            fj = fj < 0 ? fj + fc : fj >= fc ? fj - fc : fj;
            l = lightStep(light(g, fi, fj));
        }
        call.colour = lineColour(c, l);
        const DepthScene::Projected a = at(g, p), b = at(g, q);
        call.x0 = a.X, call.y0 = a.Y, call.x1 = b.X, call.y1 = b.Y;
        call.shown = (band.contains(call.x0, call.y0) && band.contains(call.x1, call.y1))
            || clipSegment(band, call.x0, call.y0, call.x1, call.y1);
    }
    // The edges e .. end - 1, those of one colour in one call.
    void draw(const EdgeCall* e, const EdgeCall* end) const
    {
        constexpr int Buffer = 64;
        double lx[Buffer], ly[Buffer];
        int m = 0;
        Colour current = 0;
        for (; e != end; ++e) {
            if (!e->shown)
                continue;
            if (m > 0 && (e->colour != current || m == Buffer)) {
                out.lines(lx, ly, m, current);
                m = 0;
            }
            current = e->colour;
            lx[m] = e->x0, ly[m++] = e->y0;
            lx[m] = e->x1, ly[m++] = e->y1;
        }
        if (m > 0)
            out.lines(lx, ly, m, current);
    }

    // How many faces come before order value c in the drawing order.
    std::size_t facesBefore(std::uint64_t c) const
    {
        const auto& samples = scene.faceSamples;
        const std::size_t m = std::size_t(std::lower_bound(samples.begin(), samples.end(), c)
                                          - samples.begin());
        if (m == 0)
            return 0;
        const auto& order = scene.faceOrder;
        const auto first = order.begin() + std::ptrdiff_t((m - 1) * SampleStep + 1);
        const auto last = order.begin()
            + std::ptrdiff_t(std::min(order.size(), m * SampleStep));
        return std::size_t(std::partition_point(first, last,
                                                [&](std::uint32_t id) {
                                                    return faceRank(id) - 1 < c;
                                                })
                           - order.begin());
    }
    // The same knowing that at least the first `from` faces come before it.
    std::size_t facesBefore(std::uint64_t c, std::size_t from) const
    {
        const auto& order = scene.faceOrder;
        const auto below = [&](std::uint32_t id) { return faceRank(id) - 1 < c; };
        std::size_t step = 1;
        while (from + step <= order.size() && below(order[from + step - 1])) {
            from += step;
            step *= 2;
        }
        const std::size_t last = std::min(from + step - 1, order.size());
        return std::size_t(std::partition_point(order.begin() + std::ptrdiff_t(from),
                                                order.begin() + std::ptrdiff_t(last), below)
                           - order.begin());
    }
};

// Rows of a grid's points projected, a few at a time, for a thread walking
// down its rows: each row projected once while it is in use.
class ProjectedRows {
public:
    ProjectedRows(const Painter& d, const DepthScene::Grid& g) : d_(d), g_(g) {}
    // Row r (0 <= r < rows) projected, keeping the rows asked for last and
    // the one before it.
    const DepthScene::Projected* row(int r)
    {
        for (Slot& s : slots_)
            if (s.row == r) {
                s.used = ++clock_;
                return s.points.data();
            }
        Slot* oldest = &slots_[0];
        for (Slot& s : slots_)
            if (s.used < oldest->used)
                oldest = &s;
        oldest->row = r;
        oldest->used = ++clock_;
        const std::size_t cols = std::size_t(g_.cols), k0 = std::size_t(r) * cols;
        oldest->points.resize(cols);
        for (std::size_t j = 0; j < cols; ++j)
            oldest->points[j] = d_.at(g_, k0 + j);
        return oldest->points.data();
    }
    // Point k of the grid, projected.
    DepthScene::Projected at(std::size_t k)
    {
        const int r = int(k / std::size_t(g_.cols));
        return row(r)[k - std::size_t(r) * std::size_t(g_.cols)];
    }

private:
    struct Slot {
        int row = -1;
        std::uint64_t used = 0;
        std::vector<DepthScene::Projected> points;
    };
    const Painter& d_;
    const DepthScene::Grid& g_;
    Slot slots_[3];
    std::uint64_t clock_ = 0;
};

// The length of the pieces the lines are cut into: about the size of the
// faces of the scene (the smallest of the mean sizes of its surfaces), 0
// without faces (a line then hides nothing and is hidden by nothing but
// other lines: one piece).
double pieceLength(const DepthScene& scene)
{
    double length = 0;
    for (const DepthScene::Grid& g : scene.grids()) {
        const int fr = g.faceRows(), fc = g.faceCols();
        if (fr <= 0 || fc <= 0)
            continue;
        // A few thousand faces spread over the grid are enough for a mean.
        const std::size_t n = std::size_t(fr) * std::size_t(fc);
        const std::size_t step = std::max<std::size_t>(1, n / 4096);
        double sum = 0;
        std::size_t seen = 0;
        for (std::size_t f = 0; f < n; f += step) {
            std::size_t k[4];
            Painter::corners(g, int(f / std::size_t(fc)), int(f % std::size_t(fc)), k);
            if (!g.defined(k[0]) || !g.defined(k[1]) || !g.defined(k[2]) || !g.defined(k[3]))
                continue;
            const double diag = (distanceBetween(g.points[k[0]], g.points[k[2]])
                                 + distanceBetween(g.points[k[1]], g.points[k[3]])) / 2;
            if (std::isfinite(diag)) {
                sum += diag;
                ++seen;
            }
        }
        if (seen > 0 && sum > 0) {
            const double mean = sum / double(seen);
            length = length > 0 ? std::min(length, mean) : mean;
        }
    }
    return length;
}

// Most pieces a line is cut into.
constexpr int MaxPieces = 512;

// The lines cut in front of the eye and into pieces, the marks and the
// tangents, projected, with their items. They are sorted a little nearer
// than they lie, by half the size of a face: a line drawn on a surface (an
// axis through a saddle, a projection line on a plane) stays over the faces
// it lies on.
void projectDecorations(const Painter& d, DepthScene& scene, std::vector<DepthScene::Item>& items,
                   double size)
{
    const PlotState& s = d.s;
    auto& prl = scene.projectedLines;
    auto& circleList = scene.circles;
    auto& prt = scene.projectedTangents;
    prl.clear();
    circleList.clear();
    prt.clear();
    const auto& lines = scene.lines();
    const auto& marks = scene.marks();
    const auto& tangents = scene.tangents();
    if (lines.empty() && marks.empty() && tangents.empty())
        return;
    const float ahead = float(size / 2);
    // A point where a curve draws it: valid, inside the picture.
    const auto drawable = [&](const Vec3& p, DepthScene::Projected& q) {
        q = d.project(p, true);
        return q.ok() && d.band.contains(q.X, q.Y);
    };
    // A point of its own in front of the eye, projected.
    const auto inFront = [&](const Vec3& p, DepthScene::Projected& q) {
        q = {0, 0, eyeDepth(s, p.x, p.y, p.z)};
        if (!(q.depth >= MinimumDistance && projette(s, p.x, p.y, p.z, q.X, q.Y)
              && std::isfinite(q.X) && std::isfinite(q.Y)))
            q.depth = DepthScene::Projected::Hidden;
        return q.ok();
    };
    // A ring item draws its circles in the order they came (grid: how many).
    const auto circle = [&](const DepthScene::Projected& q, double rayon, Colour c) {
        items.push_back({float(q.depth) - ahead, std::uint32_t(circleList.size()), 1, Ring});
        circleList.push_back({q.X, q.Y, rayon, c});
    };

    for (std::size_t li = 0; li < lines.size(); ++li) {
        const DepthScene::Line& l = lines[li];
        DepthScene::Projected q;
        if ((l.flags & DepthScene::OfMarkedPoint) && !drawable(l.a, q))
            continue;
        // The foot's mark where the foot is seen; the line to it is cut
        // like any other.
        DepthScene::Projected foot;
        const bool footSeen = (l.flags & DepthScene::FootCircle) && inFront(l.b, foot)
            && d.band.contains(foot.X, foot.Y);
        // Cut in front of the eye, as a segment of the wire frame is.
        Vec3 a = l.a, b = l.b;
        const double pa = eyeDepth(s, a.x, a.y, a.z), pb = eyeDepth(s, b.x, b.y, b.z);
        if (!(pa >= MinimumDistance) && !(pb >= MinimumDistance))
            continue;
        const double target = 2 * MinimumDistance;
        const auto pointAt = [&](double t) {
            return Vec3{l.a.x + t * (l.b.x - l.a.x), l.a.y + t * (l.b.y - l.a.y),
                        l.a.z + t * (l.b.z - l.a.z)};
        };
        if (!(pa >= MinimumDistance))
            a = pointAt((target - pa) / (pb - pa));
        else if (!(pb >= MinimumDistance))
            b = pointAt((target - pa) / (pb - pa));
        int n = 1;
        if (size > 0) {
            const double m = std::ceil(distanceBetween(a, b) / size);
            n = std::isfinite(m) ? std::clamp(int(m), 1, MaxPieces) : 1;
        }
        const std::uint32_t start = std::uint32_t(prl.size());
        for (int k = 0; k <= n; ++k) {
            const double t = double(k) / n;
            const Vec3 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
            DepthScene::Projected r{0, 0, eyeDepth(s, p.x, p.y, p.z)};
            if (!projette(s, p.x, p.y, p.z, r.X, r.Y))
                r.depth = DepthScene::Projected::Hidden;
            prl.push_back(r);
        }
        for (std::uint32_t k = start; k + 1 < prl.size(); ++k)
            if (prl[k].ok() && prl[k + 1].ok())
                items.push_back({float((prl[k].depth + prl[k + 1].depth) / 2) - ahead, k,
                                 std::uint32_t(li), LinePiece});
        if (footSeen)
            circle(foot, 20, l.colour);
    }

    // The marks of one point (the rings at the end of an axis) make one
    // item: they are drawn over each other in the order they came.
    for (std::size_t i = 0; i < marks.size();) {
        std::size_t end = i + 1;
        const Vec3& p = marks[i].p;
        while (end < marks.size() && marks[end].p.x == p.x && marks[end].p.y == p.y
               && marks[end].p.z == p.z)
            ++end;
        DepthScene::Projected q;
        if (inFront(p, q)) {
            items.push_back({float(q.depth) - ahead, std::uint32_t(circleList.size()),
                             std::uint32_t(end - i), Ring});
            for (std::size_t k = i; k < end; ++k)
                circleList.push_back({q.X, q.Y, marks[k].radius, marks[k].colour});
        }
        i = end;
    }

    // As the wire frame draws it: through the point, toward the probe.
    for (const DepthScene::Tangent& t : tangents) {
        DepthScene::Projected p, q;
        if (!drawable(t.p, p))
            continue;
        if (!projette(s, t.q.x, t.q.y, t.q.z, q.X, q.Y))
            continue;
        const double angle = p.X == q.X ? 1.5708 : std::atan((p.Y - q.Y) / (p.X - q.X));
        const double dx = std::cos(angle) * t.half, dy = std::sin(angle) * t.half;
        items.push_back({float(p.depth) - ahead, std::uint32_t(prt.size() / 2),
                         std::uint32_t(&t - tangents.data()), TangentSegment});
        prt.push_back({p.X + dx, p.Y + dy, p.depth});
        prt.push_back({p.X - dx, p.Y - dy, p.depth});
    }
}

void drawDecoration(const Painter& d, const DepthScene& scene, const DepthScene::Item& it)
{
    switch (it.kind) {
    case LinePiece: {
        // Each piece on its own, never joined to the one drawn before it:
        // which pieces follow each other in the order depends on everything
        // else in the picture, a piece's pixels do not.
        const DepthScene::Line& l = scene.lines()[it.grid];
        const auto& a = scene.projectedLines[it.index];
        const auto& b = scene.projectedLines[it.index + 1];
        double xs[2] = {a.X, b.X}, ys[2] = {a.Y, b.Y};
        if (!clipSegment(d.band, xs[0], ys[0], xs[1], ys[1]))
            break;
        const bool dotted = (l.flags & DepthScene::Dotted) != 0;
        if (dotted)
            d.out.setLineStyle(LineStyle::Dotted);
        d.out.lines(xs, ys, 2, l.colour);
        if (dotted)
            d.out.setLineStyle(LineStyle::Solid);
        break;
    }
    case Ring:
        for (std::uint32_t k = it.index; k < it.index + it.grid; ++k) {
            const DepthScene::Circle& c = scene.circles[k];
            d.out.circle(c.X, c.Y, c.radius, c.colour);
        }
        break;
    case TangentSegment: {
        const auto& a = scene.projectedTangents[2 * std::size_t(it.index)];
        const auto& b = scene.projectedTangents[2 * std::size_t(it.index) + 1];
        d.out.segment(a.X, a.Y, b.X, b.Y, scene.tangents()[it.grid].colour);
        break;
    }
    default: break;
    }
}

// Sorts the items far to near, at equal distance by kind, and otherwise in
// the order they were made (which makes the picture of a view the same
// whatever was drawn before it). A radix sort on the key: a picture has tens
// of thousands of items, for which comparisons cost several times more.
void sortFarToNear(std::vector<DepthScene::Item>& items, std::vector<DepthScene::Item>& buffer)
{
    using Item = DepthScene::Item;
    const std::size_t n = items.size();
    if (n < 64) {
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            const std::uint32_t ka = sortKey(a.key), kb = sortKey(b.key);
            return ka != kb ? ka < kb : a.kind < b.kind;
        });
        return;
    }
    // The kind first, then the key in three digits of 11 bits, lowest
    // first: each pass keeps the order of the previous ones among equals.
    // While they are sorted the items carry the order value of their key
    // in its place (its bits), and their key again afterwards.
    constexpr int Digits = 3, Bits = 11, Baskets = 1 << Bits;
    std::vector<std::uint32_t> counts(256 + Digits * Baskets, 0);
    std::uint32_t* byKind = counts.data();
    std::uint32_t* byDigit = counts.data() + 256;
    const auto order = [](const Item& it) {
        std::uint32_t k;
        std::memcpy(&k, &it.key, sizeof k);
        return k;
    };
    for (Item& it : items) {
        const std::uint32_t k = sortKey(it.key);
        std::memcpy(&it.key, &k, sizeof k);
        ++byKind[it.kind];
        for (int c = 0; c < Digits; ++c)
            ++byDigit[c * Baskets + ((k >> (c * Bits)) & (Baskets - 1))];
    }
    buffer.resize(n);
    Item* from = items.data();
    Item* to = buffer.data();
    // A pass whose items all fall in one basket leaves them where they are.
    const auto pass = [&](std::uint32_t* count, int baskets, auto basket) {
        for (int b = 0; b < baskets; ++b)
            if (count[b] == n)
                return;
        std::uint32_t start = 0;
        for (int b = 0; b < baskets; ++b) {
            const std::uint32_t c = count[b];
            count[b] = start;
            start += c;
        }
        for (std::size_t i = 0; i < n; ++i)
            to[count[basket(from[i])]++] = from[i];
        std::swap(from, to);
    };
    pass(byKind, 256, [](const Item& it) { return it.kind; });
    for (int c = 0; c < Digits; ++c)
        pass(byDigit + c * Baskets, Baskets, [c, &order](const Item& it) {
            return (order(it) >> (c * Bits)) & (Baskets - 1);
        });
    if (from != items.data())
        items.swap(buffer);
    for (Item& it : items)
        it.key = keyOf(order(it));
}

// Whether point (x, y) lies inside the polygon p[0 .. n - 1] (even-odd).
bool inside(const DepthScene::Projected* const* p, int n, double x, double y)
{
    bool in = false;
    for (int i = 0, j = n - 1; i < n; j = i++)
        if ((p[i]->Y > y) != (p[j]->Y > y)
            && x < p[j]->X + (y - p[j]->Y) * (p[i]->X - p[j]->X) / (p[i]->Y - p[j]->Y))
            in = !in;
    return in;
}

// Which anchored texts are hidden: those whose point lies behind a face,
// where a mark of the point would be covered (the point is placed in the
// order as a mark, ahead nearer than it lies). Every face is looked at once
// for all the texts, the rows of blocks on every thread.
template <class Pieces, class Run>
void findHiddenTexts(const Painter& d, DepthScene& scene, float ahead, const Pieces& pieces,
                     const Run& run)
{
    const auto& anchors = scene.textAnchors();
    auto& hidden = scene.hiddenTexts;
    hidden.assign(anchors.size(), 0);
    struct Seen {
        double X, Y;
        float key;
        std::size_t anchor;
    };
    std::vector<Seen> seen;
    for (std::size_t a = 0; a < anchors.size(); ++a) {
        const Vec3& p = anchors[a].p;
        double X, Y;
        const double depth = eyeDepth(d.s, p.x, p.y, p.z);
        if (!(depth >= MinimumDistance) || !projette(d.s, p.x, p.y, p.z, X, Y))
            continue;
        seen.push_back({X, Y, float(depth) - ahead, a});
    }
    if (seen.empty() || scene.faceOrder.empty())
        return;
    std::unique_ptr<std::atomic<bool>[]> found(new std::atomic<bool>[seen.size()]);
    for (std::size_t k = 0; k < seen.size(); ++k)
        found[k] = false;
    const auto& grids = scene.grids();
    run(pieces.size(), [&](std::size_t pi, int) {
        const auto& pc = pieces[pi];
        const DepthScene::Grid& g = grids[pc.grid];
        const int fc = g.faceCols(), last = std::min(pc.last, g.faceRows());
        ProjectedRows rows(d, g);
        for (int i = pc.first; i < last; ++i) {
            const float* key = scene.faceKeys.data() + scene.faceOffsets[pc.grid]
                + std::size_t(i) * std::size_t(fc);
            for (int j = 0; j < fc; ++j) {
                // The faces nearer than the point (a key below its).
                const float k = key[j];
                if (k != k)
                    continue;
                bool nearer = false;
                for (const Seen& s : seen)
                    nearer = nearer || k < s.key;
                if (!nearer)
                    continue;
                std::size_t c[4];
                Painter::corners(g, i, j, c);
                const DepthScene::Projected q[4] = {rows.at(c[0]), rows.at(c[1]), rows.at(c[2]),
                                                    rows.at(c[3])};
                const DepthScene::Projected* qs[4] = {&q[0], &q[1], &q[2], &q[3]};
                for (std::size_t t = 0; t < seen.size(); ++t) {
                    const Seen& s = seen[t];
                    if (!(k < s.key) || found[t].load(std::memory_order_relaxed))
                        continue;
                    // No side crosses the point's row when all the corners
                    // lie on one side of it.
                    const bool above = q[0].Y > s.Y, same = (q[1].Y > s.Y) == above
                        && (q[2].Y > s.Y) == above && (q[3].Y > s.Y) == above;
                    if (!same && inside(qs, 4, s.X, s.Y))
                        found[t].store(true, std::memory_order_relaxed);
                }
            }
        }
    });
    for (std::size_t t = 0; t < seen.size(); ++t)
        hidden[seen[t].anchor] = found[t] ? 1 : 0;
}

} // namespace

Colour shadedColour(Colour c, double cosine)
{
    const double k = std::isfinite(cosine) ? std::clamp(std::abs(cosine), 0.0, 1.0) : 1.0;
    return darkened(c, Ambient + (1 - Ambient) * k);
}

// The scene is drawn in steps, each but the last on every thread:
//  1. every face's key (the mean depth of its corners, each row of points
//     projected once), or none when it is not drawn;
//  2. the edges no face carries, items of their own, and the count of the
//     others; the curves, clouds and lines, and all these items sorted;
//  3. the faces sorted far to near: shared out into baskets of keys, each
//     basket sorted on its own;
//  4. the place of every edge of the faces in the drawing order;
//  5. the texts hidden;
//  6. everything drawn in order, the faces and the other items merged, the
//     edges after the item of their place.
// No step keeps a projected point: what needs one projects it again, which
// gives the same numbers, to the last bit.
void drawScene(const PlotState& s, DepthScene& scene, Surface& out)
{
    using Projected = DepthScene::Projected;
    using Item = DepthScene::Item;
    Painter d(s, scene, out);
    auto& items = scene.items;
    items.clear();

    const auto& grids = scene.grids();
    auto& faceOffsets = scene.faceOffsets;
    auto& edgeOffsets = scene.edgeOffsets;
    faceOffsets.assign(grids.size() + 1, 0);
    edgeOffsets.assign(grids.size() + 1, 0);
    for (std::size_t gi = 0; gi < grids.size(); ++gi) {
        const DepthScene::Grid& g = grids[gi];
        faceOffsets[gi + 1] = faceOffsets[gi] + std::uint32_t(std::max(0, g.faceRows() * g.faceCols()));
        edgeOffsets[gi + 1] = edgeOffsets[gi] + std::uint32_t(2 * g.rows * g.cols);
    }
    const std::size_t faceCount = faceOffsets.back();
    const bool alone = faceCount < SmallScene;
    const int threads = alone ? 1 : scene.workThreads();
    const std::size_t threadCount = std::size_t(threads);
    const auto run = [&](std::size_t count, const DepthScene::PieceJob& job) {
        if (alone)
            for (std::size_t i = 0; i < count; ++i)
                job(i, 0);
        else
            scene.runPieces(count, job);
    };

    // Blocks of rows of every grid: rows first .. last - 1 of its points,
    // of its faces, of its edges.
    struct Piece {
        std::size_t grid;
        int first, last;
    };
    std::vector<Piece> pieces;
    for (std::size_t gi = 0; gi < grids.size(); ++gi) {
        const DepthScene::Grid& g = grids[gi];
        const int rows = alone ? g.rows : std::max(1, 16384 / std::max(1, g.cols));
        for (int r = 0; r < g.rows; r += rows)
            pieces.push_back({gi, r, std::min(g.rows, r + rows)});
    }

    // A small scene keeps its points projected; a large one projects them
    // again where it needs them rather than hold them twice.
    std::size_t pointTotal = 0;
    for (const DepthScene::Grid& g : grids)
        pointTotal += g.pointCount();
    auto& projected = scene.projectedGrids;
    // On one thread, the projections taken again would double its work:
    // they are kept up to a larger size.
    if (pointTotal <= KeptProjections
        || (scene.workThreads() == 1 && pointTotal <= KeptProjectionsOnOneThread)) {
        projected.resize(grids.size());
        for (std::size_t gi = 0; gi < grids.size(); ++gi)
            projected[gi].resize(grids[gi].pointCount());
        run(pieces.size(), [&](std::size_t pi, int) {
            const Piece& pc = pieces[pi];
            const DepthScene::Grid& g = grids[pc.grid];
            auto& into = projected[pc.grid];
            const std::size_t last = std::size_t(pc.last) * std::size_t(g.cols);
            for (std::size_t k = std::size_t(pc.first) * std::size_t(g.cols); k < last; ++k)
                into[k] = d.project(g.points[k], g.defined(k));
        });
        d.projectedKept = true;
        if (grids.size() == 1)
            d.onlyGridKept = projected[0].data();
    } else {
        std::vector<std::vector<Projected>>().swap(projected);
    }

    // 1. The faces' keys.
    auto& keys = scene.faceKeys;
    keys.resize(faceCount);
    struct Span {
        float lo = INFINITY, hi = -INFINITY;
        std::size_t drawn = 0;
    };
    std::vector<Span> spans(threadCount);
    // A small shaded scene keeps the light of its faces, which their edges
    // take as well.
    auto& lights = scene.faceLights;
    const bool keepLights = d.projectedKept && d.shaded;
    if (keepLights)
        lights.resize(faceCount);
    else
        std::vector<double>().swap(lights);
    std::vector<std::vector<Projected>> rowsA(threadCount), rowsB(threadCount);
    run(pieces.size(), [&](std::size_t pi, int t) {
        const Piece& pc = pieces[pi];
        const DepthScene::Grid& g = grids[pc.grid];
        const int fc = g.faceCols(), last = std::min(pc.last, g.faceRows());
        if (pc.first >= last || fc <= 0)
            return;
        auto& rowA = rowsA[std::size_t(t)];
        auto& rowB = rowsB[std::size_t(t)];
        const std::size_t cols = std::size_t(g.cols);
        // Row r of the points projected: where they are kept, or projected
        // into the buffer.
        const auto projectRow = [&](int r, std::vector<Projected>& into) -> const Projected* {
            const std::size_t k0 = std::size_t(r) * cols;
            if (d.projectedKept)
                return projected[pc.grid].data() + k0;
            into.resize(cols);
            for (std::size_t j = 0; j < cols; ++j)
                into[j] = d.project(g.points[k0 + j], g.defined(k0 + j));
            return into.data();
        };
        const Projected* here = projectRow(pc.first, rowA);
        float* key = keys.data() + faceOffsets[pc.grid] + std::size_t(pc.first) * std::size_t(fc);
        Span& span = spans[std::size_t(t)];
        for (int i = pc.first; i < last; ++i) {
            const Projected* next = projectRow(i + 1 == g.rows ? 0 : i + 1, rowB);
            for (int j = 0; j < fc; ++j) {
                const std::size_t jn = j + 1 == g.cols ? 0 : std::size_t(j + 1);
                const Projected &a = here[std::size_t(j)], &b = here[jn], &c = next[jn],
                                &e = next[std::size_t(j)];
                float k = std::numeric_limits<float>::quiet_NaN();
                if (d.joinable(a, b) && d.joinable(b, c) && d.joinable(c, e) && d.joinable(e, a)) {
                    k = float((a.depth + b.depth + c.depth + e.depth) / 4);
                    if (keepLights)
                        lights[std::size_t(key - keys.data())] = d.light(g, i, j);
                    span.lo = std::min(span.lo, k);
                    span.hi = std::max(span.hi, k);
                    ++span.drawn;
                }
                *key++ = k;
            }
            here = next;
            std::swap(rowA, rowB);
        }
    });

    d.lightsKept = keepLights;
    if (d.projectedKept) {
        auto& ranks = scene.faceRanks;
        ranks.resize(faceCount);
        for (std::uint32_t id = 0; id < faceCount; ++id)
            ranks[id] = d.faceRank(id);
        d.ranksKept = true;
    } else {
        std::vector<std::uint64_t>().swap(scene.faceRanks);
    }

    // 2. The edges no face carries, along the rows (index i * cols + j, to
    // j + 1), then down the columns (offset rows * cols, to i + 1); the
    // others counted.
    std::vector<std::vector<Item>> rowItems(pieces.size()), colItems(pieces.size());
    std::vector<std::size_t> edgeStarts(pieces.size() + 1, 0);
    run(pieces.size(), [&](std::size_t pi, int) {
        const Piece& pc = pieces[pi];
        const std::size_t gi = pc.grid;
        const DepthScene::Grid& g = grids[gi];
        std::size_t count = 0;
        const auto edge = [&](std::vector<Item>& into, std::uint32_t e, std::size_t p, std::size_t q,
                              int ai, int aj, int bi, int bj) {
            if (d.rankOf(gi, ai, aj) != 0 || d.rankOf(gi, bi, bj) != 0) {
                ++count;
                return;
            }
            const Projected a = d.at(g, p), b = d.at(g, q);
            if (d.joinable(a, b))
                into.push_back({float((a.depth + b.depth) / 2), e, std::uint32_t(gi), Edge});
        };
        const std::size_t c = std::size_t(g.cols);
        if (!g.rowColours.empty())
            for (int i = pc.first; i < pc.last; ++i)
                for (int j = 0; j + 1 < g.cols; ++j) {
                    const std::size_t p = std::size_t(i) * c + std::size_t(j);
                    edge(rowItems[pi], std::uint32_t(p), p, p + 1, i - 1, j, i, j);
                }
        if (!g.colColours.empty())
            for (int i = pc.first; i < std::min(pc.last, g.rows - 1); ++i)
                for (int j = 0; j < g.cols; ++j) {
                    const std::size_t p = std::size_t(i) * c + std::size_t(j);
                    edge(colItems[pi], std::uint32_t(g.pointCount() + p), p, p + c, i, j - 1, i, j);
                }
        edgeStarts[pi + 1] = count;
    });
    for (std::size_t pi = 0; pi < pieces.size();) {
        std::size_t end = pi;
        while (end < pieces.size() && pieces[end].grid == pieces[pi].grid)
            ++end;
        for (std::size_t k = pi; k < end; ++k)
            items.insert(items.end(), rowItems[k].begin(), rowItems[k].end());
        for (std::size_t k = pi; k < end; ++k)
            items.insert(items.end(), colItems[k].begin(), colItems[k].end());
        pi = end;
    }
    rowItems.clear();
    colItems.clear();

    // Curves: one item per segment, runs one after the other in one buffer.
    const auto& runs = scene.runs();
    auto& prr = scene.projectedRuns;
    prr.clear();
    std::vector<std::uint32_t> runStarts;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        runStarts.push_back(std::uint32_t(prr.size()));
        for (const Vec3& p : runs[r].points)
            prr.push_back(d.project(p, true));
        const std::uint32_t b = runStarts.back();
        for (std::uint32_t k = b; k + 1 < prr.size(); ++k)
            if (d.joinable(prr[k], prr[k + 1]))
                items.push_back({float((prr[k].depth + prr[k + 1].depth) / 2), k, std::uint32_t(r),
                                 Segment});
    }

    // Clouds: their points, dimmer with distance (the joined points of their
    // rows as well).
    const auto& dots = scene.dots();
    auto& prd = scene.projectedDots;
    prd.resize(dots.size());
    double dmin = INFINITY, dmax = -INFINITY;
    for (std::size_t r = 0; r < runs.size(); ++r)
        if (runs[r].cloud)
            for (std::uint32_t k = runStarts[r]; k < runStarts[r] + runs[r].points.size(); ++k)
                if (prr[k].ok()) {
                    dmin = std::min(dmin, prr[k].depth);
                    dmax = std::max(dmax, prr[k].depth);
                }
    for (std::size_t k = 0; k < dots.size(); ++k) {
        prd[k] = d.project(dots[k].p, true);
        if (prd[k].ok() && d.band.contains(prd[k].X, prd[k].Y)) {
            dmin = std::min(dmin, prd[k].depth);
            dmax = std::max(dmax, prd[k].depth);
            items.push_back({float(prd[k].depth), std::uint32_t(k), 0, Point});
        } else {
            prd[k].depth = Projected::Hidden;
        }
    }

    // The lines, marks and tangents.
    const double length = pieceLength(scene);
    projectDecorations(d, scene, items, length);

    // Far to near; at equal distance faces first, so the lines on them stay.
    sortFarToNear(items, scene.sortBuffer);
    std::vector<std::uint32_t> otherKeys(items.size());
    for (std::size_t k = 0; k < items.size(); ++k)
        otherKeys[k] = sortKey(items[k].key);

    // 3. The faces far to near: by their keys, then their numbers.
    Span all;
    for (const Span& sp : spans) {
        all.lo = std::min(all.lo, sp.lo);
        all.hi = std::max(all.hi, sp.hi);
        all.drawn += sp.drawn;
    }
    auto& order = scene.faceOrder;
    order.resize(all.drawn);
    if (alone) {
        // Made in the order of their numbers, sorted as the other items.
        auto& faceItems = scene.faceItems;
        faceItems.clear();
        for (std::uint32_t id = 0; id < faceCount; ++id)
            if (keys[id] == keys[id])
                faceItems.push_back({keys[id], id, 0, Face});
        sortFarToNear(faceItems, scene.sortBuffer);
        for (std::size_t k = 0; k < faceItems.size(); ++k)
            order[k] = faceItems[k].index;
    } else {
        const std::size_t baskets = std::clamp<std::size_t>(all.drawn / 256, 1, 65536);
        const double scale = all.hi > all.lo ? double(baskets) / (double(all.hi) - double(all.lo)) : 0;
        // Farther keys in lower baskets, equal keys in one.
        const auto basketOf = [&](float k) {
            return std::min(baskets - 1, std::size_t((double(all.hi) - double(k)) * scale));
        };
        const std::size_t chunks = threadCount;
        std::vector<std::uint32_t> counts(chunks * baskets, 0);
        const auto chunkOf = [&](std::size_t c, std::size_t& first, std::size_t& last) {
            first = c * faceCount / chunks;
            last = (c + 1) * faceCount / chunks;
        };
        run(chunks, [&](std::size_t c, int) {
            std::size_t first, last;
            chunkOf(c, first, last);
            std::uint32_t* count = counts.data() + c * baskets;
            for (std::size_t id = first; id < last; ++id)
                if (keys[id] == keys[id])
                    ++count[basketOf(keys[id])];
        });
        std::vector<std::uint32_t> basketStarts(baskets + 1, 0);
        std::uint32_t total = 0;
        for (std::size_t b = 0; b < baskets; ++b) {
            basketStarts[b] = total;
            for (std::size_t c = 0; c < chunks; ++c) {
                const std::uint32_t n = counts[c * baskets + b];
                counts[c * baskets + b] = total;
                total += n;
            }
        }
        basketStarts[baskets] = total;
        run(chunks, [&](std::size_t c, int) {
            std::size_t first, last;
            chunkOf(c, first, last);
            std::uint32_t* place = counts.data() + c * baskets;
            for (std::size_t id = first; id < last; ++id)
                if (keys[id] == keys[id])
                    order[place[basketOf(keys[id])]++] = std::uint32_t(id);
        });
        std::vector<std::vector<std::uint64_t>> scratch(threadCount);
        run(baskets, [&](std::size_t b, int t) {
            const std::size_t first = basketStarts[b], last = basketStarts[b + 1];
            if (last - first < 2)
                return;
            auto& v = scratch[std::size_t(t)];
            v.clear();
            for (std::size_t k = first; k < last; ++k)
                v.push_back(d.faceRank(order[k]) - 1);
            std::sort(v.begin(), v.end());
            for (std::size_t k = first; k < last; ++k)
                order[k] = std::uint32_t(v[k - first]);
        });
    }
    // A small scene keeps the place of each face in the order as well.
    auto& positions = scene.facePositions;
    if (d.projectedKept) {
        positions.resize(faceCount);
        for (std::size_t k = 0; k < order.size(); ++k)
            positions[order[k]] = std::uint32_t(k);
        // And its place among all the items.
        auto& places = scene.facePlaces;
        places.resize(faceCount);
        std::size_t others = 0;
        for (std::size_t k = 0; k < order.size(); ++k) {
            const std::uint32_t key = sortKey(keys[order[k]]);
            while (others < otherKeys.size() && otherKeys[others] < key)
                ++others;
            places[order[k]] = std::uint32_t(k + others);
        }
    } else {
        std::vector<std::uint32_t>().swap(positions);
        std::vector<std::uint32_t>().swap(scene.facePlaces);
    }
    auto& samples = scene.faceSamples;
    samples.resize((order.size() + SampleStep - 1) / SampleStep);
    for (std::size_t k = 0; k < samples.size(); ++k)
        samples[k] = d.faceRank(order[k * SampleStep]) - 1;

    // 4. The edges of the faces drawn, each once, in the order: after every
    // face around it (the two it borders and those that share one of its
    // ends, whose pixels its line reaches) and after every item that is not
    // nearer than it by more than half the depth its faces span (a face
    // lying where the edge lies, as on the doubled strip of a surface whose
    // parameter runs over more than a turn, does not hide it); those of one
    // place in the order of their numbers.
    // A small scene keeps the last of the faces around each point.
    auto& cornerRanks = scene.cornerRanks;
    if (d.projectedKept) {
        cornerRanks.resize(grids.size());
        for (std::size_t gi = 0; gi < grids.size(); ++gi) {
            const DepthScene::Grid& g = grids[gi];
            auto& around = cornerRanks[gi];
            around.assign(g.pointCount(), 0);
            const int fr = g.faceRows(), fc = g.faceCols();
            const std::uint64_t* rank = scene.faceRanks.data() + faceOffsets[gi];
            for (int i = 0; i < fr; ++i)
                for (int j = 0; j < fc; ++j) {
                    const std::uint64_t r = *rank++;
                    if (r == 0)
                        continue;
                    std::size_t k[4];
                    Painter::corners(g, i, j, k);
                    for (std::size_t c : k)
                        around[c] = std::max(around[c], r);
                }
        }
    } else {
        std::vector<std::vector<std::uint64_t>>().swap(cornerRanks);
    }
    for (std::size_t pi = 0; pi < pieces.size(); ++pi)
        edgeStarts[pi + 1] += edgeStarts[pi];
    auto& faceEdges = scene.faceEdges;
    faceEdges.resize(edgeStarts.back());
    // A small shaded scene keeps the light of the edges of its faces too:
    // the face whose light an edge takes is known here.
    auto& edgeLights = scene.edgeLights;
    const bool keepEdgeLights = alone && keepLights;
    if (keepEdgeLights)
        edgeLights.resize(edgeOffsets.back());
    else
        std::vector<float>().swap(edgeLights);
    run(pieces.size(), [&](std::size_t pi, int) {
        // The rounding of the keys, relative.
        constexpr double Rounding = 1e-6;
        const Piece& pc = pieces[pi];
        const std::size_t gi = pc.grid;
        const DepthScene::Grid& g = grids[gi];
        std::uint64_t* into = faceEdges.data() + edgeStarts[pi];
        const int fr = g.faceRows(), fc = g.faceCols();
        ProjectedRows rows(d, g);
        const auto projectedAt = [&](std::size_t k) {
            return d.projectedKept ? d.at(g, k) : rows.at(k);
        };
        // Edge e from p to q, between faces a = (ai, aj) and b = (bi, bj):
        // the faces around its ends are a and b and the four beside them,
        // (ai, aj +- 1) and (bi, bj +- 1) along a row, (ai +- 1, aj) and
        // (bi +- 1, bj) down a column.
        const auto edge = [&](std::uint32_t e, std::size_t p, std::size_t q, bool alongRow, int ai,
                              int aj, int bi, int bj) {
            const std::uint64_t ra = d.rankOf(gi, ai, aj), rb = d.rankOf(gi, bi, bj);
            if (ra == 0 && rb == 0)
                return;
            int fi = ra > rb ? ai : bi, fj = ra > rb ? aj : bj;
            fi = fi < 0 ? fi + fr : fi >= fr ? fi - fr : fi;
            fj = fj < 0 ? fj + fc : fj >= fc ? fj - fc : fj;
            if (keepEdgeLights)
                edgeLights[edgeOffsets[gi] + e]
                    = lightStep(d.light(g, fi, fj));
            const int si = alongRow ? 0 : 1, sj = alongRow ? 1 : 0;
            std::uint64_t after;
            if (!cornerRanks.empty())
                after = std::max(cornerRanks[gi][p], cornerRanks[gi][q]);
            else
                after = std::max(
                    std::max(std::max(ra, rb), std::max(d.rankOf(gi, ai - si, aj - sj),
                                                        d.rankOf(gi, ai + si, aj + sj))),
                    std::max(d.rankOf(gi, bi - si, bj - sj), d.rankOf(gi, bi + si, bj + sj)));
            // Within the depth a face of its own spans: the keys of the
            // faces are the depths of their middles.
            std::size_t k[4];
            Painter::corners(g, fi, fj, k);
            double z[4];
            if (d.projectedKept) {
                const Projected* kept = projected[gi].data();
                for (int c = 0; c < 4; ++c)
                    z[c] = kept[k[c]].depth;
            } else {
                for (int c = 0; c < 4; ++c)
                    z[c] = rows.at(k[c]).depth;
            }
            double lo = z[0], hi = lo;
            for (int c = 1; c < 4; ++c) {
                lo = std::min(lo, z[c]);
                hi = std::max(hi, z[c]);
            }
            // p and q are corners of f.
            const auto depthOf = [&](std::size_t point) {
                for (int c = 0; c < 4; ++c)
                    if (k[c] == point)
                        return z[c];
                return projectedAt(point).depth;
            };
            const double middle = (depthOf(p) + depthOf(q)) / 2;
            const float key = float(middle - (hi - lo) / 2 - Rounding * std::abs(middle));
            const std::uint64_t last = after;
            after = std::max(after, std::uint64_t(sortKey(key)) << 32);
            const std::uint32_t top = std::uint32_t(after >> 32);
            std::size_t place;
            if (!positions.empty() && after == last) {
                // Right after the last face around it.
                place = scene.facePlaces[std::uint32_t(last - 1)] + 1;
            } else {
                const std::size_t faces = positions.empty()
                    ? d.facesBefore(after)
                    : d.facesBefore(after, positions[std::uint32_t(last - 1)] + 1);
                place = faces
                    + std::size_t(std::lower_bound(otherKeys.begin(), otherKeys.end(), top)
                                  - otherKeys.begin());
            }
            *into++ = (std::uint64_t(place) << 32) | (edgeOffsets[gi] + e);
        };
        const std::size_t c = std::size_t(g.cols);
        if (!g.rowColours.empty())
            for (int i = pc.first; i < pc.last; ++i)
                for (int j = 0; j + 1 < g.cols; ++j) {
                    const std::size_t p = std::size_t(i) * c + std::size_t(j);
                    edge(std::uint32_t(p), p, p + 1, true, i - 1, j, i, j);
                }
        if (!g.colColours.empty())
            for (int i = pc.first; i < std::min(pc.last, g.rows - 1); ++i)
                for (int j = 0; j < g.cols; ++j) {
                    const std::size_t p = std::size_t(i) * c + std::size_t(j);
                    edge(std::uint32_t(g.pointCount() + p), p, p + c, false, i, j - 1, i, j);
                }
    });
    d.edgeLightsKept = keepEdgeLights;
    // In runs sorted each on its own, merged as they are drawn.
    auto& edgeRuns = scene.edgeRuns;
    const std::size_t runCount = threadCount;
    edgeRuns.assign(runCount + 1, 0);
    for (std::size_t r = 0; r <= runCount; ++r)
        edgeRuns[r] = r * faceEdges.size() / runCount;
    if (alone) {
        // Made in the order of their numbers: placed by counting, in one run.
        const std::size_t places = items.size() + order.size() + 2;
        std::vector<std::uint32_t> starts(places, 0);
        for (std::uint64_t e : faceEdges)
            ++starts[std::size_t(e >> 32) + 1];
        for (std::size_t k = 1; k < places; ++k)
            starts[k] += starts[k - 1];
        auto& sorted = scene.sortedEdges;
        sorted.resize(faceEdges.size());
        for (std::uint64_t e : faceEdges)
            sorted[starts[std::size_t(e >> 32)]++] = e;
        faceEdges.swap(sorted);
    } else {
        run(runCount, [&](std::size_t r, int) {
            std::sort(faceEdges.begin() + std::ptrdiff_t(edgeRuns[r]),
                      faceEdges.begin() + std::ptrdiff_t(edgeRuns[r + 1]));
        });
    }

    // 5. The texts hidden.
    findHiddenTexts(d, scene, float(length / 2), pieces, run);

    // 6. Everything in order, a chunk at a time: the faces' polygons and
    // the edges' lines of the next chunk are worked out on the helper
    // threads while the calling thread hands those of this one to the
    // surface.
    std::vector<std::size_t> heads(edgeRuns.begin(), edgeRuns.end() - 1);
    constexpr std::size_t None = std::size_t(-1);
    std::size_t nextRun = None;
    const auto findNext = [&] {
        nextRun = None;
        for (std::size_t r = 0; r < heads.size(); ++r)
            if (heads[r] < edgeRuns[r + 1]
                && (nextRun == None || faceEdges[heads[r]] < faceEdges[heads[nextRun]]))
                nextRun = r;
    };
    findNext();
    struct Step {
        std::uint32_t item; // a face of the chunk, or an item
        bool face;
        std::uint32_t edgesEnd; // the chunk's edges drawn after it end there
    };
    struct Chunk {
        std::vector<Step> steps;
        std::vector<std::uint32_t> faces;
        std::vector<std::uint64_t> edges;
        std::vector<Painter::FaceCall> faceCalls;
        std::vector<Painter::EdgeCall> edgeCalls;
    };
    constexpr std::size_t ChunkItems = 16384, CallsAPiece = 1024;
    std::size_t fi = 0, oi = 0, position = 0;
    const auto plan = [&](Chunk& c) {
        c.steps.clear();
        c.faces.clear();
        c.edges.clear();
        while (c.steps.size() < ChunkItems && (fi < order.size() || oi < items.size())) {
            if (fi < order.size()
                && (oi == items.size() || sortKey(keys[order[fi]]) <= otherKeys[oi])) {
                c.steps.push_back({std::uint32_t(c.faces.size()), true, 0});
                c.faces.push_back(order[fi++]);
            } else {
                c.steps.push_back({std::uint32_t(oi++), false, 0});
            }
            ++position;
            while (nextRun != None && (faceEdges[heads[nextRun]] >> 32) == position) {
                c.edges.push_back(faceEdges[heads[nextRun]++]);
                findNext();
            }
            c.steps.back().edgesEnd = std::uint32_t(c.edges.size());
        }
        c.faceCalls.resize(c.faces.size());
        c.edgeCalls.resize(c.edges.size());
    };
    const auto piecesOf = [&](const Chunk& c) {
        return (c.faces.size() + CallsAPiece - 1) / CallsAPiece
            + (c.edges.size() + CallsAPiece - 1) / CallsAPiece;
    };
    const auto prepare = [&](Chunk& c) -> DepthScene::PieceJob {
        return [&c, &d](std::size_t piece, int) {
            const std::size_t facePieces = (c.faces.size() + CallsAPiece - 1) / CallsAPiece;
            if (piece < facePieces) {
                const std::size_t last = std::min(c.faces.size(), (piece + 1) * CallsAPiece);
                for (std::size_t k = piece * CallsAPiece; k < last; ++k)
                    d.prepareFace(c.faces[k], c.faceCalls[k]);
            } else {
                piece -= facePieces;
                const std::size_t last = std::min(c.edges.size(), (piece + 1) * CallsAPiece);
                for (std::size_t k = piece * CallsAPiece; k < last; ++k)
                    d.prepareEdge(c.edges[k], c.edgeCalls[k]);
            }
        };
    };
    const double range = dmax > dmin ? dmax - dmin : 1;
    const auto drawOther = [&](const Item& it) {
        switch (it.kind) {
        case Edge: {
            const DepthScene::Grid& g = grids[it.grid];
            std::size_t p, q;
            Colour c;
            Painter::ends(g, it.index, p, q, c);
            d.stroke(d.at(g, p), d.at(g, q), c);
            break;
        }
        case Segment: {
            const DepthScene::Run& run = runs[it.grid];
            if (!run.cloud) {
                d.stroke(prr[it.index], prr[it.index + 1], run.colour);
                break;
            }
            const double middle = (prr[it.index].depth + prr[it.index + 1].depth) / 2;
            d.stroke(prr[it.index], prr[it.index + 1],
                     mix(d.visible(run.colour), d.background, CloudHaze * (middle - dmin) / range));
            break;
        }
        case LinePiece:
        case Ring:
        case TangentSegment:
            drawDecoration(d, scene, it);
            break;
        case Point: {
            const Projected& p = prd[it.index];
            const Colour c = mix(d.visible(dots[it.index].colour), d.background,
                                 CloudHaze * (p.depth - dmin) / range);
            out.point(p.X, p.Y, c);
            out.point(p.X + 15, p.Y, c);
            out.point(p.X, p.Y + 15, c);
            out.point(p.X + 15, p.Y + 15, c);
            break;
        }
        default: break;
        }
    };
    const auto drawChunk = [&](const Chunk& c) {
        std::uint32_t edgesDone = 0;
        for (const Step& step : c.steps) {
            if (step.face)
                d.draw(c.faceCalls[step.item]);
            else
                drawOther(items[step.item]);
            if (step.edgesEnd > edgesDone)
                d.draw(c.edgeCalls.data() + edgesDone, c.edgeCalls.data() + step.edgesEnd);
            edgesDone = step.edgesEnd;
        }
    };
    if (alone) {
        // On this thread alone: each call worked out as it is made.
        std::vector<Painter::EdgeCall> group;
        Painter::FaceCall call;
        // A face comes at its place among all the items, when it is known.
        const auto faceNow = [&] {
            if (fi == order.size())
                return false;
            if (!scene.facePlaces.empty())
                return scene.facePlaces[order[fi]] == position;
            return oi == items.size() || sortKey(keys[order[fi]]) <= otherKeys[oi];
        };
        while (fi < order.size() || oi < items.size()) {
            if (faceNow()) {
                d.prepareFace(order[fi++], call);
                d.draw(call);
            } else {
                drawOther(items[oi++]);
            }
            ++position;
            while (nextRun != None && (faceEdges[heads[nextRun]] >> 32) == position) {
                group.emplace_back();
                d.prepareEdge(faceEdges[heads[nextRun]++], group.back());
                findNext();
            }
            if (!group.empty()) {
                d.draw(group.data(), group.data() + group.size());
                group.clear();
            }
        }
        out.flush();
        return;
    }
    Chunk chunks[2];
    // The helpers are done with the chunks before they go, whatever happens.
    struct Finish {
        DepthScene& scene;
        ~Finish()
        {
            try {
                scene.finishPieces();
            } catch (...) {
            }
        }
    } finish{scene};
    plan(chunks[0]);
    run(piecesOf(chunks[0]), prepare(chunks[0]));
    for (int now = 0; !chunks[now].steps.empty(); now = 1 - now) {
        Chunk& next = chunks[1 - now];
        plan(next);
        const DepthScene::PieceJob job = prepare(next);
        scene.startPieces(piecesOf(next), job);
        drawChunk(chunks[now]);
        scene.finishPieces();
    }
    out.flush();
}

void replayFlat(const RecordingSurface& rec, Surface& out, const DepthScene* scene)
{
    // What was drawn on the axes layer goes back to it.
    Layer layer = Layer::Curves;
    const std::size_t anchorCount = scene ? scene->textAnchors().size() : 0;
    std::size_t anchor = 0;
    for (std::size_t i = 0; i < rec.ops().size(); ++i) {
        const RecordedOp& op = rec.ops()[i];
        if (op.kind == RecordedOp::Text && anchor < anchorCount && scene->textAnchors()[anchor].op <= i) {
            const bool hidden = anchor < scene->hiddenTexts.size() && scene->hiddenTexts[anchor];
            ++anchor;
            if (hidden)
                continue;
        }
        if (op.layer != layer) {
            layer = op.layer;
            if (layer == Layer::Axes)
                out.beginAxes();
            else
                out.endAxes();
        }
        switch (op.kind) {
        case RecordedOp::Segment: out.segment(op.x1, op.y1, op.x2, op.y2, op.colour); break;
        case RecordedOp::Rectangle: out.rectangle(op.x1, op.y1, op.x2, op.y2, op.colour); break;
        case RecordedOp::Point: out.point(op.x1, op.y1, op.colour); break;
        case RecordedOp::Circle: out.circle(op.x1, op.y1, op.radius, op.colour); break;
        case RecordedOp::LineStyleSet: out.setLineStyle(op.lineStyle); break;
        case RecordedOp::LineWidthSet: out.setLineWidth(op.width); break;
        case RecordedOp::TextColourSet: out.setTextColour(op.colour); break;
        case RecordedOp::PositionSet: out.setCurrentPosition(op.x1, op.y1); break;
        case RecordedOp::Text:
            out.setCurrentPosition(op.x1, op.y1);
            out.writeText(op.text);
            break;
        case RecordedOp::FontSet: out.setFont(op.font, op.fontSize); break;
        case RecordedOp::Clear: out.clear(); break;
        case RecordedOp::BackgroundSet: out.setBackgroundColour(op.colour); break;
        case RecordedOp::DrawModeSet: out.setDrawMode(op.drawMode); break;
        case RecordedOp::EndPage: out.endPage(); break;
        case RecordedOp::Flush: out.flush(); break;
        case RecordedOp::Polygon:
            out.polygon(op.xs.data(), op.ys.data(), int(op.xs.size()), op.colour);
            break;
        }
    }
    if (layer == Layer::Axes)
        out.endAxes();
}

} // namespace kal
