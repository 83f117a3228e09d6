/*
 * Moves the viewpoint on circles round the axes, at once or over timer ticks, and has the host
 * redraw it. A move reads the viewpoint as radius and angle with measure(), changes the angle,
 * writes it back with place() and then re-aims the viewing direction. Turns keep their start
 * radius, angle and viewpoint in members, which the ticks use until the turn ends and the
 * viewpoint is put back. The roll works on Rotadir instead.
 */
#include "mainwindow/motion.h"

#include "formula/number.h"
#include "plot/frame.h"

#include <QTimer>

#include <algorithm>
#include <cmath>
#include <string>

namespace kal {

namespace {

// Axis codes as CodeRotation counts them.
constexpr int Ox = 1, Oy = 2, Oz = 3;

// Polar angle of (u, v) from the u axis towards the v axis; 0 at the origin.
double polarAngle(double u, double v)
{
    // Both zeros are caught here because atan2 heeds the sign of a zero: atan2(0, -0.0) gives pi.
    if (u == 0 && v == 0)
        return 0;
    return std::atan2(v, u);
}

} // namespace

Rotations::Rotations(PlotState& st, MotionHost& host, QObject* parent)
    : QObject(parent), st_(st), host_(host)
{
    timer2_ = new QTimer(this);
    timer2_->setObjectName(QStringLiteral("Timer2"));
    timer2_->setInterval(500);
    connect(timer2_, &QTimer::timeout, this, &Rotations::turnTick);

    timer3_ = new QTimer(this);
    timer3_->setObjectName(QStringLiteral("Timer3"));
    timer3_->setInterval(1000);
    connect(timer3_, &QTimer::timeout, this, &Rotations::rollTick);
}

Rotations::~Rotations() = default;

bool Rotations::turning() const { return timer2_->isActive(); }
bool Rotations::rolling() const { return timer3_->isActive(); }

// u and v of the rotation plane of an axis: Oz (X, Y), Oy (X, Z), Ox (Y, Z).
void Rotations::measure(int axis, double& radius, double& angle) const
{
    double u = 0, v = 0;
    switch (axis) {
    case Oz: u = st_.Xviseur; v = st_.Yviseur; break;
    case Oy: u = st_.Xviseur; v = st_.Zviseur; break;
    case Ox: u = st_.Yviseur; v = st_.Zviseur; break;
    default: break;
    }
    // An unknown axis leaves u and v at 0, hence radius 0 and angle 0. For Oz, X = 0 and Y = 2
    // give radius 2 and angle pi/2.
    radius = std::sqrt(u * u + v * v);
    angle = polarAngle(u, v);
}

// Inverse of measure(). The coordinate along the axis itself is not touched, and angles beyond pi
// need no wrapping, since cos and sin are periodic.
void Rotations::place(int axis, double radius, double angle)
{
    const double u = radius * std::cos(angle);
    const double v = radius * std::sin(angle);
    switch (axis) {
    case Oz: st_.Xviseur = u; st_.Yviseur = v; break;
    case Oy: st_.Xviseur = u; st_.Zviseur = toSingle(v); break;
    case Ox: st_.Yviseur = u; st_.Zviseur = toSingle(v); break;
    default: break;
    }
}

void Rotations::lookAtOrigin()
{
    st_.Xdirection = -st_.Xviseur;
    st_.Ydirection = -st_.Yviseur;
    st_.Zdirection = -static_cast<double>(st_.Zviseur);
}

void Rotations::step(int axis, int sens)
{
    if (st_.traceRunning)
        return;
    // The saved viewpoint belongs to the full turn (it is restored when the
    // turn ends); a single step does not need it and leaves it alone.
    double radius = 0, start = 0;
    measure(axis, radius, start);
    // A positive sens lowers the angle: start 0 with sens 1 gives -Pi/36.
    const double angle = start - sens * StepAngle;
    place(axis, radius, angle);
    // A step about Oz keeps Zdirection, so a view not aimed at the origin keeps its vertical aim.
    if (axis == Oz) {
        st_.Xdirection = -st_.Xviseur;
        st_.Ydirection = -st_.Yviseur;
    } else {
        lookAtOrigin();
    }
    // The ticks of a running turn compute from these three values; overwriting them would shift
    // its circle and its end test.
    if (!turning()) {
        RayonRot = radius;
        AngleDepart = start;
        AngleRot = angle;
    }
    host_.affviseur();
    host_.redrawMoving();
}

void Rotations::startTurn(int axis, int sens)
{
    if (st_.traceRunning)
        return;
    // A turn started while another runs starts from the viewpoint the running
    // one started from, so that viewpoint is never lost.
    if (turning()) {
        timer2_->stop();
        st_.Xviseur = VueSauvX;
        st_.Yviseur = VueSauvY;
        st_.Zviseur = VueSauvZ;
        lookAtOrigin();
    }
    VueSauvX = st_.Xviseur;
    VueSauvY = st_.Yviseur;
    VueSauvZ = st_.Zviseur;
    // Measured once for the whole turn. The ticks place from this radius and never measure again,
    // so rounding does not build up in it.
    measure(axis, RayonRot, AngleDepart);
    // One step behind the start, so that the first step-by-step tick, which adds a step in the
    // direction of sens, lands on the start angle.
    AngleRot = AngleDepart - sens * StepAngle;
    if (axis == Oz)
        st_.PauseActive = false;
    // The sign holds the direction and the size holds the axis: -2 is Oy with sens -1.
    CodeRotation = static_cast<std::int16_t>(sens * axis);
    turnClock_.invalidate();
    timer2_->setInterval(turnDuration_ == StepByStep ? 500 : frameInterval_);
    timer2_->start();
}

void Rotations::tournicotiz(int mode, int sens)
{
    if (mode == 0)
        step(Oz, sens);
    else
        startTurn(Oz, sens);
}

void Rotations::tournicotiy(int mode, int sens)
{
    if (mode == 0)
        step(Oy, sens);
    else
        startTurn(Oy, sens);
}

void Rotations::tournicotix(int mode, int sens)
{
    if (mode == 0)
        step(Ox, sens);
    else
        startTurn(Ox, sens);
}

// Reached only when turnDuration_ is not StepByStep, so the divisor is above 0. With a duration of
// 12000 ms, 3000 ms elapsed give 0.25, and a late tick gives 1.
double Rotations::elapsedFraction(QElapsedTimer& clock) const
{
    if (!clock.isValid()) {
        clock.start();
        return 0;
    }
    return std::min(1.0, double(clock.elapsed()) / turnDuration_);
}

void Rotations::continuousTurnTick()
{
    st_.PauseActive = false;
    const int axis = std::abs(CodeRotation);
    const double part = elapsedFraction(turnClock_);
    if (part >= 1 || CodeRotation == 0 || axis > 3) {
        timer2_->stop();
        // The saved coordinates are copied back instead of placing a last angle, so the viewpoint
        // returns exactly, without the rounding of cos and sin.
        st_.Xviseur = VueSauvX;
        st_.Yviseur = VueSauvY;
        st_.Zviseur = VueSauvZ;
        lookAtOrigin();
        st_.PauseActive = true;
        host_.affviseur();
        host_.redrawSpace();
        return;
    }
    // CodeRotation -3 and part 0.25 give AngleDepart - pi/2 about Oz.
    AngleRot = AngleDepart + (CodeRotation > 0 ? 1 : -1) * FullTurn * part;
    place(axis, RayonRot, AngleRot);
    lookAtOrigin();
    host_.affviseur();
    st_.PauseActive = false;
    host_.redrawMoving();
}

void Rotations::turnTick()
{
    // In smooth mode a clock already started runs on during the trace, so the next tick drawn
    // jumps ahead to the elapsed time.
    if (st_.traceRunning)
        return;
    if (turnDuration_ != StepByStep) {
        continuousTurnTick();
        return;
    }
    st_.PauseActive = false;
    const int axis = std::abs(CodeRotation);
    if (CodeRotation != 0 && axis <= 3) {
        AngleRot += CodeRotation > 0 ? StepAngle : -StepAngle;
        place(axis, RayonRot, AngleRot);
        lookAtOrigin();
    }
    host_.affviseur();
    st_.PauseActive = false;
    host_.redrawMoving();
    // Stopped while it drew (Escape, Reset): it stays where it is.
    if (!turning())
        return;
    // Tested after drawing, and strictly: from AngleDepart 0 the ticks draw 0, 5, 10 degrees and
    // so on, and the turn ends once the angle has passed 360.
    if (AngleRot > AngleDepart + FullTurn || AngleRot < AngleDepart - FullTurn
        || CodeRotation == 0 || axis > 3) {
        timer2_->stop();
        st_.Xviseur = VueSauvX;
        st_.Yviseur = VueSauvY;
        st_.Zviseur = VueSauvZ;
        lookAtOrigin();
        st_.PauseActive = true;
        host_.affviseur();
        host_.redrawSpace();
    }
}

void Rotations::tournirot(int sens)
{
    st_.Rotadir = 0;
    // Selects the value that pressStep() changes in rollTick(), so it has to come before the first
    // tick.
    host_.chooseRotation();
    SensVision = static_cast<std::int16_t>(sens >= 0 ? 1 : -1);
    rollClock_.invalidate();
    timer3_->setInterval(turnDuration_ == StepByStep ? 1000 : frameInterval_);
    timer3_->start();
}

void Rotations::continuousRollTick()
{
    const double part = elapsedFraction(rollClock_);
    if (part >= 1) {
        timer3_->stop();
        st_.Rotadir = 0;
        host_.redrawSpace();
        host_.affviseur();
        return;
    }
    st_.Rotadir = SensVision * FullTurn * part;
    host_.redrawMoving();
    host_.affviseur();
}

void Rotations::rollTick()
{
    if (st_.traceRunning)
        return;
    if (turnDuration_ != StepByStep) {
        continuousRollTick();
        return;
    }
    host_.pressStep(SensVision == 1 ? 1 : -1);
    host_.affviseur();
    st_.Rotadir += SensVision * RollStep;
    // Forty RollStep increments make a FullTurn. The test follows pressStep(), so it also sees a
    // change made to Rotadir there.
    if (st_.Rotadir > FullTurn || st_.Rotadir < -FullTurn) {
        timer3_->stop();
        st_.Rotadir = 0;
        // The picture and the readout follow the value the roll ends with.
        host_.redrawSpace();
        host_.affviseur();
    } else {
        host_.redrawMoving();
        host_.affviseur();
    }
}

void Rotations::tournicotons(int axis, float a)
{
    if (st_.traceRunning)
        return;
    if (axis >= 0 && axis <= 2) {
        // Callers count the axes in the reverse order of the codes: 0 becomes 3, 2 becomes 1.
        const int code = axis == 0 ? Oz : axis == 1 ? Oy : Ox;
        double radius = 0, start = 0;
        measure(code, radius, start);
        place(code, radius, start + a);
        lookAtOrigin();
        if (!turning()) {
            RayonRot = radius;
            AngleDepart = start;
            AngleRot = start + a;
        }
    } else if (axis == 3) {
        st_.Rotadir += a;
    } else {
        return;
    }
    host_.affviseur();
    host_.redrawSpace();
}

void Rotations::button(int index)
{
    const int sens = index % 2 == 0 ? 1 : -1;
    switch (index) {
    case 0: case 1: tournicotiz(0, sens); break;
    case 2: case 3: tournicotiy(0, sens); break;
    case 4: case 5: tournicotix(0, sens); break;
    default: break;
    }
}

void Rotations::fullTurn(int item)
{
    if (item < 0 || item > 7 || st_.traceRunning)
        return;
    host_.setPointer(PointerShape::Busy);
    st_.PauseActive = false;
    const int sens = item % 2 == 0 ? 1 : -1;
    switch (item) {
    case 0: case 1: tournicotiz(1, sens); break;
    case 2: case 3: tournicotiy(1, sens); break;
    case 4: case 5: tournicotix(1, sens); break;
    case 6: case 7: tournirot(sens); break;
    default: break;
    }
    // The calls above only start a timer and return, so this is set before the first tick; a
    // turn's ticks clear it again.
    st_.PauseActive = true;
    host_.setPointer(PointerShape::Normal);
}

double Rotations::angleTextValue(const QString& text)
{
    // The number the answer starts with; too large is outside every range.
    const QByteArray b = text.trimmed().toLatin1();
    double v = 0;
    switch (readDecimal(std::string_view(b.constData(), std::size_t(b.size())), v,
                        DecimalEnd::Anything)) {
    case DecimalStatus::Ok: return v;
    // HUGE_VAL is infinite, so the isfinite test in askAngle() rejects it and the question is
    // asked again.
    case DecimalStatus::TooLarge: return HUGE_VAL;
    default: return 0;
    }
}

void Rotations::askAngle(int item)
{
    static const char* const titles[] = {
        "Autour de l'axe (zz')", "Autour de l'axe (yy')", "Autour de l'axe (xx')",
        "Rotation de la tête"};
    if (item < 0 || item > 3 || st_.traceRunning)
        return;
    const QString title = QString::fromUtf8(titles[item]);
    const QString prompt = QStringLiteral("valeur d'un angle en radian entre -pi et pi , svp");
    // Asked again after an answer out of range, the question says the range.
    const QString still = QStringLiteral("L'angle doit être entre -3.1416 et 3.1416.\n") + prompt;
    for (bool first = true;; first = false) {
        const std::optional<QString> answer =
            host_.inputText(first ? prompt : still, title, QString());
        // Cancelling gives 0, which passes the checks, so the loop ends and tournicotons() still
        // redraws with an unchanged angle.
        const double v = answer ? angleTextValue(*answer) : 0.0;
        // Checked in double first, so that narrowing a huge value never happens.
        if (std::isfinite(v) && std::fabs(v) <= 4.0) {
            const float angle = static_cast<float>(v);
            // Compared as float, so a typed 3.1416 equals AngleBound and is accepted, while 3.2
            // passes the coarse test above and fails here.
            if (angle >= -AngleBound && angle <= AngleBound) {
                tournicotons(item, angle);
                return;
            }
        }
    }
}

// Leaves the viewpoint and Rotadir where the last tick put them; turnTick() sees turning() false
// after its redraw and skips the restore.
void Rotations::stop()
{
    timer2_->stop();
    timer3_->stop();
    st_.PauseActive = true;
}

} // namespace kal
