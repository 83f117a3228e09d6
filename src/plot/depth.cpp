#include "plot/depth.h"

#include "definitions/kinds.h"
#include "plot/pipeline.h"
#include "plot/pointcache.h"
#include "plot/recordingsurface.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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
    const Flag drapeaux[6] = {s.ProjOx, s.ProjOy, s.ProjOz, s.ProjXOy, s.ProjXOz, s.ProjYOz};
    const Colour couleurs[6] = {s.TraitProjOx,  s.TraitProjOy,  s.TraitProjOz,
                                s.TraitProjXOy, s.TraitProjXOz, s.TraitProjYOz};
    for (int i = 0; i < 6; ++i) {
        d.projections[i] = drapeaux[i] == 1;
        d.projectionColours[i] = couleurs[i];
    }
    d.continuous = s.TraceContinu == 1;
    return d;
}

namespace {

double ecart(const Vec3& a, const Vec3& b)
{
    return std::sqrt(carrenorme(a.x - b.x, a.y - b.y, a.z - b.z));
}

// Whether the lines of points first(k) .. last(k), k < n, close: on every
// line whose ends are defined the last point is no farther from the first
// one than about a step.
template <class P, class D, class A>
bool seFerme(const DepthScene::Grid& g, int n, P premier, D dernier, A avant)
{
    int vus = 0;
    for (int k = 0; k < n; ++k) {
        const std::size_t p = premier(k), q = dernier(k), r = avant(k);
        if (!g.defined[p] || !g.defined[q] || !g.defined[r])
            continue;
        const double pas = ecart(g.points[q], g.points[r]);
        if (!(ecart(g.points[p], g.points[q]) <= 1.5 * pas + 1e-12))
            return false;
        ++vus;
    }
    return vus > 0;
}

} // namespace

void DepthScene::fermeture(Grid& g)
{
    const std::size_t c = std::size_t(g.cols);
    if (g.cols >= 3)
        g.wrapCols = seFerme(
            g, g.rows, [&](int i) { return std::size_t(i) * c; },
            [&](int i) { return std::size_t(i) * c + c - 1; },
            [&](int i) { return std::size_t(i) * c + c - 2; });
    if (g.rows >= 3)
        g.wrapRows = seFerme(
            g, g.cols, [&](int j) { return std::size_t(j); },
            [&](int j) { return std::size_t(g.rows - 1) * c + std::size_t(j); },
            [&](int j) { return std::size_t(g.rows - 2) * c + std::size_t(j); });
}

void DepthScene::ajoute(const CapturedTrace& t, const Decorations& d)
{
    const auto famille = [](CurveKind k) { return k == CurveKind::InT || k == CurveKind::InA; };
    const auto& courbes = t.curves();
    const auto premiere = std::find_if(courbes.begin(), courbes.end(),
                                       [&](const CapturedCurve& cu) { return famille(cu.kind); });
    if (premiere != courbes.end() && grids_.size() < 65535) {
        const CurveKind rangs = premiere->kind;
        Grid g;
        for (const CapturedCurve& cu : courbes)
            if (cu.kind == rangs && cu.index >= 0) {
                g.rows = std::max(g.rows, cu.index + 1);
                g.cols = std::max(g.cols, int(cu.along + cu.count));
            }
        // A grid holds each of its points once: anything larger is not one.
        const double taille = double(g.rows) * double(g.cols);
        if (g.rows > 0 && g.cols > 0 && taille <= 2.0 * double(t.size()) + 16) {
            g.points.assign(std::size_t(taille), Vec3{});
            g.defined.assign(std::size_t(taille), 0);
            g.rowColours.assign(std::size_t(g.rows), 0);
            std::vector<Colour> colonnes(std::size_t(g.cols), 0);
            bool autre = false;
            for (const CapturedCurve& cu : courbes) {
                if (!famille(cu.kind) || cu.index < 0)
                    continue;
                if (cu.kind != rangs) {
                    if (cu.index < g.cols && !cu.continues)
                        colonnes[std::size_t(cu.index)] = cu.colour;
                    autre = true;
                    continue;
                }
                if (!cu.continues)
                    g.rowColours[std::size_t(cu.index)] = cu.colour;
                for (std::uint32_t i = 0; i < cu.count; ++i) {
                    const CapturedPoint p = t.point(cu.first + i);
                    const std::size_t k = std::size_t(cu.index) * std::size_t(g.cols) + cu.along + i;
                    g.points[k] = {p.x, p.y, p.z};
                    g.defined[k] = defini(p.x, p.y, p.z) ? 1 : 0;
                }
            }
            if (autre)
                g.colColours = std::move(colonnes);
            fermeture(g);
            grids_.push_back(std::move(g));
        }
    }
    for (const CapturedCurve& cu : courbes) {
        if (famille(cu.kind))
            continue;
        if (!cu.continues)
            liftPen();
        for (std::uint32_t i = 0; i < cu.count; ++i) {
            const CapturedPoint p = t.point(cu.first + i);
            if (p.liftBefore)
                liftPen();
            if (!defini(p.x, p.y, p.z)) {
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
    std::size_t sondes = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const CapturedPoint p = t.point(i);
        const Vec3 q{p.x, p.y, p.z};
        if (p.hasProbe) {
            const Vec3 sonde = t.probe(sondes++);
            if (p.marked && defini(p.x, p.y, p.z))
                tangent(q, sonde, d.halfTangent, d.tangentColour);
        }
        if (!p.marked || !defini(p.x, p.y, p.z))
            continue;
        if (d.radius)
            line(q, Vec3{}, d.radiusColour, OfMarkedPoint);
        if (projections)
            for (int k = 0; k < 6; ++k)
                if (d.projections[k])
                    line(q, piedDeProjection(q, k), d.projectionColours[k],
                         Dotted | OfMarkedPoint | FootCircle);
    }
}

Vec3 DepthScene::piedDeProjection(const Vec3& p, int k)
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
    const std::uint8_t drapeaux = Dotted | FootCircle | (ofMarkedPoint ? OfMarkedPoint : 0);
    for (int k = 0; k < 6; ++k)
        if (d.projections[k])
            line(p, piedDeProjection(p, k), d.projectionColours[k], drapeaux);
}

void DepthScene::line(const Vec3& a, const Vec3& b, Colour c, std::uint8_t flags)
{
    if (defini(a.x, a.y, a.z) && defini(b.x, b.y, b.z))
        lines_.push_back({a, b, c, flags});
}

void DepthScene::anchorText(const Vec3& p)
{
    if (flat_ && defini(p.x, p.y, p.z))
        anchors_.push_back({p, flat_->ops().size()});
}

void DepthScene::mark(const Vec3& p, double radius, Colour c)
{
    if (defini(p.x, p.y, p.z))
        marks_.push_back({p, radius, c});
}

void DepthScene::tangent(const Vec3& p, const Vec3& q, double half, Colour c)
{
    if (defini(p.x, p.y, p.z) && defini(q.x, q.y, q.z))
        tangents_.push_back({p, q, half, c});
}

void DepthScene::curvePoint(double x, double y, double z, Colour c, bool cloud)
{
    if (!penDown_ || runs_.empty()) {
        runs_.push_back({{}, c, cloud});
        penDown_ = true;
    } else if (runs_.back().colour != c) {
        // The curve goes on in another colour, from its last point.
        const Vec3 dernier = runs_.back().points.back();
        runs_.push_back({{dernier}, c, cloud});
    }
    runs_.back().points.push_back({x, y, z});
}

void DepthScene::dot(double x, double y, double z, Colour c)
{
    dots_.push_back({{x, y, z}, c});
}

// ---------------------------------------------------------------------------
// Drawing

namespace {

enum Kind : std::uint8_t { Face, Edge, Segment, Point, LinePiece, Ring, TangentSegment };

int rouge(Colour c) { return int(std::uint32_t(c) & 0xff); }
int vert(Colour c) { return int((std::uint32_t(c) >> 8) & 0xff); }
int bleu(Colour c) { return int((std::uint32_t(c) >> 16) & 0xff); }
// x rounded to the nearest integer, halves away from zero, within 0 .. 255
// (NaN as 0): lround and a clamp, without the library call a face would
// pay several times.
inline int octet(double x)
{
    if (!(x >= 0.5))
        return 0;
    if (x >= 255)
        return 255;
    return int(x + 0.5);
}

Colour rvb(double r, double v, double b)
{
    return Colour(octet(r) + 256 * octet(v) + 65536 * octet(b));
}

// The mix of a and b: a at 0, b at 1.
Colour melange(Colour a, Colour b, double f)
{
    return rvb(rouge(a) + (rouge(b) - rouge(a)) * f, vert(a) + (vert(b) - vert(a)) * f,
               bleu(a) + (bleu(b) - bleu(a)) * f);
}

Colour assombri(Colour c, double f)
{
    return rvb(rouge(c) * f, vert(c) * f, bleu(c) * f);
}

constexpr double Ambiante = 0.25;
// The curves over a shaded surface: its own light, darker.
constexpr double TraitSurEclaire = 0.6;
constexpr double PaliersTrait = 6;
// How much of the way to the background the farthest cloud point goes.
constexpr double BrumeNuage = 0.7;

struct Dessin {
    const PlotState& s;
    DepthScene& scene;
    Surface& out;
    Bande bande;
    bool eclairee;
    // Whether the surface smooths the outline of the faces (else it is not
    // looked for).
    bool lisse;
    Colour fond;
    // The projection's work for this view, taken once for all the points.
    ViewCache& vue;
    // The largest jump between two joined points, across and down (as
    // sautpermis).
    double sautX, sautY;

    Dessin(const PlotState& st, DepthScene& sc, Surface& o)
        : s(st), scene(sc), out(o), bande(bandevisible(st)),
          eclairee(st.Rendering == SurfaceRendering::Shaded), lisse(o.smoothsOutlines()),
          fond(st.CouleurFond),
          vue(currentView(st)), sautX(0.5 * st.LargeurDessin), sautY(0.5 * st.HauteurDessin)
    {
    }

    DepthScene::Projected projete(const Vec3& p, bool defined) const
    {
        DepthScene::Projected q{0, 0, DepthScene::Projected::Hidden};
        if (!defined || !defini(p.x, p.y, p.z))
            return q;
        if (!projette(vue.p, p.x, p.y, p.z, q.X, q.Y))
            return q;
        if (pointvalide(vue, q.X, q.Y, p.x, p.y, p.z))
            q.depth = eyeDepth(vue.p, p.x, p.y, p.z);
        return q;
    }

    bool joignable(const DepthScene::Projected& a, const DepthScene::Projected& b) const
    {
        return a.ok() && b.ok() && !(std::abs(b.X - a.X) > sautX) && !(std::abs(b.Y - a.Y) > sautY);
    }

    void trait(const DepthScene::Projected& a, const DepthScene::Projected& b, Colour c) const
    {
        double x0 = a.X, y0 = a.Y, x1 = b.X, y1 = b.Y;
        if (coupesegment(bande, x0, y0, x1, y1))
            out.segment(x0, y0, x1, y1, c);
    }

    // The four corners of face (i, j): (i, j), (i, j + 1), (i + 1, j + 1),
    // (i + 1, j), the last row and column joining the first ones when the
    // surface closes.
    static void coins(const DepthScene::Grid& g, int i, int j, std::size_t k[4])
    {
        const int in = i + 1 == g.rows ? 0 : i + 1, jn = j + 1 == g.cols ? 0 : j + 1;
        const std::size_t c = std::size_t(g.cols);
        k[0] = std::size_t(i) * c + std::size_t(j);
        k[1] = std::size_t(i) * c + std::size_t(jn);
        k[2] = std::size_t(in) * c + std::size_t(jn);
        k[3] = std::size_t(in) * c + std::size_t(j);
    }

    // The cosine between the normal of face (i, j) and the eye.
    double cosinus(const DepthScene::Grid& g, int i, int j) const
    {
        std::size_t k[4];
        coins(g, i, j, k);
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

    Colour visible(Colour c) const { return (c & 0xffffff) == (fond & 0xffffff) ? complement(c) : c; }

    // The sides of face (i, j), of place rang in the drawing order, on the
    // outline of the surface as drawn (bit s: side s, from corner s to the
    // next one, as coins numbers them): those across which no face is
    // drawn, and those where the surface folds (the face across turns the
    // other way on the picture, lying on the same side of their common side)
    // when that face is drawn before this one: the later of the two covers
    // the pixels along the fold, and smooths it once. Across the other sides
    // a face fills up to the side.
    std::uint32_t contour(std::size_t gi, int i, int j, std::uint32_t rang) const
    {
        const DepthScene::Grid& g = scene.grids()[gi];
        const auto& pr = scene.projectedGrids[gi];
        const auto& rangs = scene.faceRanks[gi];
        const int fr = g.faceRows(), fc = g.faceCols();
        std::size_t k[4];
        coins(g, i, j, k);
        static constexpr int Di[4] = {-1, 0, 1, 0}, Dj[4] = {0, 1, 0, -1};
        std::uint32_t bords = 0;
        for (int s = 0; s < 4; ++s) {
            int fi = i + Di[s], fj = j + Dj[s];
            const std::uint32_t r = rangDe(g, rangs, fi, fj);
            if (r == 0) {
                bords |= 1u << s;
                continue;
            }
            if (r > rang)
                continue; // drawn after this face: it smooths a fold itself
            fi = fi < 0 ? fi + fr : fi >= fr ? fi - fr : fi;
            fj = fj < 0 ? fj + fc : fj >= fc ? fj - fc : fj;
            std::size_t m[4];
            coins(g, fi, fj, m);
            // Side s from p to q; this face's next corner beyond q, and the
            // face's across corner s, which is not on the side either.
            const DepthScene::Projected &p = pr[k[s]], &q = pr[k[(s + 1) & 3]],
                                        &ici = pr[k[(s + 2) & 3]], &la = pr[m[s]];
            const double ex = q.X - p.X, ey = q.Y - p.Y;
            const double a = ex * (ici.Y - p.Y) - ey * (ici.X - p.X);
            const double b = ex * (la.Y - p.Y) - ey * (la.X - p.X);
            if (!(a * b < 0))
                bords |= 1u << s;
        }
        return bords;
    }

    void face(std::size_t gi, std::uint32_t index) const
    {
        const DepthScene::Grid& g = scene.grids()[gi];
        const auto& pr = scene.projectedGrids[gi];
        const int fc = g.faceCols();
        const int i = int(index / std::uint32_t(fc)), j = int(index - std::uint32_t(i * fc));
        std::size_t k[4];
        coins(g, i, j, k);
        const DepthScene::Projected &a = pr[k[0]], &b = pr[k[1]], &c = pr[k[2]], &d = pr[k[3]];
        const double xs[4] = {a.X, b.X, c.X, d.X}, ys[4] = {a.Y, b.Y, c.Y, d.Y};
        const std::uint32_t bords = lisse ? contour(gi, i, j, scene.faceRanks[gi][index]) : 0;
        if (eclairee) {
            const double lumiere = Ambiante + (1 - Ambiante) * cosinus(g, i, j);
            out.polygonInSurface(xs, ys, 4, assombri(visible(g.rowColours[std::size_t(i)]), lumiere),
                                 bords);
            // The curves over it take its light, darker, in a few steps:
            // successive lines mostly share their colour.
            scene.faceLights[gi][index] = float(std::round(lumiere * PaliersTrait) / PaliersTrait);
        } else {
            out.polygonInSurface(xs, ys, 4, fond, bords);
        }
    }

    // The colour of a curve of colour c drawn over the face of light
    // lumiere (its step).
    Colour couleurTrait(Colour c, float lumiere) const
    {
        return eclairee ? assombri(visible(c), double(lumiere) * TraitSurEclaire) : c;
    }

    // Edge e of grid g (numbered as the Edge items: along the rows, then
    // down the columns): its ends and colour.
    static void bouts(const DepthScene::Grid& g, std::uint32_t e, std::size_t& p, std::size_t& q,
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

    // The edges e .. fin - 1, those of one colour in one call.
    void aretes(const DepthScene::FaceEdge* e, const DepthScene::FaceEdge* fin) const
    {
        constexpr int Tampon = 64;
        double lx[Tampon], ly[Tampon];
        int m = 0;
        Colour enCours = 0;
        for (; e != fin; ++e) {
            const DepthScene::Grid& g = scene.grids()[e->grid];
            const auto& pr = scene.projectedGrids[e->grid];
            std::size_t p, q;
            Colour c;
            bouts(g, e->index, p, q, c);
            const Colour col = couleurTrait(c, eclairee ? scene.faceLights[e->grid][e->face] : 1.0f);
            double x0 = pr[p].X, y0 = pr[p].Y, x1 = pr[q].X, y1 = pr[q].Y;
            if (!(bande.contient(x0, y0) && bande.contient(x1, y1))
                && !coupesegment(bande, x0, y0, x1, y1))
                continue;
            if (m > 0 && (col != enCours || m == Tampon)) {
                out.lines(lx, ly, m, enCours);
                m = 0;
            }
            enCours = col;
            lx[m] = x0, ly[m++] = y0;
            lx[m] = x1, ly[m++] = y1;
        }
        if (m > 0)
            out.lines(lx, ly, m, enCours);
    }

    // 1 + the place in the drawing order of face (fi, fj) (taken round when
    // the surface closes), 0 when there is no such face or it is not drawn.
    static std::uint32_t rangDe(const DepthScene::Grid& g, const std::vector<std::uint32_t>& rangs,
                                int fi, int fj)
    {
        // fi, fj are at most one face off the grid.
        const int fr = g.faceRows(), fc = g.faceCols();
        if (g.wrapRows)
            fi = fi < 0 ? fi + fr : fi >= fr ? fi - fr : fi;
        if (g.wrapCols)
            fj = fj < 0 ? fj + fc : fj >= fc ? fj - fc : fj;
        if (fi < 0 || fj < 0 || fi >= fr || fj >= fc)
            return 0;
        return rangs[std::size_t(fi) * std::size_t(fc) + std::size_t(fj)];
    }
};

// The length of the pieces the lines are cut into: about the size of the
// faces of the scene (the smallest of the mean sizes of its surfaces), 0
// without faces (a line then hides nothing and is hidden by nothing but
// other lines: one piece).
double taillePieces(const DepthScene& scene)
{
    double taille = 0;
    for (const DepthScene::Grid& g : scene.grids()) {
        const int fr = g.faceRows(), fc = g.faceCols();
        if (fr <= 0 || fc <= 0)
            continue;
        // A few thousand faces spread over the grid are enough for a mean.
        const std::size_t n = std::size_t(fr) * std::size_t(fc);
        const std::size_t pas = std::max<std::size_t>(1, n / 4096);
        double somme = 0;
        std::size_t vues = 0;
        for (std::size_t f = 0; f < n; f += pas) {
            std::size_t k[4];
            Dessin::coins(g, int(f / std::size_t(fc)), int(f % std::size_t(fc)), k);
            if (!g.defined[k[0]] || !g.defined[k[1]] || !g.defined[k[2]] || !g.defined[k[3]])
                continue;
            const double diag = (ecart(g.points[k[0]], g.points[k[2]])
                                 + ecart(g.points[k[1]], g.points[k[3]])) / 2;
            if (std::isfinite(diag)) {
                somme += diag;
                ++vues;
            }
        }
        if (vues > 0 && somme > 0) {
            const double moyenne = somme / double(vues);
            taille = taille > 0 ? std::min(taille, moyenne) : moyenne;
        }
    }
    return taille;
}

// Most pieces a line is cut into.
constexpr int PiecesMax = 512;

// The lines cut in front of the eye and into pieces, the marks and the
// tangents, projected, with their items. They are sorted a little nearer
// than they lie, by half the size of a face: a line drawn on a surface (an
// axis through a saddle, a projection line on a plane) stays over the faces
// it lies on.
void projetteDecor(const Dessin& d, DepthScene& scene, std::vector<DepthScene::Item>& items,
                   double taille)
{
    const PlotState& s = d.s;
    auto& prl = scene.projectedLines;
    auto& cercles = scene.circles;
    auto& prt = scene.projectedTangents;
    prl.clear();
    cercles.clear();
    prt.clear();
    const auto& lines = scene.lines();
    const auto& marks = scene.marks();
    const auto& tangents = scene.tangents();
    if (lines.empty() && marks.empty() && tangents.empty())
        return;
    const float avance = float(taille / 2);
    // A point where a curve draws it: valid, inside the picture.
    const auto dessine = [&](const Vec3& p, DepthScene::Projected& q) {
        q = d.projete(p, true);
        return q.ok() && d.bande.contient(q.X, q.Y);
    };
    // A point of its own in front of the eye, projected.
    const auto devant = [&](const Vec3& p, DepthScene::Projected& q) {
        q = {0, 0, eyeDepth(s, p.x, p.y, p.z)};
        if (!(q.depth >= DistanceMinimale && projette(s, p.x, p.y, p.z, q.X, q.Y)
              && std::isfinite(q.X) && std::isfinite(q.Y)))
            q.depth = DepthScene::Projected::Hidden;
        return q.ok();
    };
    // A ring item draws its circles in the order they came (grid: how many).
    const auto cercle = [&](const DepthScene::Projected& q, double rayon, Colour c) {
        items.push_back({float(q.depth) - avance, std::uint32_t(cercles.size()), 1, Ring});
        cercles.push_back({q.X, q.Y, rayon, c});
    };

    for (std::size_t li = 0; li < lines.size(); ++li) {
        const DepthScene::Line& l = lines[li];
        DepthScene::Projected q;
        if ((l.flags & DepthScene::OfMarkedPoint) && !dessine(l.a, q))
            continue;
        // The foot's mark where the foot is seen; the line to it is cut
        // like any other.
        DepthScene::Projected pied;
        const bool piedVu = (l.flags & DepthScene::FootCircle) && devant(l.b, pied)
            && d.bande.contient(pied.X, pied.Y);
        // Cut in front of the eye, as a segment of the wire frame is.
        Vec3 a = l.a, b = l.b;
        const double pa = eyeDepth(s, a.x, a.y, a.z), pb = eyeDepth(s, b.x, b.y, b.z);
        if (!(pa >= DistanceMinimale) && !(pb >= DistanceMinimale))
            continue;
        const double cible = 2 * DistanceMinimale;
        const auto coupe = [&](double t) {
            return Vec3{l.a.x + t * (l.b.x - l.a.x), l.a.y + t * (l.b.y - l.a.y),
                        l.a.z + t * (l.b.z - l.a.z)};
        };
        if (!(pa >= DistanceMinimale))
            a = coupe((cible - pa) / (pb - pa));
        else if (!(pb >= DistanceMinimale))
            b = coupe((cible - pa) / (pb - pa));
        int n = 1;
        if (taille > 0) {
            const double m = std::ceil(ecart(a, b) / taille);
            n = std::isfinite(m) ? std::clamp(int(m), 1, PiecesMax) : 1;
        }
        const std::uint32_t debut = std::uint32_t(prl.size());
        for (int k = 0; k <= n; ++k) {
            const double t = double(k) / n;
            const Vec3 p{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
            DepthScene::Projected r{0, 0, eyeDepth(s, p.x, p.y, p.z)};
            if (!projette(s, p.x, p.y, p.z, r.X, r.Y))
                r.depth = DepthScene::Projected::Hidden;
            prl.push_back(r);
        }
        for (std::uint32_t k = debut; k + 1 < prl.size(); ++k)
            if (prl[k].ok() && prl[k + 1].ok())
                items.push_back({float((prl[k].depth + prl[k + 1].depth) / 2) - avance, k,
                                 std::uint32_t(li), LinePiece});
        if (piedVu)
            cercle(pied, 20, l.colour);
    }

    // The marks of one point (the rings at the end of an axis) make one
    // item: they are drawn over each other in the order they came.
    for (std::size_t i = 0; i < marks.size();) {
        std::size_t fin = i + 1;
        const Vec3& p = marks[i].p;
        while (fin < marks.size() && marks[fin].p.x == p.x && marks[fin].p.y == p.y
               && marks[fin].p.z == p.z)
            ++fin;
        DepthScene::Projected q;
        if (devant(p, q)) {
            items.push_back({float(q.depth) - avance, std::uint32_t(cercles.size()),
                             std::uint32_t(fin - i), Ring});
            for (std::size_t k = i; k < fin; ++k)
                cercles.push_back({q.X, q.Y, marks[k].radius, marks[k].colour});
        }
        i = fin;
    }

    // As the wire frame draws it: through the point, toward the probe.
    for (const DepthScene::Tangent& t : tangents) {
        DepthScene::Projected p, q;
        if (!dessine(t.p, p))
            continue;
        if (!projette(s, t.q.x, t.q.y, t.q.z, q.X, q.Y))
            continue;
        const double angle = p.X == q.X ? 1.5708 : std::atan((p.Y - q.Y) / (p.X - q.X));
        const double dx = std::cos(angle) * t.half, dy = std::sin(angle) * t.half;
        items.push_back({float(p.depth) - avance, std::uint32_t(prt.size() / 2),
                         std::uint32_t(&t - tangents.data()), TangentSegment});
        prt.push_back({p.X + dx, p.Y + dy, p.depth});
        prt.push_back({p.X - dx, p.Y - dy, p.depth});
    }
}

void dessineDecor(const Dessin& d, const DepthScene& scene, const DepthScene::Item& it)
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
        if (!coupesegment(d.bande, xs[0], ys[0], xs[1], ys[1]))
            break;
        const bool pointille = (l.flags & DepthScene::Dotted) != 0;
        if (pointille)
            d.out.setLineStyle(LineStyle::Dotted);
        d.out.lines(xs, ys, 2, l.colour);
        if (pointille)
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

// The order of the keys below is the drawing order: from the farthest to
// the nearest item, and at equal distance by kind.
inline std::uint32_t cleDeTri(float distance)
{
    const float f = distance + 0.0f; // -0 as 0
    std::uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    // Ascending as the floats, then reversed.
    u = (u & 0x80000000u) ? ~u : (u | 0x80000000u);
    return ~u;
}

// Sorts the items far to near, at equal distance by kind, and otherwise in
// the order they were made (which makes the picture of a view the same
// whatever was drawn before it). A radix sort on the key: a picture has tens
// of thousands of items, for which comparisons cost several times more.
void trieDuLoinAuPres(std::vector<DepthScene::Item>& items, std::vector<DepthScene::Item>& tampon)
{
    using Item = DepthScene::Item;
    const std::size_t n = items.size();
    if (n < 64) {
        std::stable_sort(items.begin(), items.end(), [](const Item& a, const Item& b) {
            const std::uint32_t ka = cleDeTri(a.key), kb = cleDeTri(b.key);
            return ka != kb ? ka < kb : a.kind < b.kind;
        });
        return;
    }
    // The kind first, then the key in three digits of 11 bits, lowest
    // first: each pass keeps the order of the previous ones among equals.
    constexpr int Chiffres = 3, Bits = 11, Paniers = 1 << Bits;
    std::vector<std::uint32_t> comptes(256 + Chiffres * Paniers, 0);
    std::uint32_t* parGenre = comptes.data();
    std::uint32_t* parChiffre = comptes.data() + 256;
    for (const Item& it : items) {
        const std::uint32_t k = cleDeTri(it.key);
        ++parGenre[it.kind];
        for (int c = 0; c < Chiffres; ++c)
            ++parChiffre[c * Paniers + ((k >> (c * Bits)) & (Paniers - 1))];
    }
    tampon.resize(n);
    Item* de = items.data();
    Item* vers = tampon.data();
    // A pass whose items all fall in one basket leaves them where they are.
    const auto passe = [&](std::uint32_t* compte, int paniers, auto panier) {
        for (int b = 0; b < paniers; ++b)
            if (compte[b] == n)
                return;
        std::uint32_t debut = 0;
        for (int b = 0; b < paniers; ++b) {
            const std::uint32_t c = compte[b];
            compte[b] = debut;
            debut += c;
        }
        for (std::size_t i = 0; i < n; ++i)
            vers[compte[panier(de[i])]++] = de[i];
        std::swap(de, vers);
    };
    passe(parGenre, 256, [](const Item& it) { return it.kind; });
    for (int c = 0; c < Chiffres; ++c)
        passe(parChiffre + c * Paniers, Paniers, [c](const Item& it) {
            return (cleDeTri(it.key) >> (c * Bits)) & (Paniers - 1);
        });
    if (de != items.data())
        items.swap(tampon);
}

// Whether point (x, y) lies inside the polygon p[0 .. n - 1] (even-odd).
bool dedans(const DepthScene::Projected* const* p, int n, double x, double y)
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
// order as a mark, avance nearer than it lies).
void textesCaches(const Dessin& d, DepthScene& scene, float avance)
{
    const auto& ancres = scene.textAnchors();
    auto& caches = scene.hiddenTexts;
    caches.assign(ancres.size(), 0);
    const auto& items = scene.items;
    for (std::size_t a = 0; a < ancres.size(); ++a) {
        const Vec3& p = ancres[a].p;
        double X, Y;
        const double prof = eyeDepth(d.s, p.x, p.y, p.z);
        if (!(prof >= DistanceMinimale) || !projette(d.s, p.x, p.y, p.z, X, Y))
            continue;
        const float cle = float(prof) - avance;
        auto it = std::partition_point(items.begin(), items.end(),
                                       [cle](const DepthScene::Item& i) { return i.key >= cle; });
        for (; it != items.end() && !caches[a]; ++it) {
            if (it->kind != Face)
                continue;
            const DepthScene::Grid& g = scene.grids()[it->grid];
            const auto& pr = scene.projectedGrids[it->grid];
            const int fc = g.faceCols();
            std::size_t k[4];
            Dessin::coins(g, int(it->index) / fc, int(it->index) % fc, k);
            const DepthScene::Projected* q[4] = {&pr[k[0]], &pr[k[1]], &pr[k[2]], &pr[k[3]]};
            caches[a] = dedans(q, 4, X, Y) ? 1 : 0;
        }
    }
}

// The edges of the faces drawn, each once, in the order: after every face
// around it (the two it borders and those that share one of its ends, whose
// pixels its line reaches) and after every item that is not nearer than it
// by more than half the depth its faces span (a face lying where the edge
// lies, as on the doubled strip of a surface whose parameter runs over more
// than a turn, does not hide it). Sets faceEdges and edgeStarts: the edges
// drawn after item k are faceEdges[edgeStarts[k + 1]] ..
// faceEdges[edgeStarts[k + 2] - 1].
void aretesDesFaces(DepthScene& scene)
{
    // The rounding of the keys, relative.
    constexpr double Arrondi = 1e-6;
    const auto& items = scene.items;
    const std::uint32_t n = std::uint32_t(items.size());
    auto& places = scene.edgePlaces;
    auto& aretes = scene.faceEdges;
    auto& debuts = scene.edgeStarts;
    auto& curseurs = scene.cornerRanks;
    places.clear();
    // Twice over the same edges in the same order: the first pass finds the
    // place of each, the second one puts each at its place, in the order
    // they came among equals (no list of the edges in between).
    std::size_t suivante = 0;
    const auto parcours = [&](bool range) {
        const auto& grids = scene.grids();
        for (std::size_t gi = 0; gi < grids.size(); ++gi) {
            const DepthScene::Grid& g = grids[gi];
            if (g.rowColours.empty() && g.colColours.empty())
                continue;
            const auto& pr = scene.projectedGrids[gi];
            const auto& rangs = scene.faceRanks[gi];
            const int fr = g.faceRows(), fc = g.faceCols();
            // The last of the faces around each point.
            auto& coinsRang = scene.cornerRanks;
            if (!range) {
                coinsRang.assign(g.points.size(), 0);
                for (int i = 0; i < fr; ++i)
                    for (int j = 0; j < fc; ++j) {
                        const std::uint32_t r
                            = rangs[std::size_t(i) * std::size_t(fc) + std::size_t(j)];
                        if (r == 0)
                            continue;
                        std::size_t k[4];
                        Dessin::coins(g, i, j, k);
                        for (std::size_t c : k)
                            coinsRang[c] = std::max(coinsRang[c], r);
                    }
            }
            // Face (fi, fj), taken round when the surface closes, as an index.
            const auto indexDe = [&](int fi, int fj) {
                fi = fi < 0 ? fi + fr : fi >= fr ? fi - fr : fi;
                fj = fj < 0 ? fj + fc : fj >= fc ? fj - fc : fj;
                return std::uint32_t(fi * fc + fj);
            };
            const auto arete = [&](std::uint32_t e, std::size_t p, std::size_t q, int ai, int aj,
                                   int bi, int bj) {
                const std::uint32_t ra = Dessin::rangDe(g, rangs, ai, aj);
                const std::uint32_t rb = Dessin::rangDe(g, rangs, bi, bj);
                if (ra == 0 && rb == 0)
                    return;
                const std::uint32_t f = ra > rb ? indexDe(ai, aj) : indexDe(bi, bj);
                if (range) {
                    aretes[curseurs[places[suivante++]]++] = {std::uint32_t(gi), e, f};
                    return;
                }
                std::uint32_t place = std::max(coinsRang[p], coinsRang[q]);
                // Within the depth a face of its own spans: the keys of the
                // faces are the depths of their middles.
                std::size_t k[4];
                Dessin::coins(g, int(f) / fc, int(f) % fc, k);
                double lo = pr[k[0]].depth, hi = lo;
                for (int c = 1; c < 4; ++c) {
                    lo = std::min(lo, pr[k[c]].depth);
                    hi = std::max(hi, pr[k[c]].depth);
                }
                const double milieu = (pr[p].depth + pr[q].depth) / 2;
                const float cle = float(milieu - (hi - lo) / 2 - Arrondi * std::abs(milieu));
                if (place < n && items[place].key > cle)
                    place = std::uint32_t(std::partition_point(items.begin() + place, items.end(),
                                                               [cle](const DepthScene::Item& it) {
                                                                   return it.key > cle;
                                                               })
                                          - items.begin());
                places.push_back(place);
            };
            const std::size_t c = std::size_t(g.cols);
            if (!g.rowColours.empty())
                for (int i = 0; i < g.rows; ++i)
                    for (int j = 0; j + 1 < g.cols; ++j) {
                        const std::size_t p = std::size_t(i) * c + std::size_t(j);
                        arete(std::uint32_t(p), p, p + 1, i - 1, j, i, j);
                    }
            if (!g.colColours.empty())
                for (int i = 0; i + 1 < g.rows; ++i)
                    for (int j = 0; j < g.cols; ++j) {
                        const std::size_t p = std::size_t(i) * c + std::size_t(j);
                        arete(std::uint32_t(g.points.size() + p), p, p + c, i, j - 1, i, j);
                    }
        }
    };
    parcours(false);
    debuts.assign(std::size_t(n) + 2, 0);
    for (std::uint32_t p : places)
        ++debuts[p + 1];
    for (std::size_t k = 1; k < debuts.size(); ++k)
        debuts[k] += debuts[k - 1];
    aretes.resize(places.size());
    curseurs.assign(debuts.begin(), debuts.end());
    parcours(true);
}

} // namespace

Colour eclaire(Colour c, double cosinus)
{
    const double k = std::isfinite(cosinus) ? std::clamp(std::abs(cosinus), 0.0, 1.0) : 1.0;
    return assombri(c, Ambiante + (1 - Ambiante) * k);
}

void dessineScene(const PlotState& s, DepthScene& scene, Surface& out)
{
    Dessin d(s, scene, out);
    auto& items = scene.items;
    items.clear();

    // Surfaces: every point projected once, the faces whose corners are all
    // drawn, and the edges no such face carries.
    const auto& grids = scene.grids();
    scene.projectedGrids.resize(grids.size());
    scene.faceRanks.resize(grids.size());
    scene.faceLights.resize(grids.size());
    for (std::size_t gi = 0; gi < grids.size(); ++gi) {
        const DepthScene::Grid& g = grids[gi];
        auto& pr = scene.projectedGrids[gi];
        pr.resize(g.points.size());
        for (std::size_t k = 0; k < g.points.size(); ++k)
            pr[k] = d.projete(g.points[k], g.defined[k] != 0);
        const auto at = [&](int r, int c) -> const DepthScene::Projected& {
            return pr[std::size_t(r * g.cols + c)];
        };
        const int fr = g.faceRows(), fc = g.faceCols();
        // Faces drawn, marked 1 before the order is known.
        auto& faite = scene.faceRanks[gi];
        faite.assign(std::size_t(std::max(0, fr * fc)), 0);
        if (d.eclairee)
            scene.faceLights[gi].resize(faite.size());
        for (int i = 0; i < fr; ++i) {
            for (int j = 0; j < fc; ++j) {
                std::size_t k[4];
                Dessin::coins(g, i, j, k);
                const auto &a = pr[k[0]], &b = pr[k[1]], &c = pr[k[2]], &e = pr[k[3]];
                if (!d.joignable(a, b) || !d.joignable(b, c) || !d.joignable(c, e) || !d.joignable(e, a))
                    continue;
                const std::uint32_t index = std::uint32_t(i * fc + j);
                faite[index] = 1;
                items.push_back({float((a.depth + b.depth + c.depth + e.depth) / 4), index,
                                 std::uint32_t(gi), Face});
            }
        }
        const auto aFace = [&](int i, int j) { return Dessin::rangDe(g, faite, i, j) != 0; };
        // Edges along the rows (index i * cols + j, to j + 1), then down the
        // columns (offset rows * cols, to i + 1).
        if (!g.rowColours.empty())
            for (int i = 0; i < g.rows; ++i)
                for (int j = 0; j + 1 < g.cols; ++j)
                    if (!aFace(i - 1, j) && !aFace(i, j) && d.joignable(at(i, j), at(i, j + 1)))
                        items.push_back({float((at(i, j).depth + at(i, j + 1).depth) / 2),
                                         std::uint32_t(i * g.cols + j), std::uint32_t(gi), Edge});
        if (!g.colColours.empty())
            for (int i = 0; i + 1 < g.rows; ++i)
                for (int j = 0; j < g.cols; ++j)
                    if (!aFace(i, j - 1) && !aFace(i, j) && d.joignable(at(i, j), at(i + 1, j)))
                        items.push_back({float((at(i, j).depth + at(i + 1, j).depth) / 2),
                                         std::uint32_t(g.rows * g.cols + i * g.cols + j),
                                         std::uint32_t(gi), Edge});
    }

    // Curves: one item per segment, runs one after the other in one buffer.
    const auto& runs = scene.runs();
    auto& prr = scene.projectedRuns;
    prr.clear();
    std::vector<std::uint32_t> debutRun;
    for (std::size_t r = 0; r < runs.size(); ++r) {
        debutRun.push_back(std::uint32_t(prr.size()));
        for (const Vec3& p : runs[r].points)
            prr.push_back(d.projete(p, true));
        const std::uint32_t b = debutRun.back();
        for (std::uint32_t k = b; k + 1 < prr.size(); ++k)
            if (d.joignable(prr[k], prr[k + 1]))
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
            for (std::uint32_t k = debutRun[r]; k < debutRun[r] + runs[r].points.size(); ++k)
                if (prr[k].ok()) {
                    dmin = std::min(dmin, prr[k].depth);
                    dmax = std::max(dmax, prr[k].depth);
                }
    for (std::size_t k = 0; k < dots.size(); ++k) {
        prd[k] = d.projete(dots[k].p, true);
        if (prd[k].ok() && d.bande.contient(prd[k].X, prd[k].Y)) {
            dmin = std::min(dmin, prd[k].depth);
            dmax = std::max(dmax, prd[k].depth);
            items.push_back({float(prd[k].depth), std::uint32_t(k), 0, Point});
        } else {
            prd[k].depth = DepthScene::Projected::Hidden;
        }
    }

    // The lines, marks and tangents.
    const double taille = taillePieces(scene);
    projetteDecor(d, scene, items, taille);

    // Far to near; at equal distance faces first, so the lines on them stay.
    trieDuLoinAuPres(items, scene.sortBuffer);

    for (std::size_t k = 0; k < items.size(); ++k)
        if (items[k].kind == Face)
            scene.faceRanks[items[k].grid][items[k].index] = std::uint32_t(k + 1);

    aretesDesFaces(scene);
    textesCaches(d, scene, float(taille / 2));
    const auto& aretes = scene.faceEdges;
    const auto& debutAretes = scene.edgeStarts;

    const double etendue = dmax > dmin ? dmax - dmin : 1;
    for (std::size_t k = 0; k < items.size(); ++k) {
        const DepthScene::Item& it = items[k];
        switch (it.kind) {
        case Face:
            d.face(it.grid, it.index);
            break;
        case Edge: {
            const DepthScene::Grid& g = grids[it.grid];
            const auto& pr = scene.projectedGrids[it.grid];
            std::size_t p, q;
            Colour c;
            Dessin::bouts(g, it.index, p, q, c);
            d.trait(pr[p], pr[q], c);
            break;
        }
        case Segment: {
            const DepthScene::Run& run = runs[it.grid];
            if (!run.cloud) {
                d.trait(prr[it.index], prr[it.index + 1], run.colour);
                break;
            }
            const double milieu = (prr[it.index].depth + prr[it.index + 1].depth) / 2;
            d.trait(prr[it.index], prr[it.index + 1],
                    melange(d.visible(run.colour), d.fond, BrumeNuage * (milieu - dmin) / etendue));
            break;
        }
        case LinePiece:
        case Ring:
        case TangentSegment:
            dessineDecor(d, scene, it);
            break;
        case Point: {
            const DepthScene::Projected& p = prd[it.index];
            const Colour c = melange(d.visible(dots[it.index].colour), d.fond,
                                     BrumeNuage * (p.depth - dmin) / etendue);
            out.point(p.X, p.Y, c);
            out.point(p.X + 15, p.Y, c);
            out.point(p.X, p.Y + 15, c);
            out.point(p.X + 15, p.Y + 15, c);
            break;
        }
        }
        if (debutAretes[k + 1] < debutAretes[k + 2])
            d.aretes(aretes.data() + debutAretes[k + 1], aretes.data() + debutAretes[k + 2]);
    }
    out.flush();
}

void rejoueAPlat(const RecordingSurface& rec, Surface& out, const DepthScene* scene)
{
    // What was drawn on the axes layer goes back to it.
    Layer couche = Layer::Curves;
    const std::size_t ancres = scene ? scene->textAnchors().size() : 0;
    std::size_t ancre = 0;
    for (std::size_t i = 0; i < rec.ops().size(); ++i) {
        const RecordedOp& op = rec.ops()[i];
        if (op.kind == RecordedOp::Text && ancre < ancres && scene->textAnchors()[ancre].op <= i) {
            const bool cache = ancre < scene->hiddenTexts.size() && scene->hiddenTexts[ancre];
            ++ancre;
            if (cache)
                continue;
        }
        if (op.layer != couche) {
            couche = op.layer;
            if (couche == Layer::Axes)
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
    if (couche == Layer::Axes)
        out.endAxes();
}

} // namespace kal
