#include "plot/pipeline.h"

#include "definitions/kinds.h"
#include "plot/frame.h"
#include "plot/host.h"

#include <cmath>
#include <cstdint>

namespace kal {

bool piedrejete(const PlotState& st, double Xp, double Yp, double px, double py, double pz)
{
    if (!std::isfinite(Xp) || !std::isfinite(Yp))
        return true;

    const double ox = st.OrigineX, oy = st.OrigineY;
    double ux = 0, uy = 0, v = 0;
    if (px != 0) {
        ux = st.UnitXEcranX;
        uy = st.UnitXEcranY;
        v = px;
    } else if (py != 0) {
        ux = st.UnitYEcranX;
        uy = st.UnitYEcranY;
        v = py;
    } else if (pz != 0) {
        ux = st.UnitZEcranX;
        uy = st.UnitZEcranY;
        v = pz;
    }
    // A foot thrown by the perspective to the other side of the origin than
    // the axis's unit point (points behind the eye) is rejected.
    if (v != 0) {
        if (v * (ox - Xp) * (ox - ux) < 0)
            return true;
        if (v * (oy - Yp) * (oy - uy) < 0)
            return true;
    }
    const double largeur = st.LargeurFenetre - 1400;
    const double hauteur = std::nearbyint(st.HauteurFenetre - 800);
    return !(10 < Xp && Xp < largeur && 10 < Yp && Yp < hauteur);
}

bool pointvalide(const PlotState& st, double X, double Y, double x, double y, double z)
{
    if (!std::isfinite(X) || !std::isfinite(Y))
        return false;
    if (st.ModePlan) {
        return 0 <= X && X <= st.LargeurFenetre - 1400 && 0 <= Y
            && Y <= st.HauteurFenetre - 800;
    }
    double Xp, Yp;
    if (!projette(st, x, 0, 0, Xp, Yp) || piedrejete(st, Xp, Yp, x, 0, 0))
        return false;
    if (!projette(st, 0, y, 0, Xp, Yp) || piedrejete(st, Xp, Yp, 0, y, 0))
        return false;
    if (!projette(st, 0, 0, z, Xp, Yp) || piedrejete(st, Xp, Yp, 0, 0, z))
        return false;
    return true;
}

bool sautpermis(const PlotState& st, double x0, double y0, double x1, double y1)
{
    if (std::abs(x1 - x0) > 0.5 * st.LargeurDessin)
        return false;
    if (std::abs(y1 - y0) > 0.5 * st.HauteurDessin)
        return false;
    return true;
}

void lignedeprojection(PlotState& st, double X, double Y, double fx, double fy, double fz,
                       Colour couleur, Surface& support)
{
    double Xp, Yp;
    if (!projette(st, fx, fy, fz, Xp, Yp))
        return;
    support.setLineStyle(LineStyle::Dotted);
    support.segment(X, Y, Xp, Yp, couleur);
    support.setLineStyle(LineStyle::Solid);
    support.circle(Xp, Yp, 20, couleur);
}

void lignesdeprojection(PlotState& st, double X, double Y, double x, double y, double z,
                        Surface& support)
{
    if (st.ProjOx == 1)
        lignedeprojection(st, X, Y, x, 0, 0, st.TraitProjOx, support);
    if (st.ProjOy == 1)
        lignedeprojection(st, X, Y, 0, y, 0, st.TraitProjOy, support);
    if (!st.ModeEspace)
        return;
    if (st.ProjOz == 1)
        lignedeprojection(st, X, Y, 0, 0, z, st.TraitProjOz, support);
    if (st.ProjXOy == 1)
        lignedeprojection(st, X, Y, x, y, 0, st.TraitProjXOy, support);
    if (st.ProjXOz == 1)
        lignedeprojection(st, X, Y, x, 0, z, st.TraitProjXOz, support);
    if (st.ProjYOz == 1)
        lignedeprojection(st, X, Y, 0, y, z, st.TraitProjYOz, support);
}

void pointcourbe(PlotState& st, Host& host, int marque, Colour couleur, Surface& support,
                 bool avecTangente)
{
    const double X = st.EcranX, Y = st.EcranY;
    const bool visible = 1 <= X && X <= st.LargeurDessin && 16 <= Y && Y <= st.HauteurDessin + 15;
    st.PointVisible = visible ? 1 : 0;

    if (marque == 1 && visible) {
        if (avecTangente)
            support.segment(st.TangX1, st.TangY1, st.TangX2, st.TangY2, st.CouleurTang);
        const KindFacts* kind = kindFacts(st.CodeCourbe);
        if (st.AvecRayon == 1 && kind && kind->drawsRadius)
            support.segment(st.OrigineX, st.OrigineY, X, Y, st.CouleurRayon);
        lignesdeprojection(st, X, Y, st.PointX, st.PointY, st.PointZ, support);
        if (st.Pause >= 1 && st.PauseActive) {
            // What was drawn so far must be on the device while the user waits.
            support.flush();
            host.waitWithEvents(st.Pause);
        }
    }

    if (visible) {
        if (st.TraceContinu == 1 && st.NbVisibles > 0 && sautpermis(st, st.PrecX, st.PrecY, X, Y))
            support.segment(st.PrecX, st.PrecY, X, Y, couleur);
        else
            support.point(X, Y, couleur);
        if (st.TraceContinu == 1) {
            st.PrecX = X;
            st.PrecY = Y;
        }
    }

    if (!visible)
        st.NbVisibles = 0;
    else if (st.NbVisibles < INT32_MAX)
        ++st.NbVisibles;
}

} // namespace kal
