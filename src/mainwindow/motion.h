#pragma once
// Turning the space picture: one 5-degree step about Ox, Oy or Oz, the
// continuous full turn (Timer2), the roll about the viewing direction
// (Timer3) and the rotation by a typed angle. Everything here changes the
// viewpoint in the plot state and asks the main window, through MotionHost,
// to redraw and to refresh its readouts.
//
// MotionHost is also the window side of the mouse gestures (gestures.h).

#include "plot/plotstate.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPoint>
#include <QString>

#include <optional>

class QTimer;

namespace kal {

// Mouse pointer shapes the gestures and the rotations ask for.
enum class PointerShape { Normal, Busy, Cross, Move };

// Pop-up menus opened by mouse releases on the drawing.
enum class PopupMenu {
    Zoom,        // "ZOOM" (mnuzo)
    Parameters,  // "PARAMETRER"
    DejaTrace    // "Déjà tracé"
};

// What the main window provides to the rotations and the mouse gestures.
class MotionHost {
public:
    virtual ~MotionHost() = default;

    // The space redraw of the "O&K" button: Support := the main window, busy
    // pointer, clear, reperevue, axes (repere), every remembered curve
    // (retracer(0)), window enabled, normal pointer.
    virtual void redrawSpace() = 0;
    // The same redraw as one step of a motion that goes on (a rotation
    // step, a tick of an animation, a drag of the view): drawn faster,
    // without antialiasing; the window draws the picture again antialiased
    // once no step followed for a moment, or at motionEnded().
    virtual void redrawMoving() { redrawSpace(); }
    // The motion ended (the drag was released): a picture left without
    // antialiasing is drawn again now.
    virtual void motionEnded() {}
    // The picture of a drag that goes on (space: the view turned, else the
    // plane frame moved). Drawn at once here; the window draws it at its next
    // frame, so that moves coming faster than frames make one picture.
    virtual void redrawDrag(bool space)
    {
        if (space)
            redrawMoving();
        else
            redrawCleared();
    }

    // Clear the surface, draw the axes (the frame is computed first) and every
    // remembered curve in the current frame and viewpoint, busy pointer while
    // it runs. Used after a zoom and a pan, in both modes. The caller has
    // already run reperevue and affviseur where needed.
    virtual void redrawCleared() = 0;

    // Readouts: viewpoint (Label3) and ranges (Label2 / Label4).
    virtual void affviseur() = 0;
    virtual void affou() = 0;
    // Mouse readout and bubble for a mouse position on the drawing, twips.
    virtual void affsouris(double x, double y) = 0;

    // The magnifier rectangle changed (appeared, moved or went away): repaint
    // the overlay above the picture. Curve pixels are never touched.
    virtual void updateOverlay() = 0;

    // Yes/No message box, No being the default button; true for Yes.
    virtual bool question(const QString& text, const QString& title) = 0;
    // One-line input dialog; std::nullopt when cancelled.
    virtual std::optional<QString> inputText(const QString& prompt, const QString& title,
                                             const QString& fallback) = 0;

    // Opens a pop-up menu at a global screen position.
    virtual void popupMenu(PopupMenu which, QPoint globalPos) = 0;
    // Creates a text label at a position of the drawing, twips (Shift + right
    // click).
    virtual void placeLabel(double x, double y) = 0;

    virtual void setPointer(PointerShape p) = 0;

    // Space panel: select the option "Rotvi" (ChoixPas := 6).
    virtual void chooseRotation() = 0;
    // Space panel: press "+p" (sens > 0) or "-p" (sens < 0); the window
    // applies the step selected in List2 to the value chosen by ChoixPas and
    // refreshes the viewpoint readout.
    virtual void pressStep(int sens) = 0;
};

// The rotations of the space picture and their two timers.
//
// How the window calls it:
//   Command5(i), i = 0..5 ("[Oz+" ... "[Ox-")  -> button(i)
//   "Tour complet" item i = 0..7 (mnuroti)     -> fullTurn(i)
//   "D'un certain angle..." item i = 0..3       -> askAngle(i)
//   both "Reset" buttons                        -> stop() (PauseActive := true,
//                                                  then the window reloads and redraws)
// Timer2 and Timer3 are owned here and tick turnTick() and rollTick(). Step
// by step (turnDuration() == StepByStep) they tick every 500 ms and 1000 ms and
// each tick moves 5 and 9 degrees. Otherwise they tick at the display's rate
// (frameInterval()) and each tick draws the angle the time elapsed since the
// start gives, so that a whole turn or roll lasts turnDuration() ms: the first
// picture is the start viewpoint, the last the end viewpoint (the start one
// again for a full turn, Rotadir back to 0 for the roll).
// A tick that arrives while a trace runs (PlotState::traceRunning, possible
// while a trace waits at a marked point) is skipped; the timer ticks again
// later. Steps and typed angles are ignored while a trace runs.
class Rotations : public QObject {
    Q_OBJECT
public:
    // pi as the rotations take it, one step (5 degrees), a full turn, the roll
    // per tick (9 degrees) and the bound of a typed angle.
    static constexpr double Pi = ProgramPi;
    static constexpr double StepAngle = Pi / 36;
    static constexpr double FullTurn = 2 * ProgramPi;
    static constexpr double RollStep = Pi / 20;
    static constexpr float AngleBound = 3.1416f;
    // The duration that means "pas à pas".
    static constexpr int StepByStep = 0;

    Rotations(PlotState& st, MotionHost& host, QObject* parent = nullptr);
    ~Rotations() override;

    // mode 0: one step; mode 1: start the continuous full turn. sens +1 / -1.
    void tournicotiz(int mode, int sens);
    void tournicotiy(int mode, int sens);
    void tournicotix(int mode, int sens);
    // Starts the roll animation about the viewing direction.
    void tournirot(int sens);
    // Rotation by angle a (radians): axe 0 Oz, 1 Oy, 2 Ox, 3 roll (Rotadir).
    void tournicotons(int axis, float a);

    // Command5(i): one step about Oz, Oz, Oy, Oy, Ox, Ox with sens +, -, ...
    void button(int index);
    // "Tour complet" item 0..7: full turns about Oz, Oy, Ox (+, -), roll (+, -).
    void fullTurn(int item);
    // "D'un certain angle entre -pi et pi" item 0..3: asks the angle until it
    // lies in [-3.1416, 3.1416] and calls tournicotons(item, angle). A
    // cancelled dialog counts as the empty answer (angle 0).
    void askAngle(int item);

    // Stops both animations (the "Reset" buttons) and sets PauseActive.
    void stop();

    // Duration of a whole turn or roll at the display's rate, ms, or StepByStep
    // (the default). A change applies to the animations started afterwards.
    void setTurnDuration(int ms) { turnDuration_ = ms > 0 ? ms : StepByStep; }
    int turnDuration() const { return turnDuration_; }
    // Least time between two pictures of a smooth animation (one display
    // refresh), ms.
    void setFrameInterval(int ms) { frameInterval_ = ms > 0 ? ms : 0; }
    int frameInterval() const { return frameInterval_; }

    bool turning() const;   // Timer2 running
    bool rolling() const; // Timer3 running
    QTimer* timer2() const { return timer2_; }
    QTimer* timer3() const { return timer3_; }

    // The values of the running rotation (for readouts and tests).
    double vueSauvX() const { return VueSauvX; }
    double vueSauvY() const { return VueSauvY; }
    float vueSauvZ() const { return VueSauvZ; }
    double rayonRot() const { return RayonRot; }
    double angleDepart() const { return AngleDepart; }
    double angleRot() const { return AngleRot; }
    std::int16_t codeRotation() const { return CodeRotation; }
    std::int16_t sensVision() const { return SensVision; }

    // Numeric value of a typed answer: the leading number with "." as the
    // decimal separator, 0 when there is none. Not narrowed.
    static double angleTextValue(const QString& text);

public slots:
    void turnTick();   // one Timer2 tick
    void rollTick(); // one Timer3 tick

private:
    // axis: 1 Ox, 2 Oy, 3 Oz
    void step(int axis, int sens);
    void startTurn(int axis, int sens);
    void measure(int axis, double& radius, double& angle) const;
    void place(int axis, double radius, double angle);
    void lookAtOrigin();
    // The share of the smooth animation's duration elapsed, 0 at its first
    // picture, at most 1.
    double elapsedFraction(QElapsedTimer& clock) const;
    void continuousTurnTick();
    void continuousRollTick();

    PlotState& st_;
    MotionHost& host_;
    QTimer* timer2_ = nullptr;
    QTimer* timer3_ = nullptr;

    double VueSauvX = 0, VueSauvY = 0;
    float VueSauvZ = 0;
    double RayonRot = 0;
    double AngleDepart = 0;
    double AngleRot = 0;
    std::int16_t CodeRotation = 0;
    std::int16_t SensVision = 1;

    int turnDuration_ = StepByStep;
    int frameInterval_ = 16;
    // Started at the first picture of a smooth turn, of a smooth roll.
    QElapsedTimer turnClock_, rollClock_;
};

} // namespace kal
