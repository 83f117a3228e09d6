#include "plot/plotters.h"

#include "formula/quote.h"

#include "definitions/kinds.h"

#include "plot/depth.h"
#include "plot/drawinglist.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/pipeline.h"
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

TraceContext::TraceContext(PlotState& st, Host& h, Surface& surface)
    : s(st), host(h), support(surface), debut(Clock::now()), lastCheck(debut)
{
}

bool TraceContext::checkProgress()
{
    if (annule)
        return false;
    const auto maintenant = Clock::now();
    if (maintenant - lastCheck < host.progressInterval())
        return true;
    lastCheck = maintenant;
    s.TopsTrace = std::max(s.TopsTrace, tenths());
    host.setCaption(legende + QStringLiteral("  (") + QLocale().toString(qlonglong(points))
                    + QStringLiteral(" points calculés)"));
    // What was drawn so far must be on the device before the host repaints;
    // a host that shows nothing leaves the run being gathered whole, so that
    // its picture does not depend on when the progress came.
    if (host.showsDrawing()) {
        if (pending)
            (*pending)();
        support.flush();
    }
    host.traceProgress(points, expectedPoints);
    if (host.progress())
        annule = true;
    return !annule;
}

bool TraceContext::refuse(const QString& raison)
{
    if (refus.isEmpty())
        refus = raison;
    return false;
}

std::int32_t TraceContext::tenths() const
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - debut);
    return std::int32_t(ms.count() / 100);
}

QString incorrectFormulaMessage(const QString& texte, const QString& detail)
{
    // A record is quoted whole, a longer text cut.
    QString m = QStringLiteral("La formule ") + quoteText(texte, 0, 300).text + QLatin1Char('\n')
                + QStringLiteral(" est incorrecte, corrigez-la , svp");
    if (!detail.isEmpty())
        m += QLatin1Char('\n') + detail;
    return m;
}

// ---------------------------------------------------------------------------
// Loops

// The step moves the counter no more over the range: too small for it.
bool refuseTooSmallStep(TraceContext& c, const QString& quoi, double debut, double fin)
{
    return c.refuse(QStringLiteral("Le pas de %1 est trop petit pour l'intervalle de %2 à %3 : "
                                   "il ne fait plus avancer le calcul, tracé impossible.")
                        .arg(quoi, QString::number(debut, 'g', 7), QString::number(fin, 'g', 7)));
}

template <typename T>
bool loopAllowed(TraceContext& c, double debutDemande, double finDemandee, double pasDemande,
                   const QString& quoi)
{
    const T debut = T(debutDemande), fin = T(finDemandee), pas = T(pasDemande);
    if (!std::isfinite(debut) || !std::isfinite(fin) || !std::isfinite(pas))
        return c.refuse(QStringLiteral("Les bornes ou le pas de %1 ne sont pas des nombres "
                                       "utilisables : tracé impossible.")
                            .arg(quoi));
    if (pasDemande == 0)
        return c.refuse(QStringLiteral("Le pas de %1 est nul : tracé impossible.").arg(quoi));
    if (debut != fin && ((fin > debut) != (pasDemande > 0)))
        return c.refuse(QStringLiteral("Le pas de %1 ne mène pas de la première valeur à la "
                                       "dernière (signe du pas) : tracé impossible.")
                            .arg(quoi));
    // The counter must still move at both ends of the range in its own
    // precision (a step of 1e-300 is 0 for a single-precision counter).
    if (pas == 0 || T(debut + pas) == debut || T(fin + pas) == fin)
        return refuseTooSmallStep(c, quoi, debut, fin);
    const double n = (double(fin) - double(debut)) / double(pas);
    if (!(n <= MaxLoopValues))
        return c.refuse(QStringLiteral("Trop de valeurs de %1 à calculer (plus de 100 millions) : "
                                       "tracé impossible.")
                            .arg(quoi));
    return true;
}

template bool loopAllowed<float>(TraceContext&, double, double, double, const QString&);
template bool loopAllowed<double>(TraceContext&, double, double, double, const QString&);

double valueCount(double debut, double fin, double pas)
{
    const double n = std::floor((fin - debut) / pas) + 1;
    return std::isfinite(n) && n >= 1 ? n : 1;
}

bool workAllowed(TraceContext& c, double points)
{
    if (!(points <= MaxTracePoints)) {
        const QLocale fr(QLocale::French);
        const QString combien = points < 1e15 ? fr.toString(qlonglong(points))
                                              : fr.toString(points, 'e', 1);
        return c.refuse(QStringLiteral("Ce tracé calculerait %1 points, plus que les 2 milliards "
                                       "permis : tracé impossible. "
                                       "Augmentez les pas ou resserrez les intervalles.")
                            .arg(combien));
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
// single precision at every turn; a double one is computed as debut + i pas,
// so that no rounding drift moves the grid (the value meant to be 1 in
// steps of 0.1 from -10 is 1, not 0.99999999999998).
template <typename T, typename F>
bool pour(T debut, T fin, T pas, F&& corps)
{
    if constexpr (std::is_same_v<T, float>) {
        if (pas > 0) {
            for (T v = debut; v <= fin; v = T(v + pas))
                if (!corps(v))
                    return false;
        } else {
            for (T v = debut; v >= fin; v = T(v + pas))
                if (!corps(v))
                    return false;
        }
    } else {
        for (std::int64_t i = 0;; ++i) {
            const T v = debut + T(i) * pas;
            if (pas > 0 ? !(v <= fin) : !(v >= fin))
                break;
            if (!corps(v))
                return false;
        }
    }
    return true;
}

// The marking count: every MarkPeriod-th computed point is marked.
struct Marking {
    int n = 0;
    bool nextPoint()
    {
        if (++n >= MarkPeriod) {
            n = 0;
            return true;
        }
        return false;
    }
};

// The step across a range divided into nbr computations, refused when the
// count is zero.
bool pasDeCalcul(TraceContext& c, double etendue, double nbr, const QString& quoi, double& pas)
{
    if (nbr == 0 || !std::isfinite(nbr))
        return c.refuse(QStringLiteral("Le nombre de calculs en %1 est nul : tracé impossible.")
                            .arg(quoi));
    pas = etendue / nbr;
    return true;
}

// In the plane a tangent half-length given in plane units becomes a length in
// twips along the screen direction angle, through the two plane scales.
double halfTangentInPlane(const PlotState& s, double angle, double longueur)
{
    const double ux = std::cos(angle) / s.EchelleX;
    const double uy = std::sin(angle) / s.EchelleY;
    const double parTwip = std::sqrt(ux * ux + uy * uy);
    const double l = longueur / parTwip;
    return (std::isfinite(l) && l > 0) ? l : 1000.0;
}

// Tangent segment at the point just computed (EcranX, EcranY) toward the
// probe projected at (X2, Y2), half-length demi.
void screenTangent(PlotState& s, double X2, double Y2, double demi, bool plan)
{
    const double angle = (s.EcranX == X2) ? 1.5708 : std::atan((s.EcranY - Y2) / (s.EcranX - X2));
    const double l = plan ? halfTangentInPlane(s, angle, demi) : demi;
    s.TangX1 = s.EcranX + std::cos(angle) * l;
    s.TangY1 = s.EcranY + std::sin(angle) * l;
    s.TangX2 = s.EcranX - std::cos(angle) * l;
    s.TangY2 = s.EcranY - std::sin(angle) * l;
}

// The tangent of the marked point just computed and projected (EcranX,
// EcranY) toward its probe point sonde in space: TangX1..TangY2 set, and
// true, when the probe has a projection.
bool tangentTowards(PlotState& s, const Vec3& sonde, bool plan)
{
    double X2 = 0, Y2 = 0;
    if (!projette(s, sonde.x, sonde.y, sonde.z, X2, Y2))
        return false;
    screenTangent(s, X2, Y2, s.DemiTangente, plan);
    return true;
}

// What a point of a curve of t carries for its tangent: the probe point in
// space (the curve a twentieth of a step further on), and whether the
// tangent toward it is drawn.
struct TangentT {
    Vec3 sonde;
    bool aSonde = false;
    bool tangente = false;
    const Vec3* recordedProbe() const { return aSonde ? &sonde : nullptr; }
};

// The tangent of the point just computed at t, when it is marked and
// tangents are drawn: the probe, computed by point(t + pas / 20) into
// PointX..PointZ (the point and ParamT given back afterwards), when the
// point is drawn (dessine) or the trace is recorded (a point without
// projection here may have one seen from elsewhere); the tangent toward it
// when the point is drawn.
template <typename Point>
TangentT tangentAtT(TraceContext& c, bool marquee, bool dessine, double t, double pas, bool plan,
                      Point&& point)
{
    PlotState& s = c.s;
    TangentT r;
    if (!marquee || s.SegmentTangent != 1 || !(dessine || c.capture))
        return r;
    const double px = s.PointX, py = s.PointY, pz = s.PointZ;
    const double t2 = t + pas / 20;
    s.ParamT = t2;
    point(t2);
    r.sonde = {s.PointX, s.PointY, s.PointZ};
    r.aSonde = true;
    r.tangente = dessine && tangentTowards(s, r.sonde, plan);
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

// Projects the point PointX/Y/Z into EcranX/Y; false when it has no valid projection.
bool projettePoint(PlotState& s)
{
    double X = 0, Y = 0;
    const bool ok = projette(s, s.PointX, s.PointY, s.PointZ, X, Y);
    s.EcranX = X;
    s.EcranY = Y;
    return ok;
}

// Points a formula evaluates at once (evalBlock).
constexpr int Bloc = 1024;

// How the plotters cut their work for the threads. A trace of fewer points
// than ...PetitTrace runs on one thread unless threads are asked for; no
// more than MaxThreads work on one trace.
constexpr unsigned MaxThreads = 64;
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
    const double cible = 2 * DistanceMinimale;
    if (!(pa != pb))
        return false;
    const double t = (cible - pa) / (pb - pa);
    if (!(t >= 0 && t <= 1))
        return false;
    return projette(s, a.x + t * (bx - a.x), a.y + t * (by - a.y), a.z + t * (bz - a.z), X, Y);
}

// A point of an object in depth: it joins the scene whatever the view,
// what is drawn of it is decided when the scene is drawn.
void gardepoint(DepthScene& scene, PlotState& s, double x, double y, double z, Colour couleur,
                bool epais)
{
    if (!defini(x, y, z)) {
        scene.liftPen();
        leveplume(s);
        return;
    }
    if (epais) {
        scene.dot(x, y, z, couleur);
        return;
    }
    if (s.NbVisibles <= 0)
        scene.liftPen();
    scene.curvePoint(x, y, z, couleur);
    s.NbVisibles = 1;
}

} // namespace

bool acceptedPoint(const PlotState& s, bool projete)
{
    return acceptedPoint(s, projete, s.PointX, s.PointY, s.PointZ, s.EcranX, s.EcranY);
}

bool acceptedPoint(const PlotState& s, bool projete, double x, double y, double z, double X,
                  double Y)
{
    if (!projete || !defini(x, y, z))
        return false;
    return s.ModePlan || pointvalide(s, X, Y, x, y, z);
}

void tracepoint(TraceContext& c, bool accepte, int marque, Colour couleur, bool tangente,
                bool epais, const Vec3* sonde)
{
    PlotState& s = c.s;
    if (s.ModePlan) {
        if (accepte)
            pointcourbe(s, c.host, marque, couleur, c.support, tangente, epais);
        else
            leveplume(s);
        return;
    }
    const double x = s.PointX, y = s.PointY, z = s.PointZ;
    if (c.capture)
        c.capture->addPoint(x, y, z, marque == 1, couleur, sonde, epais);
    // In depth nothing is drawn now: the points recorded go to the scene at
    // the end of the trace; an object's points go to it at once.
    if (DepthScene* scene = sceneDeCapture(s)) {
        if (!c.capture)
            gardepoint(*scene, s, x, y, z, couleur, epais);
        return;
    }
    // An accepted point is in front of the eye (pointvalide).
    const bool def = accepte || defini(x, y, z);
    const bool behindEye = !accepte && def && eyeDepth(s, x, y, z) < DistanceMinimale;
    const TraceContext::LastPoint avant = c.dernier;
    c.dernier = {x, y, z, def, behindEye};
    double X, Y;
    if (accepte) {
        // A run coming from behind the eye starts just in front of it.
        if (s.NbVisibles <= 0 && avant.defini && avant.behindEye
            && clipInFront(s, avant, x, y, z, X, Y)) {
            s.PrecX = X;
            s.PrecY = Y;
            s.NbVisibles = 1;
        }
        pointcourbe(s, c.host, marque, couleur, c.support, tangente, epais);
        return;
    }
    // A run going behind the eye ends just in front of it.
    if (behindEye && s.NbVisibles > 0 && avant.defini && !avant.behindEye
        && clipInFront(s, avant, x, y, z, X, Y))
        runEnd(s, X, Y, couleur, c.support);
    else
        leveplume(s);
}

// ---------------------------------------------------------------------------
// y = f(x), in the plane

namespace {

// The points of y = f(x) that only extend the pen-down run, gathered and
// handed to the surface as one polyline: the same segments, in the same
// order, as one segment per point would give.
class CurveStroke {
public:
    explicit CurveStroke(Surface& support) : support_(support)
    {
        xs_.reserve(Taille);
        ys_.reserve(Taille);
    }
    // Extends the run from (x0, y0), where the pen is, to (x1, y1).
    void ajoute(double x0, double y0, double x1, double y1, Colour couleur)
    {
        if (!xs_.empty() && couleur != couleur_)
            emitPoint();
        if (xs_.empty()) {
            xs_.push_back(x0);
            ys_.push_back(y0);
            couleur_ = couleur;
        }
        xs_.push_back(x1);
        ys_.push_back(y1);
        if (xs_.size() == Taille) {
            emitPoint();
            xs_.push_back(x1);
            ys_.push_back(y1);
        }
    }
    // Extends the run from (x0, y0), where the pen is, through the n points
    // (xs[i], ys[i]): what n calls of ajoute give.
    void prolonge(double x0, double y0, const double* xs, const double* ys, int n, Colour couleur)
    {
        if (n <= 0)
            return;
        if (!xs_.empty() && couleur != couleur_)
            emitPoint();
        if (xs_.empty()) {
            xs_.push_back(x0);
            ys_.push_back(y0);
            couleur_ = couleur;
        }
        while (n > 0) {
            const int m = std::min<int>(n, int(Taille - xs_.size()));
            xs_.insert(xs_.end(), xs, xs + m);
            ys_.insert(ys_.end(), ys, ys + m);
            xs += m;
            ys += m;
            n -= m;
            if (xs_.size() == Taille) {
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
            support_.polyline(xs_.data(), ys_.data(), int(xs_.size()), couleur_);
        xs_.clear();
        ys_.clear();
    }

private:
    static constexpr std::size_t Taille = 4096;
    Surface& support_;
    std::vector<double> xs_, ys_;
    Colour couleur_ = 0;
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

    static YXSettings de(const PlotState& s)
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
    bool tangente = false;
    bool accepte = false;
};

PointYX mappeYX(const PlotState& s, double px, double py, bool marquee, double y2, double sonde)
{
    PointYX p;
    p.X = s.OrigPlanX + s.EchelleX * px;
    p.Y = s.OrigPlanY - s.EchelleY * py;
    if (marquee && s.SegmentTangent == 1) {
        const double angle = std::atan((y2 - py) / sonde);
        const double ex = px + std::cos(angle) * s.DemiTangente;
        const double ey = float(py + std::sin(angle) * s.DemiTangente);
        p.TangX1 = s.OrigPlanX + s.EchelleX * ex;
        p.TangY1 = s.OrigPlanY - s.EchelleY * ey;
        p.TangX2 = 2 * p.X - p.TangX1;
        p.TangY2 = 2 * p.Y - p.TangY1;
        p.tangente = std::isfinite(p.TangX1) && std::isfinite(p.TangY1);
    }
    p.accepte = defini(py) && std::isfinite(p.X) && std::isfinite(p.Y);
    return p;
}

// Whether the point may only extend the pen-down run, whatever came before
// it: accepted, inside the band, not a marked point with decorations, and
// the trace continuous in the plane.
bool prolongeable(const PlotState& s, const Bande& b, const PointYX& p, bool marquee)
{
    return p.accepte && s.ModePlan && !s.ModeEspace && s.TraceContinu == 1 && b.contient(p.X, p.Y)
        && !(marquee && decoratedMark(s, p.tangente));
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
    std::int64_t debut = 0; // index of its first sample
    std::int64_t n = 0;
    std::vector<double> py, X, Y;
    std::vector<std::uint8_t> code; // Accepted, Extended (the point itself), Joined (joined to the one before)
    std::vector<PointYX> tangentes; // its marked points, when tangents are drawn
    // The points added between each point and the one before it (Added:
    // the count of those of point i from ajoutsDebut[i] in ajouts; Lifted: the
    // pen is lifted before the point itself).
    std::vector<AddedPoint> ajouts;
    std::vector<std::uint32_t> ajoutsDebut, ajoutsNombre;
    // The value before the first point (the last one of the block before).
    double pyAvant = 0;
    // The points before bord are mapped with the settings avant, the others
    // with apres.
    std::int64_t bord = 0;
    YXSettings avant{}, apres{};
    enum : std::uint8_t { Accepted = 1, Extended = 2, Joined = 4, Added = 8, Lifted = 16 };
};

} // namespace

void courbeyx(TraceContext& c)
{
    PlotState& s = c.s;
    s.DemiTangente = diagonalOver8(s);
    double pas = 0;
    if (!pasDeCalcul(c, s.Xmax - s.Xmin, s.NbrCalX, QStringLiteral("x"), pas))
        return;
    s.PasX = pas;
    if (!loopAllowed<double>(c, s.Xmin, s.Xmax, pas, QStringLiteral("x"))
        || !workAllowed(c, valueCount(s.Xmin, s.Xmax, pas)))
        return;

    s.NbVisibles = 0;
    Marking marque;
    const double xmin = s.Xmin, fin = s.Xmax;
    const auto valeur = [&](std::int64_t i) { return xmin + double(i) * pas; };
    const auto dedans = [&](double v) { return pas > 0 ? v <= fin : v >= fin; };
    const double sonde = pas / 20;

    // A point that is accepted and visible, and joined to the previous one
    // inside the band without a jump, only extends the run (pointcourbe
    // would draw that one segment and move the pen): it is gathered. Any
    // other point, and a marked point that carries decorations, goes through
    // tracepoint once the gathered run is drawn.
    CurveStroke trait(c.support);
    Bande b = bandevisible(s);

    // The values are evaluated and mapped in blocks, on one thread or on
    // several, then drawn here in order with the state of the pen, so that
    // the drawing is the one of the points taken one by one.
    const std::int64_t total = c.expectedPoints;
    const unsigned coeurs = traceThreads(c, CurveYXSmallTrace);
    const std::int64_t parBloc = std::clamp<std::int64_t>(
        total / (8 * std::int64_t(std::max(coeurs, 1u))) / ProgressPeriod * ProgressPeriod,
        CurveYXBlockMin, CurveYXBlockMax);
    const unsigned threads = unsigned(std::clamp<std::int64_t>(
        (total + parBloc - 1) / parBloc, 1, std::int64_t(std::min(std::max(coeurs, 1u), MaxThreads))));

    const PlotState reglage = s; // what the workers map with
    const YXSettings reglages = YXSettings::de(s);
    const std::int64_t marqueDebut = marque.n; // marks count from here (0)
    const auto estMarque = [&](std::int64_t i) { return (marqueDebut + i + 1) % MarkPeriod == 0; };
    // The first marked point of k, and the place of the tangent of its
    // marked point j.
    const auto premiereMarque = [&](const YXBlock& k) {
        return std::int64_t(MarkPeriod - 1) - (marqueDebut + k.debut) % MarkPeriod;
    };
    const auto placeTangente = [&](const YXBlock& k, std::int64_t j) {
        return std::size_t((j - premiereMarque(k)) / MarkPeriod);
    };
    const Formula& f1 = c.f.f1;

    // Maps the points first..last - 1 of k with the settings of r.
    const auto mappe = [&](YXBlock& k, std::int64_t first, std::int64_t last, const PlotState& r) {
        if (r.SegmentTangent == 1) {
            const std::int64_t m = premiereMarque(k);
            const std::size_t marques = k.n > m ? std::size_t((k.n - 1 - m) / MarkPeriod + 1) : 0;
            if (k.tangentes.size() < marques)
                k.tangentes.resize(marques);
        }
        const Bande bande = bandevisible(r);
        bool avant = false; // the point before accepted and inside the band
        // The segments between two samples are looked at closer where they
        // would be drawn with the pen down.
        const bool regarde = r.ModePlan && !r.ModeEspace && r.TraceContinu == 1;
        const double ox = r.OrigPlanX, oy = r.OrigPlanY, ex = r.EchelleX, ey = r.EchelleY;
        auto evalue = [&](double u, double& X, double& Y) {
            const double v = f1.evalOrNaN(u);
            X = ox + ex * u;
            Y = oy - ey * v;
            return defini(v) && std::isfinite(X) && std::isfinite(Y);
        };
        Refiner<decltype(evalue)> affine(bande, evalue, k.ajouts);
        // The sample before first, mapped with r.
        double Xp = 0, Yp = 0;
        bool precedent = false;
        if (regarde && k.debut + first > 0) {
            const double px = valeur(k.debut + first - 1);
            const double py = first > 0 ? k.py[std::size_t(first - 1)] : k.pyAvant;
            Xp = ox + ex * px;
            Yp = oy - ey * py;
            precedent = defini(py) && std::isfinite(Xp) && std::isfinite(Yp);
            if (!precedent)
                Yp = 0;
        }
        for (std::int64_t i = first; i < last; ++i) {
            const auto u = std::size_t(i);
            const double px = valeur(k.debut + i), py = k.py[u];
            const bool marquee = estMarque(k.debut + i);
            const bool avecTangente = marquee && r.SegmentTangent == 1;
            const PointYX p =
                mappeYX(r, px, py, marquee, avecTangente ? f1.eval(px + sonde) : 0, sonde);
            if (avecTangente)
                k.tangentes[placeTangente(k, i)] = p;
            k.X[u] = p.X;
            k.Y[u] = p.Y;
            std::uint8_t code = 0;
            if (p.accepte)
                code |= YXBlock::Accepted;
            if (prolongeable(r, bande, p, marquee))
                code |= YXBlock::Extended;
            if (i > first && avant && sautpermis(r, k.X[u - 1], k.Y[u - 1], p.X, p.Y))
                code |= YXBlock::Joined;
            // Between two drawn samples seen apart by more than a few
            // pixels, and next to an undefined sample more than a pixel
            // away, where the curve stops being defined.
            int cas = 0;
            if (regarde) {
                if (precedent && p.accepte)
                    cas = std::abs(p.X - Xp) + std::abs(p.Y - Yp) > RefineLength ? 1 : 0;
                else if (precedent != p.accepte && k.debut + i > 0)
                    cas = std::abs(p.X - Xp) > PixelTwips ? 2 : 0;
            }
            if (cas != 0) {
                const std::size_t depuis = k.ajouts.size();
                const double pa = valeur(k.debut + i - 1);
                const int moities = Refiner<decltype(evalue)>::halvingsFor(std::abs(p.X - Xp));
                bool leve = false;
                if (cas == 1)
                    leve = affine.run(pa, Xp, Yp, px, p.X, p.Y);
                else if (precedent)
                    affine.runToGap(pa, Xp, Yp, px, moities);
                else
                    affine.runFromGap(pa, px, p.X, p.Y, moities);
                k.ajoutsDebut[u] = std::uint32_t(depuis);
                k.ajoutsNombre[u] = std::uint32_t(k.ajouts.size() - depuis);
                if (k.ajoutsNombre[u] > 0 || leve)
                    code = std::uint8_t((code & ~YXBlock::Joined) | YXBlock::Added
                                        | (leve ? YXBlock::Lifted : 0));
            }
            precedent = p.accepte;
            Xp = p.X;
            Yp = p.Y;
            k.code[u] = code;
            avant = p.accepte && bande.contient(p.X, p.Y);
        }
    };

    std::vector<YXBlock> blocs(3 * std::size_t(threads));
    OrderedPool pool(threads, blocs.size(), [&](std::size_t slot, unsigned) {
        YXBlock& k = blocs[slot];
        const auto n = std::size_t(k.n);
        k.py.resize(n);
        k.X.resize(n);
        k.Y.resize(n);
        k.code.resize(n);
        k.tangentes.clear();
        k.ajouts.clear();
        k.ajoutsDebut.resize(n);
        k.ajoutsNombre.resize(n);
        if (k.debut > 0)
            k.pyAvant = f1.evalOrNaN(valeur(k.debut - 1));
        double xs[Bloc];
        for (std::size_t d = 0; d < n; d += Bloc) {
            const std::size_t m = std::min<std::size_t>(Bloc, n - d);
            for (std::size_t i = 0; i < m; ++i)
                xs[i] = valeur(k.debut + std::int64_t(d + i));
            f1.evalBlockOrNaN(xs, k.py.data() + d, m);
        }
        mappe(k, 0, k.n, reglage);
        k.bord = 0;
        k.avant = k.apres = reglages;
    });

    // The block k drawn here, in order.
    const auto dessine = [&](YXBlock& k) {
        const std::int64_t n = k.n;
        for (std::int64_t i = 0; i < n;) {
            // Up to the next look at the progress.
            const std::int64_t limite = std::min(n, i + c.pointsBeforeCheck());
            const YXSettings maintenant = YXSettings::de(s);
            if (!(maintenant == (i < k.bord ? k.avant : k.apres))) {
                // The settings changed while the window ran (a pause, a look
                // at the progress): the points up to the next look are
                // mapped again, as they are now.
                mappe(k, i, limite, s);
                k.avant = maintenant;
                k.bord = limite;
            }
            const auto code = [&](std::int64_t j) { return k.code[std::size_t(j)]; };
            // The point j as the state keeps it; a marked point's tangent
            // when tangents are drawn.
            const auto etablit = [&](std::int64_t j) {
                s.PointX = valeur(k.debut + j);
                s.PointY = k.py[std::size_t(j)];
                s.PointZ = 0;
                s.EcranX = k.X[std::size_t(j)];
                s.EcranY = k.Y[std::size_t(j)];
            };
            const auto prendTangente = [&](std::int64_t j) {
                const PointYX& t = k.tangentes[placeTangente(k, j)];
                s.TangX1 = t.TangX1;
                s.TangY1 = t.TangY1;
                s.TangX2 = t.TangX2;
                s.TangY2 = t.TangY2;
                return t.tangente;
            };
            std::int64_t j = i;
            const std::uint8_t premier = code(i);
            const bool prolonge = (premier & YXBlock::Extended) && !(premier & YXBlock::Added)
                && s.NbVisibles > 0 && b.contient(s.PrecX, s.PrecY)
                && sautpermis(s, s.PrecX, s.PrecY, k.X[std::size_t(i)], k.Y[std::size_t(i)]);
            if (prolonge) {
                // The run of points that only extend it.
                constexpr std::uint8_t Joint = YXBlock::Extended | YXBlock::Joined;
                for (++j; j < limite && (code(j) & Joint) == Joint; ++j) {
                }
                trait.prolonge(s.PrecX, s.PrecY, k.X.data() + i, k.Y.data() + i, int(j - i),
                               s.CouleurTrace);
                if (s.SegmentTangent == 1)
                    for (std::int64_t m = j - 1; m >= i; --m)
                        if (estMarque(k.debut + m)) {
                            prendTangente(m);
                            break;
                        }
                etablit(j - 1);
                marque.n = int((marque.n + (j - i)) % MarkPeriod);
                s.PointVisible = 1;
                s.PrecX = k.X[std::size_t(j - 1)];
                s.PrecY = k.Y[std::size_t(j - 1)];
                s.NbVisibles =
                    std::int32_t(std::min<std::int64_t>(INT32_MAX, s.NbVisibles + (j - i)));
            } else {
                const bool marquee = marque.nextPoint();
                etablit(i);
                const bool t = marquee && s.SegmentTangent == 1 && prendTangente(i);
                trait.emitPoint();
                if (premier & YXBlock::Added) {
                    const std::size_t a = k.ajoutsDebut[std::size_t(i)];
                    for (std::size_t m = a; m < a + k.ajoutsNombre[std::size_t(i)]; ++m)
                        addedPoint(s, k.ajouts[m].X, k.ajouts[m].Y, k.ajouts[m].lift,
                                   s.CouleurTrace, c.support);
                    if (premier & YXBlock::Lifted)
                        leveplume(s);
                }
                tracepoint(c, (premier & YXBlock::Accepted) != 0, marquee ? 1 : 0, s.CouleurTrace, t);
                b = bandevisible(s); // a pause lets the window run
                j = i + 1;
            }
            // The progress check flushes the surface and may let the window
            // run: what was gathered goes first.
            const bool checkProgress = progressCheckAt(c.points + (j - i));
            if (checkProgress)
                trait.emitPoint();
            if (!c.suite(j - i)) {
                trait.emitPoint();
                return false;
            }
            if (checkProgress)
                b = bandevisible(s);
            i = j;
        }
        return true;
    };

    const OrderedPool::Take take = [&](std::size_t slot) { return dessine(blocs[slot]); };
    for (std::int64_t debut = 0; dedans(valeur(debut)); debut += parBloc) {
        std::size_t slot = 0;
        if (!pool.next(slot, take))
            return trait.emitPoint();
        YXBlock& k = blocs[slot];
        k.debut = debut;
        k.n = 0;
        while (k.n < parBloc && dedans(valeur(debut + k.n)))
            ++k.n;
        pool.submit(slot);
    }
    pool.drain(take);
    trait.emitPoint();
}

// ---------------------------------------------------------------------------
// x, y, z = f1(t), f2(t), f3(t)

namespace {

// How a curve of t is cut for the threads: a trace of fewer points than
// CurveTSmallTrace on one thread unless threads are asked for, blocks of
// CurveTPointsPerBlock values.
constexpr std::int64_t CurveTSmallTrace = 50000, CurveTPointsPerBlock = 4096;

// A block of a curve of t: its values of t, their points evaluated on a
// worker, and when tangents are drawn the probe point of each of its marked
// points (probes).
struct CurveBlock {
    std::int64_t start = 0; // index of its first value in the trace
    std::vector<double> ts, xyz;
    std::vector<Vec3> probes;
    bool withProbes = false;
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
        c.capture->expect(c.expectedPoints);
        c.capture->beginCurve(CurveKind::Single, 0, s.CouleurCourante);
    }
    const unsigned cores = traceThreads(c, CurveTSmallTrace);
    const std::int64_t blocks = (c.expectedPoints + CurveTPointsPerBlock - 1) / CurveTPointsPerBlock;
    const unsigned threads = unsigned(std::clamp<std::int64_t>(
        blocks, 1, std::int64_t(std::min(std::max(cores, 1u), MaxThreads))));
    std::vector<PlotState> views(threads, s);
    const bool probesAhead = s.SegmentTangent == 1;
    const auto isMarked = [](std::int64_t index) { return (index + 1) % MarkPeriod == 0; };

    std::vector<CurveBlock> inFlight(3 * std::size_t(threads));
    OrderedPool pool(threads, inFlight.size(), [&](std::size_t slot, unsigned worker) {
        CurveBlock& k = inFlight[slot];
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
            if (probesAhead && isMarked(k.start + std::int64_t(i))) {
                point(v, u + step / 20);
                k.probes.push_back({v.PointX, v.PointY, v.PointZ});
            }
        }
    });

    Marking marks;
    // The sample before, when it was drawn with the continuous trace in the
    // plane: the segment from it to the next one drawn is looked at closer
    // (points computed here, with the state as it is).
    struct Before {
        double u = 0, X = 0, Y = 0;
        bool drawn = false;
    } before;
    std::vector<AddedPoint> added;
    const auto at = [&](double u, double& X, double& Y) {
        const double px = s.PointX, py = s.PointY, pz = s.PointZ, pt = s.ParamT;
        const double ex = s.EcranX, ey = s.EcranY;
        s.ParamT = u;
        point(s, u);
        const bool ok = acceptedPoint(s, projettePoint(s));
        X = s.EcranX;
        Y = s.EcranY;
        s.PointX = px;
        s.PointY = py;
        s.PointZ = pz;
        s.ParamT = pt;
        s.EcranX = ex;
        s.EcranY = ey;
        return ok;
    };
    const OrderedPool::Take take = [&](std::size_t slot) {
        const CurveBlock& k = inFlight[slot];
        std::size_t probe = 0;
        for (std::size_t i = 0; i < k.ts.size(); ++i) {
            const double u = k.ts[i];
            const double* p = k.xyz.data() + 3 * i;
            s.ParamT = u;
            s.PointX = p[0];
            s.PointY = p[1];
            s.PointZ = p[2];
            const bool ok = projettePoint(s);
            const bool marked = marks.nextPoint();
            const bool accepted = acceptedPoint(s, ok);
            if (!acceptedOnly || accepted) {
                s.SauvX = s.PointX;
                s.SauvY = s.PointY;
                s.SauvZ = s.PointZ;
                s.SauvT = u;
            }
            const Vec3* kept = marked && k.withProbes ? &k.probes[probe++] : nullptr;
            const bool drawn = acceptedOnly ? accepted : ok;
            TangentT tg;
            if (kept && s.SegmentTangent == 1 && (drawn || c.capture)) {
                tg.sonde = *kept;
                tg.aSonde = true;
                tg.tangente = drawn && tangentTowards(s, tg.sonde, plan);
            } else {
                // Tangents asked for while the trace ran: the probe computed here.
                tg = tangentAtT(c, marked, drawn, u, step, plan,
                                 [&](double t2) { point(s, t2); });
            }
            // In the plane: a space trace is replayed from its samples for
            // every new viewpoint, and must draw there what a new trace draws.
            const bool looked = s.ModePlan && s.TraceContinu == 1 && !sceneDeCapture(s);
            if (looked && accepted && before.drawn && s.NbVisibles > 0
                && std::abs(s.EcranX - before.X) + std::abs(s.EcranY - before.Y) > RefineLength) {
                added.clear();
                Refiner<decltype(at)> refiner(bandevisible(s), at, added);
                const bool lift = refiner.run(before.u, before.X, before.Y, u, s.EcranX, s.EcranY);
                for (const AddedPoint& a : added)
                    addedPoint(s, a.X, a.Y, a.lift, s.CouleurCourante, c.support);
                if (lift)
                    leveplume(s);
            }
            tracepoint(c, accepted, marked ? 1 : 0, s.CouleurCourante, tg.tangente, false,
                       tg.recordedProbe());
            before = {u, s.EcranX, s.EcranY, looked && accepted};
            if (!c.suite())
                return false;
        }
        return true;
    };
    std::int64_t start = 0;
    double u = 0;
    for (bool more = next(u); more;) {
        std::size_t slot = 0;
        if (!pool.next(slot, take))
            return;
        CurveBlock& k = inFlight[slot];
        k.start = start;
        k.ts.clear();
        for (; more && std::int64_t(k.ts.size()) < CurveTPointsPerBlock; more = next(u))
            k.ts.push_back(u);
        start += std::int64_t(k.ts.size());
        pool.submit(slot);
    }
    pool.drain(take);
}

} // namespace

void courbet(TraceContext& c)
{
    PlotState& s = c.s;
    const bool plan = !s.ModeEspace;
    s.DemiTangente = plan ? diagonalOver8(s) : 1000.0;
    const double pasT = s.PasT;
    if (!std::isfinite(s.Tmin) || !std::isfinite(s.Tmax) || !std::isfinite(pasT))
        return void(c.refuse(QStringLiteral("Les bornes ou le pas de t ne sont pas des nombres "
                                            "utilisables : tracé impossible.")));
    if (!(pasT > 0))
        return void(c.refuse(QStringLiteral("Le pas de t doit être positif pour cette courbe : "
                                            "tracé impossible.")));
    // The counter is single precision and goes up while below Tmax.
    if (!loopAllowed<float>(c, s.Tmin, s.Tmax, pasT, QStringLiteral("t")))
        return;
    if (float(float(s.Tmin) + pasT) == float(s.Tmin) || float(float(s.Tmax) + pasT) == float(s.Tmax))
        return void(refuseTooSmallStep(c, QStringLiteral("t"), s.Tmin, s.Tmax));
    if (!workAllowed(c, valueCount(s.Tmin, s.Tmax, pasT)))
        return;

    const std::int16_t code = s.CodeCourbe;
    const double tmax = s.Tmax;
    float t = float(s.Tmin - pasT);
    const auto next = [&](double& value) {
        if (!(t < tmax))
            return false;
        t = float(t + pasT);
        value = double(t);
        return true;
    };
    curveOfT(c, pasT, plan, false, next,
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
    const double pasT = s.PasT, tmin = s.Tmin, tmax = s.Tmax;
    std::int64_t i = 0;
    const auto next = [&](double& value) {
        // The values of "For t = Tmin To Tmax Step PasT" (see pour).
        const double v = tmin + double(i) * pasT;
        if (pasT > 0 ? !(v <= tmax) : !(v >= tmax))
            return false;
        ++i;
        value = v;
        return true;
    };
    curveOfT(c, pasT, false, true, next, [&](PlotState& v, double u) { pointpolt(v, c.f, u); });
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
    std::size_t sondes = 0;
    for (const CapturedCurve& cu : t.curves()) {
        if (!cu.continues) {
            leveplume(s);
            c.dernier.defini = false;
            if (cu.resetsPrec) {
                s.PrecX = FarPoint;
                s.PrecY = FarPoint;
            }
        }
        s.CouleurCourante = cu.colour;
        const std::size_t fin = std::size_t(cu.first) + cu.count;
        for (std::size_t i = cu.first; i < fin; ++i) {
            const CapturedPoint p = t.point(i);
            if (p.liftBefore) {
                leveplume(s);
                c.dernier.defini = false;
            }
            s.PointX = p.x;
            s.PointY = p.y;
            s.PointZ = p.z;
            const bool ok = projettePoint(s);
            bool tangente = false;
            if (p.hasProbe) {
                const Vec3 sonde = t.probe(sondes++);
                tangente = ok && tangentTowards(s, sonde, false);
            }
            tracepoint(c, acceptedPoint(s, ok), p.marked ? 1 : 0, cu.colour, tangente, p.thick);
            if (!c.suite())
                return;
        }
    }
    s.ParamT = w.ParamT;
    s.ParamA = w.ParamA;
}

// ---------------------------------------------------------------------------
// Blocks drawn by the workers into lists, handed to the surface in order

namespace {

// The host of a block drawn on a worker thread: the point pipeline calls its
// host only for the pause of a marked point, and blocks with decorations
// at their marked points are not drawn there.
class QuietPlotterHost : public SilentHost {};

// What the point pipeline keeps from one point to the next: the pen, the
// last point computed and where it went. A worker draws a block from a
// lift of the pen on, not knowing these values before it: it starts them
// as Unknown, and what it never wrote keeps the drawing thread's value.
struct PenState {
    std::int32_t NbVisibles = 0;
    std::int16_t PointVisible = 0;
    double PrecX = 0, PrecY = 0;
    double PointX = 0, PointY = 0, PointZ = 0, EcranX = 0, EcranY = 0;
    TraceContext::LastPoint dernier;

    // A NaN of its own: no computation gives it, none reads it.
    static constexpr double Unknown = std::bit_cast<double>(0x7ffc00005ec00001ull);
    static constexpr std::int16_t UnknownVisibility = -32768;
    static bool inconnu(double v) { return std::bit_cast<std::uint64_t>(v) == std::bit_cast<std::uint64_t>(Unknown); }

    static PenState de(const TraceContext& c)
    {
        const PlotState& s = c.s;
        return {s.NbVisibles, s.PointVisible, s.PrecX, s.PrecY, s.PointX, s.PointY, s.PointZ,
                s.EcranX, s.EcranY, c.dernier};
    }
    // The values a worker does not know yet, with the pen lifted.
    static void oublie(TraceContext& c)
    {
        PlotState& s = c.s;
        s.PointVisible = UnknownVisibility;
        s.PrecX = s.PrecY = s.PointX = s.PointY = s.PointZ = s.EcranX = s.EcranY = Unknown;
        c.dernier = {Unknown, Unknown, Unknown, false, false};
        leveplume(s);
    }
    void rend(TraceContext& c) const
    {
        PlotState& s = c.s;
        const auto garde = [](double& v, double w) {
            if (!inconnu(w))
                v = w;
        };
        s.NbVisibles = NbVisibles;
        if (PointVisible != UnknownVisibility)
            s.PointVisible = PointVisible;
        garde(s.PrecX, PrecX);
        garde(s.PrecY, PrecY);
        garde(s.PointX, PointX);
        garde(s.PointY, PointY);
        garde(s.PointZ, PointZ);
        garde(s.EcranX, EcranX);
        garde(s.EcranY, EcranY);
        if (inconnu(dernier.x))
            c.dernier.defini = dernier.defini;
        else
            c.dernier = dernier;
    }
};

// Whether the workers run their blocks through the point pipeline into
// lists that the drawing thread only hands to the surface: with threads,
// when no marked point draws decorations (those need the host, and a pause
// lets the window change the view), and not in depth (the points go to the
// scene). Otherwise the drawing thread runs the points evaluated by the
// workers through the pipeline itself.
bool workersDrawLists(const PlotState& s, unsigned threads)
{
    return threads > 1 && !decoratedMark(s, false) && !sceneDeCapture(s);
}

// A block of a cloud or a family drawn by a worker into a list, from a lift
// of the pen on (the start of a row or a curve, a point outside a cloud):
// from there what the pipeline draws does not depend on the points before,
// and the points before it are drawn on the drawing thread. The list is cut at
// every look at the progress, with the pen as it is there, so that the
// drawing thread draws, flushes and stops exactly where a point-by-point
// trace does.
struct DrawnBlock {
    struct PendingStep {
        std::int64_t fin = 0;         // points of the block done at this step
        std::size_t operations = 0;   // operations of the list drawn by then
        std::int32_t rangees = 0;     // rows started since the last step
        std::int64_t dedans = 0;      // points inside since the last step
        PenState plume;
    };
    DrawingList liste;
    bool fait = false;
    std::int64_t depuis = 0; // the worker's part starts at this point of the block
    std::vector<PendingStep> etapes;
};

// The list of d handed to the surface in as few pieces as it can (the
// surface may share a piece between threads), from point `fait` of the
// block on: the steps are gone through first, each with avantEtape(e, fait)
// then the count, the clock and the cancel as the points drawn one by one
// give them, and what was held back is drawn where they stop, or before the
// progress shows the picture. The pen is left as it is where the block
// stops. The step where the trace must stop, or null.
template <typename F>
const DrawnBlock::PendingStep* passeEtapes(TraceContext& c, const DrawnBlock& d, std::int64_t fait,
                                      F avantEtape)
{
    std::size_t dessine = 0, jusque = 0;
    const std::function<void()> rattrape = [&] {
        c.support.drawList(d.liste, dessine, jusque);
        dessine = jusque;
    };
    c.pending = &rattrape;
    struct Fin {
        TraceContext& c;
        ~Fin() { c.pending = nullptr; }
    } fin{c};
    const DrawnBlock::PendingStep* arret = nullptr;
    for (const DrawnBlock::PendingStep& e : d.etapes) {
        avantEtape(e, fait);
        jusque = e.operations;
        const bool suite = c.suite(e.fin - fait);
        fait = e.fin;
        if (!suite) {
            arret = &e;
            break;
        }
    }
    rattrape();
    (arret ? *arret : d.etapes.back()).plume.rend(c);
    return arret;
}

// What a walk through the points of a block counts besides the points: the
// rows started (the curves of a cloud) and the points inside the cloud.
struct Counts {
    std::int32_t rangees = 0;
    std::int64_t dedans = 0;
};

// The part of a block from its point `depuis` on (of `points`), drawn on a
// worker into the list of d with the state view: marche(w, comptes, avance)
// runs those points in order through the point pipeline of w, counting in
// comptes, and calls avance(n) after every n of them, which cuts the list
// into steps at every look at the progress (the block's first point is the
// debutBloc-th point of the trace). The same walk draws on the drawing
// thread with the trace's context and c.suite(n) as avance.
template <typename Marche>
void drawIntoList(DrawnBlock& d, PlotState& view, std::int64_t debutBloc, std::int64_t depuis,
                    std::int64_t points, Marche&& marche)
{
    d.liste.clearList();
    d.etapes.clear();
    d.depuis = depuis;
    d.fait = false;
    QuietPlotterHost hote;
    TraceContext w(view, hote, d.liste);
    PenState::oublie(w);
    Counts comptes, avant;
    std::int64_t fait = depuis;
    const auto etape = [&] {
        DrawnBlock::PendingStep e;
        e.fin = fait;
        e.operations = d.liste.mark();
        e.rangees = comptes.rangees - avant.rangees;
        e.dedans = comptes.dedans - avant.dedans;
        e.plume = PenState::de(w);
        d.etapes.push_back(e);
        avant = comptes;
    };
    const auto avance = [&](std::int64_t n) {
        while (n > 0) {
            const std::int64_t restants =
                ProgressPeriod - ((debutBloc + fait) & (ProgressPeriod - 1));
            if (n < restants) {
                fait += n;
                break;
            }
            fait += restants;
            n -= restants;
            etape();
        }
        return true;
    };
    marche(w, comptes, avance);
    if (d.etapes.empty() || d.etapes.back().fin != points) {
        fait = points;
        etape();
    }
    d.fait = !d.liste.unsupported();
}

// A block taken back on the drawing thread, in order: the points a worker
// did not draw into the list of d (all of them without a list, or when
// the list could not take what the pipeline drew; otherwise those before
// d.depuis) go through direct(fin), which walks the points before fin with
// the trace's context; then the list, each step with avantEtape(e, fait)
// as in passeEtapes; ensuite(e) is then called with the step where the list
// stops (the last one when the trace goes on). False when the trace must
// stop.
template <typename Direct, typename F, typename G>
bool traceBlock(TraceContext& c, const DrawnBlock* d, std::int64_t points, Direct&& direct,
               F&& avantEtape, G&& ensuite)
{
    if (!d || !d->fait)
        return direct(points);
    if (!direct(d->depuis))
        return false;
    const DrawnBlock::PendingStep* arret = passeEtapes(c, *d, d->depuis, avantEtape);
    ensuite(arret ? *arret : d->etapes.back());
    return arret == nullptr;
}

} // namespace

// ---------------------------------------------------------------------------
// Inequality clouds g < f < h

void nuage(TraceContext& c)
{
    PlotState& s = c.s;
    double dx = 0, dy = 0, dz = 0;
    if (!pasDeCalcul(c, s.Xmax - s.Xmin, s.NbrCalX, QStringLiteral("x"), dx)
        || !pasDeCalcul(c, s.Ymax - s.Ymin, s.NbrCalY, QStringLiteral("y"), dy))
        return;
    // In the plane the cloud is the plane picture at z = 0, drawn once.
    const bool plan = s.ModePlan;
    const float z0 = plan ? 0.0f : s.Zmin, z1 = plan ? 0.0f : float(s.Zmax);
    if (!plan && !pasDeCalcul(c, double(s.Zmax) - double(s.Zmin), s.NbrCalZ, QStringLiteral("z"), dz))
        return;
    const float pz = plan ? 1.0f : float(dz);
    if (!loopAllowed<double>(c, s.Xmin, s.Xmax, dx, QStringLiteral("x"))
        || !loopAllowed<double>(c, s.Ymin, s.Ymax, dy, QStringLiteral("y"))
        || (!plan && !loopAllowed<float>(c, z0, z1, dz, QStringLiteral("z"))))
        return;
    if (!workAllowed(c, valueCount(s.Xmin, s.Xmax, dx) * valueCount(s.Ymin, s.Ymax, dy)
                              * (plan ? 1 : valueCount(z0, z1, pz))))
        return;

    Marking marque;
    const double xmin = s.Xmin, xfin = s.Xmax;
    const auto valeur = [&](std::int64_t i) { return xmin + double(i) * dx; };
    const auto dedans = [&](double v) { return dx > 0 ? v <= xfin : v >= xfin; };
    // The points of a row (the values of x are increasing or decreasing).
    std::int64_t columns =
        std::max<std::int64_t>(0, std::int64_t(valueCount(xmin, xfin, dx)) - 2);
    while (columns > 0 && !dedans(valeur(columns - 1)))
        --columns;
    while (dedans(valeur(columns)))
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
    const auto blocks = std::min<std::int64_t>(
        (c.expectedPoints + PointsPerBlock - 1) / PointsPerBlock, std::int64_t(MaxThreads));
    const unsigned threads = std::max(1u, std::min(traceThreads(c, 0), unsigned(blocks)));
    std::vector<PlotState> views(threads, s);
    const bool listes = workersDrawLists(s, threads);
    std::vector<DrawnBlock> dessins;
    const std::int64_t premierPoint = c.points;
    const Colour couleur = s.CouleurCourante;
    const TraceFormulas& fs = c.f;

    // A cloud is a set of points: a segment joins only two points of the
    // cloud that follow each other along a row (same y and z); any grid point
    // outside the cloud, and the start of every row, lift the pen. The
    // points a .. e - 1 of b through the point pipeline of w, in order,
    // each point inside marked by the count of marque when it is known (on
    // the drawing thread; on a worker the list drawn is the same whatever
    // the marks, since they carry no decorations there).
    const auto parcourt = [&](TraceContext& w, const RowBlock& b, std::int64_t a, std::int64_t e,
                              Counts& comptes, Marking* marque, auto&& avance) {
        PlotState& v = w.s;
        const std::uint8_t* code = b.codes.data();
        const double* screen =
            b.values.data() + 2 * (a - std::count(code, code + a, std::uint8_t(0)));
        std::int64_t debut = 0; // of the piece in the block
        for (const RowBlock::Piece& p : b.pieces) {
            if (debut >= e)
                break;
            const std::int64_t count = std::min(p.count, e - debut);
            std::int64_t i = std::max<std::int64_t>(0, a - debut);
            if (i == 0 && p.first == 0) {
                leveplume(v);
                w.dernier.defini = false;
                if (w.capture)
                    w.capture->beginCurve(CurveKind::CloudRow, comptes.rangees, couleur);
                ++comptes.rangees;
            }
            while (i < count) {
                if (code[i] == 0) {
                    // A run of points outside: one lift of the pen for all.
                    std::int64_t j = i + 1;
                    while (j < count && code[j] == 0)
                        ++j;
                    leveplume(v);
                    w.dernier.defini = false;
                    if (w.capture)
                        w.capture->liftPen();
                    if (!avance(j - i))
                        return false;
                    i = j;
                    continue;
                }
                v.PointX = valeur(p.first + i);
                v.PointY = p.y;
                v.PointZ = p.z;
                v.EcranX = screen[0];
                v.EcranY = screen[1];
                screen += 2;
                ++comptes.dedans;
                const bool marquee = marque && marque->nextPoint();
                tracepoint(w, code[i] == 2, marquee ? 1 : 0, couleur, false, true);
                ++i;
                if (!avance(1))
                    return false;
            }
            code += p.count;
            debut += p.count;
        }
        return true;
    };
    // The worker's part of a block b, drawn into d with the state view:
    // from its first lift of the pen on (the start of a row or a point
    // outside), where what the pipeline draws no longer depends on the
    // points before.
    const auto dessineBloc = [&](const RowBlock& b, DrawnBlock& d, PlotState& view) {
        d.fait = false;
        std::int64_t k = 0;
        bool trouve = false;
        for (const RowBlock::Piece& p : b.pieces) {
            if (p.first == 0) {
                trouve = true;
                break;
            }
            const std::uint8_t* code = b.codes.data() + k;
            const std::int64_t zero =
                std::find(code, code + p.count, std::uint8_t(0)) - code;
            k += zero;
            if (zero < p.count) {
                trouve = true;
                break;
            }
        }
        if (!trouve)
            return;
        drawIntoList(d, view, premierPoint + b.index * PointsPerBlock, k, b.points,
                       [&](TraceContext& w, Counts& comptes, auto&& avance) {
                           parcourt(w, b, k, b.points, comptes, nullptr, avance);
                       });
    };

    const auto evaluate = [&](RowBlock& b, unsigned worker) {
        PlotState& view = views[worker];
        double xs[Bloc], ys[Bloc], zs[Bloc], g[Bloc], f[Bloc], h[Bloc];
        b.codes.resize(std::size_t(b.points));
        b.values.clear();
        std::uint8_t* code = b.codes.data();
        for (const RowBlock::Piece& p : b.pieces) {
            for (std::int64_t done = 0; done < p.count;) {
                const auto n = std::size_t(std::min<std::int64_t>(Bloc, p.count - done));
                for (std::size_t i = 0; i < n; ++i) {
                    xs[i] = valeur(p.first + done + std::int64_t(i));
                    ys[i] = p.y;
                    zs[i] = p.z;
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
                    const bool ok = projette(view, xs[i], p.y, p.z, X, Y);
                    *code++ = acceptedPoint(view, ok, xs[i], p.y, p.z, X, Y) ? 2 : 1;
                    b.values.push_back(X);
                    b.values.push_back(Y);
                }
                done += std::int64_t(n);
            }
        }
        if (listes)
            dessineBloc(b, dessins[b.slot], view);
    };
    Counts comptes; // of the trace so far
    const auto avance = [&](std::int64_t n) { return n == 1 ? c.suite() : c.suite(n); };
    const auto traceDirect = [&](const RowBlock& b, std::int64_t fin) {
        return parcourt(c, b, 0, fin, comptes, &marque, avance);
    };
    // The points a..e - 1 of b into the point cache, as traceDirect records
    // them: a row starts a curve, a run of points outside lifts the pen once.
    const auto enregistre = [&](const RowBlock& b, std::int64_t a, std::int64_t e) {
        std::int64_t i = 0;
        for (const RowBlock::Piece& p : b.pieces) {
            for (std::int64_t j = 0; j < p.count && i < e; ++j, ++i) {
                if (i < a)
                    continue;
                const std::uint8_t code = b.codes[std::size_t(i)];
                if (p.first + j == 0)
                    c.capture->beginCurve(CurveKind::CloudRow, comptes.rangees++, couleur);
                if (code != 0) {
                    // In the plane the pipeline records no point (see tracepoint).
                    const bool marquee = marque.nextPoint();
                    if (!plan)
                        c.capture->addPoint(valeur(p.first + j), p.y, p.z, marquee, couleur,
                                            nullptr, true);
                } else if (j == 0 || b.codes[std::size_t(i - 1)] != 0)
                    c.capture->liftPen();
            }
        }
    };
    const auto draw = [&](const RowBlock& b) {
        return traceBlock(
            c, listes ? &dessins[b.slot] : nullptr, b.points,
            [&](std::int64_t fin) { return traceDirect(b, fin); },
            [&](const DrawnBlock::PendingStep& e, std::int64_t fait) {
                if (c.capture) {
                    enregistre(b, fait, e.fin);
                } else {
                    comptes.rangees += e.rangees;
                    marque.n = int((marque.n + e.dedans) % MarkPeriod);
                }
            },
            [](const DrawnBlock::PendingStep&) {});
    };

    RowBlocks rows(columns, PointsPerBlock, threads, evaluate, draw);
    if (listes)
        dessins.resize(rows.places());
    const auto plans = [&](float z) {
        return pour<double>(s.Ymin, s.Ymax, dy, [&](double y) { return rows.add(y, z); });
    };
    if (plan ? plans(0.0f) : pour<float>(z0, z1, pz, plans))
        rows.finish();
}

// ---------------------------------------------------------------------------
// Families of curves of (a, t)

namespace {

// Tc, Ta: precision of the t and a loops. polaire: coordinates by radius,
// longitude, azimuth; the marking count then restarts with every curve and
// the start of a curve only lifts the pen.
template <typename Tc, typename Ta>
void famille(TraceContext& c, bool polaire)
{
    PlotState& s = c.s;
    const Tc t0 = Tc(s.Tmin), t1 = Tc(s.Tmax), pt = Tc(s.PasT);
    const Ta a0 = Ta(s.Amin), a1 = Ta(s.Amax), pa = Ta(s.PasA);
    if (!loopAllowed<Tc>(c, s.Tmin, s.Tmax, s.PasT, QStringLiteral("t"))
        || !loopAllowed<Ta>(c, s.Amin, s.Amax, s.PasA, QStringLiteral("a")))
        return;
    // Every (a, t) once, or twice when both families of curves are drawn.
    const double familles = s.OrdreBoucles == 2 || s.OrdreBoucles == 3 ? 2 : 1;
    if (!workAllowed(c, familles * valueCount(t0, t1, pt) * valueCount(a0, a1, pa)))
        return;

    if (c.capture)
        c.capture->expect(c.expectedPoints);

    // The values of t and of a as their loops give them, and the curves in
    // the order they are drawn: one in t for each a, one in a for each t,
    // with their colours.
    std::vector<double> ts, as;
    pour<Tc>(t0, t1, pt, [&](Tc t) {
        ts.push_back(double(t));
        return true;
    });
    pour<Ta>(a0, a1, pa, [&](Ta a) {
        as.push_back(double(a));
        return true;
    });
    struct Curve {
        CurveKind genre;
        std::int32_t indice;
        double fixe; // its a (a curve in t) or its t (a curve in a)
        Colour colour;
    };
    std::vector<Curve> courbes;
    {
        Colour couleur = s.CouleurCourante;
        int k = 0;
        const auto ajoute = [&](CurveKind genre, const std::vector<double>& fixes) {
            for (std::size_t i = 0; i < fixes.size(); ++i) {
                if (s.Moirure) {
                    ++k;
                    if (k == 16)
                        k = 2;
                    couleur = Palette[std::size_t(k)];
                }
                courbes.push_back({genre, std::int32_t(i), fixes[i], couleur});
            }
        };
        switch (s.OrdreBoucles) {
        case 1:
            ajoute(CurveKind::InA, ts);
            break;
        case 2:
        case 3: {
            const bool deuxCouleurs = s.OrdreBoucles == 3 && !s.Moirure;
            if (deuxCouleurs)
                couleur = colours::Red;
            ajoute(CurveKind::InA, ts);
            if (deuxCouleurs)
                couleur = colours::Green;
            ajoute(CurveKind::InT, as);
            break;
        }
        default:
            ajoute(CurveKind::InT, as);
            break;
        }
    }
    const auto valeurs = [&](const Curve& q) -> const std::vector<double>& {
        return q.genre == CurveKind::InT ? ts : as;
    };
    const auto pointDe = [&](PlotState& v, const Curve& q, double u) {
        const double a = q.genre == CurveKind::InT ? q.fixe : u;
        const double t = q.genre == CurveKind::InT ? u : q.fixe;
        v.ParamA = a;
        v.ParamT = t;
        if (polaire)
            pointpolat(v, c.f, a, t);
        else
            pointat(v, c.f, a, t);
    };
    // The start of a curve: the pen lifted, and in cartesian coordinates
    // the previous point put far away; in polar ones the marking count
    // starts again.
    const auto commence = [&](PlotState& v, TraceContext& w, Marking& m, const Curve& q) {
        leveplume(v);
        w.dernier.defini = false;
        if (polaire) {
            m.n = 0;
        } else {
            v.PrecX = FarPoint;
            v.PrecY = FarPoint;
        }
        v.CouleurCourante = q.colour;
    };

    Marking marque;

    // The points of the family are evaluated in blocks, on one thread or on
    // several, and go through the point pipeline in order, by one walk
    // (trace). Large families on every core: blocks of whole curves
    // evaluated and walked in one pass by the workers into lists (a curve
    // starts with the pen lifted: what it draws does not depend on the
    // curves before), then handed to the surface here in order, the
    // progress and the cancel counted as the points one by one give them.
    // When the workers draw no lists (workersDrawLists) they only evaluate,
    // and the points are walked here with the state as it is.
    constexpr std::int64_t ParBloc = FamilyPointsPerBlock;
    const unsigned coeurs = traceThreads(c, FamilySmallTrace);
    // A block of lists holds whole curves: with long curves fewer blocks
    // are in flight, so that they hold a few tens of megabytes at most;
    // when two blocks would take more, the blocks are parts of curves
    // drawn here point by point.
    const std::size_t plusLongue = std::max(ts.size(), as.size());
    const std::size_t octetsParBloc =
        (std::size_t(ParBloc) + plusLongue) * (5 * sizeof(double) + (c.capture ? 1 : 0));
    constexpr std::size_t Memoire = std::size_t(32) << 20;
    const bool longues = octetsParBloc > Memoire;
    const bool listes = workersDrawLists(s, coeurs) && courbes.size() >= 2 && !longues;

    struct FamilyBlock {
        // Its curves; with lists whole ones, otherwise from point depuis of
        // the first one on, and the last one maybe in part.
        std::size_t premiere = 0, fin = 0;
        std::size_t depuis = 0;
        std::int64_t debut = 0;            // points of the trace before it
        std::int64_t points = 0;
        DrawnBlock d;
        std::vector<double> xyz;          // its points, when evaluated ahead (evaluated)
        bool evaluated = false;
        std::vector<std::uint8_t> marques; // which are marked, with lists when they are recorded
        std::int32_t derniereMarque = 0;  // the marking count at its start
    };
    const unsigned threads = std::max(1u, std::min(coeurs, MaxThreads));
    std::vector<FamilyBlock> blocs(
        listes ? std::clamp<std::size_t>(Memoire / octetsParBloc, 2, 3 * std::size_t(threads))
               : 3 * std::size_t(threads));
    std::vector<PlotState> vues(threads, s);
    const std::int64_t premierPoint = c.points;
    const bool enregistre = c.capture != nullptr;
    std::int64_t compteMarque = 0; // marking count at the start of the next block (cartesian)

    // f(q, u, value) for the first fin points of k in order (all of them
    // without fin), the u-th value of its curve q; stops when f returns
    // false, and returns false then.
    const auto parcourt = [&](const FamilyBlock& k, auto&& f, std::int64_t fin = -1) {
        std::int64_t reste = fin < 0 ? k.points : std::min(fin, k.points);
        std::size_t u = k.depuis;
        for (std::size_t n = k.premiere; reste > 0 && n < courbes.size(); ++n, u = 0) {
            const Curve& q = courbes[n];
            const std::vector<double>& vs = valeurs(q);
            for (; u < vs.size() && reste > 0; ++u, --reste)
                if (!f(q, u, vs[u]))
                    return false;
        }
        return true;
    };
    // The points of k evaluated into k.xyz, with the state v.
    const auto evaluateBlock = [&](FamilyBlock& k, PlotState& v) {
        k.xyz.resize(3 * std::size_t(k.points));
        double* p = k.xyz.data();
        parcourt(k, [&](const Curve& q, std::size_t, double u) {
            pointDe(v, q, u);
            p[0] = v.PointX;
            p[1] = v.PointY;
            p[2] = v.PointZ;
            p += 3;
            return true;
        });
        k.evaluated = true;
    };
    // The first fin points of k, evaluated (taken from k.xyz when the block
    // was evaluated ahead, otherwise computed here with the state of w and
    // kept in kept when given), projected and run through the point
    // pipeline of w in order, marked by the count m, which goes on from
    // where it is; avance(n) after every n points, false to stop. The marks
    // are kept in marques when given.
    const auto trace = [&](TraceContext& w, const FamilyBlock& k, std::int64_t fin, Marking& m,
                           std::vector<std::uint8_t>* marques, std::vector<double>* kept,
                           auto&& avance) {
        PlotState& v = w.s;
        const double* p = k.evaluated ? k.xyz.data() : nullptr;
        return parcourt(
            k,
            [&](const Curve& q, std::size_t u, double valeur) {
                if (u == 0) {
                    commence(v, w, m, q);
                    if (w.capture)
                        w.capture->beginCurve(q.genre, q.indice, v.CouleurCourante, !polaire);
                }
                if (p) {
                    v.ParamA = q.genre == CurveKind::InT ? q.fixe : valeur;
                    v.ParamT = q.genre == CurveKind::InT ? valeur : q.fixe;
                    v.PointX = p[0];
                    v.PointY = p[1];
                    v.PointZ = p[2];
                    p += 3;
                } else {
                    pointDe(v, q, valeur);
                    if (kept)
                        kept->insert(kept->end(), {v.PointX, v.PointY, v.PointZ});
                }
                const bool ok = projettePoint(v);
                const bool marquee = m.nextPoint();
                if (marques)
                    marques->push_back(marquee ? 1 : 0);
                tracepoint(w, acceptedPoint(v, ok), marquee ? 1 : 0, v.CouleurCourante, false);
                return avance(1);
            },
            fin);
    };

    // On a worker: the points of the block evaluated, and with lists drawn
    // into its list.
    const auto evalue = [&](std::size_t slot, unsigned worker) {
        FamilyBlock& k = blocs[slot];
        PlotState& vue = vues[worker];
        k.evaluated = false;
        if (!listes)
            return evaluateBlock(k, vue);
        // Evaluated as the list is drawn, in one pass; the points kept when
        // they are recorded on the drawing thread.
        k.marques.clear();
        k.xyz.clear();
        drawIntoList(k.d, vue, premierPoint + k.debut, 0, k.points,
                       [&](TraceContext& w, Counts&, auto&& avance) {
                           Marking m;
                           m.n = k.derniereMarque;
                           trace(w, k, k.points, m, enregistre ? &k.marques : nullptr,
                                 enregistre ? &k.xyz : nullptr, avance);
                       });
        k.evaluated = enregistre;
    };

    // The block drawn here, in order: from its list, or point by point
    // without lists or when its list could not take what the pipeline drew.
    const auto avance = [&](std::int64_t n) { return n == 1 ? c.suite() : c.suite(n); };
    const auto dessine = [&](FamilyBlock& k) {
        // The points of the block from fait up to e, recorded as the
        // pipeline records them.
        std::size_t courbe = k.premiere;
        std::int64_t debutCourbe = 0; // points of the block before that curve
        const auto enregistreJusque = [&](std::int64_t fait, std::int64_t e) {
            for (std::int64_t j = fait; j < e; ++j) {
                while (j >= debutCourbe + std::int64_t(valeurs(courbes[courbe]).size())) {
                    debutCourbe += std::int64_t(valeurs(courbes[courbe]).size());
                    ++courbe;
                }
                const Curve& q = courbes[courbe];
                if (j == debutCourbe)
                    c.capture->beginCurve(q.genre, q.indice, q.colour, !polaire);
                // In the plane the pipeline records no point (see tracepoint).
                if (s.ModePlan)
                    continue;
                const double* p = k.xyz.data() + 3 * j;
                c.capture->addPoint(p[0], p[1], p[2], k.marques[std::size_t(j)] != 0, q.colour,
                                    nullptr, false);
            }
        };
        return traceBlock(
            c, listes ? &k.d : nullptr, k.points,
            [&](std::int64_t fin) {
                // The lists leave the marking count behind.
                if (listes)
                    marque.n = k.derniereMarque;
                return trace(c, k, fin, marque, nullptr, nullptr, avance);
            },
            [&](const DrawnBlock::PendingStep& e, std::int64_t fait) {
                if (enregistre)
                    enregistreJusque(fait, e.fin);
            },
            [&](const DrawnBlock::PendingStep& e) {
                // The last point where the block stops.
                std::int64_t avant = 0;
                std::size_t n = k.premiere;
                while (n + 1 < k.fin
                       && avant + std::int64_t(valeurs(courbes[n]).size()) < e.fin) {
                    avant += std::int64_t(valeurs(courbes[n]).size());
                    ++n;
                }
                const Curve& q = courbes[n];
                const auto& vs = valeurs(q);
                const std::int64_t dernier = std::clamp<std::int64_t>(
                    e.fin - avant - 1, 0, std::int64_t(vs.size()) - 1);
                s.ParamA = q.genre == CurveKind::InT ? q.fixe : vs[std::size_t(dernier)];
                s.ParamT = q.genre == CurveKind::InT ? vs[std::size_t(dernier)] : q.fixe;
                s.CouleurCourante = q.colour;
            });
    };

    OrderedPool pool(threads, blocs.size(), evalue);
    const OrderedPool::Take take = [&](std::size_t slot) { return dessine(blocs[slot]); };
    std::int64_t debut = 0;
    for (std::size_t n = 0, u = 0; n < courbes.size();) {
        std::size_t slot = 0;
        if (!pool.next(slot, take))
            return;
        FamilyBlock& k = blocs[slot];
        k.premiere = n;
        k.depuis = u;
        k.debut = debut;
        k.points = 0;
        k.derniereMarque = polaire ? 0 : std::int32_t(compteMarque % MarkPeriod);
        if (listes) {
            while (n < courbes.size() && (k.points < ParBloc || n == k.premiere)) {
                k.points += std::int64_t(valeurs(courbes[n]).size());
                ++n;
            }
        } else {
            while (n < courbes.size() && k.points < ParBloc) {
                const std::size_t taille = valeurs(courbes[n]).size();
                const std::size_t prend =
                    std::min<std::size_t>(taille - u, std::size_t(ParBloc - k.points));
                k.points += std::int64_t(prend);
                u += prend;
                if (u == taille) {
                    ++n;
                    u = 0;
                }
            }
        }
        k.fin = n;
        debut += k.points;
        compteMarque += k.points;
        pool.submit(slot);
    }
    pool.drain(take);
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
