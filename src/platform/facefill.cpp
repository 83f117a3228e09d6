#include "platform/facefill.h"

#include <algorithm>

namespace kal {

namespace {

// The smallest integer not below v, for |v| < 2^31 (no library call).
inline int plafond(double v)
{
    const int i = int(v);
    return i < v ? i + 1 : i;
}

// A side of a polygon from its upper end u to its lower end: it bounds the
// rows r0 .. r1, those whose centre line y + 0.5 lies in [u.y, lower y).
struct Cote {
    int r0, r1;
    double ux, uy, pente; // pente: dx / dy
};

// The side a-b, false when it is horizontal (it bounds no row).
inline bool cote(const QPointF& a, const QPointF& b, Cote& c)
{
    const QPointF& u = a.y() < b.y() ? a : b;
    const QPointF& l = a.y() < b.y() ? b : a;
    if (!(u.y() < l.y()))
        return false;
    c.r0 = plafond(u.y() - 0.5);
    c.r1 = plafond(l.y() - 0.5) - 1;
    c.ux = u.x();
    c.uy = u.y();
    c.pente = (l.x() - u.x()) / (l.y() - u.y());
    return c.r0 <= c.r1;
}

// Fills the rows of a convex polygon p[0 .. n - 1], n <= 4, each from its
// left side to its right one: the sides from the top corner to the bottom
// one, one way round and the other. False, with nothing drawn, when a way
// round is not downwards all along (corners that double back on a line).
bool remplitConvexe(QImage& image, const QPointF* p, int n, QRgb couleur)
{
    int t = 0, b = 0;
    for (int i = 1; i < n; ++i) {
        if (p[i].y() < p[t].y())
            t = i;
        if (p[i].y() > p[b].y())
            b = i;
    }
    const auto suivant = [n](int i) { return i + 1 == n ? 0 : i + 1; };
    const auto precedent = [n](int i) { return i == 0 ? n - 1 : i - 1; };
    Cote ga[4], dr[4];
    int na = 0, nd = 0;
    for (int i = t; i != b; i = suivant(i)) {
        const int j = suivant(i);
        if (p[j].y() < p[i].y())
            return false;
        na += cote(p[i], p[j], ga[na]);
    }
    for (int i = t; i != b; i = precedent(i)) {
        const int j = precedent(i);
        if (p[j].y() < p[i].y())
            return false;
        nd += cote(p[i], p[j], dr[nd]);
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
    const qsizetype pas = image.bytesPerLine();
    const Cote* a = ga;
    const Cote* d = dr;
    for (int y = y0; y <= y1; ++y) {
        while (y > a->r1)
            ++a;
        while (y > d->r1)
            ++d;
        const double yc = y + 0.5;
        const double xa = a->ux + a->pente * (yc - a->uy);
        const double xd = d->ux + d->pente * (yc - d->uy);
        const int x0 = std::max(0, plafond(std::min(xa, xd) - 0.5));
        const int x1 = std::min(w, plafond(std::max(xa, xd) - 0.5));
        auto* ligne = reinterpret_cast<QRgb*>(bits + pas * y);
        for (int x = x0; x < x1; ++x)
            ligne[x] = couleur;
    }
    return true;
}

// Whether the corners of p[0 .. n - 1], n <= 4, all turn the same way (or
// not at all): for so few corners, whether it is convex.
bool convexe(const QPointF* p, int n)
{
    bool gauche = false, droite = false;
    for (int i = 0; i < n; ++i) {
        const QPointF& a = p[i];
        const QPointF& b = p[i + 1 < n ? i + 1 : i + 1 - n];
        const QPointF& c = p[i + 2 < n ? i + 2 : i + 2 - n];
        const double z = (b.x() - a.x()) * (c.y() - b.y()) - (b.y() - a.y()) * (c.x() - b.x());
        gauche = gauche || z > 0;
        droite = droite || z < 0;
    }
    return !(gauche && droite);
}

} // namespace

void remplitFace(QImage& image, const QPointF* p, int n, QRgb couleur)
{
    if (n < 3)
        return;
    // A convex face in one pass; its rows are those of the triangles of the
    // fan, which share their sides exactly.
    if (n <= 4 && convexe(p, n) && remplitConvexe(image, p, n, couleur))
        return;
    for (int i = 1; i + 1 < n; ++i) {
        const QPointF triangle[3] = {p[0], p[i], p[i + 1]};
        remplitConvexe(image, triangle, 3, couleur);
    }
}

} // namespace kal
