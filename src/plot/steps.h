#pragma once
// Coordinate steps: the plotters evaluate the formulas of the definition being
// traced into the current point (PointX, PointY, PointZ) of the plot state.

#include "formula/formula.h"

#include <cstdint>

namespace kal {

struct PlotState;

// The formulas of the definition being traced (Formule1..3 compiled).
struct TraceFormulas {
    Formula f1, f2, f3;
};

void pointyx(PlotState& s, const TraceFormulas& f, double x);
void pointt(PlotState& s, const TraceFormulas& f, double t, std::int16_t code);
void pointpolt(PlotState& s, const TraceFormulas& f, double t);
void pointat(PlotState& s, const TraceFormulas& f, double a, double t);
void pointpolat(PlotState& s, const TraceFormulas& f, double a, double t);

} // namespace kal
