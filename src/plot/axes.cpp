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
void writeAt(Surface& support, Colour colour, double x, double y, const QString& text)
{
    support.setTextColour(colour);
    support.setCurrentPosition(x, y);
    support.writeText(text);
}

// Where the number at an axis end at X starts: just left of the end, further
// left near the right edge, never left of the picture.
double labelX(const Surface& support, double X)
{
    return std::max(0.0, X > support.surfaceWidth() - 3000 ? X - 200 : X - 10);
}

Vec3 axisPoint(int axis, double t)
{
    switch (axis) {
    case 0: return {t, 0, 0};
    case 1: return {0, t, 0};
    default: return {0, 0, t};
    }
}

// Whether the end t of a half-axis is rejected (behind the eye or outside
// the picture); (X, Y) is its projection.
bool endRejected(const PlotState& st, int axis, double t, double& X, double& Y)
{
    const Vec3 p = axisPoint(axis, t);
    if (!projette(st, p.x, p.y, p.z, X, Y))
        return true;
    return piedrejete(st, X, Y, p.x, p.y, p.z);
}

// Pulls the end of a half-axis back towards the origin by steps of 0.1 until
// its projection is accepted. Stops at the origin (the last end tried, within
// rounding): returns false when no point of the half-axis is accepted. Far
// bounds are searched by halving on the same 0.1 grid once the plain walk has
// taken many steps, so that the drawing never hangs.
bool dropEnd(PlotState& st, int axis, double sign, double start, double& end)
{
    constexpr int StepLimit = 100000;
    constexpr double Step = 0.1;
    const double threshold = 1e-9 * std::max(1.0, std::abs(start));
    if (!std::isfinite(start))
        return false;

    end = start;
    for (int n = 0; n < StepLimit; ++n) {
        if (sign * end < -threshold)
            return false;
        if (!endRejected(st, axis, end, st.ExtremX, st.ExtremY))
            return true;
        const double nextPoint = end - sign * Step;
        if (nextPoint == end)
            break;
        end = nextPoint;
    }
    if (sign * end < -threshold)
        return false;

    // end is rejected. Grid points end - sign*Step*k, k = 0..K, down to the
    // last one that does not pass the origin.
    const double base = end;
    const double K = std::floor((sign * base + threshold) / Step);
    if (!(K >= 1))
        return false;
    auto gridPoint = [&](double k) { return base - sign * Step * k; };
    double X, Y;
    if (endRejected(st, axis, gridPoint(K), X, Y))
        return false;
    double lo = 0, hi = K;   // lo rejected, hi accepted
    while (hi - lo > 1) {
        const double mid = std::floor((lo + hi) / 2);
        if (mid <= lo || mid >= hi)
            break;
        if (endRejected(st, axis, gridPoint(mid), X, Y))
            lo = mid;
        else
            hi = mid;
    }
    end = gridPoint(hi);
    return !endRejected(st, axis, end, st.ExtremX, st.ExtremY);
}

// The scene the axes go into: in depth, when they are shown (hidden, they
// are drawn on their own layer as usual).
DepthScene* axesScene(const PlotState& st)
{
    return st.AxesVisibles != 0 ? recordingScene(st) : nullptr;
}

// The rings and the number at the end tip of an axis, projected at
// (ExtremX, ExtremY).
void endMarks(PlotState& st, Surface& support, double end, const Vec3& tip)
{
    if (DepthScene* scene = axesScene(st)) {
        for (int radius = 10; radius <= 30; radius += 5)
            scene->mark(tip, radius, st.CouleurRepere);
        scene->mark(tip, 20, st.CouleurTrace);
        const double X = st.ExtremX, Y = st.ExtremY;
        scene->anchorText(tip);
        writeAt(support, st.CouleurRepere, labelX(support, X), Y + 40, formatNumber(end, QStringLiteral("0.0")));
        return;
    }
    for (int radius = 10; radius <= 30; radius += 5)
        support.circle(st.ExtremX, st.ExtremY, radius, st.CouleurRepere);
    etiquetteaxe(st, support, end, st.ExtremX, st.ExtremY);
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
void halfAxes(PlotState& st, Surface& support, int axis, double top, double bottom)
{
    double end;
    if (dropEnd(st, axis, 1, top, end)) {
        segment3(st, support, axisPoint(axis, 1), axisPoint(axis, end), st.CouleurRepere);
        endMarks(st, support, end, axisPoint(axis, end));
    }
    if (dropEnd(st, axis, -1, bottom, end)) {
        segment3(st, support, Vec3{}, axisPoint(axis, end), st.CouleurRepere);
        endMarks(st, support, end, axisPoint(axis, end));
    }
}

void unitMarks(Surface& support, double X, double Y, Colour colour)
{
    for (int radius = 10; radius <= 30; radius += 4)
        support.circle(X, Y, radius, colour);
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

void etiquetteaxe(PlotState& st, Surface& support, double value, double X, double Y)
{
    writeAt(support, st.CouleurRepere, labelX(support, X), Y + 40, formatNumber(value, QStringLiteral("0.0")));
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

    for (int axis = 0; axis < 3; ++axis)
        segment3(st, support, Vec3{}, axisPoint(axis, 1), st.CouleurTang);

    DepthScene* scene = axesScene(st);
    pointnomme(st, support, QStringLiteral("O"), 0, 0, 0, scene);
    // The unit points often project within a few pixels of the origin: their
    // names stand at least 12 pixels (180 twips) from O's, along the
    // direction of their axis (or spread around O when it projects onto O).
    const char* const names[3] = {"I", "J", "K"};
    for (int axis = 0; axis < 3; ++axis) {
        const Vec3 u = axisPoint(axis, 1);
        pointnomme(st, support, QString(), u.x, u.y, u.z, scene);
        double X, Y;
        if (!inFrontOfEye(st, u.x, u.y, u.z) || !projette(st, u.x, u.y, u.z, X, Y))
            continue;
        double dx = X - st.OrigineX, dy = Y - st.OrigineY;
        const double l = std::hypot(dx, dy);
        constexpr double LabelOffset = 180;
        if (inFrontOfEye(st, 0, 0, 0) && l < LabelOffset) {
            if (l > 1e-9) {
                dx *= LabelOffset / l;
                dy *= LabelOffset / l;
            } else {
                dx = LabelOffset * std::cos(2.0944 * axis);
                dy = -LabelOffset * std::sin(2.0944 * axis);
            }
            X = st.OrigineX + dx;
            Y = st.OrigineY + dy;
        }
        if (scene)
            scene->anchorText(u);
        writeAt(support, st.CouleurTang, X + 50, Y + 40, QString::fromLatin1(names[axis]));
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
double roundStep(double minimum)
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
void roundTicks(double lo, double hi, double scaleFactor, F&& each)
{
    const double step = roundStep(TickSpacing / std::abs(scaleFactor));
    if (step == 0 || !std::isfinite(lo) || !std::isfinite(hi))
        return;
    const double k0 = std::ceil(lo / step - 1e-9), k1 = std::floor(hi / step + 1e-9);
    if (!(k1 - k0 < 100))
        return;
    for (double k = k0; k <= k1; ++k)
        if (k != 0)
            each(k * step);
}

} // namespace

void repereplan(PlotState& st, Host& host, Surface& support)
{
    controlfenetre(st, host, support.windowSize());
    const Colour c = st.CouleurRepere;
    support.setTextColour(c);

    const double ox = st.OrigPlanX, oy = st.OrigPlanY;
    const double width = st.LargeurDessin, height = st.HauteurDessin;
    const bool hasYAxis = 99 < ox && ox < width + 101;
    const bool hasXAxis = 0 < oy && oy < height + 201;

    if (st.AxesVisibles == 1) {
        // The y numbers stand on the y axis, or at the frame's left edge when
        // the axis is outside the frame; so do the x numbers on the x axis,
        // or at its bottom edge.
        const double xa = hasYAxis ? ox : 100;
        const double ya = hasXAxis ? oy : height + 50;
        // A y number stands left of its axis, an x number below it, unless
        // it would leave the picture there (the axis at the left or the
        // bottom edge): then it moves to the other side, inside.
        const double bottom = support.windowSize().height;
        const auto yNumbersX = [&](double offset) {
            return hasYAxis && xa - offset >= 0 ? xa - offset : xa + 150;
        };
        const auto xNumbersY = [&] {
            return hasXAxis && ya + 120 + NumberHeight <= bottom ? ya + 120 : ya - 300;
        };
        std::vector<double> yBoundMarks, xBoundMarks;

        if (hasYAxis)
            support.segment(ox, 0, ox, height + 300, c);
        const double yt = oy - st.Ymax * st.EchelleY;
        if (0 <= yt && yt < height) {
            support.segment(xa - (hasYAxis ? 100 : 0), yt, xa + 100, yt, c);
            writeAt(support, c, yNumbersX(400), yt + 20, boundText(st.Ymax));
            yBoundMarks.push_back(yt);
        }
        const double yb = oy - st.Ymin * st.EchelleY;
        if (yb > 0) {
            support.segment(xa - (hasYAxis ? 100 : 0), yb, xa + 100, yb, c);
            writeAt(support, c, yNumbersX(450), yb - 180, boundText(st.Ymin));
            yBoundMarks.push_back(yb);
        }

        if (hasXAxis)
            support.segment(0, oy, width + 300, oy, c);
        const double xl = ox + st.Xmin * st.EchelleX;
        if (99 < xl && xl < width + 101) {
            support.segment(xl, ya - 100, xl, ya + (hasXAxis ? 100 : 0), c);
            writeAt(support, c, xl, xNumbersY(), boundText(st.Xmin));
            xBoundMarks.push_back(xl);
        }
        const double xr = ox + st.Xmax * st.EchelleX;
        if (99 < xr && xr < width + 101) {
            support.segment(xr, ya - 100, xr, ya + (hasXAxis ? 100 : 0), c);
            writeAt(support, c, std::max(0.0, xr - 400), xNumbersY(), boundText(st.Xmax));
            xBoundMarks.push_back(xr);
        }

        // Numbers at the round values between the bounds, clear of them.
        const auto isFree = [](const std::vector<double>& boundMarks, double p) {
            for (double b : boundMarks)
                if (std::abs(b - p) < TickSpacing)
                    return false;
            return true;
        };
        roundTicks(st.Ymin, st.Ymax, st.EchelleY, [&](double v) {
            const double y = oy - v * st.EchelleY;
            if (!(50 <= y && y <= height + 50) || !isFree(yBoundMarks, y))
                return;
            support.segment(xa - (hasYAxis ? 60 : 0), y, xa + 60, y, c);
            writeAt(support, c, yNumbersX(450), y - 90, formatgrad(v));
        });
        roundTicks(st.Xmin, st.Xmax, st.EchelleX, [&](double v) {
            const double x = ox + v * st.EchelleX;
            if (!(100 <= x && x <= width + 100) || !isFree(xBoundMarks, x))
                return;
            support.segment(x, ya - 60, x, ya + (hasXAxis ? 60 : 0), c);
            writeAt(support, c, std::max(0.0, x - 200), xNumbersY(), formatgrad(v));
        });
    }

    double X, Y;
    if (projette(st, 1, 0, 0, X, Y)) {
        Y = std::nearbyint(Y);
        unitMarks(support, X, Y, c);
        support.segment(ox, oy, X, Y, colours::Yellow);
    }
    if (projette(st, 0, 1, 0, X, Y)) {
        Y = std::nearbyint(Y);
        unitMarks(support, X, Y, c);
        support.segment(ox, oy, X, Y, colours::Yellow);
    }
    unitMarks(support, ox, oy, c);

    pointnomme(st, support, QStringLiteral("O"), 0, 0, 0);
    pointnomme(st, support, QStringLiteral("I"), 1, 0, 0);
    pointnomme(st, support, QStringLiteral("J"), 0, 1, 0);
}

} // namespace kal
