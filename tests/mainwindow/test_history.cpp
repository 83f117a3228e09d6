// Undo and redo from the "Édition" menu: every change of the view, the
// colours and "Efface Ecran" taken back and done again, with the settings
// and the picture compared with what they were.

#include "services/history.h"
#include "mainwindow/gestures.h"
#include "mainwindow/labels.h"
#include "plot/plotfields.h"
#include "windowfixture.h"

#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QWheelEvent>

#include <functional>
#include <random>

using namespace kal;
using namespace kaltest;

namespace {

// Drives the whole window as a user would, through menu actions, buttons and Qt mouse events, and
// compares what it shows before and after undo and redo. A test opens the window, takes a snapshot
// with view(), makes a change, triggers the undo or redo action and hands two snapshots to
// expectSame. Settings, pixels and curve memory are compared together, so a step that restores the
// numbers but not the picture still fails. Pixel comparison only works on a settled picture, hence
// the waits in the helpers.
class HistoryTest : public WindowTest {
protected:
    // The pictures are compared pixel for pixel: no progress repaint may cut
    // a polyline in the middle of a slow trace.
    HistoryTest() { progressInterval = std::chrono::hours(1); }
    // The window, once the redraw that follows its first resize is done:
    // the pictures compared are never redrawn by it meanwhile.
    void open()
    {
        WindowTest::open();
        QTest::qWait(400);
    }
    // The plane, once its panel has taken its place and the picture its size.
    void plan()
    {
        trigger("mnulico_0");
        QTest::qWait(400);
    }
    // The three things a step has to bring back. The image is a deep copy, so later drawing in the
    // window cannot alter a snapshot.
    struct ViewSnapshot {
        Settings r;
        QImage im;
        CurveMemory m;
    };
    ViewSnapshot view() { return {Settings::of(st()), image().copy(), CurveMemory::of(st())}; }
    // Rows are numbered from 1 to NbRangs. The loop stops at the smaller count so that it stays
    // within the rows both snapshots use; a difference in the counts has been reported by then.
    // The text in what tells the undone comparison from the redone one.
    void expectSame(const ViewSnapshot& a, const ViewSnapshot& b, const std::string& what)
    {
        EXPECT_TRUE(a.r.same(b.r)) << what;
        EXPECT_TRUE(a.im == b.im) << what;
        // The rows in use and the traced flags (spare rows do not count).
        EXPECT_EQ(a.m.NbRangs, b.m.NbRangs) << what;
        EXPECT_EQ(a.m.DejaTrace, b.m.DejaTrace) << what;
        for (int r = 1; r <= std::min(a.m.NbRangs, b.m.NbRangs); ++r)
            EXPECT_EQ(a.m.MemCourbes[std::size_t(r)], b.m.MemCourbes[std::size_t(r)]) << what;
    }
    History& h() { return *w->history(); }
    QString undoCaption() { return act("mnuannule")->text(); }
    QString redoCaption() { return act("mnuretablit")->text(); }

    // Mouse on the drawing, in pixels.
    void mouse(QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held,
                Qt::KeyboardModifiers k = Qt::NoModifier)
    {
        QMouseEvent e(t, QPointF(p), w->drawingArea()->mapToGlobal(QPointF(p)), b, held, k);
        QApplication::sendEvent(w->drawingArea(), &e);
    }
    // Travels in five equal steps: an offset of (60, -30) gives moves of (12, -6). The wait after
    // each move runs the event loop, so redraws and timers get their turn as in a real drag.
    void drag(QPoint de, QPoint a, Qt::MouseButton b, Qt::KeyboardModifiers k = Qt::NoModifier)
    {
        mouse(QEvent::MouseButtonPress, de, b, b, k);
        for (int i = 1; i <= 5; ++i) {
            mouse(QEvent::MouseMove, de + (a - de) * i / 5, Qt::NoButton, b, k);
            QTest::qWait(35);
        }
        mouse(QEvent::MouseButtonRelease, a, b, Qt::NoButton, k);
        QApplication::processEvents();
    }
    // The delta is in Qt's eighths of a degree, where 120 is one notch of an ordinary wheel; the
    // position matters because the plane zooms around it.
    void wheel(QPoint p, int delta)
    {
        QWheelEvent e(QPointF(p), w->drawingArea()->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->drawingArea(), &e);
        QApplication::processEvents();
    }
    void click(const char* button) { child<QPushButton>(button)->click(); QApplication::processEvents(); }
    QPoint centre() { return w->drawingArea()->rect().center(); }
};

} // namespace

TEST_F(HistoryTest, TheEditMenuFollowsFilesAndIsDisabledWhenThereIsNothingToUndo)
{
    open();
    const QList<QAction*> bar = w->menuBar()->actions();
    ASSERT_GE(bar.size(), 2);
    EXPECT_EQ(bar[0]->text(), QStringLiteral("Fichiers"));
    EXPECT_EQ(bar[1]->text(), QStringLiteral("Édition"));
    EXPECT_EQ(act("mnuannule")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(act("mnuretablit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    // Tracing and re-tracing change nothing that is undone.
    trigger("mnufa_1");
    trigger("mnufa_3");
    trigger("mnuf_1");
    EXPECT_FALSE(act("mnuannule")->isEnabled());
    EXPECT_FALSE(act("mnuretablit")->isEnabled());
    EXPECT_EQ(undoCaption(), QStringLiteral("Annuler"));
    EXPECT_EQ(redoCaption(), QStringLiteral("Rétablir"));

    // The keys reach the commands from the drawing.
    trigger("mnuzo_0");
    EXPECT_EQ(undoCaption(), QStringLiteral("Annuler le zoom"));
    const double xmax = st().Xmax;
    QTest::keyClick(w->drawingArea(), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    // The zoom was the only step, so undoing it restores the starting bound of 10 and empties the
    // undo side.
    EXPECT_EQ(st().Xmax, 10);
    EXPECT_EQ(redoCaption(), QStringLiteral("Rétablir le zoom"));
    EXPECT_FALSE(act("mnuannule")->isEnabled());
    QTest::keyClick(w->drawingArea(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(st().Xmax, xmax);
}

// Each kind of view change, done after a curve was traced: undone, the
// settings and the picture are what they were; redone, what the change made.
TEST_F(HistoryTest, EveryKindOfViewChangeIsUndoneAndRedone)
{
    // One row of the table. prepare brings the window to a state where change has an effect and
    // runs before the first snapshot; caption is what follows the verb in both menu entries.
    struct MotionPictureCase {
        const char* name;
        bool plan;
        std::function<void()> prepare;
        std::function<void()> change;
        QString caption;
        bool drawsAfresh = true; // the change draws the picture afresh
    };
    const auto nothing = [] {};
    // Advances whichever motion is running by n ticks, then stops it with Escape. Stopping part of
    // the way leaves the view turned, so there is a difference to undo.
    const auto turns = [this](int n) {
        Rotations* r = w->rotations();
        for (int i = 0; i < n; ++i)
            r->turning() ? r->turnTick() : r->rollTick();
        QTest::keyClick(w->drawingArea(), Qt::Key_Escape);
    };
    const std::vector<MotionPictureCase> testCase = {
        {"zoom menu", false, nothing, [this] { trigger("mnuzo_2"); }, "le zoom"},
        {"wheel", false, nothing, [this] { wheel(centre(), -120); }, "le zoom"},
        {"step button", false, nothing, [this] { click("Command5_2"); }, "la rotation"},
        {"typed angle", false, nothing,
         [this] {
             // The answer is queued before the command runs, because the command asks for the
             // angle while it is being triggered.
             prompts->answers.push_back(QStringLiteral("0.7"));
             trigger("mnurotan_1");
         },
         "la rotation"},
        {"space drag", false, nothing,
         [this] { drag(centre(), centre() + QPoint(40, 25), Qt::LeftButton); },
         "la rotation de la vue"},
        // Ticked by hand: at the old pace, "pas à pas".
        {"full turn stopped", false, [this] { trigger("mnurotd_3"); trigger("mnuroti_2"); },
         [&] { turns(4); },
         "le tour complet"},
        {"roll stopped", false, [this] { trigger("mnurotd_3"); trigger("mnuroti_7"); },
         [&] { turns(3); }, "le roulis"},
        {"viewpoint step", false,
         [this] { child<QListWidget>("List2")->setCurrentRow(3); },
         [this] { click("Command1"); }, "le pas du point de vue", false},
        {"basic frame", true, [this] { trigger("mnuzo_3"); }, [this] { trigger("mnuf_2"); },
         "le repère de base", false},
        {"reset", false, [this] { trigger("mnuzo_0"); click("Command5_0"); },
         [this] { click("Command4"); }, "le Reset"},
        {"surface rendering", false, [this] { trigger("mnufa_3"); },
         [this] { trigger("mnurendu_2"); }, "le rendu des surfaces"},
        {"pan", true, nothing,
         [this] { drag(centre(), centre() + QPoint(60, -30), Qt::LeftButton); },
         "le déplacement du repère"},
        {"magnifier", true, [this] { prompts->yes = true; },
         [this] { drag(centre() - QPoint(50, 40), centre() + QPoint(30, 20), Qt::RightButton); },
         "le zoom"},
        {"plane wheel", true, nothing, [this] { wheel(centre() + QPoint(30, 10), 120); }, "le zoom"},
    };
    // Each row gets a window of its own, closed and destroyed at the end, so no step or setting
    // reaches the next row.
    for (const MotionPictureCase& c : testCase) {
        SCOPED_TRACE(c.name);
        open();
        if (c.plan)
            plan();
        trigger("mnufa_1");
        c.prepare();
        // Settling before both snapshots keeps a pending redraw from falling between a snapshot
        // and its comparison.
        waitUntilSettled();
        const ViewSnapshot before = view();
        c.change();
        waitUntilSettled();
        // Not const: for the rows that do not draw afresh, its picture is replaced after the redo.
        ViewSnapshot after = view();
        // Guards against an empty test: if the change did nothing, the comparisons after undo and
        // redo would prove nothing.
        ASSERT_FALSE(after.r.same(before.r));
        if (c.drawsAfresh) {
            EXPECT_FALSE(after.im == before.im);
        }
        EXPECT_EQ(undoCaption(), QStringLiteral("Annuler ") + c.caption);
        // The count is taken relative to the present one, since prepare may have left steps of its
        // own, as the zoom before the reset does.
        const int n = h().undoCount();
        trigger("mnuannule");
        expectSame(view(), before, "undone");
        EXPECT_EQ(h().undoCount(), n - 1);
        EXPECT_EQ(redoCaption(), QStringLiteral("Rétablir ") + c.caption);
        trigger("mnuretablit");
        if (!c.drawsAfresh) {
            // The change drew nothing, or drew over the picture: redone, the
            // picture is drawn afresh from the curve memory.
            EXPECT_FALSE(image() == before.im);
            // Only the picture is taken anew. Settings and curve memory are still compared with
            // what the change itself produced.
            after.im = image().copy();
        }
        expectSame(view(), after, "redone");
        EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join("|").toStdString();
        w->close();
        w.reset();
    }
}

// A step is a difference between two states. A whole turn and a whole roll come back to the
// settings they left, so there is nothing to record and the menu entry stays disabled.
TEST_F(HistoryTest, AFullTurnOrARollThatEndsWhereItStartedLeavesNoStep)
{
    open();
    trigger("mnurotd_3"); // "pas à pas": ticked by hand to its end
    for (const char* item : {"mnuroti_0", "mnuroti_6"}) {
        trigger(item);
        Rotations* r = w->rotations();
        // Ticks until the motion ends by itself. The limit of 200 keeps a motion that never ends
        // from hanging the test; the assertion after the loop then fails instead.
        for (int i = 0; i < 200 && (r->turning() || r->rolling()); ++i)
            r->turning() ? r->turnTick() : r->rollTick();
        ASSERT_FALSE(r->turning() || r->rolling());
        EXPECT_EQ(h().undoCount(), 0) << item;
        EXPECT_FALSE(act("mnuannule")->isEnabled());
    }
}

// Random view changes in space and then in the plane, undone back to the
// start: the very first picture, pixel for pixel.
TEST_F(HistoryTest, ALongRandomSequenceOfViewChangesUndoneGivesTheStartPicture)
{
    for (const bool plan : {false, true}) {
        SCOPED_TRACE(plan ? "plane" : "space");
        open();
        // The loop variable hides the fixture's method of the same name, hence the explicit this
        // in the call.
        if (plan)
            this->plan();
        trigger("mnufa_1");
        trigger("mnufa_3");
        const ViewSnapshot start = view();
        // Fixed seeds, one for each mode, so that a failing sequence can be run again.
        std::mt19937 random(plan ? 7 : 3);
        int done = 0;
        for (int i = 0; i < 60; ++i) {
            // One of six actions: zoom item, wheel notch, pan in the plane or step button in
            // space, turn by dragging in space, basic frame, re-trace. In the plane the fourth
            // does nothing.
            const int choice = int(random() % 6);
            // A point within 40 pixels across and 30 down of the centre, so the drags, of 25
            // pixels at most each way, stay near the middle of the drawing.
            const QPoint p = centre() + QPoint(int(random() % 80) - 40, int(random() % 60) - 30);
            switch (choice) {
            case 0: trigger(qPrintable(indexedName("mnuzo", int(random() % 4)))); break;
            case 1: wheel(p, random() % 2 ? 120 : -120); break;
            case 2:
                if (plan)
                    drag(p, p + QPoint(int(random() % 50) - 25, int(random() % 50) - 25),
                           Qt::LeftButton);
                else
                    click(qPrintable(indexedName("Command5", int(random() % 6))));
                break;
            case 3:
                if (!plan)
                    drag(p, p + QPoint(int(random() % 50) - 25, int(random() % 50) - 25),
                           Qt::LeftButton);
                break;
            case 4: trigger("mnuf_2"); break;
            default: trigger("mnuf_1"); break;
            }
            // Overwritten on each pass; the value after the last one is what counts. It is no
            // fixed number, because some actions leave no step.
            done = h().undoCount();
        }
        // Makes sure the sequence was long enough to mean something, with at least 31 of the 60
        // actions recorded.
        ASSERT_GT(done, 30);
        while (act("mnuannule")->isEnabled())
            trigger("mnuannule");
        // Each undone step must have moved to the redo side, with none lost or merged on the way.
        EXPECT_EQ(h().redoCount(), done);
        expectSame(view(), start, "back to the start");
        EXPECT_TRUE(prompts->messages.isEmpty());
        w->close();
        w.reset();
    }
}

TEST_F(HistoryTest, TheBoundDropsTheOldestSteps)
{
    open();
    // Only the number of steps is limited here; the size keeps its usual bound, so that the two
    // limits are tested apart.
    h().setBounds(5, History::MaxBytes);
    // states[0] is the start and states[i] the settings after i zooms, nine entries in the end.
    std::vector<Settings> states{Settings::of(st())};
    for (int i = 0; i < 8; ++i) {
        trigger(i % 2 ? "mnuzo_0" : "mnuzo_2");
        states.push_back(Settings::of(st()));
    }
    EXPECT_EQ(h().undoCount(), 5);
    while (act("mnuannule")->isEnabled())
        trigger("mnuannule");
    // Back to where the fifth-last step started, not to the start.
    EXPECT_TRUE(Settings::of(st()).same(states[3]));
    EXPECT_FALSE(Settings::of(st()).same(states[0]));

    // By size: a bound of three steps' bytes keeps three steps.
    h().clear();
    trigger("mnuzo_0");
    // With the history cleared and a single zoom made, the total is the size of one step, which
    // the bound is then expressed in.
    const std::size_t one = h().bytes();
    h().setBounds(History::MaxSteps, 3 * one);
    // Seven zooms have been made by the end of the loop, yet only the last three fit.
    for (int i = 0; i < 6; ++i)
        trigger("mnuzo_1");
    EXPECT_EQ(h().undoCount(), 3);
    EXPECT_LE(h().bytes(), 3 * one);
}

// After two zooms and one undo there is a step on each side. The rotation starts a new line of
// changes: it joins the undo side, making two, and the undone zoom can no longer be redone.
TEST_F(HistoryTest, ANewChangeEmptiesTheRedoSide)
{
    open();
    trigger("mnuzo_0");
    trigger("mnuzo_2");
    trigger("mnuannule");
    EXPECT_TRUE(act("mnuretablit")->isEnabled());
    EXPECT_EQ(redoCaption(), QStringLiteral("Rétablir le zoom"));
    click("Command5_0");
    EXPECT_FALSE(act("mnuretablit")->isEnabled());
    EXPECT_EQ(redoCaption(), QStringLiteral("Rétablir"));
    EXPECT_EQ(undoCaption(), QStringLiteral("Annuler la rotation"));
    EXPECT_EQ(h().undoCount(), 2);
}

TEST_F(HistoryTest, EraseScreenIsUndoneWithTheCurvesRetracedFromMemory)
{
    open();
    trigger("mnufa_1");
    // The two curves are traced in different colours, so a re-trace that used only the current
    // colour would show up in the picture.
    trigger("mnucl_3");
    trigger("mnufa_2");
    // The picture as a re-trace from memory draws it (the axis marks take
    // the colour in force).
    w->redraw({.clear = true, .view = true});
    // A label belongs to the figure but not to the curve memory, so it is compared separately
    // after undo and redo.
    FigureLabel l;
    l.text = QStringLiteral("sommet");
    l.left = 1500;
    l.top = 900;
    w->labels()->replace({l});
    // The snapshot covers settings, picture and curves; the list of traced curves and its menu
    // entry are kept beside it, since erasing empties those too.
    const ViewSnapshot before = view();
    const QStringList traced = w->tracedList();
    const QString entry = act("mnutra_2")->text();
    trigger("mnupara_5");
    EXPECT_EQ(drawn(), 0);
    // Erasing leaves a blank picture, while a redo draws the view again. Drawing the axes here
    // makes the second snapshot comparable with the redone state.
    w->redraw({.clear = true, .view = true}); // the axes alone
    const ViewSnapshot after = view();
    EXPECT_EQ(st().NbRangs, 0);
    EXPECT_EQ(undoCaption(), QStringLiteral("Annuler l'effacement de l'écran"));
    trigger("mnuannule");
    expectSame(view(), before, "undone");
    EXPECT_EQ(w->tracedList(), traced);
    // The action is looked up again by name instead of through an older pointer, and its presence
    // is asserted before its text is read.
    ASSERT_NE(w->action("mnutra_2"), nullptr);
    EXPECT_EQ(act("mnutra_2")->text(), entry);
    EXPECT_TRUE(act("mnutra_2")->isVisible());
    EXPECT_EQ(w->drawingLabels(), std::vector<FigureLabel>{l});
    trigger("mnuretablit");
    EXPECT_TRUE(w->drawingLabels().empty());
    expectSame(view(), after, "redone");
    EXPECT_TRUE(w->tracedList().isEmpty());
    EXPECT_EQ(w->menu("mnutrace")->actions().size(), 1);
}

// The two colour settings are separate steps, taken back in reverse order: tangents first, then
// curves. The check marks must follow, as the menu would otherwise show a colour that is no longer
// in force.
TEST_F(HistoryTest, ColourChangesAreUndoneWithTheirCheckMarks)
{
    open();
    trigger("mnufa_1");
    trigger("mnucl_3");
    trigger("mnuct_2");
    EXPECT_EQ(undoCaption(), QStringLiteral("Annuler la couleur des tangentes"));
    trigger("mnuannule");
    EXPECT_EQ(undoCaption(), QStringLiteral("Annuler la couleur des courbes"));
    trigger("mnuannule");
    EXPECT_EQ(st().CouleurTrace, colours::Red);
    EXPECT_TRUE(act("mnucl_1")->isChecked());
    EXPECT_FALSE(act("mnucl_3")->isChecked());

    // The video inversion: background, axes and picture come back.
    const ViewSnapshot before = view();
    trigger("mnupara_2");
    EXPECT_EQ(undoCaption(), QStringLiteral("Annuler l'inversion vidéo"));
    // Confirms that the inversion took effect, so that finding the old background again after the
    // undo means something.
    EXPECT_NE(w->drawingArea()->background(), Colour(before.r.value("CouleurFond")));
    trigger("mnuannule");
    expectSame(view(), before, "undone");
    EXPECT_EQ(w->drawingArea()->background(), Colour(before.r.value("CouleurFond")));
}

// Going to another list is not a step itself: it clears the ones before it, which were made on the
// view of the old list.
TEST_F(HistoryTest, ANewListStartsWithAnEmptyHistory)
{
    open();
    trigger("mnuzo_0");
    EXPECT_TRUE(act("mnuannule")->isEnabled());
    trigger("mnulico_0");
    EXPECT_FALSE(act("mnuannule")->isEnabled());
    EXPECT_EQ(h().undoCount(), 0);
}

// The step can be undone while the turn is still running. The undo must both stop the motion and
// restore the settings from before the first tick, or the next tick would turn the restored view
// again.
TEST_F(HistoryTest, UndoDuringAFullTurnStopsItWhereItStarted)
{
    open();
    const Settings start = Settings::of(st());
    trigger("mnuroti_0");
    Rotations* r = w->rotations();
    for (int i = 0; i < 5; ++i)
        r->turnTick();
    EXPECT_EQ(undoCaption(), QStringLiteral("Annuler le tour complet"));
    trigger("mnuannule");
    EXPECT_FALSE(r->turning());
    EXPECT_TRUE(Settings::of(st()).same(start));
    // The five ticks form one step, which is now ready to be redone as a whole.
    EXPECT_EQ(redoCaption(), QStringLiteral("Rétablir le tour complet"));
}

TEST_F(HistoryTest, EveryFieldOfTheTableOfFieldsIsUndoneAndRedone)
{
    // The history keeps what the table names: any field, changed where no
    // command changes it, is noted, undone and done again.
    open();
    for (const PlotField& f : plotFields()) {
        SCOPED_TRACE(f.name);
        const double before = f.value(st());
        double after = before;
        // Looks for a value the field accepts and does not already hold. A field at 1 skips 1.0
        // and takes 0.0; a value the field cannot convert gives nothing and is passed over. The
        // comparison uses the converted value, as that is what will be stored.
        for (double v : {1.0, 0.0, 2.0, 1234.5})
            if (const auto c = f.converted(v); c && *c != before) {
                after = *c;
                break;
            }
        // Reached with both equal if no candidate suited the field; a new kind of field may then
        // need another value in the list.
        ASSERT_NE(after, before);
        ASSERT_TRUE(f.set(st(), after));
        // The field was set behind the window's back, so the history is told explicitly to record
        // the difference as a step with this caption.
        h().note(QStringLiteral("le champ"));
        EXPECT_EQ(undoCaption(), QStringLiteral("Annuler le champ"));
        ASSERT_TRUE(h().undo());
        EXPECT_EQ(f.value(st()), before);
        ASSERT_TRUE(h().redo());
        EXPECT_EQ(f.value(st()), after);
        // Undone once more so that the next field starts from the original settings.
        ASSERT_TRUE(h().undo());
        EXPECT_EQ(f.value(st()), before);
    }
}
