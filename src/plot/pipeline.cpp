#include "plot/pipeline.h"

#include "definitions/kinds.h"
#include "formula/formula.h"
#include "plot/frame.h"
#include "plot/host.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numeric>

namespace kal {

bool piedrejete(const PlotState& st, double Xp, double Yp, double px, double py, double pz)
{
    if (!std::isfinite(Xp) || !std::isfinite(Yp))
        return true;

    // A foot behind the eye projects mirrored, often inside the picture on
    // the wrong side of the origin: it is rejected by its depth, which unlike
    // a comparison of screen sides does not degenerate when an axis projects
    // to a single point or a horizontal or vertical line.
    if (profondeur(st, px, py, pz) < DistanceMinimale)
        return true;
    const double largeur = st.LargeurFenetre - 1400;
    const double hauteur = std::nearbyint(st.HauteurFenetre - 800);
    return !(10 < Xp && Xp < largeur && 10 < Yp && Yp < hauteur);
}

Bande bandevisible(const PlotState& st)
{
    if (st.ModePlan)
        return {100, 50, 100 + double(st.LargeurDessin), 50 + double(st.HauteurDessin)};
    return {10, 10, st.LargeurFenetre - 1400, std::nearbyint(st.HauteurFenetre - 800)};
}

bool partdedans(const Bande& b, double x0, double y0, double x1, double y1, double& t0,
                double& t1)
{
    const double dx = x1 - x0, dy = y1 - y0;
    t0 = 0;
    t1 = 1;
    const double p[4] = {-dx, dx, -dy, dy};
    const double q[4] = {x0 - b.x0, b.x1 - x0, y0 - b.y0, b.y1 - y0};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0) {
            if (q[i] < 0)
                return false;
            continue;
        }
        const double t = q[i] / p[i];
        if (p[i] < 0) {
            if (t > t1)
                return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0)
                return false;
            t1 = std::min(t1, t);
        }
    }
    return true;
}

bool coupesegment(const Bande& b, double& x0, double& y0, double& x1, double& y1)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    if (b.contient(x0, y0) && b.contient(x1, y1))
        return true;
    double t0, t1;
    if (!partdedans(b, x0, y0, x1, y1, t0, t1))
        return false;
    const double dx = x1 - x0, dy = y1 - y0;
    const double ax = x0, ay = y0;
    if (t1 < 1) {
        x1 = ax + t1 * dx;
        y1 = ay + t1 * dy;
    }
    if (t0 > 0) {
        x0 = ax + t0 * dx;
        y0 = ay + t0 * dy;
    }
    return true;
}

bool defini(double v)
{
    return std::abs(v) < Infini;   // false for NaN as well
}

bool devantOeil(const PlotState& st, double x, double y, double z)
{
    return st.ModePlan || profondeur(st, x, y, z) >= DistanceMinimale;
}

bool projettesegment(const PlotState& st, const Vec3& a, const Vec3& b, double& X1, double& Y1,
                     double& X2, double& Y2)
{
    Vec3 p = a, q = b;
    if (st.ModeEspace) {
        const double pa = profondeur(st, a.x, a.y, a.z), pb = profondeur(st, b.x, b.y, b.z);
        if (!(pa >= DistanceMinimale) && !(pb >= DistanceMinimale))
            return false;
        // The end behind moves along the segment to just in front of the eye.
        const double cible = 2 * DistanceMinimale;
        const auto coupe = [&](double t) {
            return Vec3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        };
        if (!(pa >= DistanceMinimale))
            p = coupe((cible - pa) / (pb - pa));
        else if (!(pb >= DistanceMinimale))
            q = coupe((cible - pa) / (pb - pa));
    }
    return projette(st, p.x, p.y, p.z, X1, Y1) && projette(st, q.x, q.y, q.z, X2, Y2);
}

namespace {

// Coordinates of a foot beyond this size are always projected: no plotter
// hands over such a point (the evaluator's undefined values start there),
// and the error bounds of the ranges hold below it.
constexpr double GrandeValeur = Infini;

// The literal test of the foot of axis k (0, 1, 2) at s: projected, then
// piedrejete, read from the view's constants.
bool piedLitteral(const ProjectionConstants& c, int k, double s)
{
    const double x = k == 0 ? s : 0, y = k == 1 ? s : 0, z = k == 2 ? s : 0;
    double Xp, Yp;
    if (!projette(c, x, y, z, Xp, Yp))
        return false;
    if (!std::isfinite(Xp) || !std::isfinite(Yp) || profondeur(c, x, y, z) < DistanceMinimale)
        return false;
    return 10 < Xp && Xp < c.largeur && 10 < Yp && Yp < c.hauteurEntiere;
}

// The doubles in order as integers, and back.
std::int64_t rangDouble(double v)
{
    const auto i = std::bit_cast<std::int64_t>(v);
    return i < 0 ? std::numeric_limits<std::int64_t>::min() - i : i;
}

double doubleDeRang(std::int64_t r)
{
    return std::bit_cast<double>(r < 0 ? std::numeric_limits<std::int64_t>::min() - r : r);
}

struct Intervalle {
    double bas = -INFINITY, haut = INFINITY;
    bool vide() const { return !(bas <= haut); }
    void couper(const Intervalle& o)
    {
        bas = std::max(bas, o.bas);
        haut = std::min(haut, o.haut);
    }
};

// The s where g0 + g1 s > 0 (its end included: ends only matter to within
// the margins).
Intervalle positif(double g0, double g1)
{
    if (g1 > 0)
        return {-g0 / g1, INFINITY};
    if (g1 < 0)
        return {-INFINITY, -g0 / g1};
    return g0 > 0 ? Intervalle{} : Intervalle{INFINITY, -INFINITY};
}

// The feet of axis k at least DistanceMinimale in front of the eye, exactly
// as profondeur computes it: the computed depth is monotonic in s (each
// rounded step of it is), so the accepted s are one interval, found by
// halving over the doubles between -GrandeValeur and GrandeValeur.
Intervalle devantSurAxe(const ProjectionConstants& c, int k)
{
    const auto devant = [&](std::int64_t r) {
        const double s = doubleDeRang(r);
        return profondeur(c, k == 0 ? s : 0, k == 1 ? s : 0, k == 2 ? s : 0) >= DistanceMinimale;
    };
    std::int64_t bas = rangDouble(-GrandeValeur), haut = rangDouble(GrandeValeur);
    const bool aBas = devant(bas), aHaut = devant(haut);
    if (aBas == aHaut)
        return aBas ? Intervalle{-GrandeValeur, GrandeValeur} : Intervalle{INFINITY, -INFINITY};
    // devant(bas) == aBas, devant(haut) == aHaut.
    while (bas + 1 < haut) {
        const std::int64_t milieu = std::midpoint(bas, haut);
        (devant(milieu) == aBas ? bas : haut) = milieu;
    }
    return aBas ? Intervalle{-GrandeValeur, doubleDeRang(bas)}
                : Intervalle{doubleDeRang(haut), GrandeValeur};
}

bool fini(std::initializer_list<double> vs)
{
    return std::all_of(vs.begin(), vs.end(), [](double v) { return std::isfinite(v); });
}

// The ranges of the three feet. Along an axis the foot q(s) = q0 + s e
// (q = P - V) projects through one projective map: with c d1 = q.m + km > 0
// (in front of the eye) X - c' has the sign of
//   (largeur - 2c') 0.2 cd1 + echelle ((q.a) + (ka - m.a) cd1),
// and Y - c' the sign of
//   (hauteur - 2c') 0.2 cd1 - echelle ((q.b) + (kb - m.b) cd1),
// both linear in s: each bound of the picture keeps one side of a value of s.
// The projection as computed differs from that map by far less than the
// margin delta (the vertical cosine, rounded to single precision, by about
// 3e-8 hauteur at most): s where every bound holds by more than delta are
// accepted as such, s where one fails by more than delta refused, and the
// thin bands between are left to the literal test.
void calculerPieds(ViewCache& v)
{
    v.piedsCalcules = true;
    v.piedsParIntervalles = false;
    const ProjectionConstants& c = v.p;
    const double L = c.largeur, H = c.hauteur, S = c.echelle, Hr = c.hauteurEntiere;
    if (!fini({c.vx, c.vy, c.vz, c.mx, c.my, c.mz, c.ax, c.ay, c.az, c.bx, c.by, c.bz, c.km, c.ka,
               c.kb, L, H}))
        return;
    // The bounds below assume D at unit distance from the eye (so that
    // cd1 > 0 wherever the depth is at least DistanceMinimale, as reperevue
    // builds it), and an eye and a window of sizes a double handles with
    // room. Exactly on the view axis the projection leaves the constants
    // ka and kb out, which moves that point by up to 2.5 echelle (|ka| + |kb|)
    // (F's single-precision z makes kb up to about 1e-6): the margin takes
    // it in.
    const double grand = GrandeValeur;
    if (std::abs(c.km) > DistanceMinimale / 4 || std::abs(c.vx) > grand
        || std::abs(c.vy) > grand || std::abs(c.vz) > grand || std::abs(L) > grand
        || std::abs(H) > grand)
        return;
    const double delta =
        1e-5 * (1 + std::abs(L) + std::abs(H)) + 5 * std::abs(S) * (std::abs(c.ka) + std::abs(c.kb));

    const double q0m = -c.vx * c.mx - c.vy * c.my - c.vz * c.mz;
    const double q0a = -c.vx * c.ax - c.vy * c.ay - c.vz * c.az;
    const double q0b = -c.vx * c.bx - c.vy * c.by - c.vz * c.bz;
    const double ma = c.mx * c.ax + c.my * c.ay + c.mz * c.az;
    const double mb = c.mx * c.bx + c.my * c.by + c.mz * c.bz;
    const double mk[3] = {c.mx, c.my, c.mz}, ak[3] = {c.ax, c.ay, c.az}, bk[3] = {c.bx, c.by, c.bz};

    for (int k = 0; k < 3; ++k) {
        const double c0 = q0m + c.km, c1 = mk[k];
        const double a0 = q0a + (c.ka - ma) * c0, a1 = ak[k] + (c.ka - ma) * c1;
        const double b0 = q0b + (c.kb - mb) * c0, b1 = bk[k] + (c.kb - mb) * c1;
        const auto xPlusQue = [&](double cst) {
            const double f = (L - 2 * cst) * 0.2;
            return positif(f * c0 + S * a0, f * c1 + S * a1);
        };
        const auto xMoinsQue = [&](double cst) {
            const double f = (2 * cst - L) * 0.2;
            return positif(f * c0 - S * a0, f * c1 - S * a1);
        };
        const auto yPlusQue = [&](double cst) {
            const double f = (H - 2 * cst) * 0.2;
            return positif(f * c0 - S * b0, f * c1 - S * b1);
        };
        const auto yMoinsQue = [&](double cst) {
            const double f = (2 * cst - H) * 0.2;
            return positif(f * c0 + S * b0, f * c1 + S * b1);
        };
        const Intervalle devant = devantSurAxe(c, k);
        Intervalle sur = devant, possible = devant;
        for (const Intervalle& i : {xPlusQue(10 + delta), xMoinsQue(L - delta),
                                    yPlusQue(10 + delta), yMoinsQue(Hr - delta)})
            sur.couper(i);
        for (const Intervalle& i : {xPlusQue(10 - delta), xMoinsQue(L + delta),
                                    yPlusQue(10 - delta), yMoinsQue(Hr + delta)})
            possible.couper(i);
        if (std::isnan(sur.bas) || std::isnan(sur.haut) || std::isnan(possible.bas)
            || std::isnan(possible.haut))
            return;
        FootRange& r = v.pieds[k];
        r.surBas = sur.bas;
        r.surHaut = sur.vide() ? sur.bas : sur.haut;
        r.possibleBas = possible.vide() ? INFINITY : possible.bas;
        r.possibleHaut = possible.vide() ? -INFINITY : possible.haut;
    }
    v.piedsParIntervalles = true;
}

bool piedAccepte(const ViewCache& v, int k, double s)
{
    if (v.piedsParIntervalles && std::abs(s) < GrandeValeur) {
        const FootRange& r = v.pieds[k];
        if (r.surBas < s && s < r.surHaut)
            return true;
        if (s < r.possibleBas || r.possibleHaut < s)
            return false;
    }
    return piedLitteral(v.p, k, s);
}

} // namespace

bool pointvalide(const PlotState& st, double X, double Y, double x, double y, double z)
{
    if (!std::isfinite(X) || !std::isfinite(Y))
        return false;
    if (st.ModePlan) {
        return 0 <= X && X <= st.LargeurFenetre - 1400 && 0 <= Y
            && Y <= st.HauteurFenetre - 800;
    }
    return pointvalide(vueCourante(st), X, Y, x, y, z);
}

bool pointvalide(ViewCache& v, double X, double Y, double x, double y, double z)
{
    if (!std::isfinite(X) || !std::isfinite(Y))
        return false;
    if (profondeur(v.p, x, y, z) < DistanceMinimale)
        return false;
    if (!v.piedsCalcules)
        calculerPieds(v);
    return piedAccepte(v, 0, x) && piedAccepte(v, 1, y) && piedAccepte(v, 2, z);
}

bool sautpermis(const PlotState& st, double x0, double y0, double x1, double y1)
{
    if (std::abs(x1 - x0) > 0.5 * st.LargeurDessin)
        return false;
    if (std::abs(y1 - y0) > 0.5 * st.HauteurDessin)
        return false;
    return true;
}

void lignedeprojection(PlotState& st, double X, double Y, double fx, double fy, double fz,
                       Colour couleur, Surface& support)
{
    double Xp, Yp;
    if (!devantOeil(st, fx, fy, fz) || !projette(st, fx, fy, fz, Xp, Yp))
        return;
    support.setLineStyle(LineStyle::Dotted);
    support.segment(X, Y, Xp, Yp, couleur);
    support.setLineStyle(LineStyle::Solid);
    support.circle(Xp, Yp, 20, couleur);
}

void lignesdeprojection(PlotState& st, double X, double Y, double x, double y, double z,
                        Surface& support)
{
    if (st.ProjOx == 1)
        lignedeprojection(st, X, Y, x, 0, 0, st.TraitProjOx, support);
    if (st.ProjOy == 1)
        lignedeprojection(st, X, Y, 0, y, 0, st.TraitProjOy, support);
    if (!st.ModeEspace)
        return;
    if (st.ProjOz == 1)
        lignedeprojection(st, X, Y, 0, 0, z, st.TraitProjOz, support);
    if (st.ProjXOy == 1)
        lignedeprojection(st, X, Y, x, y, 0, st.TraitProjXOy, support);
    if (st.ProjXOz == 1)
        lignedeprojection(st, X, Y, x, 0, z, st.TraitProjXOz, support);
    if (st.ProjYOz == 1)
        lignedeprojection(st, X, Y, 0, y, z, st.TraitProjYOz, support);
}

namespace {

// A point set alone: one pixel, or a dot of 2 x 2 pixels on a screen at 96
// dots per inch (15 twips a pixel), four pixels that stay sharp.
void pose(Surface& support, double X, double Y, Colour couleur, bool epais)
{
    support.point(X, Y, couleur);
    if (epais) {
        support.point(X + 15, Y, couleur);
        support.point(X, Y + 15, couleur);
        support.point(X + 15, Y + 15, couleur);
    }
}

// The visible part of the segment from (PrecX, PrecY) to (X, Y) when the pen
// is down and that part is no jump; true when it was drawn.
bool joint(PlotState& st, const Bande& b, double X, double Y, Colour couleur, Surface& support)
{
    if (st.NbVisibles <= 0)
        return false;
    double x0 = st.PrecX, y0 = st.PrecY, x1 = X, y1 = Y;
    if (!coupesegment(b, x0, y0, x1, y1) || !sautpermis(st, x0, y0, x1, y1))
        return false;
    support.segment(x0, y0, x1, y1, couleur);
    return true;
}

} // namespace

void finderun(PlotState& st, double X, double Y, Colour couleur, Surface& support)
{
    if (st.TraceContinu == 1)
        joint(st, bandevisible(st), X, Y, couleur, support);
    leveplume(st);
}

bool marqueDecoree(const PlotState& st, bool avecTangente)
{
    if (avecTangente || st.ProjOx == 1 || st.ProjOy == 1 || (st.Pause >= 1 && st.PauseActive))
        return true;
    if (st.ModeEspace
        && (st.ProjOz == 1 || st.ProjXOy == 1 || st.ProjXOz == 1 || st.ProjYOz == 1))
        return true;
    if (st.AvecRayon == 1) {
        const KindFacts* kind = kindFacts(st.CodeCourbe);
        return kind && kind->drawsRadius;
    }
    return false;
}

void pointcourbe(PlotState& st, Host& host, int marque, Colour couleur, Surface& support,
                 bool avecTangente, bool epais)
{
    const double X = st.EcranX, Y = st.EcranY;
    if (!std::isfinite(X) || !std::isfinite(Y)) {
        st.PointVisible = 0;
        leveplume(st);
        return;
    }
    const Bande b = bandevisible(st);
    const bool visible = b.contient(X, Y);
    st.PointVisible = visible ? 1 : 0;

    if (marque == 1 && visible) {
        if (avecTangente)
            support.segment(st.TangX1, st.TangY1, st.TangX2, st.TangY2, st.CouleurTang);
        if (st.AvecRayon == 1) {
            const KindFacts* kind = kindFacts(st.CodeCourbe);
            if (kind && kind->drawsRadius)
                support.segment(st.OrigineX, st.OrigineY, X, Y, st.CouleurRayon);
        }
        lignesdeprojection(st, X, Y, st.PointX, st.PointY, st.PointZ, support);
        if (st.Pause >= 1 && st.PauseActive) {
            // What was drawn so far must be on the device while the user waits.
            support.flush();
            host.waitWithEvents(st.Pause);
        }
    }

    if (st.TraceContinu == 1) {
        // The pen stays down across the frame edges: a curve that leaves the
        // frame is drawn up to the edge and comes back from it.
        if (!joint(st, b, X, Y, couleur, support) && visible)
            pose(support, X, Y, couleur, epais);
        st.PrecX = X;
        st.PrecY = Y;
        if (st.NbVisibles < INT32_MAX)
            ++st.NbVisibles;
        return;
    }

    if (visible) {
        pose(support, X, Y, couleur, epais);
        if (st.NbVisibles < INT32_MAX)
            ++st.NbVisibles;
    } else {
        st.NbVisibles = 0;
    }
}

} // namespace kal
