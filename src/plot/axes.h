#pragma once
// The axes of the current mode, their graduations and reference marks.

#include "plot/plotstate.h"
#include "plot/surface.h"

#include <QLocale>
#include <QString>

namespace kal {

class Host;

// Draws the axes of the current mode on support: the space axes, or the
// plane axes (repereplan) when ModePlan. Runs the frame computation first.
void repere(PlotState& st, Host& host, Surface& support);

// The plane axes, ticks and numbers at the range bounds, unit marks, O, I, J.
void repereplan(PlotState& st, Host& host, Surface& support);

// The number (pattern "0.0") and the mark at a space axis end (X, Y).
void etiquetteaxe(PlotState& st, Surface& support, double value, double X, double Y);

// The text of a plane graduation.
QString formatgrad(double v, const QLocale& locale = QLocale());

} // namespace kal
