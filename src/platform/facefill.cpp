#include "platform/facefill.h"

#include <algorithm>
#include <cmath>

namespace kal {

namespace {

// The smallest integer not below v, for |v| < 2^31 (no library call).
inline int ceilInt(double v)
{
    const int i = int(v);
    return i < v ? i + 1 : i;
}

// A side of a polygon from its upper end u to its lower end: it bounds the
// rows r0 .. r1, those whose centre line y + 0.5 lies in [u.y, lower y).
struct Edge {
    int r0, r1;
    double ux, uy, slope; // slope: dx / dy
};

// The side a-b, false when it is horizontal (it bounds no row).
inline bool edgeOf(const QPointF& a, const QPointF& b, Edge& c)
{
    const QPointF& u = a.y() < b.y() ? a : b;
    const QPointF& l = a.y() < b.y() ? b : a;
    if (!(u.y() < l.y()))
        return false;
    c.r0 = ceilInt(u.y() - 0.5);
    c.r1 = ceilInt(l.y() - 0.5) - 1;
    c.ux = u.x();
    c.uy = u.y();
    c.slope = (l.x() - u.x()) / (l.y() - u.y());
    return c.r0 <= c.r1;
}

// Fills the rows of a convex polygon p[0 .. n - 1], n <= 4, each from its
// left side to its right one: the sides from the top corner to the bottom
// one, one way round and the other. False, with nothing drawn, when a way
// round is not downwards all along (corners that double back on a line).
bool fillConvex(QImage& image, const QPointF* p, int n, QRgb colour)
{
    int t = 0, b = 0;
    for (int i = 1; i < n; ++i) {
        if (p[i].y() < p[t].y())
            t = i;
        if (p[i].y() > p[b].y())
            b = i;
    }
    const auto next = [n](int i) { return i + 1 == n ? 0 : i + 1; };
    const auto previous = [n](int i) { return i == 0 ? n - 1 : i - 1; };
    Edge ga[4], dr[4];
    int na = 0, nd = 0;
    for (int i = t; i != b; i = next(i)) {
        const int j = next(i);
        if (p[j].y() < p[i].y())
            return false;
        na += edgeOf(p[i], p[j], ga[na]);
    }
    for (int i = t; i != b; i = previous(i)) {
        const int j = previous(i);
        if (p[j].y() < p[i].y())
            return false;
        nd += edgeOf(p[i], p[j], dr[nd]);
    }
    if (na == 0 || nd == 0)
        return true; // no row
    const int h = image.height(), w = image.width();
    const int y0 = std::max({0, ga[0].r0, dr[0].r0});
    const int y1 = std::min({h - 1, ga[na - 1].r1, dr[nd - 1].r1});
    if (y0 > y1)
        return true;
    // Not bits(): the image must not detach from the painter drawing on it.
    uchar* bits = const_cast<uchar*>(image.constBits());
    const qsizetype stride = image.bytesPerLine();
    const Edge* a = ga;
    const Edge* d = dr;
    for (int y = y0; y <= y1; ++y) {
        while (y > a->r1)
            ++a;
        while (y > d->r1)
            ++d;
        const double yc = y + 0.5;
        const double xa = a->ux + a->slope * (yc - a->uy);
        const double xd = d->ux + d->slope * (yc - d->uy);
        const int x0 = std::max(0, ceilInt(std::min(xa, xd) - 0.5));
        const int x1 = std::min(w, ceilInt(std::max(xa, xd) - 0.5));
        auto* row = reinterpret_cast<QRgb*>(bits + stride * y);
        for (int x = x0; x < x1; ++x)
            row[x] = colour;
    }
    return true;
}

// Whether the corners of p[0 .. n - 1], n <= 4, all turn the same way (or
// not at all): for so few corners, whether it is convex.
bool isConvex(const QPointF* p, int n)
{
    bool left = false, right = false;
    for (int i = 0; i < n; ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[i + 1 < n ? i + 1 : i + 1 - n];
        const QPointF& c = p[i + 2 < n ? i + 2 : i + 2 - n];
        const double z = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
        left = left || z > 0;
        right = right || z < 0;
    }
    return !(left && right);
}

// The area of the pixel square [x, x + 1] x [y, y + 1] that lies inside the
// convex polygon p[0 .. n - 1], n <= 4, turning the way of sens (+1 or -1):
// the square cut by the half-plane of each side in turn.
double coverage(const QPointF* p, int n, double sens, double x, double y)
{
    double ax[12] = {x, x + 1, x + 1, x}, ay[12] = {y, y, y + 1, y + 1};
    double bx[12], by[12];
    int m = 4;
    for (int i = 0; i < n && m > 0; ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[i + 1 < n ? i + 1 : 0];
        const double ex = b.x() - a.x(), ey = b.y() - a.y();
        const auto sideOf = [&](double qx, double qy) {
            return sens * (ex * (qy - a.y()) - ey * (qx - a.x()));
        };
        int k = 0;
        for (int v = 0; v < m; ++v) {
            const int w = v + 1 < m ? v + 1 : 0;
            const double dv = sideOf(ax[v], ay[v]), dw = sideOf(ax[w], ay[w]);
            if (dv >= 0) {
                bx[k] = ax[v];
                by[k++] = ay[v];
            }
            if ((dv >= 0) != (dw >= 0)) {
                const double t = dv / (dv - dw);
                bx[k] = ax[v] + t * (ax[w] - ax[v]);
                by[k++] = ay[v] + t * (ay[w] - ay[v]);
            }
        }
        m = k;
        std::copy(bx, bx + m, ax);
        std::copy(by, by + m, ay);
    }
    double area = 0;
    for (int v = 0; v < m; ++v) {
        const int w = v + 1 < m ? v + 1 : 0;
        area += ax[v] * ay[w] - ax[w] * ay[v];
    }
    return std::min(1.0, std::abs(area) / 2);
}

// Blends colour, by the share of each pixel the convex polygon p[0 .. n - 1]
// (n <= 4) covers, into the pixels along its outline that its fill leaves
// out: the pixels whose centre lies outside (or too near a side to tell),
// over what lies behind them; only the pixels the sides of outline (bit i:
// side i, from p[i] to the next corner) pass through, the others being left
// to the faces beyond those sides. The pixels whose centre lies well inside are
// left to the fill, which sets them whole: a face drawn over its neighbour
// covers the shared side's pixels as the plain fill does, and what lies
// behind shows only beyond the outline of the whole surface.
void blendConvexOutline(QImage& image, const QPointF* p, int n, QRgb colour, std::uint32_t outline)
{
    double area = 0;
    double xmin = p[0].x(), xmax = xmin, ymin = p[0].y(), ymax = ymin;
    for (int i = 0; i < n; ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[i + 1 < n ? i + 1 : 0];
        area += a.x() * b.y() - b.x() * a.y();
        xmin = std::min(xmin, a.x());
        xmax = std::max(xmax, a.x());
        ymin = std::min(ymin, a.y());
        ymax = std::max(ymax, a.y());
    }
    if (!(std::abs(area) > 1e-12))
        return; // no area: nothing to blend, as nothing is filled
    const double sens = area > 0 ? 1 : -1;
    const int w = image.width(), h = image.height();
    const int y0 = std::max(0, int(std::floor(ymin))), y1 = std::min(h - 1, int(std::floor(ymax)));
    const int x0 = std::max(0, int(std::floor(xmin))), x1 = std::min(w - 1, int(std::floor(xmax)));
    if (y0 > y1 || x0 > x1)
        return;
    // The inner normals of the sides, of unit length: a pixel is cut by the
    // sides whose line crosses its square.
    double ux[4], uy[4], uc[4], uq[4];
    for (int i = 0; i < n; ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[i + 1 < n ? i + 1 : 0];
        const double nx = -sens * (b.y() - a.y()), ny = sens * (b.x() - a.x());
        const double l = std::sqrt(nx * nx + ny * ny);
        ux[i] = l > 0 ? nx / l : 0;
        uy[i] = l > 0 ? ny / l : 0;
        // A side of no length bounds nothing: every point lies well inside it.
        uc[i] = l > 0 ? ux[i] * a.x() + uy[i] * a.y() : -1;
        // How far the pixel square reaches from its centre across the side.
        uq[i] = (std::abs(ux[i]) + std::abs(uy[i])) / 2;
    }
    // Where the outline crosses the line y = t: the smallest and largest x.
    const auto traverse = [&](double t, double& left, double& right) {
        left = INFINITY;
        right = -INFINITY;
        for (int i = 0; i < n; ++i) {
            const QPointF& u = p[i];
            const QPointF& v = p[i + 1 < n ? i + 1 : 0];
            if ((u.y() <= t && t <= v.y()) || (v.y() <= t && t <= u.y())) {
                const double x = u.y() == v.y() ? u.x() : u.x() + (t - u.y()) * (v.x() - u.x()) / (v.y() - u.y());
                left = std::min({left, x, u.y() == v.y() ? v.x() : x});
                right = std::max({right, x, u.y() == v.y() ? v.x() : x});
            }
        }
    };
    uchar* bits = const_cast<uchar*>(image.constBits());
    const qsizetype stride = image.bytesPerLine();
    const unsigned sa = 255, sr = qRed(colour), sg = qGreen(colour), sb = qBlue(colour);
    const bool allSides = (outline & ((1u << n) - 1)) == (1u << n) - 1;
    // Where side i crosses the rows ya .. yb: from lo to hi across.
    const auto extent = [&](int i, double ya, double yb, double& lo, double& hi) {
        const QPointF& u = p[i];
        const QPointF& v = p[i + 1 < n ? i + 1 : 0];
        const double top = std::min(u.y(), v.y()), bottom = std::max(u.y(), v.y());
        if (bottom < ya || top > yb)
            return false;
        if (u.y() == v.y()) {
            lo = std::min(u.x(), v.x());
            hi = std::max(u.x(), v.x());
            return true;
        }
        const double k = (v.x() - u.x()) / (v.y() - u.y());
        const double xa = u.x() + (std::max(ya, top) - u.y()) * k;
        const double xb = u.x() + (std::min(yb, bottom) - u.y()) * k;
        lo = std::min(xa, xb);
        hi = std::max(xa, xb);
        return true;
    };
    for (int y = y0; y <= y1; ++y) {
        const double ya = std::max(double(y), ymin), yb = std::min(double(y + 1), ymax);
        // The runs of pixels of the row to look at, left to right.
        int starts[4], ends[4], runs = 0;
        double ig = INFINITY, id = -INFINITY;
        if (allSides) {
            // The pixels of the row the outline crosses: between the
            // outline's extremes over the row, less those wholly inside it.
            double ga, da, gb, db;
            traverse(ya, ga, da);
            traverse(yb, gb, db);
            double g = std::min(ga, gb), d = std::max(da, db);
            for (int i = 0; i < n; ++i)
                if (p[i].y() > ya && p[i].y() < yb) {
                    g = std::min(g, p[i].x());
                    d = std::max(d, p[i].x());
                }
            if (!(g <= d))
                continue;
            if (ya == y && yb == y + 1) {
                ig = std::max(ga, gb);
                id = std::min(da, db);
            }
            starts[0] = std::max(x0, int(std::floor(g)));
            ends[0] = std::min(x1, int(std::floor(d)));
            runs = 1;
        } else {
            // The pixels the sides of the outline pass through, in runs that
            // do not overlap.
            for (int i = 0; i < n; ++i) {
                double lo, hi;
                if (!(outline >> i & 1u) || !extent(i, ya, yb, lo, hi))
                    continue;
                int a = std::max(x0, int(std::floor(lo))), b = std::min(x1, int(std::floor(hi)));
                if (a > b)
                    continue;
                int r = runs;
                while (r > 0 && starts[r - 1] > a) {
                    starts[r] = starts[r - 1];
                    ends[r] = ends[r - 1];
                    --r;
                }
                starts[r] = a;
                ends[r] = b;
                ++runs;
            }
            int m = 0;
            for (int r = 0; r < runs; ++r) {
                if (m > 0 && starts[r] <= ends[m - 1] + 1) {
                    ends[m - 1] = std::max(ends[m - 1], ends[r]);
                    continue;
                }
                starts[m] = starts[r];
                ends[m++] = ends[r];
            }
            runs = m;
        }
        auto* row = reinterpret_cast<QRgb*>(bits + stride * y);
        const double yc = y + 0.5;
        for (int r = 0; r < runs; ++r)
        for (int x = starts[r]; x <= ends[r]; ++x) {
            if (x >= ig && x + 1 <= id) {
                x = std::max(x, int(std::floor(id)) - 1);
                continue; // wholly inside: the fill's
            }
            // The distance of the centre inside each side: well inside all
            // of them, the fill's; cut by one side alone, the share beyond
            // the line through the centre at its distance; near a corner,
            // the square cut by each side.
            const double xc = x + 0.5;
            int crossing = -1, nearby = 0, inside = 0;
            double distance = 0;
            bool outside = false;
            for (int i = 0; i < n; ++i) {
                const double e = ux[i] * xc + uy[i] * yc - uc[i];
                inside += e > 0.01;
                outside = outside || e <= -uq[i];
                if (e < uq[i]) {
                    ++nearby;
                    crossing = i;
                    distance = e;
                }
            }
            if (inside == n || outside || nearby == 0)
                continue; // the fill's, or wholly beyond a side
            double c;
            if (nearby == 1) {
                // The area of the unit square on the inner side of a line at
                // distance e from its centre, normal (a, b).
                const double ax = std::abs(ux[crossing]), by = std::abs(uy[crossing]);
                const double m = std::max(ax, by), k = std::min(ax, by);
                const double e = distance, h = (m - k) / 2, q = (m + k) / 2;
                if (e >= q)
                    c = 1;
                else if (e <= -q)
                    c = 0;
                else if (e >= h)
                    c = 1 - (q - e) * (q - e) / (2 * m * k);
                else if (e <= -h)
                    c = (q + e) * (q + e) / (2 * m * k);
                else
                    c = 0.5 + e / m;
            } else {
                c = coverage(p, n, sens, x, y);
            }
            const unsigned a = unsigned(c * 255 + 0.5);
            if (a == 0)
                continue;
            const QRgb dst = row[x];
            const unsigned r = 255 - a;
            const auto blend = [a, r](unsigned s, unsigned t) { return (s * a + t * r + 127) / 255; };
            row[x] = qRgba(int(blend(sr, unsigned(qRed(dst)))), int(blend(sg, unsigned(qGreen(dst)))),
                             int(blend(sb, unsigned(qBlue(dst)))),
                             int(blend(sa, unsigned(qAlpha(dst)))));
        }
    }
}

} // namespace

void fillFace(QImage& image, const QPointF* p, int n, QRgb colour)
{
    if (n < 3)
        return;
    // A convex face in one pass; its rows are those of the triangles of the
    // fan, which share their sides exactly.
    if (n <= 4 && isConvex(p, n) && fillConvex(image, p, n, colour))
        return;
    for (int i = 1; i + 1 < n; ++i) {
        const QPointF triangle[3] = {p[0], p[i], p[i + 1]};
        fillConvex(image, triangle, 3, colour);
    }
}

} // namespace kal

namespace kal {

void fillFaceSmooth(QImage& image, const QPointF* p, int n, QRgb colour, std::uint32_t outline)
{
    if (n < 3)
        return;
    // The sides of the outline, those from 32 on included.
    const auto edge = [outline](int i) { return i >= 32 || (outline >> i & 1u) != 0; };
    const std::uint32_t all = n >= 32 ? ~std::uint32_t(0) : (std::uint32_t(1) << n) - 1;
    if ((outline & all) == 0 && n < 32) {
        fillFace(image, p, n, colour);
        return;
    }
    if (n <= 4 && isConvex(p, n)) {
        blendConvexOutline(image, p, n, colour, outline);
        if (fillConvex(image, p, n, colour))
            return;
    }
    // The triangles of the fan share their sides from p[0]: only the
    // polygon's own sides are smoothed.
    for (int i = 1; i + 1 < n; ++i) {
        const QPointF triangle[3] = {p[0], p[i], p[i + 1]};
        const std::uint32_t edges = (i == 1 && edge(0) ? 1u : 0u) | (edge(i) ? 2u : 0u)
            | (i + 2 == n && edge(n - 1) ? 4u : 0u);
        if (edges != 0)
            blendConvexOutline(image, triangle, 3, colour, edges);
        fillConvex(image, triangle, 3, colour);
    }
}

} // namespace kal
