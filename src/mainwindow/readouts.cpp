/*
 * Turns the plot state into the texts of the side panel and converts a mouse position into
 * coordinates. In space, spaceReadout fixes one coordinate and solvons finds the other two by
 * following a ray from the eye to that plane; in the plane, planeReadout only undoes an origin and
 * a scale. sectionList makes the values offered for the fixed coordinate, and entryValue and regle
 * read them back, so the three must agree on number format and ascending order.
 */
#include "mainwindow/readouts.h"

#include "formula/number.h"
#include "plot/axes.h"
#include "plot/format.h"
#include "plot/frame.h"

#include <cmath>

namespace kal {

namespace {

QString f(double v, const QLocale& locale)
{
    return formatgrad(v, locale);
}

QString pat(double v, const char* pattern, const QLocale& locale)
{
    return formatNumber(v, QString::fromLatin1(pattern), locale);
}

} // namespace

QString viewpointText(const PlotState& st, const QLocale& l)
{
    const QStringList lines = {
        QStringLiteral("Xv=") + pat(st.Xviseur, "0.00", l),
        QStringLiteral("Yv=") + pat(st.Yviseur, "0.00", l),
        QStringLiteral("Zv=") + pat(st.Zviseur, "0.00", l),
        QStringLiteral("Xd=") + pat(st.Xdirection, "0.00", l),
        QStringLiteral("Yd=") + pat(st.Ydirection, "0.00", l),
        QStringLiteral("Zd=") + pat(st.Zdirection, "0.00", l),
        QStringLiteral("Rot=") + pat(st.Rotadir, "0.00", l),
    };
    return lines.join(LineEnd);
}

QString rangesText(const PlotState& st, const QLocale& l)
{
    QStringList lines;
    lines << QStringLiteral("x:[") + f(st.Xmin, l) + QLatin1Char(';') + f(st.Xmax, l)
                  + QLatin1Char(']');
    lines << QStringLiteral("y:[") + f(st.Ymin, l) + QLatin1Char(';') + f(st.Ymax, l)
                  + QLatin1Char(']');
    // A plane plot has no z line, so the lines after it move up by one.
    if (st.ModeEspace)
        lines << QStringLiteral("z:[") + f(st.Zmin, l) + QLatin1Char(';') + f(st.Zmax, l)
                      + QLatin1Char(']');
    lines << QStringLiteral("t:[") + f(st.Tmin, l) + QLatin1Char(';') + f(st.Tmax, l)
                  + QLatin1Char(']');
    lines << QStringLiteral("pat=") + f(st.PasT, l);
    lines << QStringLiteral("a:[") + f(st.Amin, l) + QLatin1Char(';') + f(st.Amax, l)
                  + QLatin1Char(']');
    lines << QStringLiteral("paa=") + f(st.PasA, l);
    lines << QStringLiteral("pause=") + f(st.Pause, l);
    return lines.join(LineEnd);
}

// The centre and two reference points are projected to learn how the surface axes lie in space.
// The mouse offset, measured in those projected vectors, gives u and w; they tilt the unit viewing
// direction into a ray, which is then cut with the plane of the given coordinate.
void solvons(const PlotState& st, int mode, double sx, double sy, double& X, double& Y, double& Z)
{
    double Dx = 0, Dy = 0, Ex = 0, Ey = 0, Fx = 0, Fy = 0;
    // A reference point without projection leaves its surface point at 0,
    // which the checks below meet as a degenerate frame.
    projette(st, st.CentreVueX, st.CentreVueY, st.CentreVueZ, Dx, Dy);
    projette(st, st.RepHorizX, st.RepHorizY, st.RepHorizZ, Ex, Ey);
    projette(st, st.RepVertX, st.RepVertY, st.RepVertZ, Fx, Fy);
    // Offsets under one twip, and those not finite, become exactly 0, so the comparisons with 0
    // below are reliable.
    auto net = [](double v) { return std::abs(v) < 1 || !std::isfinite(v) ? 0.0 : v; };
    const double ex = net(Ex - Dx), ey = net(Ey - Dy), fx = net(Fx - Dx), fy = net(Fy - Dy);

    double u = 0, w = 0;
    // With no cross terms the two directions are solved separately. If the centre projects to x
    // 5000, the horizontal reference to 6000 and sx is 5500, u is 0.5.
    if (ey == 0 && fx == 0) {
        if (ex == 0 || fy == 0)
            return;
        u = (sx - Dx) / ex;
        w = toSingle((sy - Dy) / fy);
    }
    const double n = std::sqrt(carrenorme(st.Xdirection, st.Ydirection, st.Zdirection));
    // A zero viewing direction has no unit vector; X, Y and Z are left as they came.
    if (n == 0 || !std::isfinite(n))
        return;
    const double rx = st.Xdirection / n + u * (st.RepHorizX - st.CentreVueX)
                      + w * (st.RepVertX - st.CentreVueX);
    const double ry = st.Ydirection / n + u * (st.RepHorizY - st.CentreVueY)
                      + w * (st.RepVertY - st.CentreVueY);
    const double rz = toSingle(st.Zdirection / n + u * (st.RepHorizZ - st.CentreVueZ)
                               + w * (double(st.RepVertZ) - st.CentreVueZ));
    // t is the distance along the ray in units of its direction vector. In mode 3 with Z 0,
    // Zviseur 10 and rz -0.5, t is 20, and X is Xviseur + 20 rx. A zero component means that the
    // ray runs parallel to the plane and does not give a single point.
    switch (mode) {
    case 1: {
        if (rx == 0)
            return;
        const double t = toSingle((X - st.Xviseur) / rx);
        Y = st.Yviseur + t * ry;
        Z = toSingle(st.Zviseur + t * rz);
        break;
    }
    case 2: {
        if (ry == 0)
            return;
        const double t = toSingle((Y - st.Yviseur) / ry);
        X = st.Xviseur + t * rx;
        Z = toSingle(st.Zviseur + t * rz);
        break;
    }
    case 3: {
        if (rz == 0)
            return;
        const double t = toSingle((Z - st.Zviseur) / rz);
        X = st.Xviseur + t * rx;
        Y = st.Yviseur + t * ry;
        break;
    }
    default:
        break;
    }
}

MouseReadout spaceReadout(const PlotState& st, double x, double y, int section, double value,
                            const QLocale& l)
{
    MouseReadout r;
    // Any section other than 0 and 1 keeps this mode, matching the last branch, which fixes Z.
    int mode = 3;
    if (section == 0) {
        r.X = value;
        mode = 1;
    } else if (section == 1) {
        r.Y = value;
        mode = 2;
    } else {
        r.Z = value;
    }
    // When solvons gives up early, the coordinates it did not reach still hold the 0 they got from
    // MouseReadout.
    solvons(st, mode, x, y, r.X, r.Y, r.Z);
    const QStringList lines = {
        QStringLiteral("LF:") + pat(st.LargeurDessin, "00000", l),
        QStringLiteral("HF:") + pat(st.HauteurDessin, "00000", l),
        QString(),
        QStringLiteral("X=") + f(r.X, l),
        QStringLiteral("Y=") + f(r.Y, l),
        QStringLiteral("Z=") + f(r.Z, l),
        QStringLiteral("R=") + f(std::sqrt(r.X * r.X + r.Y * r.Y + r.Z * r.Z), l),
    };
    r.panel = lines.join(LineEnd);
    r.bubble = QStringLiteral("X=") + f(r.X, l) + QStringLiteral("  Y=") + f(r.Y, l)
              + QStringLiteral(" Z=") + f(r.Z, l);
    return r;
}

MouseReadout planeReadout(PlotState& st, double x, double y, const QLocale& l)
{
    // The replacement stays in the plot state after the call, which is why st is not const here.
    if (st.EchelleX == 0)
        st.EchelleX = 1;
    if (st.EchelleY == 0)
        st.EchelleY = 1;
    MouseReadout r;
    r.X = (x - st.OrigPlanX) / st.EchelleX;
    // Surface y grows downwards, so the subtraction is reversed: with OrigPlanY 4000, y 3000 and
    // EchelleY 500, Y is 2.
    r.Y = (st.OrigPlanY - y) / st.EchelleY;
    r.bubble = QStringLiteral("X=") + f(r.X, l) + QStringLiteral("   Y=") + f(r.Y, l);
    const QStringList lines = {
        QStringLiteral("LF:") + pat(st.LargeurDessin, "00000", l),
        QStringLiteral("HF:") + pat(st.HauteurDessin, "00000", l),
        QStringLiteral("Px:") + pat(x, "00000", l),
        QStringLiteral("Py:") + pat(y, "00000", l),
        QStringLiteral("X=") + f(r.X, l),
        QStringLiteral("Y=") + f(r.Y, l),
        QStringLiteral("R=") + f(std::sqrt(r.X * r.X + r.Y * r.Y), l),
    };
    r.panel = lines.join(LineEnd);
    return r;
}

QStringList sectionList(const PlotState& st, int i, int* selection)
{
    double lo = st.Xmin, hi = st.Xmax, span = st.EtendueX;
    if (i == 1) {
        lo = st.Ymin;
        hi = st.Ymax;
        span = st.EtendueY;
    } else if (i == 2) {
        lo = st.Zmin;
        hi = st.Zmax;
        span = st.EtendueZ;
    }
    QStringList entries;
    // The step comes from the stored span, not from hi - lo, so the number of entries depends on
    // both agreeing.
    const double s = toSingle(span / 1000);
    // A frame that was never computed (span 0) or a degenerate one gives an
    // empty list rather than an endless loop.
    if (s > 0 && std::isfinite(s) && std::isfinite(lo) && std::isfinite(hi)) {
        // The C locale writes a decimal point whatever the user's language, as entryValue expects.
        const QLocale c = QLocale::c();
        // Starts one step early because the loop adds before it appends; the first entry is then
        // the lower bound.
        double v = lo - s;
        // The test precedes the addition, so the last entry can reach or slightly pass hi. From 0
        // to 10 with span 10 the step is 0.01, giving about a thousand entries; the limit of 5000
        // holds when the span is too small for the range.
        while (v < hi && entries.size() < 5000) {
            v += s;
            entries << formatNumber(v, QStringLiteral("00.000"), c);
        }
    }
    // The middle entry is preselected, index 500 of 1001; -1 stands for an empty list.
    if (selection)
        *selection = entries.isEmpty() ? -1 : int(entries.size() / 2);
    return entries;
}

double entryValue(const QString& entry)
{
    return readNumber(entry, NumberMode::File).value_or(0.0);
}

int regle(const QStringList& entries, double v, int current)
{
    // Relies on ascending entries, as the first larger one ends the search. For 1.000, 1.010,
    // 1.020 and v 1.015 it stops at index 2 and returns 1.
    for (int k = 0; k < entries.size(); ++k) {
        if (entryValue(entries[k]) > v)
            return k - 1; // -1 when it is the first entry: nothing selected
    }
    // Also reached with an empty list, or when v equals the last entry, since the comparison is
    // strict.
    return current;
}

} // namespace kal
