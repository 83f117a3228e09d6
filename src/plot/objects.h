#pragma once
// The geometric objects of a definition list: a line through a point with a
// direction vector, a plane through a point spanned by two vectors, a plane
// (a line in the plane) given by its equation, a segment, a point.

#include "plot/frame.h"
#include "plot/plotstate.h"
#include "plot/surface.h"

#include <QString>

namespace kal {

class DepthScene;

struct TraceContext;

// Reads a point or vector text, name(x,y,z) or (x;y;z): the name is the text
// before the first "(", the coordinates are separated by "," or ";" and each
// is read by the number reader (so 1/2, -P, 2P/3 are numbers). In space a
// point has three coordinates; in the plane two, or three of which only x and
// y are read (z is left as it was). An empty text leaves the outputs
// unchanged. False, with the reason in err (French, naming the point), when
// the count is wrong, a coordinate is empty or cannot be read.
bool lispoint(const QString& text, bool inSpace, QString& name, double& x, double& y, double& z,
              QString* err = nullptr);

// Reads a plane (in the plane: a line) equation, any linear equation in X, Y,
// Z written in the formula language, both sides: 2X+3Y-Z+1=0, X+Y+Z=1, Z=2,
// 2*X-Y+1=0. Gives a, b, c, d with a X + b Y + c Z + d = 0 (d in single
// precision). False, with the reason in err (French), when a side does not
// compile, the equation is not linear, or it has no unknown.
bool lisequation(const QString& text, double& a, double& b, double& c, double& d,
                 QString* err = nullptr);

// Marker (circle of radius 20 in CouleurObjet), projection lines and name
// (in CouleurTang, top-left corner at (EcranX + 50, EcranY + 40)) of a point.
void pointnomme(PlotState& s, Surface& support, const QString& name, double x, double y, double z);
// The same, the mark and the projection lines into scene instead when it is
// not null (a picture in depth).
void pointnomme(PlotState& s, Surface& support, const QString& name, double x, double y, double z,
                DepthScene* scene);

// Segment P1 P2 in CouleurCourante, both ends drawn by pointnomme.
void segmentnomme(PlotState& s, Surface& support, const QString& name1, const Vec3& p1,
                  const QString& name2, const Vec3& p2);

// The object plotters: code 5, codes 6 (selector 0) and 7 (selector 1),
// code 8, code 9. They read Formule1..3 of the plot state.
void droite(TraceContext& c);
void plan(int selector, TraceContext& c);
void segment(TraceContext& c);
void point(TraceContext& c);

} // namespace kal
