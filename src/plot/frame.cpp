#include "plot/frame.h"

#include "plot/host.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace kal {

Vec3 vectoriel(const Vec3& a, const Vec3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

double cosangle(double a, double b, double c)
{
    if (b == 0 || c == 0)
        return 1;
    const double q = (b * b + c * c - a * a) / (2 * b * c);
    return std::isfinite(q) ? q : 1;
}

namespace {

bool validLength(double range)
{
    return std::isfinite(range) && range > 0;
}

bool validRanges(const PlotState& st)
{
    if (!validLength(st.EtendueX) || !validLength(st.EtendueY))
        return false;
    return st.ModePlan || validLength(st.EtendueZ);
}

void measure(PlotState& st, TwipSize window)
{
    st.windowWidth = window.width;
    st.windowHeight = window.height;
    st.LargeurDessin = toSingle(window.width - 1600);
    st.HauteurDessin = toSingle(window.height - 800);
    st.EtendueX = st.Xmax - st.Xmin;
    st.EtendueY = st.Ymax - st.Ymin;
    if (st.ModeEspace)
        st.EtendueZ = st.Zmax - static_cast<double>(st.Zmin);
}

void basicFrameOf(PlotState& st)
{
    st.Xmin = -10;
    st.Xmax = 10;
    st.Ymin = -10;
    st.Ymax = 10;
    st.Zmin = -10;
    st.Zmax = 10;
}

// Scales, origin and unit points from valid ranges.
void computeScales(PlotState& st)
{
    if (st.ModePlan) {
        st.EchelleX = st.LargeurDessin / st.EtendueX;
        st.EchelleY = st.HauteurDessin / st.EtendueY;
        st.OrigPlanX = 100 - st.Xmin * st.EchelleX;
        st.OrigPlanY = 50 + st.Ymax * st.EchelleY;
        if (st.RepereOrthonorme == 1) {
            // Equal scales, the smaller: the range of the axis whose scale
            // shrank is centred in the area, the other still spans it.
            const double m = std::min(st.EchelleX, st.EchelleY);
            if (st.EchelleX > m)
                st.OrigPlanX = 100 + (st.LargeurDessin - st.EtendueX * m) / 2 - st.Xmin * m;
            if (st.EchelleY > m)
                st.OrigPlanY = 50 + (st.HauteurDessin - st.EtendueY * m) / 2 + st.Ymax * m;
            st.EchelleX = m;
            st.EchelleY = m;
        }
        st.OrigineX = st.OrigPlanX;
        st.OrigineY = st.OrigPlanY;
        return;
    }
    // A point without projection (the eye on it) keeps its previous position.
    double X, Y;
    if (projette(st, 0, 0, 0, X, Y)) {
        st.OrigineX = X;
        st.OrigineY = Y;
    }
    if (projette(st, 1, 0, 0, X, Y)) {
        st.UnitXEcranX = X;
        st.UnitXEcranY = Y;
    }
    if (projette(st, 0, 1, 0, X, Y)) {
        st.UnitYEcranX = X;
        st.UnitYEcranY = Y;
    }
    if (projette(st, 0, 0, 1, X, Y)) {
        st.UnitZEcranX = X;
        st.UnitZEcranY = Y;
    }
}

} // namespace

bool controlfenetre(PlotState& st, Host& host, TwipSize window)
{
    measure(st, window);
    if (validRanges(st)) {
        computeScales(st);
        host.refreshRangesReadout();
        return true;
    }

    if (!st.fallingBackToBasicFrame) {
        // The host's reload and basic-frame command may redraw and so come
        // back here; while the flag is up such a call takes the basic frame
        // silently instead of falling back again.
        st.fallingBackToBasicFrame = true;
        host.message(QStringLiteral("Pas pochible,je rétablis la base [-10,10 ]"));
        if (st.ModeEspace)
            host.reloadLastingParameters();
        basicFrameOf(st);
        host.basicFrame();
        st.fallingBackToBasicFrame = false;
    }
    // Whatever the host left, the drawing goes on in a sound frame.
    measure(st, window);
    if (!validRanges(st)) {
        basicFrameOf(st);
        measure(st, window);
    }
    computeScales(st);
    host.refreshRangesReadout();
    return false;
}

bool controlfenetre(PlotState& st, Host& host)
{
    const TwipSize window = st.Support ? st.Support->windowSize()
                                        : TwipSize{st.windowWidth, st.windowHeight};
    return controlfenetre(st, host, window);
}

void reperevue(PlotState& st)
{
    if (st.ModePlan)
        return;
    const Vec3 d{st.Xdirection, st.Ydirection, st.Zdirection};
    const double vz = st.Zviseur;

    const double n = std::sqrt(carrenorme(d.x, d.y, d.z));
    if (n != 0 && std::isfinite(n)) {
        const double cx = st.Xviseur + d.x / n;
        const double cy = st.Yviseur + d.y / n;
        const double cz = vz + d.z / n;
        if (std::isfinite(cx) && std::isfinite(cy) && std::isfinite(cz)) {
            st.CentreVueX = cx;
            st.CentreVueY = cy;
            st.CentreVueZ = cz;
        }
    }

    Vec3 h = vectoriel(d, Vec3{0, std::sin(st.Rotadir), std::cos(st.Rotadir)});
    double nh = std::sqrt(carrenorme(h.x, h.y, h.z));
    if (nh == 0 && n != 0 && std::isfinite(n)) {
        // Looking along the up reference (a top view): the picture's vertical
        // is taken from Ox, as the views just beside it have it, and the
        // horizontal follows, h = w x (-d) with w = (1, 0, 0).
        h = vectoriel(Vec3{1, 0, 0}, Vec3{-d.x, -d.y, -d.z});
        nh = std::sqrt(carrenorme(h.x, h.y, h.z));
    }
    if (nh != 0 && std::isfinite(nh)) {
        const double ex = st.CentreVueX + (h.x / nh) / 5;
        const double ey = st.CentreVueY + (h.y / nh) / 5;
        const double ez = st.CentreVueZ + (h.z / nh) / 5;
        if (std::isfinite(ex) && std::isfinite(ey) && std::isfinite(ez)) {
            st.RepHorizX = ex;
            st.RepHorizY = ey;
            st.RepHorizZ = ez;
        }
    }

    const Vec3 w = vectoriel(Vec3{-d.x, -d.y, -d.z}, h);
    const double nw = std::sqrt(carrenorme(w.x, w.y, w.z));
    if (nw != 0 && std::isfinite(nw)) {
        const double fx = st.CentreVueX + (w.x / nw) / 5;
        const double fy = st.CentreVueY + (w.y / nw) / 5;
        const double fz = st.CentreVueZ + (w.z / nw) / 5;
        if (std::isfinite(fx) && std::isfinite(fy) && std::isfinite(fz)) {
            st.RepVertX = fx;
            st.RepVertY = fy;
            st.RepVertZ = fz;
        }
    }
}

namespace {

// Everything the projection in space reads from the state, in one key.
void viewKey(const PlotState& st, double (&key)[ViewCache::KeySize])
{
    const double values[ViewCache::KeySize] = {
        st.Xviseur,   st.Yviseur,   double(st.Zviseur),  st.CentreVueX,  st.CentreVueY,
        st.CentreVueZ, st.RepHorizX, st.RepHorizY,       st.RepHorizZ,   st.RepVertX,
        st.RepVertY,  double(st.RepVertZ), st.windowWidth, st.windowHeight};
    std::copy(std::begin(values), std::end(values), std::begin(key));
}

} // namespace

ViewCache& currentView(const PlotState& st)
{
    ViewCache& v = st.viewCache;
    double key[ViewCache::KeySize];
    viewKey(st, key);
    // Bit for bit: a NaN field compares equal to itself, and a zero that
    // changed sign merely recomputes.
    if (v.valid && std::memcmp(key, v.key, sizeof key) == 0)
        return v;
    std::memcpy(v.key, key, sizeof key);
    v.valid = true;

    ProjectionConstants& c = v.p;
    c.vx = st.Xviseur;
    c.vy = st.Yviseur;
    c.vz = st.Zviseur;
    c.mx = st.CentreVueX - c.vx;
    c.my = st.CentreVueY - c.vy;
    c.mz = st.CentreVueZ - c.vz;
    c.ax = st.RepHorizX - st.CentreVueX;
    c.ay = st.RepHorizY - st.CentreVueY;
    c.az = st.RepHorizZ - st.CentreVueZ;
    c.bx = st.RepVertX - st.CentreVueX;
    c.by = st.RepVertY - st.CentreVueY;
    c.bz = static_cast<double>(st.RepVertZ) - st.CentreVueZ;
    c.km = (1 - carrenorme(c.mx, c.my, c.mz)) / 2;
    c.ka = (0.04 - carrenorme(c.ax, c.ay, c.az)) / 2;
    c.kb = (0.04 - carrenorme(c.bx, c.by, c.bz)) / 2;
    c.width = st.windowWidth - 1400;
    c.height = st.windowHeight - 800;
    c.scaleFactor = std::min(c.width, c.height);
    return v;
}

bool projette(const ProjectionConstants& c, double x, double y, double z, double& X, double& Y)
{
    // The picture-plane construction (ray through the eye V, meeting point P'
    // at unit distance ahead, its distances r, e, f to D, E and F and the two
    // cosines by the law of cosines) reduces to dot products:
    //   c d1 = q.m + (1 - |m|^2) / 2                  with q = P - V, m = D - V
    //   P' - D = q s - m                               with s = 1 / (c d1)
    //   r ca = ((P' - D).a + (0.04 - |a|^2) / 2) / 0.2  with a = E - D
    //   r cb = ((P' - D).b + (0.04 - |b|^2) / 2) / 0.2  with b = F - D
    // which are exact identities, valid whatever D, E and F hold, without the
    // square roots and cancellations of the distances.
    const double qx = x - c.vx, qy = y - c.vy, qz = z - c.vz;
    const double qq = carrenorme(qx, qy, qz);
    if (qq == 0 || !std::isfinite(qq))
        return false;   // at the eye: no projection

    const double cd1 = qx * c.mx + qy * c.my + qz * c.mz + c.km;
    // c = 0 (a point 90 degrees off the view): k = 10^6.
    const double sc = cd1 == 0 ? 1e6 / std::sqrt(qq) : 1 / cd1;

    const double px = qx * sc - c.mx, py = qy * sc - c.my, pz = qz * sc - c.mz; // P' - D
    const double rr = carrenorme(px, py, pz);
    double rca = 0, rcb = 0;
    if (rr != 0) {   // on the view axis the cosines read 1 and r is 0
        rca = (px * c.ax + py * c.ay + pz * c.az + c.ka) / 0.2;
        rcb = (px * c.bx + py * c.by + pz * c.bz + c.kb) / 0.2;
    }

    // One scale for both directions, the smaller, so that a sphere stays
    // round; the view centre at the middle of the picture.
    X = (c.width + c.scaleFactor * rca) / 2;
    Y = (c.height - c.scaleFactor * rcb) / 2;
    return std::isfinite(X) && std::isfinite(Y);
}

bool projette(const PlotState& st, double x, double y, double z, double& X, double& Y)
{
    if (st.ModePlan) {
        X = st.OrigPlanX + x * st.EchelleX;
        Y = st.OrigPlanY - y * st.EchelleY;
        return std::isfinite(X) && std::isfinite(Y);
    }
    return projette(currentView(st).p, x, y, z, X, Y);
}

} // namespace kal
