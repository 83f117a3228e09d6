#include "plot/steps.h"

#include "definitions/kinds.h"
#include "plot/pipeline.h"
#include "plot/plotstate.h"

#include <cmath>

namespace kal {

void pointyx(PlotState& s, const TraceFormulas& f, double x)
{
    s.PointY = evalue(f.f1, x);
    s.PointZ = 0;
}

void pointt(PlotState& s, const TraceFormulas& f, double t, std::int16_t code)
{
    if (code != codeOf(RecordKind::CurveT))
        return;
    s.PointZ = s.ModeEspace ? evalue(f.f3, t) : 0;
    s.PointY = evalue(f.f2, t);
    s.PointX = evalue(f.f1, t);
}

namespace {

// A polar point whose radius or angle is undefined is undefined itself: the
// sine and cosine of Infini would put it anywhere on the circle.
bool polaireIndefini(PlotState& s, double r, double l, double h, bool avecAzimut)
{
    if (defini(r) && defini(l) && (!avecAzimut || defini(h)))
        return false;
    s.PointX = Infini;
    s.PointY = Infini;
    s.PointZ = avecAzimut ? Infini : 0;
    return true;
}

} // namespace

void pointpolt(PlotState& s, const TraceFormulas& f, double t)
{
    const double r = evalue(f.f1, t);
    const double l = evalue(f.f2, t);
    const double h = evalue(f.f3, t);
    if (polaireIndefini(s, r, l, h, s.ModeEspace))
        return;
    if (s.ModeEspace) {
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
    s.PointX = evalue2(f.f1, a, t);
    s.PointY = evalue2(f.f2, a, t);
    s.PointZ = evalue2(f.f3, a, t);
}

void pointpolat(PlotState& s, const TraceFormulas& f, double a, double t)
{
    const double r = evalue2(f.f1, a, t);
    const double l = evalue2(f.f2, a, t);
    const double h = evalue2(f.f3, a, t);
    if (polaireIndefini(s, r, l, h, true))
        return;
    s.PointZ = r * std::sin(h);
    s.PointX = r * std::cos(h) * std::cos(l);
    s.PointY = r * std::cos(h) * std::sin(l);
}

} // namespace kal
