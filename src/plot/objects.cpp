/*
 * Draws points, segments, lines and planes described by text. The entry points droite, plan,
 * segment and point first read their texts from the plot state through lispoint or lisequation,
 * and refuse the trace before drawing if one is unreadable. Shapes then go down through drawPlane,
 * segmentnomme and pointnomme, which send them to the depth scene when one is recording and
 * otherwise project them onto the surface. Slanting lines in the plane and the lines of droite are
 * instead sampled point by point, like curves, and can be stopped midway. The plot state is shared
 * throughout, and its current point and screen position are overwritten on the way.
 */
#include "plot/objects.h"

#include "formula/formula.h"
#include "formula/quote.h"
#include "plot/depth.h"
#include "plot/host.h"
#include "plot/pipeline.h"
#include "plot/plotters.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <vector>
#include <optional>

namespace kal {

namespace {

// The coordinate texts of a point or vector body, split at "," or ";" outside
// parentheses (a coordinate may be written 2*(1+1)).
QStringList coordinatesOf(const QString& body)
{
    // "1;2*(1+1),3" gives "1", "2*(1+1)" and "3". The list has at least one entry, and "1,,3"
    // keeps an empty middle one, which readCoordinate then refuses.
    QStringList r;
    QString cur;
    int depth = 0;
    for (const QChar ch : body) {
        if (ch == QLatin1Char('('))
            ++depth;
        else if (ch == QLatin1Char(')'))
            --depth;
        if (depth == 0 && (ch == QLatin1Char(',') || ch == QLatin1Char(';'))) {
            r << cur;
            cur.clear();
        } else {
            cur += ch;
        }
    }
    r << cur;
    return r;
}

// How a point is named in messages: by its name, or by its whole text.
QString designation(const QString& name, const QString& text)
{
    return QStringLiteral("du point « %1 »").arg(name.isEmpty() ? text : name);
}

// Evaluates one coordinate text to a finite number. v is written only on success, so the caller's
// value survives a failure; err may be null when the reason is not wanted.
bool readCoordinate(const QString& text, const QString& point, double& v, QString* err)
{
    const QString t = text.trimmed();
    if (t.isEmpty()) {
        if (err)
            *err = QStringLiteral("une coordonnée %1 est vide").arg(point);
        return false;
    }
    FormulaError e;
    const std::optional<double> n = lisnombre(t, 0, &e);
    // A number can be read and still be infinite or NaN; lisnombre has then returned a value, so
    // the message states that case itself.
    if (!n || !std::isfinite(*n)) {
        if (err)
            *err = QStringLiteral("coordonnée « %1 » %2 illisible : %3")
                       .arg(quoteText(t).text, point,
                            n ? QStringLiteral("valeur non finie") : e.message());
        return false;
    }
    v = *n;
    return true;
}

// Reads Formule-like text t as a point or vector, refusing the trace with the
// formula message when it cannot be read.
bool readPoint(TraceContext& c, const QString& t, QString& name, Vec3& p)
{
    QString err;
    // A blank text counts as read and leaves name and p alone; the callers below start from an
    // unnamed point at the origin.
    if (!lispoint(t, c.s.ModeEspace, name, p.x, p.y, p.z, &err))
        return c.refuse(incorrectFormulaMessage(c.text, err));
    return true;
}

// The index order is shared with projectionFlag and footOf, so the three must change together. Ox
// and Oy must stay first, because droite goes through only indices 0 and 1 in the plane.
Colour projectionLineColour(const PlotState& s, int i)
{
    switch (i) {
    case 0: return s.TraitProjOx;
    case 1: return s.TraitProjOy;
    case 2: return s.TraitProjOz;
    case 3: return s.TraitProjXOy;
    case 4: return s.TraitProjXOz;
    default: return s.TraitProjYOz;
    }
}

// A flag is on only when it equals 1; another non-zero value counts as off.
bool projectionFlag(const PlotState& s, int i)
{
    switch (i) {
    case 0: return s.ProjOx == 1;
    case 1: return s.ProjOy == 1;
    case 2: return s.ProjOz == 1;
    case 3: return s.ProjXOy == 1;
    case 4: return s.ProjXOz == 1;
    default: return s.ProjYOz == 1;
    }
}

// The foot of projection line i (Ox, Oy, Oz, xOy, xOz, yOz) of p.
Vec3 footOf(const Vec3& p, int i)
{
    switch (i) {
    case 0: return {p.x, 0, 0};
    case 1: return {0, p.y, 0};
    case 2: return {0, 0, p.z};
    case 3: return {p.x, p.y, 0};
    case 4: return {p.x, 0, p.z};
    default: return {0, p.y, p.z};
    }
}

void seg(PlotState& s, Surface& support, const Vec3& p1, const Vec3& p2)
{
    // Empty names suppress only the texts: both ends still get their marks and projection lines
    // from pointnomme.
    segmentnomme(s, support, QString(), p1, QString(), p2);
}

// A plane through the origin, a x + b y + c z = 0, whose intercepts are all
// the origin: its outline inside the box of the frame, the polygon of the
// points where it cuts the edges of the box, taken in turn around it.
void outlineInFrame(PlotState& s, Surface& sup, double a, double b, double c)
{
    const double lo[3] = {s.Xmin, s.Ymin, double(s.Zmin)};
    const double hi[3] = {s.Xmax, s.Ymax, s.Zmax};
    const double n[3] = {a, b, c};
    std::vector<Vec3> vertices;
    // Makes the merging distance relative to the largest bound, and at least that of a box of size
    // 1. With bounds of -10 and 10 points closer than 1e-8 are one vertex.
    const double scaleFactor = std::max({std::abs(lo[0]), std::abs(hi[0]), std::abs(lo[1]),
                                     std::abs(hi[1]), std::abs(lo[2]), std::abs(hi[2]), 1.0});
    // A plane through a corner of the box cuts several edges at the same point; without merging,
    // the outline would contain sides of no length.
    const auto addVertex = [&](const double p[3]) {
        const Vec3 v{p[0], p[1], p[2]};
        for (const Vec3& w : vertices)
            if (std::abs(w.x - v.x) + std::abs(w.y - v.y) + std::abs(w.z - v.z) < 1e-9 * scaleFactor)
                return;
        vertices.push_back(v);
    };
    // The edges along axis k, the two other coordinates at their bounds.
    for (int k = 0; k < 3; ++k) {
        // i and j are the two axes other than k, and the bits of m pick their bounds: m = 2 takes
        // the low bound of i and the high bound of j. Three axes with four choices cover the
        // twelve edges.
        const int i = (k + 1) % 3, j = (k + 2) % 3;
        for (int m = 0; m < 4; ++m) {
            double p[3];
            p[i] = (m & 1) ? hi[i] : lo[i];
            p[j] = (m & 2) ? hi[j] : lo[j];
            const double rest = n[i] * p[i] + n[j] * p[j];
            // Solves the plane equation for the coordinate along the edge. For x + y + z = 0 in a
            // box from -10 to 10, y = 10 and z = -10 give x = 0, which is kept; y = z = 10 gives x
            // = -20, outside the edge.
            if (n[k] != 0) {
                p[k] = -rest / n[k];
                if (p[k] >= lo[k] && p[k] <= hi[k])
                    addVertex(p);
            } else if (rest == 0) {
                // The edge lies wholly in the plane, so it has no single crossing and both its
                // ends are vertices.
                p[k] = lo[k];
                addVertex(p);
                p[k] = hi[k];
                addVertex(p);
            }
        }
    }
    // With fewer than two vertices the plane at most touches the box at a corner, and there is no
    // outline.
    if (vertices.size() < 2)
        return;
    // Around the centre of the vertices, in a basis of the plane.
    Vec3 centre;
    for (const Vec3& v : vertices)
        centre = {centre.x + v.x, centre.y + v.y, centre.z + v.z};
    const double k = 1.0 / double(vertices.size());
    centre = {centre.x * k, centre.y * k, centre.z * k};
    const Vec3 nv{a, b, c};
    // The helper axis must not be parallel to the normal, or the product would be zero. Ox serves
    // unless a is the largest component in size, ties included; a normal (1, 0, 0) therefore takes
    // Oy.
    const Vec3 e1 = vectoriel(nv, std::abs(a) < std::abs(b) || std::abs(a) < std::abs(c)
                                      ? Vec3{1, 0, 0}
                                      : Vec3{0, 1, 0});
    // e1 and e2 are perpendicular but not of unit length. This distorts the angles without
    // changing their order around the centre, and the sort needs only the order.
    const Vec3 e2 = vectoriel(nv, e1);
    const auto angle = [&](const Vec3& v) {
        const Vec3 r{v.x - centre.x, v.y - centre.y, v.z - centre.z};
        return std::atan2(r.x * e2.x + r.y * e2.y + r.z * e2.z, r.x * e1.x + r.y * e1.y + r.z * e1.z);
    };
    std::sort(vertices.begin(), vertices.end(),
              [&](const Vec3& u, const Vec3& v) { return angle(u) < angle(v); });
    // Two vertices make a single side; the closing loop below would draw it twice.
    if (vertices.size() == 2) {
        seg(s, sup, vertices[0], vertices[1]);
        return;
    }
    for (std::size_t i = 0; i < vertices.size(); ++i)
        seg(s, sup, vertices[i], vertices[(i + 1) % vertices.size()]);
}

// The common part of both plane plotters: draws a x + b y + c z + d = 0.
void drawPlane(TraceContext& c, double a, double b, double cc, double d)
{
    PlotState& s = c.s;
    Surface& sup = c.surface;
    if (!s.ModeEspace) {
        // A line a x + b y + d = 0.
        double X1, Y1, X2, Y2;
        // A horizontal line, straight from one range bound to the other: 2y - 6 = 0 has d = -6 and
        // gives y = 3.
        if (a == 0 && b != 0) {
            if (projette(s, s.Xmin, -d / b, 0, X1, Y1) && projette(s, s.Xmax, -d / b, 0, X2, Y2))
                sup.segment(X1, Y1, X2, Y2, s.CouleurCourante);
        } else if (b == 0 && a != 0) {
            if (projette(s, -d / a, s.Ymin, 0, X1, Y1) && projette(s, -d / a, s.Ymax, 0, X2, Y2))
                sup.segment(X1, Y1, X2, Y2, s.CouleurCourante);
        } else if (a != 0 && b != 0) {
            // A slanting line is sampled across the x range like a curve instead of being drawn as
            // one segment.
            double step = 0;
            if (s.NbrCalX == 0 || !std::isfinite(s.NbrCalX))
                return void(c.refuse(QStringLiteral(
                    "Le nombre de calculs en x est nul : tracé impossible.")));
            // A range from -10 to 10 with 100 calculations gives a step of 0.2. The test above
            // keeps a zero count out of this division.
            step = (s.Xmax - s.Xmin) / s.NbrCalX;
            s.PasX = step;
            if (!loopAllowed<double>(c, s.Xmin, s.Xmax, step, QStringLiteral("x")))
                return;
            s.NbVisibles = 0;
            int markCount = 0;
            // The end test follows the sign of the step, so a descending loop also stops at Xmax.
            const auto inside = [&](double v) { return step > 0 ? v <= s.Xmax : v >= s.Xmax; };
            for (std::int64_t i = 0;; ++i) {
                // Computed from the index rather than by repeated addition, so that rounding
                // errors do not pile up along the line.
                const double x = s.Xmin + double(i) * step;
                if (!inside(x))
                    break;
                // For x + 2y - 4 = 0, x = 0 gives y = 2.
                const double y = -(d + a * x) / b;
                s.PointX = x;
                s.PointY = y;
                s.PointZ = 0;
                s.EcranX = s.OrigPlanX + s.EchelleX * x;
                s.EcranY = s.OrigPlanY - s.EchelleY * y;
                // Each tenth sample carries a mark, the first being the one with i = 9. Samples
                // that are not drawn count too.
                const bool marked = ++markCount >= 10;
                if (marked)
                    markCount = 0;
                if (std::isfinite(s.EcranX) && std::isfinite(s.EcranY))
                    pointcourbe(s, c.host, marked ? 1 : 0, s.CouleurTrace, sup, false);
                if (!c.advance())
                    return;
            }
        }
        return;
    }

    const int zeros = (a == 0) + (b == 0) + (cc == 0);
    // The choice depends on how many coefficients are zero: X + Y + Z - 3 = 0 gives a triangle, X
    // + Y - 1 = 0 a band, Z - 2 = 0 a rectangle. A plane such as Z = 0 also passes through the
    // origin but is left to the rectangle case, which needs no intercepts on the other axes.
    if (d == 0 && zeros < 2) {
        // Through the origin: the intercepts would all be the origin.
        outlineInFrame(s, sup, a, b, cc);
    } else if (zeros == 0) {
        // 2X + Y + 4Z - 4 = 0 cuts the axes at (2, 0, 0), (0, 4, 0) and (0, 0, 1).
        const Vec3 pa{-d / a, 0, 0}, pb{0, -d / b, 0}, pc{0, 0, -d / cc};
        seg(s, sup, pa, pb);
        seg(s, sup, pb, pc);
        seg(s, sup, pc, pa);
    } else if (zeros == 2) {
        // Perpendicular to the axis of the non-zero coefficient: a rectangle
        // over half of the two other ranges.
        const double y1 = s.Ymin / 2, y2 = s.Ymax / 2;
        const double x1 = s.Xmin / 2, x2 = s.Xmax / 2;
        const double z1 = double(s.Zmin) / 2, z2 = s.Zmax / 2;
        // Each branch lists the corners in turn around the rectangle, because the loop joins
        // neighbours and closes the last onto the first; another order would draw diagonals.
        Vec3 p[4];
        if (a != 0) {
            const double x = -d / a;
            p[0] = {x, y1, z1}, p[1] = {x, y2, z1}, p[2] = {x, y2, z2}, p[3] = {x, y1, z2};
        } else if (b != 0) {
            const double y = -d / b;
            p[0] = {x1, y, z1}, p[1] = {x2, y, z1}, p[2] = {x2, y, z2}, p[3] = {x1, y, z2};
        } else {
            const double z = -d / cc;
            p[0] = {x1, y1, z}, p[1] = {x2, y1, z}, p[2] = {x2, y2, z}, p[3] = {x1, y2, z};
        }
        for (int i = 0; i < 4; ++i)
            seg(s, sup, p[i], p[(i + 1) % 4]);
    } else if (zeros == 1) {
        // Parallel to the axis of the zero coefficient: the segment between
        // the two intercepts, moved to half of each bound of that axis, and
        // the two segments joining the moved copies.
        Vec3 p, q;
        double m1, m2;
        Vec3 axis;
        if (a == 0) {
            // For 2Y + Z - 4 = 0 the intercepts are (0, 2, 0) and (0, 0, 4); with x from -10 to 10
            // the copies lie at x = -5 and x = 5.
            p = {0, -d / b, 0}, q = {0, 0, -d / cc};
            m1 = s.Xmin / 2, m2 = s.Xmax / 2, axis = {1, 0, 0};
        } else if (b == 0) {
            p = {-d / a, 0, 0}, q = {0, 0, -d / cc};
            m1 = s.Ymin / 2, m2 = s.Ymax / 2, axis = {0, 1, 0};
        } else {
            p = {-d / a, 0, 0}, q = {0, -d / b, 0};
            m1 = double(s.Zmin) / 2, m2 = s.Zmax / 2, axis = {0, 0, 1};
        }
        // axis is a unit vector along the free axis, so only that coordinate changes and the
        // copies stay in the plane.
        const auto shifted = [&](const Vec3& v, double m) {
            return Vec3{v.x + axis.x * m, v.y + axis.y * m, v.z + axis.z * m};
        };
        const Vec3 p1 = shifted(p, m1), q1 = shifted(q, m1);
        const Vec3 p2 = shifted(p, m2), q2 = shifted(q, m2);
        seg(s, sup, p, q);
        seg(s, sup, p1, q1);
        seg(s, sup, p2, q2);
        seg(s, sup, p1, p2);
        seg(s, sup, q1, q2);
    } else {
        // Reached only when all three coefficients are zero, whatever d is.
        c.refuse(incorrectFormulaMessage(
            c.text, QStringLiteral("l'équation ne contient aucune des inconnues X, Y, Z")));
    }
}

} // namespace

// Reads "A(1;2;3)" or plain "1;2;3", the text before the first parenthesis being the name. A blank
// text succeeds and changes nothing. The outputs are written together at the end, so a failure
// leaves the caller's values intact, and z is not touched in the plane.
bool lispoint(const QString& text, bool inSpace, QString& name, double& x, double& y, double& z,
              QString* err)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return true;
    QString body = t;
    QString n;
    const qsizetype p = t.indexOf(QLatin1Char('('));
    if (p >= 0) {
        n = t.left(p).trimmed();
        body = t.mid(p + 1);
        // Removes one parenthesis only, the partner of the one after the name: "A(1;2*(1+1))"
        // leaves "1;2*(1+1)". A text that lacks the last one is still read.
        if (body.endsWith(QLatin1Char(')')))
            body.chop(1);
    }
    const QStringList c = coordinatesOf(body);
    const QString point = designation(n, t);
    // Three coordinates in space; in the plane two, or three of which the
    // last is not read.
    if (c.size() > 3 || c.size() < (inSpace ? 3 : 2)) {
        if (err)
            *err = QStringLiteral("le point « %1 » a %2 coordonnée%3 au lieu de %4")
                       .arg(n.isEmpty() ? t : n)
                       .arg(c.size())
                       .arg(c.size() > 1 ? QStringLiteral("s") : QString())
                       .arg(inSpace ? QStringLiteral("3") : QStringLiteral("2"));
        return false;
    }
    double vx = 0, vy = 0, vz = 0;
    if (!readCoordinate(c[0], point, vx, err) || !readCoordinate(c[1], point, vy, err))
        return false;
    if (inSpace && !readCoordinate(c[2], point, vz, err))
        return false;
    name = n;
    x = vx;
    y = vy;
    if (inSpace)
        z = vz;
    return true;
}

// Finds the coefficients by evaluating the equation instead of analysing its text. With F as left
// side minus right side, d is F at the origin and each coefficient is the change in F one unit
// along its axis. For 2X + Y = 4, F is -4 at the origin, -2 at (1, 0, 0) and -3 at (0, 1, 0),
// hence a = 2, b = 1, d = -4. The outputs are written only on success.
bool lisequation(const QString& text, double& a, double& b, double& c, double& d, QString* err)
{
    const auto refuse = [&](const QString& r) {
        if (err)
            *err = r;
        return false;
    };
    const QString t = text.trimmed().toUpper();
    if (t.count(QLatin1Char('=')) > 1)
        return refuse(QStringLiteral("l'équation a plus d'un signe ="));
    const qsizetype equalsAt = t.indexOf(QLatin1Char('='));
    const QString leftSide = equalsAt < 0 ? t : t.left(equalsAt);
    const QString rightSide = equalsAt < 0 ? QString() : t.mid(equalsAt + 1);

    FormulaError e;
    const std::optional<Formula> fg = Formula::compile(leftSide, 3, &e);
    if (!fg)
        return refuse(QStringLiteral("membre de gauche : ") + e.message());
    const std::optional<Formula> fd = Formula::compile(rightSide, 3, &e);
    if (!fd)
        return refuse(QStringLiteral("membre de droite : ") + e.message());

    // Both sides are known to have compiled before this dereferences them. A NaN from either side
    // survives the subtraction and is caught by the finiteness tests.
    const auto F = [&](double x, double y, double z) { return fg->evalOrNaN(x, y, z) - fd->evalOrNaN(x, y, z); };
    const double d0 = F(0, 0, 0);
    const double ca = F(1, 0, 0) - d0, cb = F(0, 1, 0) - d0, cc = F(0, 0, 1) - d0;
    const auto usable = [](double v) { return std::isfinite(v); };
    if (!usable(d0) || !usable(ca) || !usable(cb) || !usable(cc))
        return refuse(QStringLiteral("l'équation n'est pas définie partout "
                                     "(elle doit être du premier degré en X, Y, Z)"));
    // A linear equation gives the same value as its coefficients elsewhere too.
    static const double probes[][3] = {{2, -3, 5}, {-1.5, 0.5, 2.25}, {10, 7, -4}};
    // Four values always yield coefficients, even for a curve: X*X = 0 gives a = 1, but at X = 2
    // it is worth 4 where 2 is expected, so it is refused.
    for (const auto& p : probes) {
        const double expected = ca * p[0] + cb * p[1] + cc * p[2] + d0;
        const double v = F(p[0], p[1], p[2]);
        // The tolerance grows with the terms rather than with their sum, which may cancel to
        // nearly nothing while its rounding error stays; the 1 keeps it above zero.
        const double scaleFactor = 1 + std::abs(ca * p[0]) + std::abs(cb * p[1]) + std::abs(cc * p[2])
                               + std::abs(d0);
        if (!std::isfinite(v) || std::abs(v - expected) > 1e-9 * scaleFactor)
            return refuse(QStringLiteral("l'équation n'est pas linéaire "
                                         "(elle doit être du premier degré en X, Y, Z)"));
    }
    // A constant such as 1 = 2 passes the linearity probes, so it needs its own refusal.
    if (ca == 0 && cb == 0 && cc == 0)
        return refuse(QStringLiteral("l'équation ne contient aucune des inconnues X, Y, Z"));
    a = ca;
    b = cb;
    c = cc;
    // The constant is rounded to single precision, while the three coefficients keep double
    // precision.
    d = float(d0);
    return true;
}

void pointnomme(PlotState& s, Surface& support, const QString& name, double x, double y, double z)
{
    pointnomme(s, support, name, x, y, z, recordingScene(s));
}

// Draws the mark, projection lines and name of one point, into the given scene or, when it is
// null, directly onto the surface. A point that cannot be seen is skipped whole, name included.
void pointnomme(PlotState& s, Surface& support, const QString& name, double x, double y, double z,
                DepthScene* scene)
{
    double X, Y;
    // Both tests are needed: projette rejects a point at the eye but can return a position for one
    // behind it.
    if (!inFrontOfEye(s, x, y, z) || !projette(s, x, y, z, X, Y))
        return;
    s.EcranX = X;
    s.EcranY = Y;
    if (scene) {
        // In depth the mark and the projection lines take their place among
        // the faces; the name is drawn over everything, unless the point is
        // behind a face.
        scene->mark({x, y, z}, 20, s.CouleurObjet);
        scene->projectionLines(s, {x, y, z});
    } else {
        support.circle(X, Y, 20, s.CouleurObjet);
        drawProjectionLines(s, X, Y, x, y, z, support);
    }
    if (!name.isEmpty()) {
        // Ties the text to its point in space, and must come before the text is written.
        if (scene)
            scene->anchorText({x, y, z});
        // Colour and position are surface state that writeText relies on; the offset keeps the
        // name off the mark.
        support.setTextColour(s.CouleurTang);
        support.setCurrentPosition(X + 50, Y + 40);
        support.writeText(name);
    }
}

void segmentnomme(PlotState& s, Surface& support, const QString& name1, const Vec3& p1,
                  const QString& name2, const Vec3& p2)
{
    double X1, Y1, X2, Y2;
    // The scene takes the ends in space, without projection; the surface needs them projected
    // first.
    if (DepthScene* scene = recordingScene(s))
        scene->line(p1, p2, s.CouleurCourante);
    else if (projectSegment(s, p1, p2, X1, Y1, X2, Y2))
        support.segment(X1, Y1, X2, std::nearbyint(Y2), s.CouleurCourante);
    // The ends follow the line so that their marks lie over it. Each has its own visibility test,
    // so one may appear without the other.
    pointnomme(s, support, name1, p1.x, p1.y, p1.z);
    pointnomme(s, support, name2, p2.x, p2.y, p2.z);
}

// Traces the line through the point of Formule1 along the vector of Formule2 as samples m + k u,
// then adds the point, the vector drawn from it to n, and their projection lines.
void droite(TraceContext& c)
{
    PlotState& s = c.s;
    QString nameM, nameU;
    Vec3 m, u;
    if (!readPoint(c, s.Formule1, nameM, m) || !readPoint(c, s.Formule2, nameU, u))
        return;
    if (!s.ModeEspace) {
        m.z = 0;
        u.z = 0;
    }
    const Vec3 n{m.x + u.x, m.y + u.y, m.z + u.z};

    double k1, k2;
    // The first non-zero component of u sets the range of k, so that the line spans the frame on
    // that axis. With m.x = 1, u.x = 2 and x from -10 to 10, k runs from -5.5 to 4.5; with u.x =
    // -2 it runs from 5.5 down to -4.5.
    if (u.x != 0) {
        k1 = (s.Xmin - m.x) / u.x;
        k2 = (s.Xmax - m.x) / u.x;
    } else if (u.y != 0) {
        k1 = (s.Ymin - m.y) / u.y;
        k2 = (s.Ymax - m.y) / u.y;
    } else if (u.z != 0) {
        k1 = (double(s.Zmin) - m.z) / u.z;
        k2 = (s.Zmax - m.z) / u.z;
    } else {
        c.refuse(QStringLiteral("PAS POCHIBLE AVEC UNE NULLITE DE VECTEUR NUL"));
        return;
    }

    // Together with the next line, keeps the first sample from being joined to whatever was traced
    // before.
    penUp(s);
    c.last.defined = false;
    // Aims at 300 steps. The rounding to single precision can put the last sample just past k2,
    // where the loop drops it.
    const double step = float((k2 - k1) / 300);
    if (!loopAllowed<double>(c, k1, k2, step, QStringLiteral("k (droite)")))
        return;
    int markCount = 0;
    const auto inside = [&](double k) { return step > 0 ? k <= k2 : k >= k2; };
    for (std::int64_t i = 0;; ++i) {
        const double k = k1 + double(i) * step;
        if (!inside(k))
            break;
        s.PointX = m.x + k * u.x;
        s.PointY = m.y + k * u.y;
        s.PointZ = m.z + k * u.z;
        // Set to zero because projette may leave them without a value when it fails, and they are
        // stored either way.
        double X = 0, Y = 0;
        const bool ok = projette(s, s.PointX, s.PointY, s.PointZ, X, Y);
        s.EcranX = X;
        s.EcranY = Y;
        const bool marked = ++markCount >= 10;
        if (marked)
            markCount = 0;
        tracepoint(c, acceptedPoint(s, ok), marked ? 1 : 0, s.CouleurCourante, false);
        // A stopped trace also leaves out the point, the vector and the projection lines.
        if (!c.advance())
            return;
    }

    // The point, the vector and their projection lines.
    if (DepthScene* scene = recordingScene(s)) {
        scene->mark(m, 20, s.CouleurObjet);
        scene->line(m, n, s.CouleurObjet);
        scene->mark(n, 20, s.CouleurObjet);
        scene->projectionLines(s, m);
        scene->projectionLines(s, n);
        return;
    }
    double XM, YM, XN, YN;
    // XM and YM have a value only when okM is true, and likewise for n, so each use below is
    // guarded.
    const bool okM = inFrontOfEye(s, m.x, m.y, m.z) && projette(s, m.x, m.y, m.z, XM, YM);
    const bool okN = inFrontOfEye(s, n.x, n.y, n.z) && projette(s, n.x, n.y, n.z, XN, YN);
    Surface& sup = c.surface;
    if (okM)
        sup.circle(XM, YM, 20, s.CouleurObjet);
    double X1, Y1, X2, Y2;
    // Has its own visibility test, so the vector can appear even if the mark at one end does not.
    if (projectSegment(s, m, n, X1, Y1, X2, Y2))
        sup.segment(X1, Y1, X2, Y2, s.CouleurObjet);
    if (okN)
        sup.circle(XN, YN, 20, s.CouleurObjet);
    // In the plane only the lines to Ox and Oy have a meaning.
    const int lineCount = s.ModeEspace ? 6 : 2;
    for (int i = 0; i < lineCount; ++i) {
        if (!projectionFlag(s, i))
            continue;
        const Vec3 pm = footOf(m, i), pn = footOf(n, i);
        if (okM)
            lignedeprojection(s, XM, YM, m, pm, projectionLineColour(s, i), sup);
        if (okN)
            lignedeprojection(s, XN, YN, n, pn, projectionLineColour(s, i), sup);
    }
}

// Brings both ways of giving a plane to a x + b y + c z + d = 0, then draws it: selector 0 takes a
// point and two vectors, another value an equation.
void plan(int selector, TraceContext& c)
{
    PlotState& s = c.s;
    double a, b, cc, d;
    QString nameM;
    Vec3 m;
    if (selector == 0) {
        QString nu, nv;
        Vec3 u, v;
        if (!readPoint(c, s.Formule1, nameM, m) || !readPoint(c, s.Formule2, nu, u)
            || !readPoint(c, s.Formule3, nv, v))
            return;
        // The normal is the product of the two vectors. u = (1, 0, 0), v = (0, 1, 0) and m = (0,
        // 0, 2) give the normal (0, 0, 1) and d = -2, that is Z - 2 = 0.
        const Vec3 nrm = vectoriel(u, v);
        a = nrm.x;
        b = nrm.y;
        cc = float(nrm.z);
        // Zero for parallel vectors and also when one of them is zero.
        if (a == 0 && b == 0 && cc == 0) {
            c.refuse(QStringLiteral("pas pochible,vecteurs colinéaires"));
            return;
        }
        // Opposite normals describe the same plane, so the sign is settled by a, or by b when a is
        // zero.
        if (a < 0) {
            a = -a;
            b = -b;
            cc = -cc;
        }
        if (a == 0 && b < 0) {
            b = -b;
            cc = -cc;
        }
        // Must follow the sign changes, so that d belongs to the final normal and m satisfies the
        // equation.
        d = -(a * m.x + b * m.y + cc * m.z);
    } else {
        QString err;
        if (!lisequation(s.Formule1, a, b, cc, d, &err)) {
            c.refuse(incorrectFormulaMessage(c.text, err));
            return;
        }
    }
    drawPlane(c, a, b, cc, d);
    // After a refusal or a cancelled trace the point is not drawn either.
    if (c.stopped())
        return;
    if (selector == 0)
        pointnomme(s, c.surface, nameM, m.x, m.y, m.z);
}

void segment(TraceContext& c)
{
    PlotState& s = c.s;
    QString nm, nn;
    Vec3 m, n;
    // Both ends are read before drawing, so an unreadable second point leaves no half-drawn
    // segment.
    if (!readPoint(c, s.Formule1, nm, m) || !readPoint(c, s.Formule2, nn, n))
        return;
    segmentnomme(s, c.surface, nm, m, nn, n);
}

void point(TraceContext& c)
{
    PlotState& s = c.s;
    QString nm;
    Vec3 m;
    if (!readPoint(c, s.Formule1, nm, m))
        return;
    pointnomme(s, c.surface, nm, m.x, m.y, m.z);
}

} // namespace kal
