#pragma once
// The point pipeline every plotter hands its projected points to: the
// validity test, the drawing of a point joined to the previous one, and the
// decorations of marked points (tangent, radius, projection lines, pause).

#include "plot/plotstate.h"
#include "plot/surface.h"

namespace kal {

class Host;

// Whether the plotter draws the point (x, y, z) whose projection is (X, Y).
// Plane: inside 0..window width - 1400 by 0..window height - 800. Space:
// none of the three axis feet (x,0,0), (0,y,0), (0,0,z) is rejected by
// piedrejete (a foot without valid projection is rejected). A non-finite
// (X, Y) is never valid.
bool pointvalide(const PlotState& st, double X, double Y, double x, double y, double z);

// Whether the projection (Xp, Yp) of the axis foot (px, py, pz) (one non-zero
// component at most) is rejected: thrown to the wrong side of the origin, or
// outside 10 < Xp < window width - 1400, 10 < Yp < window height - 800.
bool piedrejete(const PlotState& st, double Xp, double Yp, double px, double py, double pz);

// Draws the point (EcranX, EcranY) in couleur, joined to the previous one when
// the trace is continuous. marque 1 makes it a marked point: the tangent
// segment TangX1..TangY2 when avecTangente, the radius, the projection lines
// and the pause are drawn/taken there. Updates PointVisible, NbVisibles,
// PrecX, PrecY.
void pointcourbe(PlotState& st, Host& host, int marque, Colour couleur, Surface& support,
                 bool avecTangente);

// Whether two successive surface points may be joined (a jump of more than
// half the drawing area is a discontinuity).
bool sautpermis(const PlotState& st, double x0, double y0, double x1, double y1);

// Dotted line from (X, Y) to the projection of the foot (fx, fy, fz), and a
// circle of radius 20 at the foot, in couleur. Nothing when the foot has no
// valid projection.
void lignedeprojection(PlotState& st, double X, double Y, double fx, double fy, double fz,
                       Colour couleur, Surface& support);

// Every projection line the options ask for, from (X, Y), the surface
// position of the point (x, y, z): Ox, Oy, and in space Oz, xOy, xOz, yOz,
// in that order, each in its working colour (TraitProjOx ... TraitProjYOz).
// The decorations of a marked point, also used for named points.
void lignesdeprojection(PlotState& st, double X, double Y, double x, double y, double z,
                        Surface& support);

} // namespace kal
