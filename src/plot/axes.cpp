#include "plot/axes.h"

#include "plot/depth.h"
#include "plot/format.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/objects.h"
#include "plot/pipeline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kal {

namespace {

// Text with its top-left corner at (x, y), in colour.
void writeAt(Surface& support, Colour couleur, double x, double y, const QString& texte)
{
    support.setTextColour(couleur);
    support.setCurrentPosition(x, y);
    support.writeText(texte);
}

// Where the number at an axis end at X starts: just left of the end, further
// left near the right edge, never left of the picture.
double labelX(const Surface& support, double X)
{
    return std::max(0.0, X > support.surfaceWidth() - 3000 ? X - 200 : X - 10);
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
bool endRejected(const PlotState& st, int axe, double t, double& X, double& Y)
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
bool dropEnd(PlotState& st, int axe, double signe, double depart, double& fin)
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
        if (!endRejected(st, axe, fin, st.ExtremX, st.ExtremY))
            return true;
        const double nextPoint = fin - signe * Pas;
        if (nextPoint == fin)
            break;
        fin = nextPoint;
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
    if (endRejected(st, axe, grille(K), X, Y))
        return false;
    double lo = 0, hi = K;   // lo rejected, hi accepted
    while (hi - lo > 1) {
        const double mid = std::floor((lo + hi) / 2);
        if (mid <= lo || mid >= hi)
            break;
        if (endRejected(st, axe, grille(mid), X, Y))
            lo = mid;
        else
            hi = mid;
    }
    fin = grille(hi);
    return !endRejected(st, axe, fin, st.ExtremX, st.ExtremY);
}

// The scene the axes go into: in depth, when they are shown (hidden, they
// are drawn on their own layer as usual).
DepthScene* axesScene(const PlotState& st)
{
    return st.AxesVisibles != 0 ? recordingScene(st) : nullptr;
}

// The rings and the number at the end bout of an axis, projected at
// (ExtremX, ExtremY).
void marquesFin(PlotState& st, Surface& support, double fin, const Vec3& bout)
{
    if (DepthScene* scene = axesScene(st)) {
        for (int rayon = 10; rayon <= 30; rayon += 5)
            scene->mark(bout, rayon, st.CouleurRepere);
        scene->mark(bout, 20, st.CouleurTrace);
        const double X = st.ExtremX, Y = st.ExtremY;
        scene->anchorText(bout);
        writeAt(support, st.CouleurRepere, labelX(support, X), Y + 40, formatNumber(fin, QStringLiteral("0.0")));
        return;
    }
    for (int rayon = 10; rayon <= 30; rayon += 5)
        support.circle(st.ExtremX, st.ExtremY, rayon, st.CouleurRepere);
    etiquetteaxe(st, support, fin, st.ExtremX, st.ExtremY);
}

// A segment between two points of space, cut in front of the eye.
void segment3(const PlotState& st, Surface& support, const Vec3& a, const Vec3& b, Colour c)
{
    if (DepthScene* scene = axesScene(st)) {
        scene->line(a, b, c);
        return;
    }
    double X1, Y1, X2, Y2;
    if (projectSegment(st, a, b, X1, Y1, X2, Y2))
        support.segment(X1, Y1, X2, Y2, c);
}

// The positive half from the unit point, the negative half from the origin.
void halfAxes(PlotState& st, Surface& support, int axe, double haut, double bas)
{
    double fin;
    if (dropEnd(st, axe, 1, haut, fin)) {
        segment3(st, support, pied(axe, 1), pied(axe, fin), st.CouleurRepere);
        marquesFin(st, support, fin, pied(axe, fin));
    }
    if (dropEnd(st, axe, -1, bas, fin)) {
        segment3(st, support, Vec3{}, pied(axe, fin), st.CouleurRepere);
        marquesFin(st, support, fin, pied(axe, fin));
    }
}

void marquesUnite(Surface& support, double X, double Y, Colour couleur)
{
    for (int rayon = 10; rayon <= 30; rayon += 4)
        support.circle(X, Y, rayon, couleur);
}

void spaceAxes(PlotState& st, Surface& support);

} // namespace

QString formatgrad(double v, const QLocale& locale)
{
    const double a = std::abs(v);
    if (a > 1000)
        return formatNumber(v, QStringLiteral("0.00E+00"), locale);
    if (a >= 10)
        return formatNumber(v, QStringLiteral("00.00"), locale);
    if (a > 0.1)
        return formatNumber(v, QStringLiteral("0.000"), locale);
    return formatNumber(v, QStringLiteral("0.00E-00"), locale);
}

void etiquetteaxe(PlotState& st, Surface& support, double valeur, double X, double Y)
{
    writeAt(support, st.CouleurRepere, labelX(support, X), Y + 40, formatNumber(valeur, QStringLiteral("0.0")));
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
        spaceAxes(st, support);
    support.endAxes();
}

namespace {

void spaceAxes(PlotState& st, Surface& support)
{
    halfAxes(st, support, 0, st.Xmax, st.Xmin);
    halfAxes(st, support, 1, st.Ymax, st.Ymin);
    halfAxes(st, support, 2, st.Zmax, st.Zmin);

    for (int axe = 0; axe < 3; ++axe)
        segment3(st, support, Vec3{}, pied(axe, 1), st.CouleurTang);

    DepthScene* scene = axesScene(st);
    pointnomme(st, support, QStringLiteral("O"), 0, 0, 0, scene);
    // The unit points often project within a few pixels of the origin: their
    // names stand at least 12 pixels (180 twips) from O's, along the
    // direction of their axis (or spread around O when it projects onto O).
    const char* const noms[3] = {"I", "J", "K"};
    for (int axe = 0; axe < 3; ++axe) {
        const Vec3 u = pied(axe, 1);
        pointnomme(st, support, QString(), u.x, u.y, u.z, scene);
        double X, Y;
        if (!inFrontOfEye(st, u.x, u.y, u.z) || !projette(st, u.x, u.y, u.z, X, Y))
            continue;
        double dx = X - st.OrigineX, dy = Y - st.OrigineY;
        const double l = std::hypot(dx, dy);
        constexpr double Ecart = 180;
        if (inFrontOfEye(st, 0, 0, 0) && l < Ecart) {
            if (l > 1e-9) {
                dx *= Ecart / l;
                dy *= Ecart / l;
            } else {
                dx = Ecart * std::cos(2.0944 * axe);
                dy = -Ecart * std::sin(2.0944 * axe);
            }
            X = st.OrigineX + dx;
            Y = st.OrigineY + dy;
        }
        if (scene)
            scene->anchorText(u);
        writeAt(support, st.CouleurTang, X + 50, Y + 40, QString::fromLatin1(noms[axe]));
    }

    const double qx = st.Xviseur + st.Xdirection;
    const double qy = st.Yviseur + st.Ydirection;
    const double qz = double(st.Zviseur) + st.Zdirection;
    if (!(qx == 0 && qy == 0 && qz == 0))
        pointnomme(st, support, QStringLiteral("Vi"), qx, qy, qz, scene);
}

} // namespace

namespace {

// Least distance between two numbered graduations of a plane axis: 60 pixels
// of a screen at 96 dots per inch.
constexpr double TickSpacing = 900;

// The height kept free below a number under the x axis: a line of the
// axes' text with room to spare.
constexpr double NumberHeight = 300;

// The text of a bound: formatgrad's, but a bound equal to 0 reads "0".
QString boundText(double v)
{
    return v == 0 ? QStringLiteral("0") : formatgrad(v);
}

// The smallest 1, 2 or 5 times a power of ten that is at least minimum; 0
// when there is none (minimum not a positive number).
double pasRond(double minimum)
{
    if (!(minimum > 0) || !std::isfinite(minimum))
        return 0;
    const double p = std::pow(10.0, std::floor(std::log10(minimum)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (m * p >= minimum * (1 - 1e-12))
            return m * p;
    return 10 * p;
}

// The round values of [lo, hi] on a scale of scaleFactor twips per unit, at
// least TickSpacing apart, without 0 (the origin is marked O); their
// surface positions origine + sens * v * scaleFactor. At most 100 of them.
template <typename F>
void graduationsRondes(double lo, double hi, double scaleFactor, F&& chaque)
{
    const double pas = pasRond(TickSpacing / std::abs(scaleFactor));
    if (pas == 0 || !std::isfinite(lo) || !std::isfinite(hi))
        return;
    const double k0 = std::ceil(lo / pas - 1e-9), k1 = std::floor(hi / pas + 1e-9);
    if (!(k1 - k0 < 100))
        return;
    for (double k = k0; k <= k1; ++k)
        if (k != 0)
            chaque(k * pas);
}

} // namespace

void repereplan(PlotState& st, Host& host, Surface& support)
{
    controlfenetre(st, host, support.windowSize());
    const Colour c = st.CouleurRepere;
    support.setTextColour(c);

    const double ox = st.OrigPlanX, oy = st.OrigPlanY;
    const double largeur = st.LargeurDessin, hauteur = st.HauteurDessin;
    const bool axeY = 99 < ox && ox < largeur + 101;
    const bool axeX = 0 < oy && oy < hauteur + 201;

    if (st.AxesVisibles == 1) {
        // The y numbers stand on the y axis, or at the frame's left edge when
        // the axis is outside the frame; so do the x numbers on the x axis,
        // or at its bottom edge.
        const double xa = axeY ? ox : 100;
        const double ya = axeX ? oy : hauteur + 50;
        // A y number stands left of its axis, an x number below it, unless
        // it would leave the picture there (the axis at the left or the
        // bottom edge): then it moves to the other side, inside.
        const double bas = support.windowSize().height;
        const auto xNombreY = [&](double gauche) {
            return axeY && xa - gauche >= 0 ? xa - gauche : xa + 150;
        };
        const auto yNombreX = [&] {
            return axeX && ya + 120 + NumberHeight <= bas ? ya + 120 : ya - 300;
        };
        std::vector<double> bornesY, bornesX;

        if (axeY)
            support.segment(ox, 0, ox, hauteur + 300, c);
        const double yt = oy - st.Ymax * st.EchelleY;
        if (0 <= yt && yt < hauteur) {
            support.segment(xa - (axeY ? 100 : 0), yt, xa + 100, yt, c);
            writeAt(support, c, xNombreY(400), yt + 20, boundText(st.Ymax));
            bornesY.push_back(yt);
        }
        const double yb = oy - st.Ymin * st.EchelleY;
        if (yb > 0) {
            support.segment(xa - (axeY ? 100 : 0), yb, xa + 100, yb, c);
            writeAt(support, c, xNombreY(450), yb - 180, boundText(st.Ymin));
            bornesY.push_back(yb);
        }

        if (axeX)
            support.segment(0, oy, largeur + 300, oy, c);
        const double xl = ox + st.Xmin * st.EchelleX;
        if (99 < xl && xl < largeur + 101) {
            support.segment(xl, ya - 100, xl, ya + (axeX ? 100 : 0), c);
            writeAt(support, c, xl, yNombreX(), boundText(st.Xmin));
            bornesX.push_back(xl);
        }
        const double xr = ox + st.Xmax * st.EchelleX;
        if (99 < xr && xr < largeur + 101) {
            support.segment(xr, ya - 100, xr, ya + (axeX ? 100 : 0), c);
            writeAt(support, c, std::max(0.0, xr - 400), yNombreX(), boundText(st.Xmax));
            bornesX.push_back(xr);
        }

        // Numbers at the round values between the bounds, clear of them.
        const auto libre = [](const std::vector<double>& bornes, double p) {
            for (double b : bornes)
                if (std::abs(b - p) < TickSpacing)
                    return false;
            return true;
        };
        graduationsRondes(st.Ymin, st.Ymax, st.EchelleY, [&](double v) {
            const double y = oy - v * st.EchelleY;
            if (!(50 <= y && y <= hauteur + 50) || !libre(bornesY, y))
                return;
            support.segment(xa - (axeY ? 60 : 0), y, xa + 60, y, c);
            writeAt(support, c, xNombreY(450), y - 90, formatgrad(v));
        });
        graduationsRondes(st.Xmin, st.Xmax, st.EchelleX, [&](double v) {
            const double x = ox + v * st.EchelleX;
            if (!(100 <= x && x <= largeur + 100) || !libre(bornesX, x))
                return;
            support.segment(x, ya - 60, x, ya + (axeX ? 60 : 0), c);
            writeAt(support, c, std::max(0.0, x - 200), yNombreX(), formatgrad(v));
        });
    }

    double X, Y;
    if (projette(st, 1, 0, 0, X, Y)) {
        Y = std::nearbyint(Y);
        marquesUnite(support, X, Y, c);
        support.segment(ox, oy, X, Y, couleurs::Yellow);
    }
    if (projette(st, 0, 1, 0, X, Y)) {
        Y = std::nearbyint(Y);
        marquesUnite(support, X, Y, c);
        support.segment(ox, oy, X, Y, couleurs::Yellow);
    }
    marquesUnite(support, ox, oy, c);

    pointnomme(st, support, QStringLiteral("O"), 0, 0, 0);
    pointnomme(st, support, QStringLiteral("I"), 1, 0, 0);
    pointnomme(st, support, QStringLiteral("J"), 0, 1, 0);
}

} // namespace kal
