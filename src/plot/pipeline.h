#pragma once
// What becomes of one projected point at the end of the point pipeline
// (PointPipeline, pointpipeline.h, hands every point here through
// tracepoint): the validity test, the drawing of a point joined to the
// previous one, and the decorations of marked points (tangent, radius,
// projection lines, pause).

#include "plot/frame.h"
#include "plot/plotstate.h"
#include "plot/surface.h"

namespace kal {

class Host;

// The rectangle of the surface inside which curves are drawn: in the plane
// the frame the ranges are mapped onto (100..LargeurDessin + 100 by
// 50..HauteurDessin + 50), in space the picture (10..window width - 1400 by
// 10..window height - 800).
struct Band {
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool contains(double X, double Y) const { return x0 <= X && X <= x1 && y0 <= Y && Y <= y1; }
};
Band visibleBand(const PlotState& st);

// The parameters t0 <= t1, within 0..1, of the part of the segment
// (x0, y0)-(x1, y1) inside b, the points (x0 + t (x1 - x0), y0 + t (y1 - y0))
// (Liang-Barsky). False when no part of it is inside. The coordinates must be
// finite.
bool insidePart(const Band& b, double x0, double y0, double x1, double y1, double& t0,
                double& t1);

// Cuts the segment (x0, y0)-(x1, y1) to its part inside b (the ends inside
// stay where they are). False when no part of it is inside.
bool clipSegment(const Band& b, double& x0, double& y0, double& x1, double& y1);

// Whether a computed coordinate is a value at all: the plotters evaluate with
// NaN where a formula is undefined (Formula::evalOrNaN). Any finite value,
// however large, is a coordinate and is cut at the frame like any other.
bool isDefined(double v);
inline bool isDefined(double x, double y, double z)
{
    return isDefined(x) && isDefined(y) && isDefined(z);
}

// Smallest distance in front of the eye, along the view, at which a point is
// drawn: a segment running behind the eye is cut there.
constexpr double MinimumDistance = 1e-3;

// Whether (x, y, z) may be drawn as a point of its own: in space, at least
// MinimumDistance in front of the eye (a point behind it projects mirrored).
// Always in the plane.
bool inFrontOfEye(const PlotState& st, double x, double y, double z);

// The surface ends (X1, Y1)-(X2, Y2) of the segment a-b, in space cut to its
// part at least MinimumDistance in front of the eye. False when no part of
// it is in front, or an end has no projection.
bool projectSegment(const PlotState& st, const Vec3& a, const Vec3& b, double& X1, double& Y1,
                     double& X2, double& Y2);

// Whether the plotter takes the point (x, y, z) whose projection is (X, Y).
// Plane: inside 0..window width - 1400 by 0..window height - 800. Space: the
// point lies at least MinimumDistance in front of the eye; what of it is
// seen is then the drawing's business (pointcourbe draws the points inside
// the picture and cuts the segments at its edge). A non-finite (X, Y) is
// never valid.
bool pointvalide(const PlotState& st, double X, double Y, double x, double y, double z);
// The same in space with the view's work (currentView of the state), for a
// caller that tests many points of one view.
bool pointvalide(ViewCache& v, double X, double Y, double x, double y, double z);

// Whether the projection (Xp, Yp) of the axis foot (px, py, pz) (one non-zero
// component at most) is rejected: the foot lies behind the eye (or closer
// than MinimumDistance in front of it), or its projection is outside
// 10 < Xp < window width - 1400, 10 < Yp < window height - 800.
bool piedrejete(const PlotState& st, double Xp, double Yp, double px, double py, double pz);

// Where the start of a curve of a Cartesian family puts the previous point
// (PrecX, PrecY): far outside every picture.
constexpr double FarPoint = 50000;

// Lifts the pen: the next point drawn starts a new run. The plotters call it
// for every point they refuse (undefined, outside, behind the eye).
inline void penUp(PlotState& st)
{
    st.NbVisibles = 0;
}

// Draws the point (EcranX, EcranY) in colour. With the continuous trace the
// segment from the previous point (PrecX, PrecY), unless the pen was lifted,
// is cut to the visible band and drawn when its visible part is no jump
// (sautpermis); a visible point not joined so is set alone. mark 1 makes it
// a marked point: the tangent segment TangX1..TangY2 when withTangent, the
// radius, the projection lines and the pause are drawn/taken there when it
// is inside the band. A point set alone is one pixel, or with thick (the
// points of a cloud) a dot of four, 15 twips apart (2 x 2 pixels on screen). Updates PointVisible, PrecX,
// PrecY, and NbVisibles (points since the pen was lifted).
void pointcourbe(PlotState& st, Host& host, int mark, Colour colour, Surface& surface,
                 bool withTangent, bool thick = false);

// Moves the pen to (X, Y), a point added between two samples of a curve
// where the straight segment between them would misdraw it: with the
// continuous trace the segment from the previous point is drawn as
// pointcourbe joins them. No mark, no decorations, no dot of its own, and
// not counted as a point. lift: the pen is lifted first, and the point
// starts a new run.
void addedPoint(PlotState& st, double X, double Y, bool lift, Colour colour, Surface& surface);

// Whether a marked point drawn inside the band by pointcourbe draws more than
// itself: its tangent (withTangent), the radius, projection lines, or a
// pause. Every plotter that draws points ahead of pointcourbe asks this.
bool decoratedMark(const PlotState& st, bool withTangent);

// The segment from the previous point (PrecX, PrecY) to (X, Y), cut to the
// visible band, when the pen is down and its visible part is no jump; then
// lifts the pen. For a run that ends at a point that is not drawn itself
// (cut in front of the eye).
void runEnd(PlotState& st, double X, double Y, Colour colour, Surface& surface);

// Whether two successive surface points may be joined (a jump of more than
// half the drawing area is a discontinuity).
bool sautpermis(const PlotState& st, double x0, double y0, double x1, double y1);

// Dotted line from (X, Y), the surface position of point, to the projection
// of the foot foot, and a circle of radius 20 at the foot, in colour. In
// space the line is cut to its part in front of the eye and inside the
// picture, and the circle drawn only when the foot itself is in front of the
// eye and inside the picture. In the plane nothing when the foot has no
// projection.
void lignedeprojection(PlotState& st, double X, double Y, const Vec3& point, const Vec3& foot,
                       Colour colour, Surface& surface);

// Every projection line the options ask for, from (X, Y), the surface
// position of the point (x, y, z): Ox, Oy, and in space Oz, xOy, xOz, yOz,
// in that order, each in its working colour (TraitProjOx ... TraitProjYOz).
// The decorations of a marked point, also used for named points.
void drawProjectionLines(PlotState& st, double X, double Y, double x, double y, double z,
                        Surface& surface);

} // namespace kal
