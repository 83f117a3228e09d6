/*
 * Turns mouse input on the drawing into changes of the plane frame or of the eye, both kept in the
 * shared PlotState. A press chooses a drag state, moves advance it, and the release ends it or
 * opens a menu. The zoom, pan and turn steps compute their results in local variables, give up if
 * a checked value is not finite, and only then store them and ask the MotionHost to redraw. They
 * also do nothing while a trace is running. The Loupe corners carry the rectangle from the drag to
 * grossir(0), so they must be set before that call.
 */
#include "mainwindow/gestures.h"

#include "plot/frame.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace kal {

namespace {

constexpr Qt::KeyboardModifiers ModifierKeys = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier;

// Drops the other modifier bits, such as the keypad one, which would make the exact comparisons
// below fail.
Qt::KeyboardModifiers modifiersOf(const MouseInput& e) { return e.modifiers & ModifierKeys; }
bool onlyModifier(const MouseInput& e, Qt::KeyboardModifier m) { return modifiersOf(e) == m; }
bool noModifier(const MouseInput& e) { return modifiersOf(e) == Qt::NoModifier; }

bool isFinite(double v) { return std::isfinite(v); }
// The scales are divisors when twips become plane coordinates, so zero, infinity and NaN are all
// refused.
bool usableScale(double e) { return e != 0 && std::isfinite(e); }

// Highest elevation of the eye a space drag reaches (85 degrees): the view
// direction never becomes parallel to the picture's "up" reference.
constexpr double MaxElevation = ProgramPi * 85 / 180;

} // namespace

Gestures::Gestures(PlotState& st, MotionHost& host) : st_(st), host_(host) {}

void Gestures::press(const MouseInput& e)
{
    const double x = e.pos.x(), y = e.pos.y();
    if (drag_ != Drag::None) {
        // Each drag belongs to one button: the right one for the two right-hand states, the left
        // one for the others.
        const Qt::MouseButton button =
            drag_ == Drag::RightPending || drag_ == Drag::RightMagnifier ? Qt::RightButton
                                                                               : Qt::LeftButton;
        if (e.buttons & button)
            return; // a second button during a drag does not start another one
        // The release of the drag never came (it went to another window):
        // the old drag is dropped.
        drag_ = Drag::None;
        // No release will come to take the rectangle away, so it is erased here.
        if (magnifierShown_) {
            magnifierShown_ = false;
            host_.updateOverlay();
        }
    }
    if (e.button == Qt::LeftButton) {
        if (st_.ModePlan && onlyModifier(e, Qt::AltModifier)) {
            // Both corners start at the mouse, which makes an empty rectangle; paintOverlay draws
            // nothing until a move opens it.
            LoupeX0 = LoupeXm = toSingle(x);
            LoupeY0 = LoupeYm = toSingle(y);
            drag_ = Drag::LeftMagnifier;
            magnifierShown_ = true;
            host_.updateOverlay();
        } else if (st_.ModePlan
                   && (onlyModifier(e, Qt::ControlModifier) || onlyModifier(e, Qt::ShiftModifier) || noModifier(e))) {
            LoupeX0 = LoupeXm = toSingle(x);
            LoupeY0 = LoupeYm = toSingle(y);
            // The reference point is taken from the single-precision corner, so that a release at
            // the same place compares equal and causes no redraw.
            panX_ = LoupeX0;
            panY_ = LoupeY0;
            panClock_.start();
            drag_ = Drag::Pan;
            host_.setPointer(PointerShape::Cross);
        } else if (st_.ModeEspace && noModifier(e)) {
            lastX_ = x;
            lastY_ = y;
            drag_ = Drag::View;
            host_.setPointer(PointerShape::Move);
        }
    } else if (e.button == Qt::RightButton) {
        // With Shift alone no drag starts, and the release goes straight to placing a label. With
        // Alt a drag may start, and the label comes only if the mouse hardly moved.
        if (st_.ModePlan && !onlyModifier(e, Qt::ShiftModifier)) {
            LoupeX0 = LoupeXm = toSingle(x);
            LoupeY0 = LoupeYm = toSingle(y);
            drag_ = Drag::RightPending;
        }
    }
}

void Gestures::move(const MouseInput& e)
{
    const double x = e.pos.x(), y = e.pos.y();
    switch (drag_) {
    case Drag::LeftMagnifier:
    case Drag::RightMagnifier:
        dessineloupe(x, y);
        break;
    case Drag::RightPending:
        // The distance is measured from the press point. With the default threshold of 60 twips, a
        // move of 36 across and 48 down gives exactly 60 and starts the magnifier. Coming back
        // near the start does not turn it into a click again.
        if (std::hypot(x - LoupeX0, y - LoupeY0) >= dragThreshold_) {
            drag_ = Drag::RightMagnifier;
            magnifierShown_ = true;
            dessineloupe(x, y);
        }
        break;
    case Drag::View: {
        // Only the step since the last event is used. The position is stored before turning, so
        // movement made while turnView refuses to act is not caught up later.
        const double dx = x - lastX_, dy = y - lastY_;
        lastX_ = x;
        lastY_ = y;
        if (dx != 0 || dy != 0)
            turnView(dx, dy);
        break;
    }
    case Drag::Pan:
        // The picture follows the mouse, redrawn from the curve memory (the
        // window draws at most one picture per display refresh; a least
        // interval may be set besides).
        if (panClock_.elapsed() >= panInterval_) {
            followPan(x, y);
            panClock_.start();
        }
        break;
    case Drag::None:
        break;
    }
    // Called after the drag step, so the readout comes after any change that step made to the
    // frame or the eye.
    host_.affsouris(x, y);
}

void Gestures::release(const MouseInput& e)
{
    const double x = e.pos.x(), y = e.pos.y();
    host_.setPointer(PointerShape::Normal);
    if (e.button == Qt::LeftButton) {
        const Drag g = drag_;
        if (g == Drag::LeftMagnifier) {
            // The drag is closed before the question is asked, so that moves arriving while it is
            // open cannot stretch the rectangle.
            drag_ = Drag::None;
            endMagnifier(x, y);
        } else if (g == Drag::Pan) {
            drag_ = Drag::None;
            // Compared in single precision, like panX_ and panY_. If the last move already brought
            // the picture here, nothing is redrawn; otherwise redes covers the remainder with a
            // full redraw instead of a drag frame.
            LoupeX1 = toSingle(x);
            LoupeY1 = toSingle(y);
            // The rest of the drag since the picture last followed it.
            if (st_.ModePlan && (LoupeX1 != panX_ || LoupeY1 != panY_))
                redes(panX_, panY_, LoupeX1, LoupeY1);
        } else if (g == Drag::View) {
            drag_ = Drag::None;
            host_.motionEnded();
        }
    } else if (e.button == Qt::RightButton) {
        // A finished magnifier drag returns at once, so it opens neither the menu nor a label.
        if (drag_ == Drag::RightMagnifier) {
            drag_ = Drag::None;
            endMagnifier(x, y);
            return;
        }
        if (drag_ == Drag::RightPending)
            drag_ = Drag::None;
        // The keys held at the release decide, not those held at the press.
        if (onlyModifier(e, Qt::ShiftModifier) || onlyModifier(e, Qt::AltModifier))
            host_.placeLabel(x, y);
        else
            host_.popupMenu(PopupMenu::Zoom, e.globalPos);
    } else if (e.button == Qt::MiddleButton) {
        if (onlyModifier(e, Qt::ShiftModifier))
            host_.popupMenu(PopupMenu::DejaTrace, e.globalPos);
        else
            host_.popupMenu(PopupMenu::Parameters, e.globalPos);
    }
}

void Gestures::wheel(const MouseInput& e, int delta)
{
    if (tracing()) {
        // Notches turned during a trace are dropped, not saved up to zoom the picture once it
        // ends.
        wheelRest_ = 0;
        return;
    }
    // Three deltas of 50 add up to 150: one zoom step is made and 30 is kept. After both loops the
    // rest lies strictly between -120 and 120, and turning back first cancels what was left.
    wheelRest_ += delta;
    while (wheelRest_ >= 120) {
        wheelRest_ -= 120;
        grossirAround(1, e.pos.x(), e.pos.y());
    }
    while (wheelRest_ <= -120) {
        wheelRest_ += 120;
        grossirAround(2, e.pos.x(), e.pos.y());
    }
}

void Gestures::dessineloupe(double x, double y)
{
    LoupeXm = toSingle(x);
    LoupeYm = toSingle(y);
    host_.updateOverlay();
}

void Gestures::endMagnifier(double x, double y)
{
    // The second corner is fixed twice: LoupeX1 and LoupeY1 are what grossir(0) reads, LoupeXm and
    // LoupeYm what the overlay shows.
    LoupeX1 = LoupeXm = toSingle(x);
    LoupeY1 = LoupeYm = toSingle(y);
    // A rectangle without width or height has no frame to zoom into.
    if (LoupeX1 == LoupeX0 || LoupeY1 == LoupeY0) {
        magnifierShown_ = false;
        host_.updateOverlay();
        return;
    }
    magnifierShown_ = true;
    host_.updateOverlay();
    demandeloupe();
}

void Gestures::demandeloupe()
{
    // The trace test comes first, so no question is put when the zoom could not be done.
    const bool yes = !tracing()
        && host_.question(QString::fromUtf8("Voulez-vous grossir la fenêtre dessinée?"),
                          QStringLiteral("A VOTRE GUISE"));
    // The rectangle is hidden before zooming, since its twips no longer match the new picture.
    magnifierShown_ = false;
    host_.updateOverlay();
    if (yes)
        grossir(0);
}

void Gestures::grossir(int m)
{
    if (tracing() || m < 0 || m > 4)
        return;
    if (st_.ModePlan) {
        double xmin, xmax, ymin, ymax;
        if (m == 0) {
            if (LoupeX1 == LoupeX0 || LoupeY1 == LoupeY0)
                return;
            if (!usableScale(st_.EchelleX) || !usableScale(st_.EchelleY))
                return;
            // From twips to plane coordinates: with OrigPlanX 3000 and EchelleX 500, a corner at
            // 4000 is x = 2. The y subtraction is reversed because surface y grows downwards.
            const double xa = (LoupeX0 - st_.OrigPlanX) / st_.EchelleX;
            const double xb = (LoupeX1 - st_.OrigPlanX) / st_.EchelleX;
            const double ya = (st_.OrigPlanY - LoupeY0) / st_.EchelleY;
            const double yb = (st_.OrigPlanY - LoupeY1) / st_.EchelleY;
            // The drag may have gone in any direction, so the corners are put in order.
            xmin = std::min(xa, xb);
            xmax = std::max(xa, xb);
            ymin = std::min(ya, yb);
            ymax = std::max(ya, yb);
        } else {
            // The frame keeps its centre and only its half-sizes change. Enlarging the picture
            // means shrinking the frame: for m = 1, bounds -6 and 6 become -5 and 5.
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
        // Tested before anything is stored, so a refused zoom leaves all four bounds as they were.
        if (!isFinite(xmin) || !isFinite(xmax) || !isFinite(ymin) || !isFinite(ymax))
            return;
        st_.Xmin = xmin;
        st_.Xmax = xmax;
        st_.Ymin = ymin;
        st_.Ymax = ymax;
    } else if (m == 0) {
        // In space only the size of the rectangle counts, not its position: the bounds tighten
        // around their own centres.
        const float dx = std::fabs(LoupeX1 - LoupeX0), dy = std::fabs(LoupeY1 - LoupeY0);
        if (dx == 0 || dy == 0)
            return;
        // The smaller ratio applies to all three axes. A rectangle of 4100 by 2050 twips gives
        // ratios 2 and 4, so f is 2 and bounds -10 and 10 become -5 and 5. A side longer than 8200
        // gives f below 1 and widens the box.
        const float f = std::min(8200.0f / dx, 8200.0f / dy);
        const auto tightened = [f](double lo, double hi, double& nlo, double& nhi) {
            const double c = (lo + hi) / 2, h = (hi - lo) / 2 / f;
            nlo = c - h;
            nhi = c + h;
        };
        double xmin, xmax, ymin, ymax, zmin, zmax;
        tightened(st_.Xmin, st_.Xmax, xmin, xmax);
        tightened(st_.Ymin, st_.Ymax, ymin, ymax);
        tightened(st_.Zmin, st_.Zmax, zmin, zmax);
        // Converted before the test, because a finite double can still be too large for single
        // precision.
        const float zminSingle = toSingle(zmin);
        if (!isFinite(xmin) || !isFinite(xmax) || !isFinite(ymin) || !isFinite(ymax) || !isFinite(zminSingle)
            || !isFinite(zmax))
            return;
        st_.Xmin = xmin;
        st_.Xmax = xmax;
        st_.Ymin = ymin;
        st_.Ymax = ymax;
        st_.Zmin = zminSingle;
        st_.Zmax = zmax;
    } else {
        // The eye and the view direction are scaled by the same factor, so the orientation stays
        // and only the distance from the origin changes. For m = 1 a coordinate of 11 becomes 10,
        // bringing the eye nearer.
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
        if (!isFinite(xv) || !isFinite(yv) || !isFinite(zv) || !isFinite(xd) || !isFinite(yd) || !isFinite(zd))
            return;
        // A null vector gives no direction to look in, so the old view is kept.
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
    host_.redrawCleared();
}

void Gestures::grossirAround(int m, double x, double y)
{
    if (tracing())
        return;
    // Without a plane or a usable scale the mouse point has no plane coordinates, and the zoom is
    // made around the centre instead.
    if (!st_.ModePlan || (m != 1 && m != 2) || !usableScale(st_.EchelleX)
        || !usableScale(st_.EchelleY)) {
        grossir(m);
        return;
    }
    const double mx = (x - st_.OrigPlanX) / st_.EchelleX;
    const double my = (st_.OrigPlanY - y) / st_.EchelleY;
    // Each bound moves along its distance to the mouse point. With the mouse at 4 and bounds -8
    // and 10, m = 1 gives -6 and 9: the point stays at two thirds of the width, hence under the
    // mouse.
    const auto to = [m](double centre, double v) {
        return m == 1 ? centre + (v - centre) / 1.2 : centre + (v - centre) * 1.2;
    };
    const double xmin = to(mx, st_.Xmin), xmax = to(mx, st_.Xmax);
    const double ymin = to(my, st_.Ymin), ymax = to(my, st_.Ymax);
    if (!isFinite(xmin) || !isFinite(xmax) || !isFinite(ymin) || !isFinite(ymax))
        return;
    st_.Xmin = xmin;
    st_.Xmax = xmax;
    st_.Ymin = ymin;
    st_.Ymax = ymax;
    reperevue(st_);
    host_.affviseur();
    host_.redrawCleared();
}

void Gestures::redes(double x0, double y0, double x1, double y1)
{
    moveAxes(x0, y0, x1, y1, false);
}

void Gestures::moveAxes(double x0, double y0, double x1, double y1, bool suit)
{
    if (tracing() || !usableScale(st_.EchelleX) || !usableScale(st_.EchelleY))
        return;
    const double rangeX = st_.EtendueX > 0 ? st_.EtendueX : st_.Xmax - st_.Xmin;
    const double rangeY = st_.EtendueY > 0 ? st_.EtendueY : st_.Ymax - st_.Ymin;
    // The frame moves against the drag so that the curves go with the mouse. At EchelleX 500,
    // dragging 1000 twips to the right lowers Xmin by 2. Dragging down raises Ymin, as surface y
    // is reversed.
    const double xmin = st_.Xmin - (x1 - x0) / st_.EchelleX;
    const double ymin = st_.Ymin + (y1 - y0) / st_.EchelleY;
    if (!isFinite(xmin) || !isFinite(ymin))
        return;
    host_.setPointer(PointerShape::Move);
    st_.Xmin = xmin;
    // The upper bounds are rebuilt from the lower ones and the range, so a pan shifts the frame by
    // one amount on each axis.
    st_.Xmax = xmin + rangeX;
    st_.Ymin = ymin;
    st_.Ymax = ymin + rangeY;
    if (suit)
        host_.redrawDrag(false);
    else
        host_.redrawCleared();
    host_.setPointer(PointerShape::Normal);
}

void Gestures::followPan(double x, double y)
{
    const float fx = toSingle(x), fy = toSingle(y);
    // While a trace runs the reference point is left alone, so the first step after it makes up
    // the missed movement.
    if (!st_.ModePlan || (fx == panX_ && fy == panY_) || tracing())
        return;
    moveAxes(panX_, panY_, fx, fy, true);
    panX_ = fx;
    panY_ = fy;
    // The drag goes on.
    host_.setPointer(PointerShape::Cross);
}

void Gestures::turnView(double dx, double dy)
{
    if (tracing() || !st_.ModeEspace)
        return;
    const double x = st_.Xviseur, y = st_.Yviseur, z = st_.Zviseur;
    // The eye is turned on a sphere of radius r around the origin. An eye at the origin has no
    // angles to change, so it is left there.
    const double r = std::sqrt(x * x + y * y + z * z);
    if (r == 0 || !isFinite(r))
        return;
    // Dragging right carries the front of the picture to the right (the eye
    // turns the other way about Oz); dragging down shows it more from above.
    const double azimuth = (x == 0 && y == 0 ? 0.0 : std::atan2(y, x)) - dx * radiansPerTwip_;
    // Rounding can push z / r slightly past 1, where asin would return NaN; the clamp prevents it.
    double elevation = std::asin(std::clamp(z / r, -1.0, 1.0)) + dy * radiansPerTwip_;
    // The limit applies on each turn, so an eye straight above the origin comes down to 85 degrees
    // even on a sideways drag.
    elevation = std::clamp(elevation, -MaxElevation, MaxElevation);
    st_.Xviseur = r * std::cos(elevation) * std::cos(azimuth);
    st_.Yviseur = r * std::cos(elevation) * std::sin(azimuth);
    st_.Zviseur = toSingle(r * std::sin(elevation));
    // The direction is reset to look from the eye to the origin, replacing whatever it was. Z is
    // negated from the stored single-precision value, so the two match exactly.
    st_.Xdirection = -st_.Xviseur;
    st_.Ydirection = -st_.Yviseur;
    st_.Zdirection = -static_cast<double>(st_.Zviseur);
    host_.affviseur();
    host_.redrawDrag(true);
}

std::optional<QRectF> Gestures::magnifier() const
{
    if (!magnifierShown_)
        return std::nullopt;
    // Normalized because the mouse may be above or to the left of the first corner.
    return QRectF(QPointF(LoupeX0, LoupeY0), QPointF(LoupeXm, LoupeYm)).normalized();
}

void Gestures::paintOverlay(QPainter& p) const
{
    const std::optional<QRectF> r = magnifier();
    if (!r || r->width() == 0 || r->height() == 0)
        return;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, false);
    // Inverting the pixels keeps the outline visible over any background and
    // curve; the picture underneath is not changed, only what is shown.
    p.setCompositionMode(QPainter::RasterOp_NotDestination);
    // The inverting mode ignores the pen's colour; only its shape matters. Being cosmetic, it
    // stays one pixel wide although the painter works in twips.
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
