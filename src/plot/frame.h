#pragma once
// The mapping of mathematical points onto the drawing surface: the frame
// derived from the window size and the ranges, the view frame of the eye
// (points D, E, F), and the projection of one point (affine in the plane,
// central perspective from the eye in space).

#include "plot/plotstate.h"
#include "plot/surface.h"

#include <cfloat>
#include <cmath>

namespace kal {

class Host;

// Rounds a double to single precision; values beyond the single range become
// infinities (a plain conversion of such a value is undefined).
inline float toSingle(double v)
{
    if (v > FLT_MAX || v < -FLT_MAX)
        return std::isnan(v) ? static_cast<float>(v) : (v > 0 ? INFINITY : -INFINITY);
    return static_cast<float>(v);
}

struct Vec3 {
    double x = 0, y = 0, z = 0;
};

// a x b = (a2 b3 - a3 b2, a3 b1 - a1 b3, a1 b2 - a2 b1).
Vec3 vectoriel(const Vec3& a, const Vec3& b);

// a^2 + b^2 + c^2.
inline double carrenorme(double a, double b, double c)
{
    return a * a + b * b + c * c;
}

// Cosine of the angle facing side a in a triangle of sides a, b, c:
// (b^2 + c^2 - a^2) / (2 b c); 1 when the division fails (b or c zero, or a
// non-finite quotient).
double cosangle(double a, double b, double c);

// The frame computation. Reads the window size from st.Support (or, with no
// surface, the size last recorded in st.windowWidth / st.windowHeight),
// the mode and the ranges; writes the derived frame. When a range length is
// zero or negative it shows "Pas pochible,je rétablis la base [-10,10 ]"
// (once), reloads the lasting parameters in space, goes to the basic frame
// [-10, 10] and returns false; the derived frame is then computed from the
// basic frame, so that the drawing can go on. Re-entry from the host while
// falling back (a reload that redraws with invalid ranges again) goes straight
// to the basic frame without message: it cannot recurse.
// Returns true when the ranges were valid.
bool controlfenetre(PlotState& st, Host& host);
// The same with the window size given explicitly (the surface being drawn).
bool controlfenetre(PlotState& st, Host& host, TwipSize window);

// The view frame in space: D, E, F from the eye, the direction and Rotadir.
// Looking along the up reference (0, sin Rotadir, cos Rotadir), the picture's
// vertical is taken from Ox. A step whose division fails (a zero direction)
// keeps the previous values of its point.
// Does nothing in the plane.
void reperevue(PlotState& st);

// Surface position (X, Y) of the point (x, y, z); z is ignored in the plane.
// Uses the window size recorded by the last frame computation. Returns false
// (X, Y then unspecified) when the point has no valid projection: the point
// is at the eye, or the result is not a finite number.
bool projette(const PlotState& st, double x, double y, double z, double& X, double& Y);

// The per-view work of the projection in space for the state's current eye,
// view frame and window size, brought up to date first (a compare of the
// fields it comes from).
ViewCache& currentView(const PlotState& st);

// The projection in space with the view's constants; the same result, to the
// last bit, as projette on the state they were computed from.
bool projette(const ProjectionConstants& c, double x, double y, double z, double& X, double& Y);

// eyeDepth with the view's constants (space only), to the last bit.
inline double eyeDepth(const ProjectionConstants& c, double x, double y, double z)
{
    const double p = (x - c.vx) * c.mx + (y - c.vy) * c.my + (z - c.vz) * c.mz;
    return std::isfinite(p) ? p : -1;
}

// Distance of (x, y, z) in front of the eye, along the view (D - V, of unit
// length): negative behind the eye. 1 for every point in the plane.
inline double eyeDepth(const PlotState& st, double x, double y, double z)
{
    if (st.ModePlan)
        return 1;
    const double mx = st.CentreVueX - st.Xviseur, my = st.CentreVueY - st.Yviseur,
                 mz = st.CentreVueZ - double(st.Zviseur);
    const double p = (x - st.Xviseur) * mx + (y - st.Yviseur) * my + (z - double(st.Zviseur)) * mz;
    return std::isfinite(p) ? p : -1;
}

} // namespace kal
