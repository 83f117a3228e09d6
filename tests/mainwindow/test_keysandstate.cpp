// Keys, animations, menus and captions that must tell the truth about the
// state: F1 to F3, Escape, the ROTATION menu in the plane, the check marks
// after a reload, the caption of a new list, the angle question, long
// dialog titles, the magnifier hint.

#include "windowfixture.h"

#include "mainwindow/motion.h"

#include <QInputDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStatusTipEvent>
#include <QTest>
#include <QTimer>

using namespace kal;
using namespace kaltest;

// The window is driven through key clicks, menu triggers and buttons, and what it then shows
// (marks, enabled menus, caption, hint) is compared with the state behind st(). Answers to its
// questions are queued in prompts before the command that asks them, and the texts asked are read
// back from the same object. The DialogTitles tests need no main window: they call a real Prompts
// and look at its modal dialog from a timer queued beforehand.
TEST_F(WindowTest, FunctionKeysSetTheSectionPlaneAndNeverTheCurveColour)
{
    open();
    // Qt matches action shortcuts before a key press reaches the focused widget, so an action
    // holding one of these keys would take it away from the drawing.
    for (QAction* a : w->findChildren<QAction*>())
        for (int k : {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3})
            EXPECT_NE(a->shortcut(), QKeySequence(k)) << a->objectName().toStdString();
    EXPECT_EQ(act("mnucl_0")->text(), QStringLiteral("Noir"));
    EXPECT_EQ(act("mnucl_3")->shortcut(), QKeySequence(Qt::Key_F4));
    EXPECT_EQ(act("mnuct_0")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_F1));

    const struct {
        int key;
        const char* option;
    } cases[] = {{Qt::Key_F1, "Option1_0"}, {Qt::Key_F2, "Option1_1"}, {Qt::Key_F3, "Option1_2"}};
    // The colour is read after each key, so a key that set the plane and also changed the curve
    // would fail here.
    for (const auto& c : cases) {
        QTest::keyClick(w->drawingArea(), Qt::Key(c.key));
        QApplication::processEvents();
        EXPECT_TRUE(child<QRadioButton>(c.option)->isChecked()) << c.option;
        EXPECT_EQ(st().CouleurTrace, colours::Red);
    }
}

TEST_F(WindowTest, EscapeStopsAFullTurnOrARollWhereItStands)
{
    open();
    for (const char* item : {"mnuroti_0", "mnuroti_6"}) {
        trigger(item);
        Rotations* r = w->rotations();
        ASSERT_TRUE(r->turning() || r->rolling()) << item;
        // One step made by hand puts the movement under way, so stopping in place can be told from
        // a return to the start.
        r->turning() ? r->turnTick() : r->rollTick();
        // Read after the step and compared exactly below: Escape may neither finish the movement
        // nor undo it.
        const double x = st().Xviseur, y = st().Yviseur, rot = st().Rotadir;
        QTest::keyClick(w->drawingArea(), Qt::Key_Escape);
        EXPECT_FALSE(r->turning() || r->rolling()) << item;
        EXPECT_EQ(st().Xviseur, x);
        EXPECT_EQ(st().Yviseur, y);
        EXPECT_EQ(st().Rotadir, rot);
    }
}

TEST_F(WindowTest, ThePlaneHasNoRotationMenuAndHintsAtTheMagnifierOnce)
{
    open();
    // A menu is greyed through its menuAction, so that is the action whose state counts.
    QAction* rotation = w->menu("mnurota")->menuAction();
    EXPECT_TRUE(rotation->isEnabled());
    EXPECT_EQ(w->findChild<QLabel*>("AstuceLoupe"), nullptr);
    trigger("mnulico_0");
    EXPECT_FALSE(rotation->isEnabled());
    auto* hint = w->findChild<QLabel*>("AstuceLoupe");
    ASSERT_NE(hint, nullptr);
    EXPECT_TRUE(hint->isVisible());
    EXPECT_TRUE(hint->text().contains(QStringLiteral("bouton droit")));
    // The status tip of a menu item passing under the mouse leaves it there.
    QStatusTipEvent tip{QString()};
    // Qt sends an empty tip when the mouse leaves a menu item; sending it directly spares the test
    // any real mouse movement.
    QApplication::sendEvent(w.get(), &tip);
    EXPECT_TRUE(hint->isVisible());
    trigger("mnulifi_0");
    EXPECT_TRUE(rotation->isEnabled());
    trigger("mnulico_0");
    // This is the second entry into the plane: a hint added at each entry would be counted twice.
    EXPECT_EQ(w->findChildren<QLabel*>("AstuceLoupe").size(), 1);
}

TEST_F(WindowTest, CheckMarksFollowTheColoursAfterAReset)
{
    open();
    // Both colours leave their starting values first, otherwise the checks after the reset could
    // pass with nothing restored.
    trigger("mnucl_0");
    trigger("mnuct_2");
    EXPECT_TRUE(act("mnucl_0")->isChecked());
    child<QPushButton>("Command4")->click(); // "Reset": the colours come back
    QApplication::processEvents();
    EXPECT_EQ(st().CouleurTrace, colours::Red);
    EXPECT_TRUE(act("mnucl_1")->isChecked());
    EXPECT_FALSE(act("mnucl_0")->isChecked());
    EXPECT_FALSE(act("mnuct_2")->isChecked());
}

TEST_F(WindowTest, ANewListStartsWithTheProgramsCaption)
{
    open();
    trigger("mnufa_1");
    // The caption must differ beforehand, or the last comparison would prove nothing.
    ASSERT_NE(w->windowTitle(), programTitle());
    trigger("mnulifi_0");
    EXPECT_EQ(w->windowTitle(), programTitle());
}

TEST_F(WindowTest, AnAngleOutOfRangeIsAskedAgainWithTheRange)
{
    open();
    // 5 lies outside -3.1416 to 3.1416 and is refused, 1 is accepted: hence two prompts, of which
    // only the second names the range.
    prompts->answers = {QStringLiteral("5"), QStringLiteral("1")};
    trigger("mnurotan_0");
    ASSERT_EQ(prompts->prompts.size(), 2);
    EXPECT_FALSE(prompts->prompts[0].contains(QStringLiteral("3.1416")));
    EXPECT_TRUE(prompts->prompts[1].contains(QStringLiteral("entre -3.1416 et 3.1416")));
}

// A short message, a short question and a short prompt each leave their
// title bar room for the whole title beside the window buttons.
TEST(DialogTitles, ANarrowDialogIsWideEnoughForItsTitle)
{
    QFont bold = QApplication::font();
    bold.setBold(true);
    Prompts prompts;
    for (int kind = 0; kind < 3; ++kind) {
        QString title;
        int width = 0;
        // The calls below return only once their dialog closes, so the timer is queued first and
        // fires inside the dialog's own event loop. Its reject() is what lets the call return.
        QTimer::singleShot(0, [&] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                title = d->windowTitle();
                width = d->width();
                d->reject();
            }
        });
        if (kind == 0)
            prompts.message(nullptr, QStringLiteral("Ok"));
        else if (kind == 1)
            prompts.question(nullptr, QStringLiteral("Oui ?"), QStringLiteral("Kalimbre"));
        else
            prompts.inputText(nullptr, QStringLiteral("Nom"), QStringLiteral("Mémorisation"), {});
        // An empty title means the timer found no dialog, and the width would then be meaningless.
        ASSERT_FALSE(title.isEmpty()) << kind;
        // The 150 pixels are the room for the window buttons: a title 200 pixels wide in bold asks
        // for a dialog of at least 350.
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(title) + 150)
            << kind << " " << width << " " << title.toStdString();
    }
}

TEST(DialogTitles, ALongTitleGoesIntoTheTextOfTheDialog)
{
    const DialogText brief = dialogText(QStringLiteral("tapez"), QStringLiteral("A VOTRE GUISE"));
    EXPECT_EQ(brief.title, QStringLiteral("A VOTRE GUISE"));
    EXPECT_EQ(brief.text, QStringLiteral("tapez"));

    // The real dialog of a new list: its whole explanation shows.
    QString title, text;
    QTimer::singleShot(0, [&] {
        if (auto* d = qobject_cast<QInputDialog*>(QApplication::activeModalWidget())) {
            title = d->windowTitle();
            text = d->labelText();
            d->reject();
        }
    });
    Prompts prompts;
    const auto answer =
        prompts.inputText(nullptr, QStringLiteral("tapez un nom simple"),
                            QStringLiteral("Je rajouterai si nécessaire l'extention .lsu"), {});
    // A cancelled prompt gives no value at all, which callers can tell from an empty text.
    EXPECT_FALSE(answer.has_value());
    // The long title becomes the first line of the text, the question follows on the second, and
    // the title bar falls back to the program's title.
    EXPECT_EQ(title, programTitle());
    EXPECT_EQ(text, QStringLiteral("Je rajouterai si nécessaire l'extention .lsu\ntapez un nom simple"));
}
