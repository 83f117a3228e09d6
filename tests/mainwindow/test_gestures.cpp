// Mouse gestures on the drawing and the zoom computations, driven with mouse
// events in twips through a window stand-in that records what it is asked.

#include "mainwindow/gestures.h"
#include "platform/quiethost.h"
#include "plot/frame.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include <cmath>
#include <vector>

using namespace kal;

namespace {

// Stands in for the window while gestures are fed to a Gestures object: each call it gets is
// counted or stored, so a test drives g, then reads the host and the shared PlotState. The redraw
// calls also recompute the scales from the frame, which a second gesture in the same test needs to
// turn twips into units. Without that, a pan after a zoom would be measured with the old scales.
// Questions are answered at once from answerYes, so no dialog blocks a test.
class RecordingHost : public MotionHost {
public:
    explicit RecordingHost(PlotState& st) : st_(st), quiet_(&st, false) {}

    // The window recomputes the frame when it redraws; so does the stand-in,
    // for a window of 10000 by 8000 twips.
    void redrawSpace() override
    {
        ++spaceRedraws;
        controlfenetre(st_, quiet_, {10000, 8000});
    }
    void redrawCleared() override
    {
        ++redraws;
        controlfenetre(st_, quiet_, {10000, 8000});
    }
    void affviseur() override { ++viewpointReadouts; }
    void affou() override {}
    void affsouris(double x, double y) override { mouse.emplace_back(x, y); }
    void updateOverlay() override { ++overlayUpdates; }
    bool question(const QString& text, const QString& title) override
    {
        // Text and title are joined with a bar, so one string comparison checks both.
        questions.push_back(text + "|" + title);
        // The rectangle is read while the question is open, because Gestures drops it once the
        // answer is in. A host whose gestures pointer is unset records nullopt.
        magnifierDuringQuestion = gestures ? gestures->magnifier() : std::nullopt;
        return answerYes;
    }
    std::optional<QString> inputText(const QString&, const QString&, const QString&) override
    {
        return std::nullopt;
    }
    void popupMenu(PopupMenu which, QPoint at) override
    {
        menus.push_back(which);
        // Just the position of the latest menu is kept, while menus keeps them all in order.
        menuAt = at;
    }
    void placeLabel(double x, double y) override { labels.emplace_back(x, y); }
    void setPointer(PointerShape p) override { pointer = p; }
    void chooseRotation() override {}
    void pressStep(int) override {}

    bool answerYes = true;
    // Set by the plane fixture after both objects exist, since Gestures itself needs the host at
    // construction. It stays null in the space fixture and in the overlay test.
    const Gestures* gestures = nullptr;
    int spaceRedraws = 0, redraws = 0, viewpointReadouts = 0, overlayUpdates = 0;
    QStringList questions;
    std::optional<QRectF> magnifierDuringQuestion;
    std::vector<PopupMenu> menus;
    QPoint menuAt;
    std::vector<std::pair<double, double>> labels, mouse;
    PointerShape pointer = PointerShape::Normal;

private:
    // Held by reference: the PlotState must outlive the host, which is why the fixtures declare st
    // first.
    PlotState& st_;
    QuietHost quiet_;
};

// A plane picture in a window of 10000 by 8000 twips with the frame -10..10:
// 420 twips per unit along x, 360 along y, origin at (4300, 3650).
struct PlaneFixture : ::testing::Test {
    PlotState st;
    RecordingHost host{st};
    Gestures g{st, host};

    void SetUp() override
    {
        st.setSpaceMode(false);
        QuietHost quiet(&st, false);
        // The scales exist only once the frame has been computed for a window size. A failed
        // assertion here stops the test before it compares meaningless positions.
        ASSERT_TRUE(controlfenetre(st, quiet, {10000, 8000}));
        ASSERT_EQ(st.EchelleX, 420);
        ASSERT_EQ(st.EchelleY, 360);
        host.gestures = &g;
    }

    // Builds an event from a position in twips. The screen position is in pixels at 15 twips each,
    // cut to whole numbers: 3010 gives 200. The same button serves as the one that changed and the
    // one held, so a move built with NoButton reports nothing held.
    static MouseInput ev(double x, double y, Qt::MouseButton b,
                              Qt::KeyboardModifiers k = Qt::NoModifier)
    {
        MouseInput e;
        e.pos = {x, y};
        e.globalPos = QPoint(int(x / 15), int(y / 15));
        e.button = b;
        e.buttons = b;
        e.modifiers = k;
        return e;
    }

    // Presses, moves through the midpoint, moves to the end and releases there. The moves name no
    // button, so the gesture has to continue from what the press began.
    void drag(QPointF from, QPointF to, Qt::MouseButton b, Qt::KeyboardModifiers k)
    {
        g.press(ev(from.x(), from.y(), b, k));
        const QPointF mid = (from + to) / 2;
        g.move(ev(mid.x(), mid.y(), Qt::NoButton, k));
        g.move(ev(to.x(), to.y(), Qt::NoButton, k));
        g.release(ev(to.x(), to.y(), b, k));
    }

    // The default tolerance suits exact arithmetic on the frame; tests whose expected values are
    // rounded to four decimals pass a wider one.
    void expectFrame(double xmin, double xmax, double ymin, double ymax, double tol = 1e-9)
    {
        EXPECT_NEAR(st.Xmin, xmin, tol);
        EXPECT_NEAR(st.Xmax, xmax, tol);
        EXPECT_NEAR(st.Ymin, ymin, tol);
        EXPECT_NEAR(st.Ymax, ymax, tol);
    }
};

using Plane = PlaneFixture;

TEST_F(Plane, PlusTwentyPercentThenTimesTwo)
{
    // In the plane this divides the frame by 1.2: 10 / 1.2 = 8.3333. The next call halves that
    // result, 8.3333 / 2 = 4.1667, so the zooms accumulate.
    g.grossir(1);
    expectFrame(-8.3333, 8.3333, -8.3333, 8.3333, 1e-4);
    g.grossir(3);
    expectFrame(-4.1667, 4.1667, -4.1667, 4.1667, 1e-4);
    EXPECT_EQ(host.redraws, 2);
    EXPECT_EQ(host.viewpointReadouts, 2);
}

TEST_F(Plane, MagnifierDragInBothDirectionsGivesTheSameFrame)
{
    // (4300, 3650) is the origin, (5140, 2930) the point (2, 2).
    const QPointF a(4300, 3650), b(5140, 2930);
    // The second pass starts from the upper right corner, so the rectangle has to be put in order
    // before it is turned into a frame.
    for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}}) {
        SCOPED_TRACE(from.x());
        // The first pass leaves the frame at 0..2. Both the frame and, through the redraw, the
        // scales must go back, or the same twips would mean other points on the second pass.
        st.Xmin = st.Ymin = -10;
        st.Xmax = st.Ymax = 10;
        host.redrawCleared();
        host.questions.clear();

        drag(from, to, Qt::LeftButton, Qt::AltModifier);

        ASSERT_EQ(host.questions.size(), 1);
        EXPECT_EQ(host.questions[0],
                  QString::fromUtf8("Voulez-vous grossir la fenêtre dessinée?|A VOTRE GUISE"));
        ASSERT_TRUE(host.magnifierDuringQuestion);
        // In twips y grows downwards, so the top edge 2930 belongs to Y = 2 and the bottom edge
        // 3650 to Y = 0.
        EXPECT_EQ(*host.magnifierDuringQuestion, QRectF(QPointF(4300, 2930), QPointF(5140, 3650)));
        expectFrame(0, 2, 0, 2);
        EXPECT_FALSE(g.magnifier()); // gone once answered
    }
}

TEST_F(Plane, RubberBandFollowsTheMouse)
{
    g.press(ev(1000, 1000, Qt::LeftButton, Qt::AltModifier));
    g.move(ev(2000, 1500, Qt::LeftButton, Qt::AltModifier));
    EXPECT_EQ(g.magnifier(), QRectF(1000, 1000, 1000, 500));
    g.move(ev(500, 800, Qt::LeftButton, Qt::AltModifier));
    // The mouse is now left of and above the starting point (1000, 1000): the rectangle runs from
    // 500 to 1000 and from 800 to 1000, with width and height still positive.
    EXPECT_EQ(g.magnifier(), QRectF(500, 800, 500, 200));
    EXPECT_EQ(host.mouse.size(), 2u); // every move refreshes the mouse readout
}

// Refusing must leave no trace: neither the frame nor the redraw count changes, and the rectangle
// is gone.
TEST_F(Plane, AnsweringNoKeepsTheFrame)
{
    host.answerYes = false;
    drag({1000, 1000}, {3000, 2000}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_EQ(host.questions.size(), 1);
    expectFrame(-10, 10, -10, 10);
    EXPECT_EQ(host.redraws, 0);
    EXPECT_FALSE(g.magnifier());
}

TEST_F(Plane, ZeroSizeMagnifierIsIgnored)
{
    // The first drag has no width and the second no height. Either would give a frame with equal
    // bounds, so neither gets as far as the question.
    drag({4300, 3650}, {4300, 2930}, Qt::LeftButton, Qt::AltModifier);
    drag({4300, 3650}, {5000, 3650}, Qt::LeftButton, Qt::AltModifier);
    EXPECT_TRUE(host.questions.empty());
    expectFrame(-10, 10, -10, 10);
    EXPECT_FALSE(g.magnifier());
    // Called directly, the zoom into an empty rectangle changes nothing either.
    g.grossir(0);
    expectFrame(-10, 10, -10, 10);
}

// The right button has two uses, told apart by how far the mouse travels: a real drag zooms
// without any key held, while a move of 10 twips still counts as a click.
TEST_F(Plane, RightDragDrawsTheMagnifierAndRightClickOpensZoom)
{
    drag({4300, 3650}, {5140, 2930}, Qt::RightButton, Qt::NoModifier);
    EXPECT_EQ(host.questions.size(), 1);
    EXPECT_TRUE(host.menus.empty());
    expectFrame(0, 2, 0, 2);

    g.press(ev(3000, 3000, Qt::RightButton));
    g.move(ev(3010, 3010, Qt::RightButton)); // below the drag threshold
    g.release(ev(3010, 3010, Qt::RightButton));
    EXPECT_EQ(host.questions.size(), 1);
    EXPECT_EQ(host.menus, std::vector<PopupMenu>{PopupMenu::Zoom});
    // The menu opens at the screen position of the event in pixels, not at its position in twips.
    EXPECT_EQ(host.menuAt, QPoint(200, 200));
}

// One set of held keys for the pan test; the name becomes the suffix of the test's name.
struct PanCase {
    const char* name;
    Qt::KeyboardModifiers keys;
};

class Pan : public PlaneFixture, public ::testing::WithParamInterface<PanCase> {};

TEST_P(Pan, DragMovesTheFrame)
{
    // One unit right and one unit up: the ranges move one unit left and down.
    g.setPanInterval(1000000); // no redraw before the release
    drag({4300, 3650}, {4720, 3290}, Qt::LeftButton, GetParam().keys);
    expectFrame(-11, 9, -11, 9);
    EXPECT_EQ(host.redraws, 1);
    EXPECT_EQ(host.pointer, PointerShape::Normal);
}

TEST_F(Plane, ThePictureFollowsTheMouseDuringAPan)
{
    // With no interval each move redraws at once: 210 twips are half a unit, giving -10.5..9.5,
    // and the second move completes the whole unit.
    g.setPanInterval(0);
    g.press(ev(4300, 3650, Qt::LeftButton, Qt::ShiftModifier));
    g.move(ev(4510, 3650, Qt::NoButton));
    expectFrame(-10.5, 9.5, -10, 10);
    EXPECT_EQ(host.redraws, 1);
    EXPECT_EQ(host.pointer, PointerShape::Cross); // the drag goes on
    g.move(ev(4720, 3290, Qt::NoButton));
    expectFrame(-11, 9, -11, 9);
    // The release adds only what the last move left.
    g.release(ev(4720, 3290, Qt::LeftButton));
    expectFrame(-11, 9, -11, 9);
    // Both redraws came from the moves. The release is where the last move ended, so it has
    // nothing to add and must not shift the frame a second time.
    EXPECT_EQ(host.redraws, 2);
    EXPECT_EQ(host.pointer, PointerShape::Normal);

    // Moves closer together than the interval wait for the next one.
    g.setPanInterval(1000000);
    g.press(ev(4300, 3650, Qt::LeftButton));
    g.move(ev(4510, 3650, Qt::NoButton));
    EXPECT_EQ(host.redraws, 2);
    // The held-back move is not lost: the release applies the full 420 twips from the press,
    // taking x from -11..9 to -12..8, and draws once.
    g.release(ev(4720, 3650, Qt::LeftButton));
    EXPECT_EQ(host.redraws, 3);
    expectFrame(-12, 8, -11, 9);
}

INSTANTIATE_TEST_SUITE_P(Keys, Pan,
                         ::testing::Values(PanCase{"ctrl", Qt::ControlModifier},
                                           PanCase{"shift", Qt::ShiftModifier},
                                           PanCase{"no_key", Qt::NoModifier}),
                         [](const auto& info) { return std::string(info.param.name); });

// The pointer changes on the press already, but a release at the same place leaves the picture
// alone.
TEST_F(Plane, ClickWithoutMovingDoesNotRedraw)
{
    g.press(ev(4300, 3650, Qt::LeftButton));
    EXPECT_EQ(host.pointer, PointerShape::Cross);
    g.release(ev(4300, 3650, Qt::LeftButton));
    EXPECT_EQ(host.redraws, 0);
}

TEST_F(Plane, WheelZoomsAroundTheMouse)
{
    // The point (2, 2) is under the mouse and stays there.
    g.wheel(ev(5140, 2930, Qt::NoButton), 120);
    expectFrame(2 - 12 / 1.2, 2 + 8 / 1.2, 2 - 12 / 1.2, 2 + 8 / 1.2);
    double X = 0, Y = 0;
    // Projecting the point with the new scales checks the same rule from the other side: it must
    // land on the mouse again.
    ASSERT_TRUE(projette(st, 2, 2, 0, X, Y));
    EXPECT_NEAR(X, 5140, 1e-6);
    EXPECT_NEAR(Y, 2930, 1e-6);

    g.wheel(ev(5140, 2930, Qt::NoButton), -60); // half a notch: nothing yet
    EXPECT_EQ(host.redraws, 1);
    // Two halves add up to one notch outwards, which undoes the first exactly: 2 - 10 * 1.2 = -10.
    g.wheel(ev(5140, 2930, Qt::NoButton), -60);
    expectFrame(-10, 10, -10, 10);
    EXPECT_EQ(host.redraws, 2);
}

// These releases come without a press, so the action depends on the button and the keys alone. The
// two right-button releases place labels; the three middle-button ones open menus, and Control
// added to Shift brings back the parameters menu.
TEST_F(Plane, ReleasesOpenMenusAndLabels)
{
    g.release(ev(1500, 1500, Qt::RightButton, Qt::ShiftModifier));
    g.release(ev(1500, 1500, Qt::RightButton, Qt::AltModifier));
    g.release(ev(1500, 1500, Qt::MiddleButton));
    g.release(ev(1500, 1500, Qt::MiddleButton, Qt::ShiftModifier));
    g.release(ev(1500, 1500, Qt::MiddleButton, Qt::ShiftModifier | Qt::ControlModifier));
    // Shift or Alt alone: a label, as the help lines say.
    EXPECT_EQ(host.labels,
              (std::vector<std::pair<double, double>>{{1500, 1500}, {1500, 1500}}));
    EXPECT_EQ(host.menus, (std::vector<PopupMenu>{PopupMenu::Parameters,
                                                       PopupMenu::DejaTrace,
                                                       PopupMenu::Parameters}));
}

TEST_F(Plane, NothingRedrawsWhileATraceRuns)
{
    // Tracing reads the same PlotState, so the menu zoom, the wheel and the pan must all leave the
    // frame as it is while the flag is set.
    st.traceRunning = true;
    g.grossir(1);
    g.wheel(ev(5140, 2930, Qt::NoButton), 120);
    drag({4300, 3650}, {4720, 3290}, Qt::LeftButton, Qt::NoModifier);
    expectFrame(-10, 10, -10, 10);
    EXPECT_EQ(host.redraws, 0);
}

// No frame is computed here, since the outline only needs the two mouse positions. Painted without
// a transform, positions and pixels coincide: the rectangle goes from (20, 20) to (120, 80).
TEST(Overlay, InvertsTheOutlineOnlyAndLeavesThePictureUnderIt)
{
    PlotState st;
    // The magnifier exists only in the plane, so space mode must be off before the press.
    st.setSpaceMode(false);
    RecordingHost host(st);
    Gestures g(st, host);
    MouseInput e;
    e.button = Qt::LeftButton;
    e.modifiers = Qt::AltModifier;
    e.pos = {20, 20};
    g.press(e);
    e.pos = {120, 80};
    g.move(e);

    QImage picture(200, 200, QImage::Format_RGB32);
    picture.fill(Qt::black);
    picture.setPixel(22, 20, qRgb(255, 0, 0)); // a curve pixel under the outline
    picture.setPixel(60, 50, qRgb(255, 0, 0));  // a curve pixel inside the rectangle
    const QImage before = picture;
    // QImage shares its pixels until one copy is written to, so painting on this one leaves the
    // others untouched.
    QImage shown = picture;
    {
        // The painter lives in its own block so that it has finished before the pixels are read.
        QPainter p(&shown);
        g.paintOverlay(p);
    }
    EXPECT_EQ(shown.pixel(21, 20), qRgb(255, 255, 255)); // the outline starts at the corner
    EXPECT_EQ(shown.pixel(22, 20), qRgb(0, 255, 255)); // inverted, still visible
    EXPECT_EQ(shown.pixel(60, 50), qRgb(255, 0, 0));
    EXPECT_EQ(shown.pixel(10, 10), qRgb(0, 0, 0));
    EXPECT_EQ(shown.pixel(150, 150), qRgb(0, 0, 0));
    int inverted = 0;
    // The top edge covers 101 pixels, 20 to 120 inclusive, hence the upper limit of the count
    // below.
    for (int x = 20; x <= 120; ++x)
        inverted += shown.pixel(x, 20) != before.pixel(x, 20);
    EXPECT_GT(inverted, 40);  // dash-dot-dot: most of the edge...
    EXPECT_LT(inverted, 101); // ...but not all of it
    EXPECT_EQ(picture, before); // the picture itself is never drawn on
}

// Space: eye (10, 0, 0) looking at the origin.
struct SpaceFixture : ::testing::Test {
    PlotState st;
    RecordingHost host{st};
    Gestures g{st, host};

    void SetUp() override
    {
        st.Xviseur = 10;
        st.Yviseur = 0;
        st.Zviseur = 0;
        st.Xdirection = -10;
        st.Ydirection = 0;
        st.Zdirection = 0;
    }
};

using Space = SpaceFixture;

TEST_F(Space, LeftDragTurnsTheViewAboutTheOrigin)
{
    MouseInput e;
    e.button = Qt::LeftButton;
    e.pos = {4000, 3000};
    g.press(e);
    e.pos = {4150, 3000}; // 150 twips right: 5 degrees about Oz, as "[Oz+"
    g.move(e);
    // The eye stays on its circle of radius 10: 5 degrees take it to about (9.962, -0.872).
    EXPECT_NEAR(st.Xviseur, 10 * std::cos(3.141592 / 36), 1e-9);
    EXPECT_NEAR(st.Yviseur, -10 * std::sin(3.141592 / 36), 1e-9);
    EXPECT_EQ(st.Zviseur, 0.0f);
    EXPECT_EQ(host.spaceRedraws, 1);

    e.pos = {4150, 3150}; // 150 twips down: the eye rises by 5 degrees
    g.move(e);
    const double r = std::sqrt(st.Xviseur * st.Xviseur + st.Yviseur * st.Yviseur
                               + double(st.Zviseur) * st.Zviseur);
    // Zviseur is held in single precision, so what depends on it gets a wider tolerance than the
    // first turn.
    EXPECT_NEAR(r, 10, 1e-5);
    EXPECT_NEAR(st.Zviseur, 10 * std::sin(3.141592 / 36), 1e-5);
    EXPECT_EQ(st.Xdirection, -st.Xviseur);
    EXPECT_EQ(st.Zdirection, -double(st.Zviseur));
    EXPECT_EQ(host.spaceRedraws, 2);

    // However far the mouse goes down, the eye stops short of the vertical.
    e.pos = {4150, 30000};
    g.move(e);
    // 26850 more twips would be 895 degrees at this rate. The height must stay under 10 * sin(85.5
    // degrees), about 9.969.
    EXPECT_LT(st.Zviseur, 10 * std::sin(3.141592 / 2 * 0.95));
    g.release(e);
    e.pos = {5000, 5000};
    e.button = Qt::NoButton;
    g.move(e);
    // Three moves with the button down, three redraws: the move after the release turns nothing.
    EXPECT_EQ(host.spaceRedraws, 3);
}

// Alt and Control with the left button mean magnifier and pan in the plane. In space they must do
// nothing at all, not even turn the view.
TEST_F(Space, MagnifierAndPanStayInThePlane)
{
    MouseInput e;
    e.button = Qt::LeftButton;
    for (Qt::KeyboardModifiers k : {Qt::KeyboardModifiers(Qt::AltModifier),
                                    Qt::KeyboardModifiers(Qt::ControlModifier)}) {
        e.modifiers = k;
        e.pos = {1000, 1000};
        g.press(e);
        e.pos = {3000, 2000};
        g.move(e);
        g.release(e);
    }
    EXPECT_TRUE(host.questions.empty());
    EXPECT_EQ(host.redraws + host.spaceRedraws, 0);
    EXPECT_EQ(st.Xmin, -10);
    EXPECT_EQ(st.Xviseur, 10);
}

// One zoom item and the factor it applies to the eye's distance; below 1 the eye comes closer and
// the picture grows.
struct SpaceZoomCase {
    const char* name;
    int m;
    double factor;
};

class SpaceZoom : public SpaceFixture, public ::testing::WithParamInterface<SpaceZoomCase> {};

TEST_P(SpaceZoom, ScalesEyeAndDirection)
{
    // A height off zero lets the test see that all three coordinates are scaled, not only x.
    st.Zviseur = 0.1f;
    st.Zdirection = -0.1;
    g.grossir(GetParam().m);
    const double f = GetParam().factor;
    EXPECT_DOUBLE_EQ(st.Xviseur, 10 * f);
    EXPECT_DOUBLE_EQ(st.Xdirection, -10 * f);
    EXPECT_NEAR(st.Zviseur, double(0.1f) * f, 1e-7);
    EXPECT_EQ(host.redraws, 1);
    EXPECT_EQ(host.viewpointReadouts, 1);
}

// The "20" items use 1.1 in space, against 1.2 in the plane: the eye goes from 10 to 9.0909 or to
// 11.
INSTANTIATE_TEST_SUITE_P(
    Menu, SpaceZoom,
    ::testing::Values(SpaceZoomCase{"plus_20", 1, 1 / 1.1}, SpaceZoomCase{"minus_20", 2, 1.1},
                      SpaceZoomCase{"times_2", 3, 0.5}, SpaceZoomCase{"halve", 4, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// A notch forwards has the same effect as the first zoom item, a division of the eye's distance by
// 1.1.
TEST_F(Space, WheelMovesTheEye)
{
    MouseInput e;
    e.pos = {4000, 3000};
    g.wheel(e, 120);
    EXPECT_DOUBLE_EQ(st.Xviseur, 10 / 1.1);
}

} // namespace
