// Rotations of the space picture: steps, full turns, the roll and typed angles,
// driven through a window stand-in that records what it is asked to do.

#include "mainwindow/motion.h"
#include "plot/frame.h"
#include "plot/turn.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTimer>

#include <cmath>
#include <deque>
#include <vector>

using namespace kal;

namespace {

// A snapshot of the viewpoint and the roll at one call. z is a float because Zviseur is one, so an
// exact comparison sees the same rounding as the state.
struct Eye {
    double x, y;
    float z;
    double rotadir;
};

// Holds a reference to the same PlotState as the Rotations under test and copies values out of it
// at each call, so a test can check afterwards what the state was when a picture was asked for.
// The state has to be declared before the host and outlive it.
class RecordingHost : public MotionHost {
public:
    explicit RecordingHost(PlotState& st) : st_(st) {}

    void redrawSpace() override
    {
        // The methods that log here share one list, so the tests can check the order between
        // different calls and not just their number.
        calls.push_back("redessineEspace");
        pictures.push_back({st_.Xviseur, st_.Yviseur, st_.Zviseur, st_.Rotadir});
        // Filled together with pictures, so entry i tells whether the pause was active when
        // picture i was drawn.
        pauseAtRedraw.push_back(st_.PauseActive);
    }
    void redrawCleared() override { calls.push_back("redessine"); }
    void affviseur() override
    {
        calls.push_back("affviseur");
        readouts.push_back({st_.Xviseur, st_.Yviseur, st_.Zviseur, st_.Rotadir});
    }
    void affou() override { calls.push_back("affou"); }
    void affsouris(double, double) override {}
    void updateOverlay() override {}
    bool question(const QString&, const QString&) override { return false; }
    // Takes the scripted answers in order. An exhausted script gives the same nullopt as a
    // scripted cancel, so one question too many ends as a cancel instead of looping; the recorded
    // prompts still count it.
    std::optional<QString> inputText(const QString& prompt, const QString& title,
                                     const QString&) override
    {
        prompts.push_back(prompt);
        titles.push_back(title);
        if (answers.empty())
            return std::nullopt;
        std::optional<QString> a = answers.front();
        answers.pop_front();
        return a;
    }
    void popupMenu(PopupMenu, QPoint) override {}
    void placeLabel(double, double) override {}
    void setPointer(PointerShape p) override { pointers.push_back(p); }
    void chooseRotation() override { calls.push_back("choisitRotvi"); }
    // "+p" / "-p" with the step selected in List2 and "Rotvi" chosen.
    void pressStep(int sens) override
    {
        // Acts on the shared state without logging a call. With stepList2 at 1.0 a press turns by
        // 3.141592 / 36, about 0.0873 rad or 5 degrees; at the default 0 it changes nothing.
        st_.Rotadir += (sens > 0 ? 1 : -1) * stepList2 * 3.141592 / 36;
    }

    double stepList2 = 0;
    std::vector<std::string> calls;
    std::vector<Eye> pictures, readouts;
    std::vector<bool> pauseAtRedraw;
    std::vector<PointerShape> pointers;
    std::deque<std::optional<QString>> answers;
    QStringList prompts, titles;

private:
    PlotState& st_;
};

// Places the eye and makes it look at the origin, the direction being exactly the negated
// position. Rotadir keeps its value.
void setEye(PlotState& st, double x, double y, float z)
{
    st.Xviseur = x;
    st.Yviseur = y;
    st.Zviseur = z;
    st.Xdirection = -x;
    st.Ydirection = -y;
    st.Zdirection = -z;
}

// A button index with the eye before the step and the eye expected after it. The expected values
// are rounded to three decimals, hence the 1e-3 tolerance in the test.
struct StepCase {
    const char* name;
    int button;
    double x, y;
    float z;
    double ex, ey, ez;
};

class StepTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepTest, OneStepMovesTheEyeAndRedraws)
{
    const StepCase& c = GetParam();
    PlotState st;
    RecordingHost host(st);
    Rotations rot(st, host);
    setEye(st, c.x, c.y, c.z);
    const double zdirBefore = st.Zdirection;

    rot.button(c.button);

    EXPECT_NEAR(st.Xviseur, c.ex, 1e-3);
    EXPECT_NEAR(st.Yviseur, c.ey, 1e-3);
    EXPECT_NEAR(st.Zviseur, c.ez, 1e-3);
    // Exact on purpose: the direction has to be the negated new position, not a separately rotated
    // vector that is merely close.
    EXPECT_EQ(st.Xdirection, -st.Xviseur);
    EXPECT_EQ(st.Ydirection, -st.Yviseur);
    if (c.button < 2)
        EXPECT_EQ(st.Zdirection, zdirBefore); // about Oz the z of the direction stays
    else
        EXPECT_EQ(st.Zdirection, -static_cast<double>(st.Zviseur));
    // The readout comes before the picture, once each, and also when the eye lies on the axis and
    // does not move.
    EXPECT_EQ(host.calls, (std::vector<std::string>{"affviseur", "redessineEspace"}));
}

// Button 0 lowers the angle about Oz: from (-10, 0) it goes from 180 to 175 degrees, so x = 10 cos
// 175 = -9.962 and y = 10 sin 175 = 0.872. Button 1 raises it from 0 to 5 degrees, which gives the
// same y on the other side.
INSTANTIATE_TEST_SUITE_P(
    Buttons, StepTest,
    ::testing::Values(
        // The angle of (-10, 0) is pi, not 0: the eye goes up in y.
        StepCase{"Oz_plus_from_minus_ten", 0, -10, 0, 5, -9.962, 0.872, 5},
        StepCase{"Oz_minus", 1, 10, 0, 5, 9.962, 0.872, 5},
        StepCase{"Oy_plus", 2, 10, 3, 0, 9.962, 3, -0.872},
        StepCase{"Ox_minus", 5, 1, 10, 0, 1, 9.962, 0.872},
        // An eye on the rotation axis stays where it is.
        StepCase{"on_the_axis", 0, 0, 0, 5, 0, 0, 5}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rotations, ZviseurKeepsSinglePrecision)
{
    PlotState st;
    RecordingHost host(st);
    Rotations rot(st, host);
    setEye(st, 10, 3, 0);
    rot.button(2); // about Oy: z := 10 sin(-5 degrees), stored as a float
    const double v = 10 * std::sin(-3.141592 / 36);
    EXPECT_EQ(st.Zviseur, static_cast<float>(v));
    // Proves that the value is not exact in single precision; without this the equality above
    // would also hold for a z kept as a double.
    EXPECT_NE(static_cast<double>(st.Zviseur), v);
}

// Ticks Timer2 by hand until it stops; returns the number of ticks.
int runFullTurn(Rotations& rot)
{
    // The limit of 200 is well above the 73 or 74 ticks of a turn, so a turn that fails to end
    // makes the caller's checks fail instead of blocking the run.
    int ticks = 0;
    while (rot.turning() && ticks < 200) {
        rot.turnTick();
        ++ticks;
    }
    return ticks;
}

TEST(Rotations, FullTurnAboutOxReturnsToItsStart)
{
    PlotState st;
    RecordingHost host(st);
    Rotations rot(st, host);
    setEye(st, 3, 4, 5);
    // A pause is set so that the check inside the loop means something: PauseActive has to be off
    // while each tick draws, although it is on before the first tick and after the last.
    st.Pause = 50;

    rot.fullTurn(5); // "D'axe (Ox) sens -"
    EXPECT_TRUE(rot.turning());
    EXPECT_EQ(rot.timer2()->interval(), 500);
    EXPECT_EQ(rot.codeRotation(), -1);
    EXPECT_TRUE(st.PauseActive); // the menu sets it back at once
    EXPECT_EQ(host.pointers, (std::vector<PointerShape>{PointerShape::Busy, PointerShape::Normal}));

    const int ticks = runFullTurn(rot);
    ASSERT_FALSE(rot.turning());
    // Picture 0 shows the start angle and picture 72 lies 72 steps of 5 degrees further, which
    // makes 73 ticks for a whole turn; one tick more is accepted.
    EXPECT_TRUE(ticks == 73 || ticks == 74) << ticks;
    // One picture per tick, then the start picture again.
    ASSERT_EQ(static_cast<int>(host.pictures.size()), ticks + 1);

    // The eye (3, 4, 5) turns in the (y, z) plane: x stays 3, the radius is sqrt(16 + 25) =
    // sqrt(41), and the start angle is atan2(5, 4), about 0.896 rad.
    const double start = std::atan2(5.0, 4.0);
    for (int i = 0; i < ticks; ++i) {
        const Eye& e = host.pictures[i];
        EXPECT_EQ(e.x, 3);
        // Item 5 lowers the angle at each tick, whereas step button 5 raises it. The two
        // numberings do not share a sense of rotation.
        const double angle = start - i * 3.141592 / 36;
        EXPECT_NEAR(e.y, std::sqrt(41.0) * std::cos(angle), 1e-5) << i;
        EXPECT_NEAR(e.z, std::sqrt(41.0) * std::sin(angle), 1e-5) << i;
        EXPECT_FALSE(host.pauseAtRedraw[i]) << "a full-turn picture never waits";
    }
    const Eye& last = host.pictures.back();
    EXPECT_EQ(last.x, 3);
    // Exact, unlike the pictures before: the turn ends by putting the saved start back, not by
    // computing a position after 360 degrees, which would differ by rounding.
    EXPECT_EQ(last.y, 4);
    EXPECT_EQ(last.z, 5.0f);
    EXPECT_EQ(st.Ydirection, -4);
    EXPECT_EQ(st.Zdirection, -5);
    EXPECT_TRUE(st.PauseActive);
}

TEST(Rotations, FullTurnRunsOnItsTimer)
{
    PlotState st;
    RecordingHost host(st);
    Rotations rot(st, host);
    setEye(st, 10, 0, 5);
    rot.timer2()->setInterval(1);
    rot.tournicotiz(1, 1);
    // Starting a turn can set the timer's interval, as the 500 ms in the test above shows, so the
    // short interval is set again after the start.
    rot.timer2()->setInterval(1);
    QEventLoop loop;
    QTimer poll;
    // The turn is watched by polling, and the loop is left once the turn has stopped by its own
    // timer.
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!rot.turning())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // never hangs
    loop.exec();
    EXPECT_FALSE(rot.turning());
    // At least 73 ticks plus the start picture drawn at the end.
    EXPECT_GE(host.pictures.size(), 74u);
    EXPECT_EQ(st.Xviseur, 10);
    EXPECT_EQ(st.Yviseur, 0);
}

TEST(Rotations, TickDuringATraceIsSkipped)
{
    PlotState st;
    RecordingHost host(st);
    Rotations rot(st, host);
    setEye(st, 10, 0, 5);
    rot.tournicotiz(1, 1);
    st.traceRunning = true;
    // While a trace runs, both a tick and a step button are dropped without a picture. The turn is
    // not cancelled: the next tick after the trace draws as usual.
    rot.turnTick();
    rot.button(0);
    EXPECT_TRUE(host.pictures.empty());
    st.traceRunning = false;
    rot.turnTick();
    EXPECT_EQ(host.pictures.size(), 1u);
}

TEST(Rotations, StartingATurnDuringATurnKeepsTheFirstStart)
{
    PlotState st;
    RecordingHost host(st);
    Rotations rot(st, host);
    setEye(st, 10, 0, 5);
    rot.tournicotiz(1, 1);
    for (int i = 0; i < 10; ++i)
        rot.turnTick();
    // The second turn starts when the eye has already left (10, 0, 5). If it saved its own start,
    // the end would bring the eye back to that halfway point.
    rot.tournicotiy(1, -1);
    runFullTurn(rot);
    EXPECT_NEAR(st.Xviseur, 10, 1e-12);
    EXPECT_NEAR(st.Yviseur, 0, 1e-12);
    EXPECT_EQ(st.Zviseur, 5.0f);
}

struct RollCase {
    const char* name;
    double step;
    int sens;
    int ticks;
};

class RollTest : public ::testing::TestWithParam<RollCase> {};

// A roll tick adds two amounts: the step chosen in the list and a fixed 3.141592 / 20, or 9
// degrees. With no step, 40 ticks of 9 degrees make the turn. With step 1 a tick is 14 degrees: 25
// ticks give 350, so the 26th, at 364, ends it.
TEST_P(RollTest, StopsAtTheTickThatPassesAFullTurn)
{
    const RollCase& c = GetParam();
    PlotState st;
    RecordingHost host(st);
    host.stepList2 = c.step;
    Rotations rot(st, host);
    // An earlier roll angle, to show that the roll starts from 0 and does not add to what was
    // there.
    st.Rotadir = 1.5;

    rot.fullTurn(c.sens > 0 ? 6 : 7);
    EXPECT_EQ(st.Rotadir, 0);
    EXPECT_EQ(host.calls.front(), "choisitRotvi");
    EXPECT_TRUE(rot.rolling());
    EXPECT_EQ(rot.timer3()->interval(), 1000);

    int ticks = 0;
    while (rot.rolling() && ticks < 100) {
        rot.rollTick();
        ++ticks;
    }
    EXPECT_EQ(ticks, c.ticks);
    EXPECT_EQ(st.Rotadir, 0);
    // The readout shows the value the roll ends with.
    EXPECT_EQ(host.readouts.back().rotadir, 0);
    ASSERT_GE(host.readouts.size(), 2u);
    const double perTick = c.sens * (c.step * 3.141592 / 36 + 3.141592 / 20);
    // The first picture of a step-by-step roll is already one tick on, unlike a turn, whose first
    // picture is the start viewpoint.
    EXPECT_NEAR(host.pictures.front().rotadir, perTick, 1e-12);
}

INSTANTIATE_TEST_SUITE_P(
    Steps, RollTest,
    ::testing::Values(RollCase{"no_step", 0, 1, 40}, RollCase{"no_step_backwards", 0, -1, 40},
                      RollCase{"step_one", 1.0, 1, 26}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rotations, ResetStopsBothAnimations)
{
    PlotState st;
    RecordingHost host(st);
    Rotations rot(st, host);
    rot.tournicotix(1, 1);
    rot.tournirot(1);
    // Cleared by hand so that the last check can only pass if stop() itself sets the pause active
    // again.
    st.PauseActive = false;
    rot.stop();
    EXPECT_FALSE(rot.turning());
    EXPECT_FALSE(rot.rolling());
    EXPECT_TRUE(st.PauseActive);
}

// The scripted answers, the number of questions they should lead to, and the resulting roll angle
// as a float.
struct AngleCase {
    const char* name;
    std::vector<std::optional<QString>> answers;
    int asks;
    float rotadir;
};

class AngleTest : public ::testing::TestWithParam<AngleCase> {};

TEST_P(AngleTest, AskedUntilInRange)
{
    const AngleCase& c = GetParam();
    PlotState st;
    RecordingHost host(st);
    host.answers.assign(c.answers.begin(), c.answers.end());
    Rotations rot(st, host);

    rot.askAngle(3); // "Rotation de la tête": Rotadir += angle

    EXPECT_EQ(host.prompts.size(), static_cast<qsizetype>(c.asks));
    for (const QString& t : host.titles)
        EXPECT_EQ(t, QString::fromUtf8("Rotation de la tête"));
    EXPECT_EQ(host.prompts.front(), "valeur d'un angle en radian entre -pi et pi , svp");
    // The typed angle goes through single precision: 3.1416 ends up as the float 3.1416f widened
    // to double, not as the double 3.1416.
    EXPECT_EQ(st.Rotadir, static_cast<double>(c.rotadir));
    EXPECT_EQ(host.pictures.size(), 1u); // even a zero angle redraws
}

// Text that gives no number counts as 0 and is not asked again, while a number out of range is.
// The limit lies a little beyond pi: 3.1416 is accepted in both signs, -3.1417 is refused.
INSTANTIATE_TEST_SUITE_P(
    Answers, AngleTest,
    ::testing::Values(
        AngleCase{"four_is_asked_again", {"4", "3.1416"}, 2, 3.1416f},
        AngleCase{"empty_is_zero", {""}, 1, 0.0f},
        AngleCase{"cancel_is_zero", {std::nullopt}, 1, 0.0f},
        AngleCase{"not_a_number_is_zero", {"abc"}, 1, 0.0f},
        AngleCase{"leading_number_is_read", {" 0.5 rad"}, 1, 0.5f},
        AngleCase{"huge_and_just_outside_asked_again", {"1e400", "-3.1417", "-3.1416"}, 3,
                  -3.1416f},
        AngleCase{"infinity_text_is_zero", {"inf"}, 1, 0.0f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Rotations, TypedAngleTurnsTheEyeForward)
{
    PlotState st;
    RecordingHost host(st);
    host.answers = {QString("1")};
    Rotations rot(st, host);
    setEye(st, 10, 0, 5);
    rot.askAngle(0);
    EXPECT_EQ(host.titles, QStringList{"Autour de l'axe (zz')"});
    // A typed angle of 1 rad raises the angle about Oz, giving about (5.403, 8.415), whereas step
    // button 0 lowers it.
    EXPECT_NEAR(st.Xviseur, 10 * std::cos(1.0), 1e-12);
    EXPECT_NEAR(st.Yviseur, 10 * std::sin(1.0), 1e-12);
    EXPECT_EQ(st.Zviseur, 5.0f);
    EXPECT_EQ(st.Zdirection, -5);
    EXPECT_EQ(host.calls, (std::vector<std::string>{"affviseur", "redessineEspace"}));
}

} // namespace

// The animations at the display's rate: a short duration and a fast frame
// rate, the timer left to run; what is checked is which pictures come, not
// when.
struct SmoothCase {
    const char* name;
    int item; // "Tour complet" item
};

class SmoothTest : public ::testing::TestWithParam<SmoothCase> {};

TEST_P(SmoothTest, FirstAndLastPicturesAreTheStartAndEndViewpoints)
{
    PlotState st;
    RecordingHost host(st);
    Rotations rot(st, host);
    setEye(st, 3, 4, 5);
    st.Rotadir = 0.25;
    // Sixty milliseconds for the whole animation with a frame each millisecond leaves time for
    // several pictures and keeps the test short.
    rot.setTurnDuration(60);
    rot.setFrameInterval(1);
    rot.fullTurn(GetParam().item);
    // Items 6 and 7 are the rolls, run by timer3; the lower items are turns of the eye, run by
    // timer2.
    const bool roll = GetParam().item >= 6;
    QTimer* timer = roll ? rot.timer3() : rot.timer2();
    EXPECT_EQ(timer->interval(), 1);
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!timer->isActive())
            loop.quit();
    });
    poll.start(1);
    QTimer::singleShot(20000, &loop, &QEventLoop::quit); // never hangs
    loop.exec();
    ASSERT_FALSE(timer->isActive());
    // The first and last pictures are checked on their own, so a third is needed for the loop
    // below to check anything.
    ASSERT_GE(host.pictures.size(), 3u);

    const Eye& first = host.pictures.front();
    const Eye& last = host.pictures.back();
    if (roll) {
        EXPECT_EQ(first.rotadir, 0);
        EXPECT_EQ(last.rotadir, 0);
        EXPECT_EQ(st.Rotadir, 0);
    } else {
        EXPECT_EQ(first.x, 3);
        // The first picture is computed from the start angle and may differ by rounding; the last
        // is the saved start and is compared exactly.
        EXPECT_NEAR(first.y, 4, 1e-12);
        EXPECT_NEAR(first.z, 5, 1e-6);
        EXPECT_EQ(last.x, 3);
        EXPECT_EQ(last.y, 4);
        EXPECT_EQ(last.z, 5.0f);
        EXPECT_TRUE(st.PauseActive);
    }
    // In between, the angle only moves on in the sense of the turn, and less
    // than a whole turn.
    const int sens = GetParam().item % 2 == 0 ? 1 : -1;
    double before = roll ? 0 : std::atan2(5.0, 4.0);
    double total = 0;
    for (std::size_t i = 1; i + 1 < host.pictures.size(); ++i) {
        const Eye& e = host.pictures[i];
        // The turn angle is read in the (y, z) plane, which fits items 4 and 5 about Ox. A case
        // about another axis would need its own plane here.
        const double a = roll ? e.rotadir : std::atan2(double(e.z), e.y);
        // Multiplied by the sense, so that progress is positive for both directions.
        double d = (a - before) * sens;
        // atan2 jumps from pi to -pi. Going from 3.1 to -3.1 gives d = -6.2, and adding a turn
        // makes it the real advance of about 0.083. The roll angle is read directly and has no
        // such jump.
        if (!roll && d < -3.141592)
            d += 2 * 3.141592;
        // The small negative margin allows for the rounding of z to a float.
        EXPECT_GE(d, -1e-6) << i;
        total += d;
        before = a;
        EXPECT_EQ(e.x, roll ? 3 : 3) << i;
    }
    EXPECT_LT(total, 2 * 3.141592);
}

INSTANTIATE_TEST_SUITE_P(Animations, SmoothTest,
                         ::testing::Values(SmoothCase{"turn_ox_plus", 4},
                                           SmoothCase{"turn_ox_minus", 5},
                                           SmoothCase{"roll_plus", 6}, SmoothCase{"roll_minus", 7}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Rotations, StepByStepKeepsItsPaceWhateverWasChosenBefore)
{
    PlotState st;
    RecordingHost host(st);
    Rotations rot(st, host);
    setEye(st, 3, 4, 5);
    // A smooth duration is chosen first, so that step by step has to bring back both timers' own
    // intervals, not just keep the defaults.
    rot.setTurnDuration(4000);
    rot.setTurnDuration(Rotations::StepByStep);
    rot.fullTurn(5);
    EXPECT_EQ(rot.timer2()->interval(), 500);
    const int ticks = runFullTurn(rot);
    EXPECT_TRUE(ticks == 73 || ticks == 74) << ticks;
    rot.fullTurn(6);
    EXPECT_EQ(rot.timer3()->interval(), 1000);
}

TEST(Rotations, AStepByStepTurnStoppedWhileItDrawsItsLastPictureStaysThere)
{
    // A stop (Escape, Reset) that comes while the last tick draws: the turn
    // does not go back to its start afterwards.
    struct Stopping : RecordingHost {
        using RecordingHost::RecordingHost;
        Rotations* r = nullptr;
        void redrawSpace() override
        {
            // The picture is recorded before the stop, so the tick that is interrupted still
            // counts in pictures.
            RecordingHost::redrawSpace();
            // True once the summed angle has passed a whole turn from the start, which is the
            // moment the turn would otherwise go back to its start.
            if (r->angleRot() > r->angleDepart() + Rotations::FullTurn)
                r->stop();
        }
    };
    PlotState st;
    Stopping host(st);
    Rotations rot(st, host);
    // Set after construction because Rotations needs the host first; it must be set before the
    // first tick, since redrawSpace uses it unchecked.
    host.r = &rot;
    setEye(st, 10, 0, 5);
    rot.tournicotiz(1, 1);
    const int ticks = runFullTurn(rot);
    EXPECT_FALSE(rot.turning());
    // One picture per tick and no more: the extra start picture of a turn that ends normally is
    // not drawn.
    EXPECT_EQ(int(host.pictures.size()), ticks);
    EXPECT_NEAR(std::atan2(st.Yviseur, st.Xviseur), rot.angleRot() - Rotations::FullTurn, 1e-5);
    // The start has y exactly 0, so any other value shows that the saved start was not put back.
    EXPECT_NE(st.Yviseur, 0);
}

namespace {

// The frames of an exported turn are the window's full turn, tick for tick:
// frame k is what tick k + 1 draws, the last frame what the turn draws when
// it ends.
TEST(Rotations, AnExportedTurnHasTheViewpointsOfTheWindowsTicks)
{
    const struct {
        int item; // "Tour complet" item
        const char* turn;
    } cases[] = {{0, "oz+"}, {1, "oz-"}, {3, "oy-"}, {4, "ox+"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.turn);
        PlotState st;
        RecordingHost host(st);
        Rotations rot(st, host);
        setEye(st, -10, 3, 5);
        rot.fullTurn(c.item);
        const int ticks = runFullTurn(rot);
        ASSERT_GE(ticks, 73);

        // The export works on its own state, set to the same start, so nothing of the window's
        // turn can carry over into its frames.
        PlotState s;
        setEye(s, -10, 3, 5);
        const TurnPlan plan = *turnFromName(QLatin1String(c.turn));
        TurnViews views(s, plan);
        ASSERT_EQ(plan.frameCount(), 73);
        for (int k = 0; k < plan.frameCount(); ++k) {
            views.place(k);
            // Frames below plan.steps match the window's ticks by index. The final one is matched
            // with the last picture, the restored start, since the tick pictures near the end are
            // computed positions that can differ from it by rounding.
            const Eye& e = k < plan.steps ? host.pictures[std::size_t(k)] : host.pictures.back();
            // Compared without tolerance: the export has to reach each angle with the same
            // arithmetic and rounding as the ticks. A change to how either side sums its steps
            // shows up here.
            EXPECT_EQ(s.Xviseur, e.x) << k;
            EXPECT_EQ(s.Yviseur, e.y) << k;
            EXPECT_EQ(s.Zviseur, e.z) << k;
        }
        // The window's direction after its turn is the frames' one.
        EXPECT_EQ(s.Xdirection, st.Xdirection);
        EXPECT_EQ(s.Zdirection, st.Zdirection);
    }
}

} // namespace
