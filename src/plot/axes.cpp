#include "plot/axes.h"

#include "plot/format.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/objects.h"
#include "plot/pipeline.h"

#include <algorithm>
#include <cmath>

namespace kal {

namespace {

// Text with its top-left corner at (x, y), in colour.
void ecrire(Surface& support, Colour couleur, double x, double y, const QString& texte)
{
    support.setTextColour(couleur);
    support.setCurrentPosition(x, y);
    support.writeText(texte);
}

Vec3 pied(int axe, double t)
{
    switch (axe) {
    case 0: return {t, 0, 0};
    case 1: return {0, t, 0};
    default: return {0, 0, t};
    }
}

// Whether the end t of a half-axis is rejected (behind the eye or outside
// the picture); (X, Y) is its projection.
bool finRejetee(const PlotState& st, int axe, double t, double& X, double& Y)
{
    const Vec3 p = pied(axe, t);
    if (!projette(st, p.x, p.y, p.z, X, Y))
        return true;
    return piedrejete(st, X, Y, p.x, p.y, p.z);
}

// Pulls the end of a half-axis back towards the origin by steps of 0.1 until
// its projection is accepted. Stops at the origin (the last end tried, within
// rounding): returns false when no point of the half-axis is accepted. Far
// bounds are searched by halving on the same 0.1 grid once the plain walk has
// taken many steps, so that the drawing never hangs.
bool retirerFin(PlotState& st, int axe, double signe, double depart, double& fin)
{
    constexpr int LimitePas = 100000;
    constexpr double Pas = 0.1;
    const double seuil = 1e-9 * std::max(1.0, std::abs(depart));
    if (!std::isfinite(depart))
        return false;

    fin = depart;
    for (int n = 0; n < LimitePas; ++n) {
        if (signe * fin < -seuil)
            return false;
        if (!finRejetee(st, axe, fin, st.ExtremX, st.ExtremY))
            return true;
        const double suivant = fin - signe * Pas;
        if (suivant == fin)
            break;
        fin = suivant;
    }
    if (signe * fin < -seuil)
        return false;

    // fin is rejected. Grid points fin - signe*Pas*k, k = 0..K, down to the
    // last one that does not pass the origin.
    const double base = fin;
    const double K = std::floor((signe * base + seuil) / Pas);
    if (!(K >= 1))
        return false;
    auto grille = [&](double k) { return base - signe * Pas * k; };
    double X, Y;
    if (finRejetee(st, axe, grille(K), X, Y))
        return false;
    double lo = 0, hi = K;   // lo rejected, hi accepted
    while (hi - lo > 1) {
        const double mid = std::floor((lo + hi) / 2);
        if (mid <= lo || mid >= hi)
            break;
        if (finRejetee(st, axe, grille(mid), X, Y))
            lo = mid;
        else
            hi = mid;
    }
    fin = grille(hi);
    return !finRejetee(st, axe, fin, st.ExtremX, st.ExtremY);
}

void marquesFin(PlotState& st, Surface& support, double fin)
{
    for (int rayon = 10; rayon <= 30; rayon += 5)
        support.circle(st.ExtremX, st.ExtremY, rayon, st.CouleurRepere);
    etiquetteaxe(st, support, fin, st.ExtremX, st.ExtremY);
}

// A segment between two points of space, cut in front of the eye.
void segment3(const PlotState& st, Surface& support, const Vec3& a, const Vec3& b, Colour c)
{
    double X1, Y1, X2, Y2;
    if (projettesegment(st, a, b, X1, Y1, X2, Y2))
        support.segment(X1, Y1, X2, Y2, c);
}

// The positive half from the unit point, the negative half from the origin.
void demiAxes(PlotState& st, Surface& support, int axe, double haut, double bas)
{
    double fin;
    if (retirerFin(st, axe, 1, haut, fin)) {
        segment3(st, support, pied(axe, 1), pied(axe, fin), st.CouleurRepere);
        marquesFin(st, support, fin);
    }
    if (retirerFin(st, axe, -1, bas, fin)) {
        segment3(st, support, Vec3{}, pied(axe, fin), st.CouleurRepere);
        marquesFin(st, support, fin);
    }
}

void marquesUnite(Surface& support, double X, double Y, Colour couleur)
{
    for (int rayon = 10; rayon <= 30; rayon += 4)
        support.circle(X, Y, rayon, couleur);
}

void repereEspace(PlotState& st, Surface& support);

} // namespace

QString formatgrad(double v, const QLocale& locale)
{
    const double a = std::abs(v);
    if (a > 1000)
        return formatNombre(v, QStringLiteral("0.00E+00"), locale);
    if (a >= 10)
        return formatNombre(v, QStringLiteral("00.00"), locale);
    if (a > 0.1)
        return formatNombre(v, QStringLiteral("0.000"), locale);
    return formatNombre(v, QStringLiteral("0.00E-00"), locale);
}

void etiquetteaxe(PlotState& st, Surface& support, double valeur, double X, double Y)
{
    const double x = X > support.surfaceWidth() - 3000 ? X - 200 : X - 10;
    ecrire(support, st.CouleurRepere, x, Y + 40, formatNombre(valeur, QStringLiteral("0.0")));
    support.circle(X, Y, 20, st.CouleurTrace);
}

void repere(PlotState& st, Host& host, Surface& support)
{
    // The frame first: its fallback may redraw the whole picture, which
    // draws axes of its own.
    controlfenetre(st, host, support.windowSize());
    support.beginAxes();
    if (st.ModePlan)
        repereplan(st, host, support);
    else
        repereEspace(st, support);
    support.endAxes();
}

namespace {

void repereEspace(PlotState& st, Surface& support)
{
    demiAxes(st, support, 0, st.Xmax, st.Xmin);
    demiAxes(st, support, 1, st.Ymax, st.Ymin);
    demiAxes(st, support, 2, st.Zmax, st.Zmin);

    for (int axe = 0; axe < 3; ++axe)
        segment3(st, support, Vec3{}, pied(axe, 1), st.CouleurTang);

    pointnomme(st, support, QStringLiteral("O"), 0, 0, 0);
    pointnomme(st, support, QStringLiteral("I"), 1, 0, 0);
    pointnomme(st, support, QStringLiteral("J"), 0, 1, 0);
    pointnomme(st, support, QStringLiteral("K"), 0, 0, 1);

    const double qx = st.Xviseur + st.Xdirection;
    const double qy = st.Yviseur + st.Ydirection;
    const double qz = enSimple(st.Zviseur + st.Zdirection);
    if (!(qx == 0 && qy == 0 && qz == 0))
        pointnomme(st, support, QStringLiteral("Vi"), qx, qy, qz);
}

} // namespace

void repereplan(PlotState& st, Host& host, Surface& support)
{
    controlfenetre(st, host, support.windowSize());
    const Colour c = st.CouleurRepere;
    support.setTextColour(c);

    const double ox = st.OrigPlanX, oy = st.OrigPlanY;
    const double largeur = st.LargeurDessin, hauteur = st.HauteurDessin;

    if (st.AxesVisibles == 1 && 99 < ox && ox < largeur + 101) {
        support.segment(ox, 0, ox, hauteur + 300, c);
        const double yt = oy - st.Ymax * st.EchelleY;
        if (0 <= yt && yt < hauteur) {
            support.segment(ox - 100, yt, ox + 100, yt, c);
            ecrire(support, c, ox - 400, yt + 20, formatgrad(st.Ymax));
        }
        const double yb = oy - st.Ymin * st.EchelleY;
        if (yb > 0) {
            support.segment(ox - 100, yb, ox + 100, yb, c);
            ecrire(support, c, ox - 450, yb - 180, formatgrad(st.Ymin));
        }
    }

    if (st.AxesVisibles == 1 && 0 < oy && oy < hauteur + 201) {
        support.segment(0, oy, largeur + 300, oy, c);
        const double xl = ox + st.Xmin * st.EchelleX;
        if (99 < xl && xl < largeur + 101) {
            support.segment(xl, oy - 100, xl, oy + 100, c);
            ecrire(support, c, xl, oy + 120, formatgrad(st.Xmin));
        }
        const double xr = ox + st.Xmax * st.EchelleX;
        if (99 < xr && xr < largeur + 101) {
            support.segment(xr, oy - 100, xr, oy + 100, c);
            ecrire(support, c, xr - 400, oy + 120, formatgrad(st.Xmax));
        }
    }

    double X, Y;
    if (projette(st, 1, 0, 0, X, Y)) {
        Y = std::nearbyint(Y);
        marquesUnite(support, X, Y, c);
        support.segment(ox, oy, X, Y, couleurs::Jaune);
    }
    if (projette(st, 0, 1, 0, X, Y)) {
        Y = std::nearbyint(Y);
        marquesUnite(support, X, Y, c);
        support.segment(ox, oy, X, Y, couleurs::Jaune);
    }
    marquesUnite(support, ox, oy, c);

    pointnomme(st, support, QStringLiteral("O"), 0, 0, 0);
    pointnomme(st, support, QStringLiteral("I"), 1, 0, 0);
    pointnomme(st, support, QStringLiteral("J"), 0, 1, 0);
}

} // namespace kal
