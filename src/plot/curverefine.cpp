/*
 * Captures a traced curve's formulas and code once, so that points computed later go through the
 * same plotter, pointpolt or pointt.
 */
#include "plot/curverefine.h"

#include "definitions/kinds.h"

namespace kal {

std::shared_ptr<const CurveOfTPoint> CurveOfTPoint::of(const TraceContext& c)
{
    auto p = std::make_shared<CurveOfTPoint>();
    p->f = c.f;
    p->code = c.s.CodeCourbe;
    const KindFacts* kind = kindFacts(p->code);
    // A code without kind facts counts as not polar.
    p->polar = kind && kind->plotter == Plotter::PolarT;
    return p;
}

void CurveOfTPoint::operator()(PlotState& s, double t) const
{
    if (polar)
        pointpolt(s, f, t);
    else
        pointt(s, f, t, code);
}

} // namespace kal
