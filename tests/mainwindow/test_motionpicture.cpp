// The pictures of a rotation: drawn fast (without antialiasing) while the
// rotation goes on, and once it stops the very picture a new trace draws
// from the viewpoint it stopped at.

#include "mainwindow/motion.h"
#include "windowfixture.h"

#include <QMenu>
#include <QPushButton>
#include <QTest>

#include <functional>

using namespace kal;
using namespace kaltest;

namespace {

class MotionPictureTest : public WindowTest {
protected:
    // Pictures compared pixel for pixel: no progress repaint may cut a
    // polyline in the middle of a slow trace, in either window.
    MotionPictureTest() { progressInterval = std::chrono::hours(1); }
    void mouse(QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held)
    {
        QMouseEvent e(t, QPointF(p), w->drawingArea()->mapToGlobal(QPointF(p)), b, held,
                      Qt::NoModifier);
        QApplication::sendEvent(w->drawingArea(), &e);
        QApplication::processEvents();
    }
    void click(const char* button)
    {
        child<QPushButton>(button)->click();
        QApplication::processEvents();
    }
    QPoint centre() { return w->drawingArea()->rect().center(); }

    // Pixels in a shade of red between the background and the curves' red:
    // the edges of antialiased red curves on the black background.
    int redShadows()
    {
        const QImage im = image();
        int n = 0;
        for (int y = 0; y < std::min(im.height(), w->drawingArea()->height()); ++y)
            for (int x = 0; x < std::min(im.width(), w->drawingArea()->width()); ++x) {
                const QColor c = im.pixelColor(x, y);
                n += c.red() > 30 && c.red() < 225 && c.green() < 20 && c.blue() < 20;
            }
        return n;
    }

    // The picture a second window draws at w's viewpoint: the axes (O&K),
    // then a new trace of each of the records.
    QImage newTrace(const std::vector<const char*>& entries)
    {
        auto d = std::make_unique<ScriptedPrompts>();
        TRACOU other(dir.path(), std::move(d));
        other.setProgressInterval(progressInterval);
        other.setQuitAction([] {});
        other.load();
        other.resize(w->size());
        QApplication::processEvents();
        PlotState& s = other.state();
        s.Xviseur = st().Xviseur;
        s.Yviseur = st().Yviseur;
        s.Zviseur = st().Zviseur;
        s.Xdirection = st().Xdirection;
        s.Ydirection = st().Ydirection;
        s.Zdirection = st().Zdirection;
        s.Rotadir = st().Rotadir;
        other.findChild<QPushButton*>(QStringLiteral("Command3"))->click();
        for (const char* e : entries)
            other.action(QString::fromLatin1(e))->trigger();
        QApplication::processEvents();
        const QImage im = other.drawingArea()->picture();
        other.close();
        return im;
    }
};

TEST_F(MotionPictureTest, ARotationEndsOnThePictureOfANewTrace)
{
    struct MotionPictureCase {
        const char* name;
        std::function<void()> during; // the rotation, still going on
        std::function<void()> end;     // what stops it (nothing: the user stops)
    };
    const MotionPictureCase testCase[] = {
        {"boutons",
         [this] {
             for (const char* b : {"Command5_0", "Command5_0", "Command5_3", "Command5_4"})
                 click(b);
         },
         [] {}},
        {"glisser",
         [this] {
             mouse(QEvent::MouseButtonPress, centre(), Qt::LeftButton, Qt::LeftButton);
             for (int i = 1; i <= 4; ++i)
                 mouse(QEvent::MouseMove, centre() + QPoint(25 * i, -10 * i), Qt::NoButton,
                        Qt::LeftButton);
         },
         [this] {
             mouse(QEvent::MouseButtonRelease, centre() + QPoint(100, -40), Qt::LeftButton,
                    Qt::NoButton);
         }},
        {"tour complet arrêté",
         [this] {
             trigger("mnuroti_2");
             for (int i = 0; i < 3; ++i)
                 w->rotations()->turnTick();
         },
         [this] { QTest::keyClick(w->drawingArea(), Qt::Key_Escape); }},
        {"roulis",
         [this] {
             trigger("mnuroti_6");
             for (int i = 0; i < 2; ++i)
                 w->rotations()->rollTick();
         },
         [this] { QTest::keyClick(w->drawingArea(), Qt::Key_Escape); }},
    };
    for (const MotionPictureCase& c : testCase) {
        SCOPED_TRACE(c.name);
        open();
        // The torus and the helix of the example list, in red.
        trigger("mnufa_4");
        trigger("mnufa_1");
        waitUntilSettled();
        ASSERT_GT(redShadows(), 200);

        c.during();
        EXPECT_EQ(redShadows(), 0);
        c.end();
        waitUntilSettled();
        EXPECT_GT(redShadows(), 200);
        const QImage view = image();
        EXPECT_TRUE(view == newTrace({"mnufa_4", "mnufa_1"}));
        w->close();
        w.reset();
    }
}

TEST_F(MotionPictureTest, TheDurationOfATurnIsChosenInTheRotationMenu)
{
    open();
    QMenu* m = w->menu("mnurotd");
    ASSERT_NE(m, nullptr);
    QStringList captions;
    for (QAction* a : shown(m))
        captions << a->text();
    EXPECT_EQ(captions, (QStringList{"4 s", "8 s", "16 s", QString::fromUtf8("pas à pas")}));
    EXPECT_TRUE(act("mnurotd_1")->isChecked());
    Rotations* r = w->rotations();
    EXPECT_EQ(r->turnDuration(), 8000);
    // "pas à pas": the old pace, a tick every 500 ms for a turn, every second
    // for the roll; the others: a picture per display refresh.
    const struct {
        const char* item;
        int duration, turnInterval, rollInterval;
    } testCase[] = {{"mnurotd_3", Rotations::StepByStep, 500, 1000},
               {"mnurotd_0", 4000, r->frameInterval(), r->frameInterval()},
               {"mnurotd_2", 16000, r->frameInterval(), r->frameInterval()}};
    for (const auto& c : testCase) {
        SCOPED_TRACE(c.item);
        trigger(c.item);
        EXPECT_TRUE(act(c.item)->isChecked());
        EXPECT_FALSE(act("mnurotd_1")->isChecked());
        EXPECT_EQ(r->turnDuration(), c.duration);
        trigger("mnuroti_0");
        EXPECT_EQ(r->timer2()->interval(), c.turnInterval);
        trigger("mnuroti_6");
        EXPECT_EQ(r->timer3()->interval(), c.rollInterval);
        QTest::keyClick(w->drawingArea(), Qt::Key_Escape);
        EXPECT_FALSE(r->turning() || r->rolling());
        waitUntilSettled();
    }
}

TEST_F(MotionPictureTest, ASmoothTurnEndsOnItsStartPictureAndEscapeStopsItWhereItIs)
{
    open();
    trigger("mnufa_4");
    waitUntilSettled();
    const QImage start = image();
    Rotations* r = w->rotations();
    trigger("mnurotd_0"); // 4 s
    trigger("mnuroti_0");
    ASSERT_TRUE(r->turning());
    ASSERT_TRUE(QTest::qWaitFor([r] { return !r->turning(); }, 30000));
    waitUntilSettled();
    EXPECT_TRUE(image() == start);

    // Stopped by Escape a moment after it started: the picture of a new
    // trace from where it stands.
    trigger("mnuroti_0");
    QTest::qWait(300);
    QTest::keyClick(w->drawingArea(), Qt::Key_Escape);
    EXPECT_FALSE(r->turning());
    const double x = st().Xviseur, y = st().Yviseur;
    waitUntilSettled();
    EXPECT_EQ(st().Xviseur, x);
    EXPECT_EQ(st().Yviseur, y);
    EXPECT_GT(redShadows(), 200);
    EXPECT_TRUE(image() == newTrace({"mnufa_4"}));
}

TEST_F(MotionPictureTest, AResetClickedWhileATurnDrawsIsHonoured)
{
    // Progress shown all the time: each picture of the turn lets events in.
    progressInterval = std::chrono::milliseconds(0);
    open();
    trigger("mnufa_4");
    trigger("mnufa_1");
    click("Command4");
    waitUntilSettled();
    const double x0 = st().Xviseur, y0 = st().Yviseur;
    const float z0 = st().Zviseur;
    Rotations* r = w->rotations();
    for (const char* duration : {"mnurotd_1", "mnurotd_3"}) {
        SCOPED_TRACE(duration);
        trigger(duration);
        trigger("mnuroti_2");
        for (int i = 0; i < 3; ++i)
            r->turnTick();
        ASSERT_TRUE(r->turning());
        // The click comes while a picture of the turn draws.
        bool during = false;
        QTimer click;
        QObject::connect(&click, &QTimer::timeout, [&] {
            if (w->busy() && r->turning()) {
                during = true;
                click.stop();
                child<QPushButton>("Command4")->click();
            }
        });
        click.start(0);
        EXPECT_TRUE(QTest::qWaitFor([&] { return during && !r->turning(); }, 10000));
        click.stop();
        ASSERT_TRUE(during);
        waitUntilSettled();
        EXPECT_FALSE(r->turning());
        EXPECT_EQ(st().Xviseur, x0);
        EXPECT_EQ(st().Yviseur, y0);
        EXPECT_EQ(st().Zviseur, z0);
        EXPECT_TRUE(image() == newTrace({"mnufa_4", "mnufa_1"}));
    }
}

} // namespace
