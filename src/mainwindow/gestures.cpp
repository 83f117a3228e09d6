#include "mainwindow/gestures.h"

#include "plot/frame.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kal {

namespace {

constexpr Qt::KeyboardModifiers Touches = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

Qt::KeyboardModifiers touchesDe(const EvenementSouris& e) { return e.touches & Touches; }
bool seul(const EvenementSouris& e, Qt::KeyboardModifier m) { return touchesDe(e) == m; }
bool aucune(const EvenementSouris& e) { return touchesDe(e) == Qt::NoModifier; }

bool fini(double v) { return std::isfinite(v); }
bool echelleUtilisable(double e) { return e != 0 && std::isfinite(e); }

// Highest elevation of the eye a space drag reaches (85 degrees): the view
// direction never becomes parallel to the picture's "up" reference.
constexpr double ElevationMax = ProgramPi * 85 / 180;

} // namespace

Gestures::Gestures(PlotState& st, MotionHost& host) : st_(st), host_(host) {}

void Gestures::appui(const EvenementSouris& e)
{
    const double x = e.pos.x(), y = e.pos.y();
    if (glisse_ != Glisse::Aucun) {
        const Qt::MouseButton bouton =
            glisse_ == Glisse::DroitEnAttente || glisse_ == Glisse::LoupeDroite ? Qt::RightButton
                                                                               : Qt::LeftButton;
        if (e.boutons & bouton)
            return; // a second button during a drag does not start another one
        // The release of the drag never came (it went to another window):
        // the old drag is dropped.
        glisse_ = Glisse::Aucun;
        if (loupeVisible_) {
            loupeVisible_ = false;
            host_.updateOverlay();
        }
    }
    if (e.bouton == Qt::LeftButton) {
        if (st_.ModePlan && seul(e, Qt::AltModifier)) {
            LoupeX0 = LoupeXm = toSingle(x);
            LoupeY0 = LoupeYm = toSingle(y);
            glisse_ = Glisse::LoupeGauche;
            loupeVisible_ = true;
            host_.updateOverlay();
        } else if (st_.ModePlan
                   && (seul(e, Qt::ControlModifier) || seul(e, Qt::ShiftModifier) || aucune(e))) {
            LoupeX0 = LoupeXm = toSingle(x);
            LoupeY0 = LoupeYm = toSingle(y);
            panX_ = LoupeX0;
            panY_ = LoupeY0;
            panClock_.start();
            glisse_ = Glisse::Pan;
            host_.setPointer(Pointeur::Croix);
        } else if (st_.ModeEspace && aucune(e)) {
            dernierX_ = x;
            dernierY_ = y;
            glisse_ = Glisse::Vue;
            host_.setPointer(Pointeur::Deplacement);
        }
    } else if (e.bouton == Qt::RightButton) {
        if (st_.ModePlan && !seul(e, Qt::ShiftModifier)) {
            LoupeX0 = LoupeXm = toSingle(x);
            LoupeY0 = LoupeYm = toSingle(y);
            glisse_ = Glisse::DroitEnAttente;
        }
    }
}

void Gestures::deplacement(const EvenementSouris& e)
{
    const double x = e.pos.x(), y = e.pos.y();
    switch (glisse_) {
    case Glisse::LoupeGauche:
    case Glisse::LoupeDroite:
        dessineloupe(x, y);
        break;
    case Glisse::DroitEnAttente:
        if (std::hypot(x - LoupeX0, y - LoupeY0) >= dragThreshold_) {
            glisse_ = Glisse::LoupeDroite;
            loupeVisible_ = true;
            dessineloupe(x, y);
        }
        break;
    case Glisse::Vue: {
        const double dx = x - dernierX_, dy = y - dernierY_;
        dernierX_ = x;
        dernierY_ = y;
        if (dx != 0 || dy != 0)
            tourneVue(dx, dy);
        break;
    }
    case Glisse::Pan:
        // The picture follows the mouse, redrawn from the curve memory (the
        // window draws at most one picture per display refresh; a least
        // interval may be set besides).
        if (panClock_.elapsed() >= panInterval_) {
            followPan(x, y);
            panClock_.start();
        }
        break;
    case Glisse::Aucun:
        break;
    }
    host_.affsouris(x, y);
}

void Gestures::relache(const EvenementSouris& e)
{
    const double x = e.pos.x(), y = e.pos.y();
    host_.setPointer(Pointeur::Normal);
    if (e.bouton == Qt::LeftButton) {
        const Glisse g = glisse_;
        if (g == Glisse::LoupeGauche) {
            glisse_ = Glisse::Aucun;
            finLoupe(x, y);
        } else if (g == Glisse::Pan) {
            glisse_ = Glisse::Aucun;
            LoupeX1 = toSingle(x);
            LoupeY1 = toSingle(y);
            // The rest of the drag since the picture last followed it.
            if (st_.ModePlan && (LoupeX1 != panX_ || LoupeY1 != panY_))
                redes(panX_, panY_, LoupeX1, LoupeY1);
        } else if (g == Glisse::Vue) {
            glisse_ = Glisse::Aucun;
            host_.finMouvement();
        }
    } else if (e.bouton == Qt::RightButton) {
        if (glisse_ == Glisse::LoupeDroite) {
            glisse_ = Glisse::Aucun;
            finLoupe(x, y);
            return;
        }
        if (glisse_ == Glisse::DroitEnAttente)
            glisse_ = Glisse::Aucun;
        if (seul(e, Qt::ShiftModifier) || seul(e, Qt::AltModifier))
            host_.creeLabel(x, y);
        else
            host_.popupMenu(MenuSurgissant::Zoom, e.globalPos);
    } else if (e.bouton == Qt::MiddleButton) {
        if (seul(e, Qt::ShiftModifier))
            host_.popupMenu(MenuSurgissant::DejaTrace, e.globalPos);
        else
            host_.popupMenu(MenuSurgissant::Parametrer, e.globalPos);
    }
}

void Gestures::molette(const EvenementSouris& e, int delta)
{
    if (occupe()) {
        reste_ = 0;
        return;
    }
    reste_ += delta;
    while (reste_ >= 120) {
        reste_ -= 120;
        grossirAutour(1, e.pos.x(), e.pos.y());
    }
    while (reste_ <= -120) {
        reste_ += 120;
        grossirAutour(2, e.pos.x(), e.pos.y());
    }
}

void Gestures::dessineloupe(double x, double y)
{
    LoupeXm = toSingle(x);
    LoupeYm = toSingle(y);
    host_.updateOverlay();
}

void Gestures::finLoupe(double x, double y)
{
    LoupeX1 = LoupeXm = toSingle(x);
    LoupeY1 = LoupeYm = toSingle(y);
    // A rectangle without width or height has no frame to zoom into.
    if (LoupeX1 == LoupeX0 || LoupeY1 == LoupeY0) {
        loupeVisible_ = false;
        host_.updateOverlay();
        return;
    }
    loupeVisible_ = true;
    host_.updateOverlay();
    demandeloupe();
}

void Gestures::demandeloupe()
{
    const bool oui = !occupe()
        && host_.question(QString::fromUtf8("Voulez-vous grossir la fenêtre dessinée?"),
                          QStringLiteral("A VOTRE GUISE"));
    loupeVisible_ = false;
    host_.updateOverlay();
    if (oui)
        grossir(0);
}

void Gestures::grossir(int m)
{
    if (occupe() || m < 0 || m > 4)
        return;
    if (st_.ModePlan) {
        double xmin, xmax, ymin, ymax;
        if (m == 0) {
            if (LoupeX1 == LoupeX0 || LoupeY1 == LoupeY0)
                return;
            if (!echelleUtilisable(st_.EchelleX) || !echelleUtilisable(st_.EchelleY))
                return;
            const double xa = (LoupeX0 - st_.OrigPlanX) / st_.EchelleX;
            const double xb = (LoupeX1 - st_.OrigPlanX) / st_.EchelleX;
            const double ya = (st_.OrigPlanY - LoupeY0) / st_.EchelleY;
            const double yb = (st_.OrigPlanY - LoupeY1) / st_.EchelleY;
            xmin = std::min(xa, xb);
            xmax = std::max(xa, xb);
            ymin = std::min(ya, yb);
            ymax = std::max(ya, yb);
        } else {
            const double cx = (st_.Xmin + st_.Xmax) / 2, cy = (st_.Ymin + st_.Ymax) / 2;
            double hx = (st_.Xmax - st_.Xmin) / 2, hy = (st_.Ymax - st_.Ymin) / 2;
            switch (m) {
            case 1: hx = hx / 1.2; hy = hy / 1.2; break;
            case 2: hx = hx * 1.2; hy = hy * 1.2; break;
            case 3: hx = hx / 2; hy = hy / 2; break;
            default: hx = hx * 2; hy = hy * 2; break;
            }
            xmin = cx - hx;
            xmax = cx + hx;
            ymin = cy - hy;
            ymax = cy + hy;
        }
        if (!fini(xmin) || !fini(xmax) || !fini(ymin) || !fini(ymax))
            return;
        st_.Xmin = xmin;
        st_.Xmax = xmax;
        st_.Ymin = ymin;
        st_.Ymax = ymax;
    } else if (m == 0) {
        const float dx = std::fabs(LoupeX1 - LoupeX0), dy = std::fabs(LoupeY1 - LoupeY0);
        if (dx == 0 || dy == 0)
            return;
        const float f = std::min(8200.0f / dx, 8200.0f / dy);
        const auto resserre = [f](double lo, double hi, double& nlo, double& nhi) {
            const double c = (lo + hi) / 2, h = (hi - lo) / 2 / f;
            nlo = c - h;
            nhi = c + h;
        };
        double xmin, xmax, ymin, ymax, zmin, zmax;
        resserre(st_.Xmin, st_.Xmax, xmin, xmax);
        resserre(st_.Ymin, st_.Ymax, ymin, ymax);
        resserre(st_.Zmin, st_.Zmax, zmin, zmax);
        const float zminSimple = toSingle(zmin);
        if (!fini(xmin) || !fini(xmax) || !fini(ymin) || !fini(ymax) || !fini(zminSimple)
            || !fini(zmax))
            return;
        st_.Xmin = xmin;
        st_.Xmax = xmax;
        st_.Ymin = ymin;
        st_.Ymax = ymax;
        st_.Zmin = zminSimple;
        st_.Zmax = zmax;
    } else {
        const auto change = [m](double v) {
            switch (m) {
            case 1: return v / 1.1;
            case 2: return v * 1.1;
            case 3: return v / 2;
            default: return v * 2;
            }
        };
        const double xv = change(st_.Xviseur), yv = change(st_.Yviseur);
        const float zv = toSingle(change(st_.Zviseur));
        const double xd = change(st_.Xdirection), yd = change(st_.Ydirection),
                     zd = change(st_.Zdirection);
        // An eye pushed beyond the representable range would make every
        // projection meaningless.
        if (!fini(xv) || !fini(yv) || !fini(zv) || !fini(xd) || !fini(yd) || !fini(zd))
            return;
        if (xd == 0 && yd == 0 && zd == 0)
            return;
        st_.Xviseur = xv;
        st_.Yviseur = yv;
        st_.Zviseur = zv;
        st_.Xdirection = xd;
        st_.Ydirection = yd;
        st_.Zdirection = zd;
    }
    reperevue(st_);
    host_.affviseur();
    host_.redessine();
}

void Gestures::grossirAutour(int m, double x, double y)
{
    if (occupe())
        return;
    if (!st_.ModePlan || (m != 1 && m != 2) || !echelleUtilisable(st_.EchelleX)
        || !echelleUtilisable(st_.EchelleY)) {
        grossir(m);
        return;
    }
    const double mx = (x - st_.OrigPlanX) / st_.EchelleX;
    const double my = (st_.OrigPlanY - y) / st_.EchelleY;
    const auto vers = [m](double centre, double v) {
        return m == 1 ? centre + (v - centre) / 1.2 : centre + (v - centre) * 1.2;
    };
    const double xmin = vers(mx, st_.Xmin), xmax = vers(mx, st_.Xmax);
    const double ymin = vers(my, st_.Ymin), ymax = vers(my, st_.Ymax);
    if (!fini(xmin) || !fini(xmax) || !fini(ymin) || !fini(ymax))
        return;
    st_.Xmin = xmin;
    st_.Xmax = xmax;
    st_.Ymin = ymin;
    st_.Ymax = ymax;
    reperevue(st_);
    host_.affviseur();
    host_.redessine();
}

void Gestures::redes(double x0, double y0, double x1, double y1)
{
    deplaceRepere(x0, y0, x1, y1, false);
}

void Gestures::deplaceRepere(double x0, double y0, double x1, double y1, bool suit)
{
    if (occupe() || !echelleUtilisable(st_.EchelleX) || !echelleUtilisable(st_.EchelleY))
        return;
    const double etendueX = st_.EtendueX > 0 ? st_.EtendueX : st_.Xmax - st_.Xmin;
    const double etendueY = st_.EtendueY > 0 ? st_.EtendueY : st_.Ymax - st_.Ymin;
    const double xmin = st_.Xmin - (x1 - x0) / st_.EchelleX;
    const double ymin = st_.Ymin + (y1 - y0) / st_.EchelleY;
    if (!fini(xmin) || !fini(ymin))
        return;
    host_.setPointer(Pointeur::Deplacement);
    st_.Xmin = xmin;
    st_.Xmax = xmin + etendueX;
    st_.Ymin = ymin;
    st_.Ymax = ymin + etendueY;
    if (suit)
        host_.redessineGlisse(false);
    else
        host_.redessine();
    host_.setPointer(Pointeur::Normal);
}

void Gestures::followPan(double x, double y)
{
    const float fx = toSingle(x), fy = toSingle(y);
    if (!st_.ModePlan || (fx == panX_ && fy == panY_) || occupe())
        return;
    deplaceRepere(panX_, panY_, fx, fy, true);
    panX_ = fx;
    panY_ = fy;
    // The drag goes on.
    host_.setPointer(Pointeur::Croix);
}

void Gestures::tourneVue(double dx, double dy)
{
    if (occupe() || !st_.ModeEspace)
        return;
    const double x = st_.Xviseur, y = st_.Yviseur, z = st_.Zviseur;
    const double r = std::sqrt(x * x + y * y + z * z);
    if (r == 0 || !fini(r))
        return;
    // Dragging right carries the front of the picture to the right (the eye
    // turns the other way about Oz); dragging down shows it more from above.
    const double azimut = (x == 0 && y == 0 ? 0.0 : std::atan2(y, x)) - dx * radiansParTwip_;
    double elevation = std::asin(std::clamp(z / r, -1.0, 1.0)) + dy * radiansParTwip_;
    elevation = std::clamp(elevation, -ElevationMax, ElevationMax);
    st_.Xviseur = r * std::cos(elevation) * std::cos(azimut);
    st_.Yviseur = r * std::cos(elevation) * std::sin(azimut);
    st_.Zviseur = toSingle(r * std::sin(elevation));
    st_.Xdirection = -st_.Xviseur;
    st_.Ydirection = -st_.Yviseur;
    st_.Zdirection = -static_cast<double>(st_.Zviseur);
    host_.affviseur();
    host_.redessineGlisse(true);
}

std::optional<QRectF> Gestures::loupe() const
{
    if (!loupeVisible_)
        return std::nullopt;
    return QRectF(QPointF(LoupeX0, LoupeY0), QPointF(LoupeXm, LoupeYm)).normalized();
}

void Gestures::paintOverlay(QPainter& p) const
{
    const std::optional<QRectF> r = loupe();
    if (!r || r->width() == 0 || r->height() == 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Inverting the pixels keeps the outline visible over any background and
    // curve; the picture underneath is not changed, only what is shown.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    QPen pen(Qt::white);
    pen.setCosmetic(true);
    pen.setWidth(1);
    pen.setStyle(Qt::DashDotDotLine);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    p.drawRect(*r);
    p.restore();
}

} // namespace kal
