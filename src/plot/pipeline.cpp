#include "plot/pipeline.h"

#include "definitions/kinds.h"
#include "formula/formula.h"
#include "plot/frame.h"
#include "plot/host.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace kal {

bool piedrejete(const PlotState& st, double Xp, double Yp, double px, double py, double pz)
{
    if (!std::isfinite(Xp) || !std::isfinite(Yp))
        return true;

    // A foot behind the eye projects mirrored, often inside the picture on
    // the wrong side of the origin: it is rejected by its depth, which unlike
    // a comparison of screen sides does not degenerate when an axis projects
    // to a single point or a horizontal or vertical line.
    if (eyeDepth(st, px, py, pz) < MinimumDistance)
        return true;
    const double width = st.windowWidth - 1400;
    const double height = std::nearbyint(st.windowHeight - 800);
    return !(10 < Xp && Xp < width && 10 < Yp && Yp < height);
}

Band visibleBand(const PlotState& st)
{
    if (st.ModePlan)
        return {100, 50, 100 + double(st.LargeurDessin), 50 + double(st.HauteurDessin)};
    return {10, 10, st.windowWidth - 1400, std::nearbyint(st.windowHeight - 800)};
}

bool insidePart(const Band& b, double x0, double y0, double x1, double y1, double& t0,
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

bool clipSegment(const Band& b, double& x0, double& y0, double& x1, double& y1)
{
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
        return false;
    if (b.contains(x0, y0) && b.contains(x1, y1))
        return true;
    double t0, t1;
    if (!insidePart(b, x0, y0, x1, y1, t0, t1))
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

bool isDefined(double v)
{
    return std::isfinite(v);
}

bool inFrontOfEye(const PlotState& st, double x, double y, double z)
{
    return st.ModePlan || eyeDepth(st, x, y, z) >= MinimumDistance;
}

bool projectSegment(const PlotState& st, const Vec3& a, const Vec3& b, double& X1, double& Y1,
                     double& X2, double& Y2)
{
    Vec3 p = a, q = b;
    if (st.ModeEspace) {
        const double pa = eyeDepth(st, a.x, a.y, a.z), pb = eyeDepth(st, b.x, b.y, b.z);
        if (!(pa >= MinimumDistance) && !(pb >= MinimumDistance))
            return false;
        // The end behind moves along the segment to just in front of the eye.
        const double target = 2 * MinimumDistance;
        const auto cut = [&](double t) {
            return Vec3{a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        };
        if (!(pa >= MinimumDistance))
            p = cut((target - pa) / (pb - pa));
        else if (!(pb >= MinimumDistance))
            q = cut((target - pa) / (pb - pa));
    }
    return projette(st, p.x, p.y, p.z, X1, Y1) && projette(st, q.x, q.y, q.z, X2, Y2);
}

bool pointvalide(const PlotState& st, double X, double Y, double x, double y, double z)
{
    if (!std::isfinite(X) || !std::isfinite(Y))
        return false;
    if (st.ModePlan) {
        return 0 <= X && X <= st.windowWidth - 1400 && 0 <= Y
            && Y <= st.windowHeight - 800;
    }
    return eyeDepth(st, x, y, z) >= MinimumDistance;
}

bool pointvalide(ViewCache& v, double X, double Y, double x, double y, double z)
{
    if (!std::isfinite(X) || !std::isfinite(Y))
        return false;
    return eyeDepth(v.p, x, y, z) >= MinimumDistance;
}

bool sautpermis(const PlotState& st, double x0, double y0, double x1, double y1)
{
    if (std::abs(x1 - x0) > 0.5 * st.LargeurDessin)
        return false;
    if (std::abs(y1 - y0) > 0.5 * st.HauteurDessin)
        return false;
    return true;
}

void lignedeprojection(PlotState& st, double X, double Y, const Vec3& point, const Vec3& foot,
                       Colour colour, Surface& surface)
{
    if (st.ModePlan) {
        double Xp, Yp;
        if (!projette(st, foot.x, foot.y, foot.z, Xp, Yp))
            return;
        surface.setLineStyle(LineStyle::Dotted);
        surface.segment(X, Y, Xp, Yp, colour);
        surface.setLineStyle(LineStyle::Solid);
        surface.circle(Xp, Yp, 20, colour);
        return;
    }
    // The line is cut in front of the eye and at the picture's edge, as a
    // curve's segments are; the foot's mark only where the foot is seen.
    double X1, Y1, X2, Y2;
    if (!projectSegment(st, point, foot, X1, Y1, X2, Y2))
        return;
    const bool footSeen = inFrontOfEye(st, foot.x, foot.y, foot.z) && visibleBand(st).contains(X2, Y2);
    const double Xp = X2, Yp = Y2;
    if (inFrontOfEye(st, point.x, point.y, point.z)) {
        X1 = X;
        Y1 = Y;
    }
    if (clipSegment(visibleBand(st), X1, Y1, X2, Y2)) {
        surface.setLineStyle(LineStyle::Dotted);
        surface.segment(X1, Y1, X2, Y2, colour);
        surface.setLineStyle(LineStyle::Solid);
    }
    if (footSeen)
        surface.circle(Xp, Yp, 20, colour);
}

void drawProjectionLines(PlotState& st, double X, double Y, double x, double y, double z,
                        Surface& surface)
{
    const Vec3 p{x, y, z};
    if (st.ProjOx == 1)
        lignedeprojection(st, X, Y, p, {x, 0, 0}, st.TraitProjOx, surface);
    if (st.ProjOy == 1)
        lignedeprojection(st, X, Y, p, {0, y, 0}, st.TraitProjOy, surface);
    if (!st.ModeEspace)
        return;
    if (st.ProjOz == 1)
        lignedeprojection(st, X, Y, p, {0, 0, z}, st.TraitProjOz, surface);
    if (st.ProjXOy == 1)
        lignedeprojection(st, X, Y, p, {x, y, 0}, st.TraitProjXOy, surface);
    if (st.ProjXOz == 1)
        lignedeprojection(st, X, Y, p, {x, 0, z}, st.TraitProjXOz, surface);
    if (st.ProjYOz == 1)
        lignedeprojection(st, X, Y, p, {0, y, z}, st.TraitProjYOz, surface);
}

namespace {

// A point set alone: one pixel, or a dot of 2 x 2 pixels on a screen at 96
// dots per inch (15 twips a pixel), four pixels that stay sharp.
void setDot(Surface& surface, double X, double Y, Colour colour, bool thick)
{
    surface.point(X, Y, colour);
    if (thick) {
        surface.point(X + 15, Y, colour);
        surface.point(X, Y + 15, colour);
        surface.point(X + 15, Y + 15, colour);
    }
}

// The visible part of the segment from (PrecX, PrecY) to (X, Y) when the pen
// is down and that part is no jump; true when it was drawn.
bool joinPrevious(PlotState& st, const Band& b, double X, double Y, Colour colour, Surface& surface)
{
    if (st.NbVisibles <= 0)
        return false;
    double x0 = st.PrecX, y0 = st.PrecY, x1 = X, y1 = Y;
    if (!clipSegment(b, x0, y0, x1, y1) || !sautpermis(st, x0, y0, x1, y1))
        return false;
    surface.segment(x0, y0, x1, y1, colour);
    return true;
}

} // namespace

void runEnd(PlotState& st, double X, double Y, Colour colour, Surface& surface)
{
    if (st.TraceContinu == 1)
        joinPrevious(st, visibleBand(st), X, Y, colour, surface);
    penUp(st);
}

void addedPoint(PlotState& st, double X, double Y, bool lift, Colour colour, Surface& surface)
{
    if (lift)
        penUp(st);
    if (st.TraceContinu != 1 || !std::isfinite(X) || !std::isfinite(Y))
        return;
    joinPrevious(st, visibleBand(st), X, Y, colour, surface);
    st.PrecX = X;
    st.PrecY = Y;
    if (st.NbVisibles <= 0)
        st.NbVisibles = 1;
}

bool decoratedMark(const PlotState& st, bool withTangent)
{
    if (withTangent || st.ProjOx == 1 || st.ProjOy == 1 || (st.Pause >= 1 && st.PauseActive))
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

void pointcourbe(PlotState& st, Host& host, int mark, Colour colour, Surface& surface,
                 bool withTangent, bool thick)
{
    const double X = st.EcranX, Y = st.EcranY;
    if (!std::isfinite(X) || !std::isfinite(Y)) {
        st.PointVisible = 0;
        penUp(st);
        return;
    }
    const Band b = visibleBand(st);
    const bool visible = b.contains(X, Y);
    st.PointVisible = visible ? 1 : 0;

    if (mark == 1 && visible) {
        if (withTangent)
            surface.segment(st.TangX1, st.TangY1, st.TangX2, st.TangY2, st.CouleurTang);
        if (st.AvecRayon == 1) {
            const KindFacts* kind = kindFacts(st.CodeCourbe);
            if (kind && kind->drawsRadius)
                surface.segment(st.OrigineX, st.OrigineY, X, Y, st.CouleurRayon);
        }
        drawProjectionLines(st, X, Y, st.PointX, st.PointY, st.PointZ, surface);
        if (st.Pause >= 1 && st.PauseActive) {
            // What was drawn so far must be on the device while the user waits.
            surface.flush();
            host.waitWithEvents(st.Pause);
        }
    }

    if (st.TraceContinu == 1) {
        // The pen stays down across the frame edges: a curve that leaves the
        // frame is drawn up to the edge and comes back from it.
        if (!joinPrevious(st, b, X, Y, colour, surface) && visible)
            setDot(surface, X, Y, colour, thick);
        st.PrecX = X;
        st.PrecY = Y;
        if (st.NbVisibles < INT32_MAX)
            ++st.NbVisibles;
        return;
    }

    if (visible) {
        setDot(surface, X, Y, colour, thick);
        if (st.NbVisibles < INT32_MAX)
            ++st.NbVisibles;
    } else {
        st.NbVisibles = 0;
    }
}

} // namespace kal
