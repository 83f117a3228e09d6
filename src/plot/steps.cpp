/*
 * Evaluates a definition's compiled formulas at given parameters and leaves the result in PointX,
 * PointY and PointZ of the plot state. Undefined values travel through that shared point as NaN
 * rather than as a return value, so a caller reads the point after each step.
 */
#include "plot/steps.h"

#include "definitions/kinds.h"
#include "plot/pipeline.h"
#include "plot/plotstate.h"

#include <cmath>
#include <limits>

namespace kal {

// The coordinates are evaluated with NaN where a formula is undefined (see
// isDefined): a finite value of any size is a coordinate.

void pointyx(PlotState& s, const TraceFormulas& f, double x)
{
    // PointX is not written here; the abscissa stays the caller's business.
    s.PointY = f.f1.evalOrNaN(x);
    s.PointZ = 0;
}

void pointt(PlotState& s, const TraceFormulas& f, double t, std::int16_t code)
{
    // With another code the point keeps its previous coordinates.
    if (code != codeOf(RecordKind::CurveT))
        return;
    s.PointZ = s.ModeEspace ? f.f3.evalOrNaN(t) : 0;
    s.PointY = f.f2.evalOrNaN(t);
    s.PointX = f.f1.evalOrNaN(t);
}

namespace {

// A polar point whose radius or angle is undefined is undefined itself.
bool polarUndefined(PlotState& s, double r, double l, double h, bool withAzimuth)
{
    if (isDefined(r) && isDefined(l) && (!withAzimuth || isDefined(h)))
        return false;
    constexpr double undefined = std::numeric_limits<double>::quiet_NaN();
    s.PointX = undefined;
    s.PointY = undefined;
    // All the coordinates are overwritten together, since r * sin(h) could be finite while l is
    // undefined. In the plane PointZ stays 0.
    s.PointZ = withAzimuth ? undefined : 0;
    return true;
}

} // namespace

void pointpolt(PlotState& s, const TraceFormulas& f, double t)
{
    const double r = f.f1.evalOrNaN(t);
    const double l = f.f2.evalOrNaN(t);
    const double h = f.f3.evalOrNaN(t);
    if (polarUndefined(s, r, l, h, s.ModeEspace))
        return;
    if (s.ModeEspace) {
        // Angles are in radians and h is the elevation above the XY plane: r = 2, l = 0, h = 0
        // gives (2, 0, 0).
        s.PointZ = r * std::sin(h);
        s.PointX = r * std::cos(h) * std::cos(l);
        s.PointY = r * std::cos(h) * std::sin(l);
    } else {
        s.PointZ = 0;
        s.PointX = r * std::cos(l);
        s.PointY = r * std::sin(l);
    }
}

void pointat(PlotState& s, const TraceFormulas& f, double a, double t)
{
    s.PointX = f.f1.evalOrNaN(a, t);
    s.PointY = f.f2.evalOrNaN(a, t);
    s.PointZ = f.f3.evalOrNaN(a, t);
}

void pointpolat(PlotState& s, const TraceFormulas& f, double a, double t)
{
    const double r = f.f1.evalOrNaN(a, t);
    const double l = f.f2.evalOrNaN(a, t);
    const double h = f.f3.evalOrNaN(a, t);
    if (polarUndefined(s, r, l, h, true))
        return;
    s.PointZ = r * std::sin(h);
    s.PointX = r * std::cos(h) * std::cos(l);
    s.PointY = r * std::cos(h) * std::sin(l);
}

} // namespace kal
