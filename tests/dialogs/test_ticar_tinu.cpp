// The geometric-objects and inequality-clouds dialogs, driven through their
// controls.

#include "dialogfixture.h"

#include "dialogs/ticar.h"
#include "dialogs/tinu.h"

#include <QElapsedTimer>
#include <QGroupBox>

using namespace kaltest;

namespace {

// Fixture shared by the tests of both windows. A test fills the list file with open(), builds one
// dialog, works its widgets by object name, then compares the file's bytes with the records it
// expects. dlg is a plain QWidget pointer so that the same helpers serve either dialog class.
class ObjectsCloudsTest : public DialogTest {
protected:
    // The dialog is allocated here and not deleted by the fixture: a test ends it by closing it or
    // through its menu. Events are processed before dlg is set, so the window is laid out and
    // shown when the test starts to use it.
    template <class D> D* openDialog()
    {
        auto* d = new D(*window);
        d->open();
        QApplication::processEvents();
        dlg = d;
        return d;
    }
    // Looked up again on each call through dlg, so it stays right when a test closes one dialog
    // and opens the other.
    QListView* list() { return child<QListView>(dlg, "List2"); }
    // A QPointer turns null when its widget is destroyed, which is how a test sees that the dialog
    // has really gone and is not merely hidden.
    QPointer<QWidget> dlg;
};

const QList<TestRecord> Two = {
    {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5")},
    {9, QStringLiteral("Point:[B(0,0,0)]")},
};

// Stores one object of each of the five kinds, comparing the whole file after each store, so that
// damage to an earlier record shows as well as a wrong new one.
TEST_F(ObjectsCloudsTest, ObjectsAreStoredInTheLayoutOfTheirKind)
{
    open(Two);
    openDialog<kal::ticar>();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Choisissez votre fonction"));
    EXPECT_FALSE(w->isEnabled());
    struct Case {
        const char* menu;
        QList<std::pair<const char*, QString>> fields;
        int code;
        QString text;
    };
    // The code is 5 plus the menu's index: mnuf_0 gives 5, mnuf_4 gives 9. The typed texts also
    // show the clean-up: outer blanks are dropped, and [1,1,1] or B{1,1,1} is stored with round
    // brackets, because square brackets mark off the fields in the stored text.
    const Case testCase[] = {
        {"mnuf_4", {{"Text4_2", QStringLiteral(" A(1,2,3) ")}}, 9, QStringLiteral("Point:[A(1,2,3)]")},
        {"mnuf_0",
         {{"Text1_0", QStringLiteral("M(0,0,0)")}, {"Text1_1", QStringLiteral("[1,1,1]")}},
         5,
         QStringLiteral("D(M,u):[M(0,0,0)][(1,1,1)]")},
        {"mnuf_1",
         {{"Text2_0", QStringLiteral("(0,0,1)")},
          {"Text2_1", QStringLiteral("(1,0,0)")},
          {"Text2_2", QStringLiteral("(0,1,0)")}},
         6,
         QStringLiteral("P(M,u,v):[(0,0,1)][(1,0,0)][(0,1,0)]")},
        {"mnuf_2", {{"Text3_0", QStringLiteral("2*X+3*Y-Z+1=0")}}, 7, QStringLiteral("Plan:[2*X+3*Y-Z+1=0]")},
        {"mnuf_3",
         {{"Text4_0", QStringLiteral("A(0,0,0)")}, {"Text4_1", QStringLiteral("B{1,1,1}")}},
         8,
         QStringLiteral("Segment:[A(0,0,0)][B(1,1,1)]")},
    };
    QList<TestRecord> expected = Two;
    for (const Case& c : testCase) {
        SCOPED_TRACE(c.menu);
        menu(dlg, c.menu);
        for (const auto& [name, text] : c.fields)
            type(dlg, name, text);
        click(dlg, "Command1");
        expected << TestRecord{c.code, c.text};
        EXPECT_EQ(bytes(), recordBytes(expected));
        EXPECT_EQ(lineCount(list()), expected.size() + 1);
        EXPECT_EQ(currentRow(list()), 0);
    }
    // Over the selected record.
    menu(dlg, "mnuf_4");
    type(dlg, "Text4_2", QStringLiteral("C(3,3,3)"));
    select(list(), 2);
    click(dlg, "Command1");
    expected[1] = TestRecord{9, QStringLiteral("Point:[C(3,3,3)]")};
    EXPECT_EQ(bytes(), recordBytes(expected));
    EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();

    // "RETOUR" gives the main window back.
    menu(dlg, "mnuret");
    EXPECT_TRUE(dlg.isNull());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ObjectsCloudsTest, StoringBeforeAKindIsChosenStoresNothing)
{
    open(Two);
    openDialog<kal::ticar>();
    // The state shared with the main window holds a code that was not chosen in this dialog. The
    // store must go by the dialog's own choice and not by this leftover.
    w->state().CodeCourbe = 12; // whatever a trace left there
    // With a record selected, a store that slipped through would overwrite record 1 and show in
    // the byte comparison.
    select(list(), 1);
    click(dlg, "Command1");
    EXPECT_EQ(answers->messages, QStringList{QStringLiteral("Choisissez d'abord le type d'objet")});
    EXPECT_EQ(bytes(), recordBytes(Two));
}

// The second argument of open() puts the window in plane mode. The kind made of a point and two
// vectors is hidden there, and mnuf_2 turns from a plane into a line.
TEST_F(ObjectsCloudsTest, InThePlaneFourKindsAndTheLineByItsEquation)
{
    open({}, true);
    openDialog<kal::ticar>();
    EXPECT_FALSE(child<QAction>(dlg, "mnuf_1")->isVisible());
    EXPECT_EQ(child<QAction>(dlg, "mnuf_2")->text(), QStringLiteral("Droite: ax+ by + c = 0"));
    EXPECT_EQ(child<QAction>(dlg, "mnuf_4")->text(), QStringLiteral("Point M(x,y)"));
    menu(dlg, "mnuf_2");
    EXPECT_EQ(child<QGroupBox>(dlg, "Frame1_2")->title(), QStringLiteral("Droite: ax+ by + c = 0"));
    EXPECT_TRUE(child<QGroupBox>(dlg, "Frame1_2")->isVisible());
    EXPECT_FALSE(child<QGroupBox>(dlg, "Frame1_0")->isVisible());
    type(dlg, "Text3_0", QStringLiteral("2*X-Y+1=0"));
    click(dlg, "Command1");
    // The code stays 7, as for a plane in space; the word in front, Droite instead of Plan, tells
    // the two apart in the stored text.
    EXPECT_EQ(bytes(), recordBytes(7, QStringLiteral("Droite:[2*X-Y+1=0]")));
}

// An empty verdict label means that the field is accepted. The wrong texts are an unclosed
// parenthesis, an operator standing where a coordinate belongs, and a product of two variables,
// which is no plane equation.
TEST_F(ObjectsCloudsTest, ObjectFieldsAreCheckedAsTheyAreTypedAndPreviewed)
{
    open({});
    openDialog<kal::ticar>();
    menu(dlg, "mnuf_3");
    auto* verdict = child<QLabel>(dlg, "VerifText4_0");
    type(dlg, "Text4_0", QStringLiteral("A(1,2,3)"));
    EXPECT_EQ(verdict->text(), QString());
    type(dlg, "Text4_0", QStringLiteral("A(1,2,3"));
    EXPECT_NE(verdict->text(), QString());
    type(dlg, "Text4_0", QStringLiteral("A(1,*,3)"));
    EXPECT_NE(verdict->text(), QString());
    menu(dlg, "mnuf_2");
    type(dlg, "Text3_0", QStringLiteral("X*Y=1"));
    EXPECT_NE(child<QLabel>(dlg, "VerifText3_0")->text(), QString());

    // A segment right across the picture.
    menu(dlg, "mnuf_3");
    auto* preview = child<kal::Preview>(dlg, "Apercu");
    type(dlg, "Text4_0", QStringLiteral("A(-8,-8,0)"));
    type(dlg, "Text4_1", QStringLiteral("B(8,8,0)"));
    // Read after both ends are typed, so that the wait below finishes on a drawing made with the
    // complete segment. The redraw comes some time after the typing, hence a wait with a limit
    // instead of a direct check.
    const int before = preview->drawCount();
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->drawCount() > before; }, 2000));
    EXPECT_TRUE(preview->traced());
    EXPECT_GT(redPixels(preview->image()), 20);
    EXPECT_EQ(bytes(), QByteArray()); // nothing is stored by the preview
}

// The three fields are joined by less-than signs after the same clean-up as for objects: X^2, " Y
// " and [X+1] become X^2<Y<(X+1).
TEST_F(ObjectsCloudsTest, CloudsAreStoredAsThreeFormulasBetweenSigns)
{
    open({});
    openDialog<kal::tinu>();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Nuages "));
    EXPECT_EQ(child<QGroupBox>(dlg, "Frame1")->title(), QString());
    // Without choosing a kind: code 14.
    type(dlg, "Text1_0", QStringLiteral("X^2"));
    type(dlg, "Text1_1", QStringLiteral(" Y "));
    type(dlg, "Text1_2", QStringLiteral("[X+1]"));
    click(dlg, "Command1");
    QList<TestRecord> expected = {{14, QStringLiteral("X^2<Y<(X+1)")}};
    EXPECT_EQ(bytes(), recordBytes(expected));

    // Choosing a kind leaves the typed fields as they are, so the second store differs from the
    // first by its code alone, 15 instead of 14.
    menu(dlg, "mnuch_1");
    EXPECT_EQ(child<QGroupBox>(dlg, "Frame1")->title(),
              QStringLiteral("                 g(x,y)    <       f(x,y)      <       h(x,y)"));
    click(dlg, "Command1");
    expected << TestRecord{15, QStringLiteral("X^2<Y<(X+1)")};
    EXPECT_EQ(bytes(), recordBytes(expected));
    EXPECT_TRUE(answers->messages.isEmpty());
}

// The sign separates the three formulas in the stored text. With X<Y in the middle the record
// would read 0<X<Y<1, four parts instead of three, so it could not be split back.
TEST_F(ObjectsCloudsTest, ACloudFormulaHoldingALessThanSignIsRefused)
{
    open({});
    openDialog<kal::tinu>();
    type(dlg, "Text1_0", QStringLiteral("0"));
    type(dlg, "Text1_1", QStringLiteral("X<Y"));
    type(dlg, "Text1_2", QStringLiteral("1"));
    // Positions count from 1: in X<Y the sign is the second character. The neighbouring field
    // keeps an empty verdict.
    EXPECT_TRUE(child<QLabel>(dlg, "VerifText1_1")->text().endsWith(QStringLiteral("(position 2)")));
    EXPECT_EQ(child<QLabel>(dlg, "VerifText1_0")->text(), QString());
    // Answering yes shows that this refusal is final. The list of questions checked at the end
    // holds just the one about X*T, so none was asked here.
    answers->yes = true; // even a user who would store a wrong formula
    click(dlg, "Command1");
    ASSERT_EQ(answers->messages.size(), 1);
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("X<Y")));
    EXPECT_EQ(bytes(), QByteArray());

    // A formula that does not compile with x, y and z is asked about.
    type(dlg, "Text1_1", QStringLiteral("X*T"));
    EXPECT_NE(child<QLabel>(dlg, "VerifText1_1")->text(), QString());
    answers->yes = false;
    click(dlg, "Command1");
    EXPECT_EQ(answers->questions,
              QStringList{QStringLiteral("La formule X*T est incorrecte : l'enregistrer quand même ?")});
    EXPECT_EQ(bytes(), QByteArray());
}

} // namespace

namespace {

// The grid has 64 million points, so a preview without a time limit would go far past the second
// allowed below. The limits 0 and 16 around X*X+Y*Y+Z*Z keep the points inside a sphere of radius
// 4, so there is something to show early.
TEST_F(ObjectsCloudsTest, ALongCloudIsCutShortInThePreview)
{
    open({});
    // 400 x 400 x 400 points: seconds of work for the full trace.
    w->state().NbrCalX = w->state().NbrCalY = w->state().NbrCalZ = 400;
    openDialog<kal::tinu>();
    menu(dlg, "mnuch_1");
    type(dlg, "Text1_0", QStringLiteral("0"));
    type(dlg, "Text1_1", QStringLiteral("X*X+Y*Y+Z*Z"));
    type(dlg, "Text1_2", QStringLiteral("16"));
    auto* preview = child<kal::Preview>(dlg, "Apercu");
    QElapsedTimer chrono;
    chrono.start();
    // Called directly so that the clock measures the drawing itself, without the delay that
    // follows typing.
    preview->redraw();
    EXPECT_LT(chrono.elapsed(), 1000);
    EXPECT_TRUE(preview->traced());
    EXPECT_GT(redPixels(preview->image()), 0); // what was computed in time is shown
}

// The second vector (2,0,0) is twice the first, so the two span no plane. The preview must give
// the same reason as the trace of the stored record.
TEST_F(ObjectsCloudsTest, PreviewOfAPlaneWithColinearVectorsSaysWhyAsTheTraceDoes)
{
    open({});
    openDialog<kal::ticar>();
    menu(dlg, "mnuf_1");
    auto* preview = child<kal::Preview>(dlg, "Apercu");
    type(dlg, "Text2_0", QStringLiteral("(0,0,1)"));
    type(dlg, "Text2_1", QStringLiteral("(1,0,0)"));
    const int before = preview->drawCount();
    type(dlg, "Text2_2", QStringLiteral("(2,0,0)"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return preview->drawCount() > before; }, 2000));
    // The drawing just seen may have been set off by the earlier fields. Waiting twice the delay
    // lets a redraw for the last vector happen before the reason is read.
    QTest::qWait(2 * kal::Preview::Delay);
    EXPECT_FALSE(preview->traced());
    const QString reason = preview->reason();
    ASSERT_FALSE(reason.isEmpty());

    click(dlg, "Command1");
    ASSERT_EQ(lineCount(list()), 2);
    // The reason was copied into a local string beforehand, because the preview goes away with its
    // dialog. Closing also gives back the main window, on which the trace is run.
    dlg->close();
    QApplication::processEvents();
    // Cleared so that the last message can come from the trace alone and not from the dialog.
    answers->messages.clear();
    trace({1});
    ASSERT_FALSE(answers->messages.isEmpty());
    EXPECT_EQ(answers->messages.last(), reason);
}

TEST_F(ObjectsCloudsTest, AVerdictThatWrapsLeavesTheButtonsWhereTheyWere)
{
    open({});
    // Where each button stands in the window.
    const auto places = [&] {
        QList<QRect> r;
        for (QPushButton* c : dlg->findChildren<QPushButton*>())
            if (c->isVisible())
                r << QRect(c->mapTo(dlg, QPoint(0, 0)), c->size());
        return r;
    };
    // objects picks the dialog class, and a null menu leaves the dialog on the kind it opens with.
    struct Case {
        bool objects;
        const char* menu;
        const char* field;
        const char* text;
    };
    const Case testCase[] = {
        {false, nullptr, "Text1_0", "X<1"},
        {true, "mnuf_2", "Text3_0", "X*Y*Z+X*X+Y*Y*Y*Y+Z*Z*Z*Z*Z=1"},
        {true, "mnuf_4", "Text4_2", "A(1,*,3)"},
        // Three fields side by side: the verdict takes two lines.
        {true, "mnuf_1", "Text2_2", "(2,0,0"},
    };
    for (const Case& c : testCase) {
        if (c.objects)
            openDialog<kal::ticar>();
        else
            openDialog<kal::tinu>();
        if (c.menu)
            menu(dlg, c.menu);
        // The window as narrow as it goes.
        dlg->resize(dlg->minimumSizeHint());
        QApplication::processEvents();
        // Taken after the resize has settled, so that a later difference can come from the verdict
        // and not from the narrowing of the window.
        const QList<QRect> before = places();
        type(dlg, c.field, QString::fromUtf8(c.text));
        QApplication::processEvents();
        auto* verdict = child<QLabel>(dlg, (QByteArray("Verif") + c.field).constData());
        ASSERT_NE(verdict->text(), QString()) << c.text;
        // Checks the premise of the test: the verdict on one line would be wider than its label.
        // If it fitted, unmoved buttons would prove nothing about wrapping.
        EXPECT_GT(verdict->fontMetrics().horizontalAdvance(verdict->text()), verdict->width())
            << c.text << ": the verdict wraps";
        EXPECT_EQ(places(), before) << c.text << " " << verdict->text().toStdString();
        // Whole in the tooltip, when it is longer than its room.
        EXPECT_EQ(verdict->toolTip(), verdict->text());
        dlg->close();
        QApplication::processEvents();
    }
}

} // namespace

namespace {

// Each field has the part of its frame's caption over it: the label's
// middle lies within the field's width, and the label stands above it.
void expectCaptionOver(QWidget* dlg, const char* field, const QString& caption)
{
    auto* e = dlg->findChild<QLineEdit*>(QString::fromLatin1(field));
    auto* l = dlg->findChild<QLabel*>(QStringLiteral("Legende") + QString::fromLatin1(field));
    // A failed ASSERT leaves this helper but not the test that called it, so the following
    // captions are still checked. It also keeps the null pointers from being used below.
    ASSERT_TRUE(e && l) << field;
    EXPECT_EQ(l->text(), caption) << field;
    // Both rectangles are brought into the dialog's coordinates; their own positions are relative
    // to their parents and could not be compared.
    const QRect fr(e->mapTo(dlg, QPoint(0, 0)), e->size());
    const QRect lr(l->mapTo(dlg, QPoint(0, 0)), l->size());
    EXPECT_TRUE(l->isVisible()) << field;
    EXPECT_LE(lr.bottom(), fr.top()) << field;
    EXPECT_GE(lr.center().x(), fr.left()) << field;
    EXPECT_LE(lr.center().x(), fr.right()) << field;
}

TEST_F(ObjectsCloudsTest, EachFieldHasItsCaptionOverIt)
{
    open({});
    openDialog<kal::tinu>();
    menu(dlg, "mnuch_1");
    expectCaptionOver(dlg, "Text1_0", QStringLiteral("g(x,y)"));
    expectCaptionOver(dlg, "Text1_1", QStringLiteral("f(x,y)"));
    expectCaptionOver(dlg, "Text1_2", QStringLiteral("h(x,y)"));
    // The caption has to follow the kind: the same field reads f(x,y) under mnuch_1 and f(x) under
    // mnuch_0.
    menu(dlg, "mnuch_0");
    expectCaptionOver(dlg, "Text1_1", QStringLiteral("f(x)"));
    dlg->close();

    openDialog<kal::ticar>();
    // These are the kinds with more than one field, where a caption could stand over the wrong
    // one.
    const struct {
        const char* menu;
        QList<std::pair<const char*, QString>> captions;
    } testCase[] = {
        {"mnuf_0", {{"Text1_0", "M(x ,y,z)"}, {"Text1_1", "V(a,b,c)"}}},
        {"mnuf_1", {{"Text2_0", "Plan M(x,y,z)"}, {"Text2_1", "u(a,b,c)"}, {"Text2_2", "v(e,f,g)"}}},
        {"mnuf_3", {{"Text4_0", "M1(x,y,z)"}, {"Text4_1", "M2(x,y,z)"}}},
    };
    for (const auto& c : testCase) {
        menu(dlg, c.menu);
        for (const auto& [field, captionText] : c.captions)
            expectCaptionOver(dlg, field, captionText);
    }
}

// Double-clicking a line of the list recalls its record into the fields of
// its kind; a line of another dialog's kind or the title line leaves the
// fields alone.
TEST_F(ObjectsCloudsTest, DoubleClickingALineRecallsItsRecord)
{
    const QList<TestRecord> records = {
        {15, QStringLiteral("X^2<Y+Z<(X+1)")},
        {5, QStringLiteral("D(M,u):[M(0,0,0)][(1,1,1)]")},
        {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5")},
        {9, QStringLiteral("Point:[B(1,2,3)]")},
    };
    open(records);
    openDialog<kal::tinu>();
    doubleClick(list(), 1);
    EXPECT_EQ(child<QGroupBox>(dlg, "Frame1")->title(),
              QStringLiteral("                 g(x,y)    <       f(x,y)      <       h(x,y)"));
    EXPECT_EQ(child<QLineEdit>(dlg, "Text1_0")->text(), QStringLiteral("X^2"));
    EXPECT_EQ(child<QLineEdit>(dlg, "Text1_1")->text(), QStringLiteral("Y+Z"));
    EXPECT_EQ(child<QLineEdit>(dlg, "Text1_2")->text(), QStringLiteral("(X+1)"));
    // Record 3 has code 1, which this dialog does not handle, so the middle field still holds what
    // record 1 put there.
    doubleClick(list(), 3); // a curve: not a cloud
    EXPECT_EQ(child<QLineEdit>(dlg, "Text1_1")->text(), QStringLiteral("Y+Z"));
    // Stored again over its own line, the recalled record is unchanged.
    select(list(), 1);
    // No kind was chosen by menu in this dialog, and a store without a choice would write code 14.
    // An unchanged file therefore shows that the recall also took over the record's code 15.
    click(dlg, "Command1");
    EXPECT_EQ(bytes(), recordBytes(records));
    dlg->close();

    openDialog<kal::ticar>();
    doubleClick(list(), 2);
    EXPECT_TRUE(child<QGroupBox>(dlg, "Frame1_0")->isVisible());
    EXPECT_EQ(child<QLineEdit>(dlg, "Text1_0")->text(), QStringLiteral("M(0,0,0)"));
    EXPECT_EQ(child<QLineEdit>(dlg, "Text1_1")->text(), QStringLiteral("(1,1,1)"));
    // Going from the line of kind 5 to the point of kind 9 must swap the visible frame and put the
    // keyboard focus in the field just filled.
    doubleClick(list(), 4);
    EXPECT_TRUE(child<QGroupBox>(dlg, "Frame1_4")->isVisible());
    EXPECT_FALSE(child<QGroupBox>(dlg, "Frame1_0")->isVisible());
    EXPECT_EQ(child<QLineEdit>(dlg, "Text4_2")->text(), QStringLiteral("B(1,2,3)"));
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(dlg, "Text4_2"));
}

// Storing a definition whose every field is empty is refused with a word,
// in the clouds and the objects windows.
TEST_F(ObjectsCloudsTest, AnAllEmptyDefinitionIsRefused)
{
    open({});
    openDialog<kal::tinu>();
    // Blanks alone count as empty, since they are trimmed before the text is stored.
    type(dlg, "Text1_1", QStringLiteral("   "));
    click(dlg, "Command1");
    ASSERT_EQ(answers->messages.size(), 1);
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("champs sont vides")));
    dlg->close();
    openDialog<kal::ticar>();
    // A kind has to be chosen first; otherwise the refusal would be the one asking for the type of
    // object.
    menu(dlg, "mnuf_0");
    click(dlg, "Command1");
    ASSERT_EQ(answers->messages.size(), 2);
    EXPECT_TRUE(answers->messages[1].contains(QStringLiteral("champs sont vides")));
    EXPECT_EQ(bytes(), QByteArray());
}

} // namespace
