// Readouts of the side panels and the point under the mouse, with the
// examples of a 10000 by 8000 twips window ("." decimals).

#include "windowfixture.h"

#include "mainwindow/readouts.h"
#include "plot/format.h"
#include "plot/frame.h"

#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <QRadioButton>
#include <QTimer>

using namespace kal;
using namespace kaltest;

namespace {

// The C locale fixes the decimal point whatever the machine's settings, so the expected texts can
// be compared literally.
const QLocale C = QLocale::c();

// Empty rows are kept by split, so each row keeps its index even when a panel has a blank line in
// it.
QStringList lines(const QString& t)
{
    return t.split(LineEnd);
}

// 8400 twips at 420 per unit and 7200 at 360 per unit both give 20 units across, with the plane's
// origin at (4300, 3650).
PlotState planeFrame()
{
    PlotState s;
    s.setSpaceMode(false);
    s.LargeurDessin = 8400;
    s.HauteurDessin = 7200;
    s.EchelleX = 420;
    s.EchelleY = 360;
    s.OrigPlanX = 4300;
    s.OrigPlanY = 3650;
    return s;
}

// The eye stands at (10, 0, 0) and looks along -x, straight at the origin. reperevue comes last
// because it works from the fields set before it.
PlotState spaceView()
{
    PlotState s;
    s.Xviseur = 10;
    s.Yviseur = 0;
    s.Zviseur = 0;
    s.Xdirection = -1;
    s.Ydirection = 0;
    s.Zdirection = 0;
    s.Rotadir = 0;
    s.windowWidth = 10000;
    s.windowHeight = 8000;
    s.LargeurDessin = 8400;
    s.HauteurDessin = 7200;
    reperevue(s);
    return s;
}

} // namespace

TEST(Readouts, Viewpoint)
{
    const PlotState s = spaceView();
    EXPECT_EQ(lines(viewpointText(s, C)),
              (QStringList{"Xv=10.00", "Yv=0.00", "Zv=0.00", "Xd=-1.00", "Yd=0.00", "Zd=0.00",
                           "Rot=0.00"}));
}

TEST(Readouts, RangesInSpaceAndInThePlane)
{
    PlotState s;
    s.PasT = 0.05;
    s.Pause = 0;
    const QStringList space = lines(rangesText(s, C));
    // An ASSERT, since the rows are then read by index up to 7.
    ASSERT_EQ(space.size(), 8);
    EXPECT_EQ(space[0], "x:[-10.00;10.00]");
    EXPECT_TRUE(space[2].startsWith("z:["));
    EXPECT_EQ(space[4], "pat=5.00E-02");
    EXPECT_EQ(space[7], "pause=0.00E00");
    s.setSpaceMode(false);
    const QStringList plane = lines(rangesText(s, C));
    ASSERT_EQ(plane.size(), 7);
    // The rows are joined so that a z range would be found at whatever row it stood.
    EXPECT_FALSE(plane.join(' ').contains("z:["));
}

TEST(Readouts, PlaneMouse)
{
    PlotState s = planeFrame();
    MouseReadout r = planeReadout(s, 4300, 3650, C);
    EXPECT_EQ(lines(r.panel), (QStringList{"LF:08400", "HF:07200", "Px:04300", "Py:03650",
                                             "X=0.00E00", "Y=0.00E00", "R=0.00E00"}));
    EXPECT_EQ(r.bubble, "X=0.00E00   Y=0.00E00");
    // X = (5140 - 4300) / 420 = 2 and Y = (3650 - 2930) / 360 = 2: twips grow downwards, Y
    // upwards. R is the distance to the origin, the square root of 8.
    r = planeReadout(s, 5140, 2930, C);
    EXPECT_EQ(lines(r.panel).mid(4), (QStringList{"X=2.000", "Y=2.000", "R=2.828"}));

    s.EchelleX = 0; // replaced by 1 in the state
    s.EchelleY = 0;
    // Called for its effect on the state alone: s is passed by reference, and scales of 0 could
    // not serve as divisors.
    planeReadout(s, 0, 0, C);
    EXPECT_EQ(s.EchelleX, 1);
    EXPECT_EQ(s.EchelleY, 1);
}

TEST(Readouts, SpaceMouseOnTheSectionPlane)
{
    const PlotState s = spaceView();
    // (0, 1, 1) projects to (4660, 3240): one scale for both directions.
    MouseReadout r = spaceReadout(s, 4660, 3240, 0, 0.0, C);
    // The point is where the line of sight under the mouse cuts the plane x = 0. From the centre
    // (4300, 3600) the mouse is 360 twips right and 360 up, which is one unit each way at that
    // depth.
    EXPECT_NEAR(r.X, 0, 1e-9);
    EXPECT_NEAR(r.Y, 1, 1e-5);
    EXPECT_NEAR(r.Z, 1, 1e-5);
    // R is measured in space from the origin: the square root of 0 + 1 + 1.
    EXPECT_EQ(lines(r.panel)[6], "R=1.414");
    EXPECT_EQ(lines(r.panel)[2], "");
    EXPECT_TRUE(r.bubble.startsWith("X=0.00E00  Y=1.000 Z=1.000")) << r.bubble.toStdString();
    r = spaceReadout(s, 4300, 3600, 0, 0.0, C);
    EXPECT_NEAR(r.Y, 0, 1e-6);
    EXPECT_NEAR(r.Z, 0, 1e-6);

    // Looking along x, a section z = 0 is met by no ray of the centre: the
    // computed coordinates stay 0.
    r = spaceReadout(s, 4300, 3600, 2, 0.0, C);
    EXPECT_EQ(r.X, 0);
    EXPECT_EQ(r.Y, 0);
}

TEST(Readouts, SectionListAndRegle)
{
    PlotState s;
    // An extent of 20 gives steps of 0.02 from -10, so entry 1001, the last, is -10 + 1001 * 0.02
    // = 10.02, one step past the end of the range.
    s.EtendueX = 20;
    int sel = -1;
    const QStringList l = sectionList(s, 0, &sel);
    ASSERT_EQ(l.size(), 1002);
    EXPECT_EQ(l.front(), "-10.000");
    EXPECT_EQ(l.back(), "10.020");
    EXPECT_EQ(sel, 501);
    EXPECT_EQ(l[501], "00.020");
    // regle finds the last entry not above the value: 1.22 <= 1.234 < 1.24, at index (1.22 + 10) /
    // 0.02 = 561.
    EXPECT_EQ(l[regle(l, 1.234, sel)], "01.220");
    EXPECT_EQ(regle(l, 1.234, sel), 561);
    // A value below the first entry gives -1, while one beyond the last gives back the selection
    // passed in, here 501.
    EXPECT_EQ(regle(l, -12, sel), -1);
    EXPECT_EQ(regle(l, 11, sel), 501);

    s.EtendueY = 0; // a frame never computed: no entries, no endless loop
    EXPECT_TRUE(sectionList(s, 1, &sel).isEmpty());
    EXPECT_EQ(sel, -1);
}

TEST_F(WindowTest, MouseMovesShowTheReadoutAndTheBubble)
{
    open();
    trigger("mnulico_0");
    ASSERT_TRUE(st().ModePlan);
    QWidget* area = w->drawingArea();
    QMouseEvent move(QEvent::MouseMove, QPointF(200, 150), area->mapToGlobal(QPointF(200, 150)),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(area, &move);
    const QStringList l5 = label("Label5").split('\n');
    ASSERT_EQ(l5.size(), 7);
    const double tx = w->drawingArea()->twipsPerPixelX();
    // The panel shows twips, not pixels: the mouse position times the scale, padded to five
    // digits.
    EXPECT_EQ(l5[2], QStringLiteral("Px:") + formatNumber(200 * tx, "00000"));
    QLabel* bubble = child<QLabel>("Label6");
    EXPECT_TRUE(bubble->isVisible());
    EXPECT_TRUE(bubble->text().startsWith("X="));
    // The bubble stands 150 twips to the right of the pointer; one pixel is allowed for rounding.
    EXPECT_NEAR(bubble->x(), 200 + 150 / tx, 1);

    // The timeout signal is raised by hand, so the test need not wait for the bubble to go.
    QMetaObject::invokeMethod(w->findChild<QTimer*>("Timer6"), "timeout");
    EXPECT_FALSE(bubble->isVisible());
}

TEST_F(WindowTest, F2PutsTheSectionPlaneThroughTheLastPoint)
{
    open();
    ASSERT_TRUE(st().ModeEspace);
    // The point under the mouse on the plane z = 0 (no section chosen).
    const QPointF o = w->drawingArea()->toPixels({st().OrigineX + 300, st().OrigineY + 200});
    QMouseEvent move(QEvent::MouseMove, o, w->drawingArea()->mapToGlobal(o), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(w->drawingArea(), &move);
    EXPECT_EQ(label("Label1").split('\n').size(), 7);
    // Read before the key is sent, so the section can be compared with the point the mouse gave.
    const double y = w->SourisY();

    // The command is tied to the release of the key; no press is sent.
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_F2, Qt::NoModifier);
    QApplication::sendEvent(w.get(), &release);
    EXPECT_TRUE(child<QRadioButton>("Option1_1")->isChecked());
    QListWidget* list1 = child<QListWidget>("List1");
    ASSERT_GT(list1->count(), 1000);
    ASSERT_NE(list1->currentItem(), nullptr);
    const double v = entryValue(list1->currentItem()->text());
    // The entry chosen is the last one not above y. Entries are texts with three decimals, hence
    // the slack of 1e-3.
    EXPECT_LE(v, y + 1e-3);
    EXPECT_GT(entryValue(list1->item(list1->currentRow() + 1)->text()), y);
    // The section takes the value of the list entry, not the exact y of the mouse.
    EXPECT_EQ(w->sectionValue(), v);
}
