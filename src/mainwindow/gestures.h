#pragma once
// The mouse on the drawing (not on a text label): magnifier drags, panning
// the plane frame, turning the space view by dragging, the wheel, the pop-up
// menus of the right and middle buttons; and the "ZOOM" computations.
//
// Positions are surface coordinates in twips (origin at the top-left corner
// of the drawing area, y downwards). The drawing area converts its mouse
// events and passes them here:
//   mousePressEvent   -> press(mouseInput)
//   mouseMoveEvent    -> move(mouseInput)   (also without a button)
//   mouseReleaseEvent -> release(mouseInput)
//   wheelEvent        -> wheel(mouseInput, angleDelta().y())
// and after painting the backing image calls paintOverlay(painter) with the
// painter's window in twips (or paints magnifier() itself).
// "ZOOM" menu items 0..3 ("+ 20%", "-  20%", "x 2", "/ 2") -> grossir(1..4).
//
// Gestures, by button and keys held:
//   plane, left + Alt           drag a magnifier rectangle; on release ask
//                               "Voulez-vous grossir la fenêtre dessinée?"
//   plane, right drag (no Shift) the same magnifier; a right click without
//                               moving still opens the "ZOOM" menu
//   plane, left + Ctrl, left + Shift, or left alone   move the frame; the
//                               picture follows the mouse (one picture per frame
//                               of the window)
//   space, left alone           turn the view about the origin as the mouse moves
//   right release, Shift or Alt alone  create a text label; otherwise "ZOOM" menu
//   middle release, Shift alone "Déjà tracé" menu; otherwise "PARAMETRER" menu
//   wheel                       "+ 20%" / "-  20%"; in the plane around the mouse
//   any move                    mouse readout (affsouris)
// Nothing that redraws runs while a trace is in progress.

#include "mainwindow/motion.h"
#include "plot/plotstate.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QPointF>
#include <QRectF>

#include <optional>

class QPainter;

namespace kal {

struct MouseInput {
    QPointF pos;                                  // twips on the drawing
    QPoint globalPos;                             // screen position (pop-up menus)
    Qt::MouseButton button = Qt::NoButton;        // the button pressed or released
    Qt::MouseButtons buttons = Qt::NoButton;      // buttons held (moves)
    Qt::KeyboardModifiers modifiers = Qt::NoModifier;
};

class Gestures {
public:
    Gestures(PlotState& st, MotionHost& host);

    void press(const MouseInput& e);
    void move(const MouseInput& e);
    void release(const MouseInput& e);
    // delta in eighths of a degree (120 = one notch); small deltas of touch
    // pads add up to whole notches.
    void wheel(const MouseInput& e, int delta);

    // Zoom: m = 0 into the magnifier rectangle (LoupeX0, LoupeY0)-(LoupeX1,
    // LoupeY1); 1 "+ 20%", 2 "-  20%", 3 "x 2", 4 "/ 2". Then reperevue,
    // affviseur and the redraw. A zero-width or zero-height rectangle, or a
    // result that is not finite, changes nothing.
    void grossir(int m);
    // The same as grossir(1) / grossir(2) in the plane, keeping the point at
    // (x, y) (twips) where it is; in space the same as grossir(m).
    void grossirAround(int m, double x, double y);
    // Moves the plane frame by the drag (x0, y0) -> (x1, y1), twips, and redraws.
    void redes(double x0, double y0, double x1, double y1);
    // Sets the rubber band to the rectangle (LoupeX0, LoupeY0)-(x, y).
    void dessineloupe(double x, double y);
    // Asks whether to zoom into the rectangle; Yes: grossir(0). The rectangle
    // goes away in both cases.
    void demandeloupe();

    // The magnifier rectangle shown above the picture, twips; none when no
    // magnifier drag or question is in progress.
    std::optional<QRectF> magnifier() const;
    // Draws the magnifier rectangle (dash-dot-dot outline, inverting the
    // pixels under it) with a painter whose window is in twips.
    void paintOverlay(QPainter& p) const;

    // Distance in twips the mouse must move with the right button held before
    // the click becomes a magnifier drag.
    void setDragThreshold(double twips) { dragThreshold_ = twips; }
    // Least time between two redraws while the plane frame is dragged (none
    // by default: the window draws one picture per frame).
    void setPanInterval(int ms) { panInterval_ = ms; }
    // Angle the view turns per twip of a space drag (radians).
    void setRadiansPerTwip(double r) { radiansPerTwip_ = r; }

    // Drag corners (single precision), as the magnifier left them.
    float LoupeX0 = 0, LoupeY0 = 0;
    float LoupeX1 = 0, LoupeY1 = 0;
    float LoupeXm = 0, LoupeYm = 0;

    enum class Drag { None, LeftMagnifier, RightPending, RightMagnifier, Pan, View };
    Drag drag() const { return drag_; }

private:
    void endMagnifier(double x, double y);
    void turnView(double dx, double dy);
    // Moves the plane frame by the drag since it last followed the mouse.
    void followPan(double x, double y);
    // redes, the picture drawn as a frame of the drag that goes on (suit) or
    // at once.
    void moveAxes(double x0, double y0, double x1, double y1, bool suit);
    bool tracing() const { return st_.traceRunning; }

    PlotState& st_;
    MotionHost& host_;
    Drag drag_ = Drag::None;
    bool magnifierShown_ = false;
    double lastX_ = 0, lastY_ = 0; // last position of a space drag
    int wheelRest_ = 0;                      // wheel delta not yet used
    double dragThreshold_ = 60;
    float panX_ = 0, panY_ = 0;      // where the pan drag was last drawn
    QElapsedTimer panClock_;
    int panInterval_ = 0;
    double radiansPerTwip_ = ProgramPi / 36 / 150; // 5 degrees per 10 pixels
};

} // namespace kal
