// The points dialog, the curve-choice window and the traced-curves window,
// driven through their controls.

#include "dialogfixture.h"

#include "dialogs/coli.h"
#include "dialogs/licou.h"
#include "dialogs/lipo.h"

#include <cmath>

using namespace kaltest;

namespace {

class ListsTest : public DialogTest {
protected:
    template <class D> D* openDialog()
    {
        auto* d = new D(*window);
        d->open();
        QApplication::processEvents();
        dlg = d;
        return d;
    }
    // The record numbers of rows 1 to NbRangs of the curve memory.
    QList<int> rows()
    {
        QList<int> r;
        for (int i = 1; i <= w->state().NbRangs; ++i)
            r << int(std::lround(w->state().MemCourbes[std::size_t(i)][1]));
        return r;
    }
    static QList<int> numbers(QListView* l)
    {
        QList<int> n;
        for (int i = 0; i < lineCount(l); ++i)
            n << lineRecord(l, i);
        return n;
    }
    QPointer<QWidget> dlg;
};

const QString LongName = QStringLiteral("Sommet_du_grand_triangle_rectangle(1,2,3)"); // 41 characters

const QList<TestRecord> Records = {
    {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5")},
    {5, QStringLiteral("D(M,u):[M(0,0,0)][(1,1,1)]")},
    {9, QStringLiteral("Point:[A(0,0,0)]")},
    {5, QStringLiteral("D(M,u):[N(0,0,1)][(1,0,0)]")},
    {9, QStringLiteral("Point:[B(1,1,1)]")},
    {9, QStringLiteral("Point:[") + LongName + QStringLiteral("]")},
};

TEST_F(ListsTest, PointsListsOnlyThePointRecordsAndStoresEachPointOnce)
{
    open(Records);
    openDialog<kal::lipo>();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Points en mémoire"));
    auto* l = child<QListView>(dlg, "List1");
    EXPECT_EQ(numbers(l), (QList<int>{3, 5, 6}));
    EXPECT_TRUE(lineText(l, 0).startsWith(QStringLiteral("0003]Point:[A(0,0,0)]")));
    EXPECT_TRUE(lineSelected(l, 0));

    type(dlg, "Text1", QStringLiteral("C(1,2,3)"));
    click(dlg, "Command5");
    EXPECT_TRUE(answers->messages.isEmpty());
    click(dlg, "Command5");
    // The point already there is said to exist, with its record.
    ASSERT_EQ(answers->messages.size(), 1);
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("Point:[C(1,2,3)] existe déjà (fiche 7)")))
        << answers->messages[0].toStdString();
    // A long name is found like a short one.
    type(dlg, "Text1", LongName);
    click(dlg, "Command5");
    ASSERT_EQ(answers->messages.size(), 2);
    EXPECT_TRUE(answers->messages[1].contains(QStringLiteral("existe déjà (fiche 6)")));
    // An empty field stores nothing and says so.
    type(dlg, "Text1", QStringLiteral("  "));
    click(dlg, "Command5");
    ASSERT_EQ(answers->messages.size(), 3);
    EXPECT_TRUE(answers->messages[2].contains(QStringLiteral("point vide")));
    QList<TestRecord> expected = Records;
    expected << TestRecord{9, QStringLiteral("Point:[C(1,2,3)]")};
    EXPECT_EQ(bytes(), recordBytes(expected));
    EXPECT_EQ(numbers(child<QListView>(dlg, "List1")), (QList<int>{3, 5, 6, 7}));

    // Double-clicking the field empties it.
    QTest::mouseDClick(child<QLineEdit>(dlg, "Text1"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(dlg, "Text1")->text(), QString());
}

TEST_F(ListsTest, PointsWindowStaysStillWhileTypingAndStoring)
{
    open(Records);
    openDialog<kal::lipo>();
    // Where each control stands in the window.
    const auto places = [&] {
        QList<QRect> r;
        for (QWidget* c : dlg->findChildren<QWidget*>())
            if (qobject_cast<QPushButton*>(c) || qobject_cast<QLineEdit*>(c))
                r << QRect(c->mapTo(dlg, QPoint(0, 0)), c->size());
        return r;
    };
    const QSize size = dlg->size();
    const QList<QRect> before = places();
    ASSERT_FALSE(before.isEmpty());
    const QString caption = child<QPushButton>(dlg, "Annuler")->text();
    // A wrong point with a long verdict, then a right one stored: the undo
    // caption grows.
    type(dlg, "Text1", QStringLiteral("C(1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19"));
    QApplication::processEvents();
    EXPECT_NE(child<QLabel>(dlg, "VerifText1")->text(), QString());
    EXPECT_EQ(places(), before);
    type(dlg, "Text1", QStringLiteral("C(1,2,3)"));
    click(dlg, "Command5");
    QApplication::processEvents();
    ASSERT_NE(child<QPushButton>(dlg, "Annuler")->text(), caption);
    EXPECT_EQ(places(), before);
    EXPECT_EQ(dlg->size(), size);
}

TEST_F(ListsTest, PointsAreDrawnInTheNextRowsAndTwoOfThemJoinedOnce)
{
    open(Records);
    trace({1});
    openDialog<kal::lipo>();
    auto* l = child<QListView>(dlg, "List1");
    select(l, 1); // records 3 and 5
    click(dlg, "Command1");
    EXPECT_EQ(rows(), (QList<int>{1, 3, 5}));

    click(dlg, "Command2");
    QList<TestRecord> expected = Records;
    expected << TestRecord{8, QStringLiteral("Segment:[A(0,0,0)][B(1,1,1)]")};
    EXPECT_EQ(bytes(), recordBytes(expected));
    EXPECT_EQ(rows(), (QList<int>{1, 3, 5, 7}));
    // Again: the record is found, and drawn once more.
    click(dlg, "Command2");
    EXPECT_EQ(bytes(), recordBytes(expected));
    EXPECT_EQ(rows(), (QList<int>{1, 3, 5, 7, 7}));
    EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();
    // The new segment is offered in "LE GRAPHE de".
    EXPECT_EQ(w->action(QStringLiteral("mnufa_7"))->data().toInt(), 7);

    // A long point keeps its whole text, closing bracket included.
    click(dlg, "Command4");
    EXPECT_TRUE(noLineSelected(l));
    select(l, 0);
    select(l, 2);
    click(dlg, "Command2");
    expected << TestRecord{8, QStringLiteral("Segment:[A(0,0,0)][") + LongName + QStringLiteral("]")};
    EXPECT_EQ(bytes(), recordBytes(expected));

    // Three points: the message and nothing else.
    select(l, 1);
    click(dlg, "Command2");
    EXPECT_EQ(answers->messages, QStringList{QStringLiteral("VOUS DEVEZ CHOISIR 2 POINTS EXACTEMENT")});
    EXPECT_EQ(bytes(), recordBytes(expected));

    click(dlg, "Command3");
    EXPECT_TRUE(dlg.isNull());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(ListsTest, CurveChoiceTracesTheSelectedRecordsInNewRowsThenCloses)
{
    open(Records);
    trace({1});
    openDialog<kal::coli>();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Liste des Courbes disponibles"));
    EXPECT_TRUE(dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    auto* l = child<QListView>(dlg, "List2");
    ASSERT_EQ(lineCount(l), 7);
    EXPECT_EQ(lineText(l, 0), kal::ListTitle);
    EXPECT_TRUE(lineText(l, 2).startsWith(QStringLiteral("0002]")));
    // The title line stays selected with the two records: it takes no row.
    EXPECT_TRUE(lineSelected(l, 0));
    select(l, 2);
    select(l, 5);
    click(dlg, "Command1");
    EXPECT_TRUE(dlg.isNull());
    EXPECT_EQ(rows(), (QList<int>{1, 2, 5}));
    ASSERT_EQ(w->tracedList().size(), 3);
    EXPECT_TRUE(w->tracedList()[1].startsWith(QStringLiteral("002]0002>D(M,u):[")));
    EXPECT_TRUE(w->isEnabled());
    EXPECT_GT(windowRedPixels(), 50);

    // A double-click traces one record and does not refresh the traced list.
    openDialog<kal::coli>();
    doubleClick(child<QListView>(dlg, "List2"), 4);
    EXPECT_TRUE(dlg.isNull());
    EXPECT_EQ(rows(), (QList<int>{1, 2, 5, 4}));
    EXPECT_EQ(w->tracedList().size(), 3);
}

TEST_F(ListsTest, RetracingTheTickedCurvesLeavesOnlyThemInTheCurveMemory)
{
    open(Records);
    trace({1, 2, 4});
    trigger("mnuzo_4");
    auto* licouWindow = qobject_cast<kal::licou*>(topLevel("licou"));
    ASSERT_NE(licouWindow, nullptr);
    EXPECT_EQ(licouWindow->windowTitle(), QStringLiteral("Courbes tracées et couleur associée"));
    EXPECT_TRUE(w->isEnabled());
    auto* l = child<QListView>(licouWindow, "List1");
    ASSERT_EQ(lineCount(l), 3);
    EXPECT_TRUE(lineText(l, 1).startsWith(QStringLiteral("002]0002>D(M,u):[M(0,0,0)]")));
    EXPECT_EQ(numbers(l), (QList<int>{1, 2, 4}));

    setLineTick(l, 1, Qt::Checked);
    click(licouWindow, "Command1");
    EXPECT_EQ(rows(), (QList<int>{2}));
    // So the next redraw of every remembered curve draws that one alone.
    EXPECT_EQ(w->state().NbRangs, 1);

    // Nothing ticked: the drawing is cleared, only the axes remain.
    trace({1});
    EXPECT_GT(windowRedPixels(), 50);
    QApplication::processEvents();
    for (int i = 0; i < lineCount(l); ++i)
        setLineTick(l, i, Qt::Unchecked);
    click(licouWindow, "Command1");
    EXPECT_EQ(windowRedPixels(), 0);
    EXPECT_EQ(w->state().NbRangs, 0);

    // Closed by its frame it is only hidden, and it follows later traces.
    licouWindow->close();
    QApplication::processEvents();
    EXPECT_EQ(topLevel("licou"), nullptr);
    trace({4});
    trigger("mnuzo_4");
    ASSERT_EQ(topLevel("licou"), licouWindow);
    EXPECT_EQ(numbers(l), (QList<int>{1, 2, 4}));
}

} // namespace

TEST_F(ListsTest, InDepthTheCurvesChosenTakeTheirPlaceInThePicture)
{
    // A sphere, and a helix that runs inside it but for its ends.
    open({{4, QStringLiteral("R=f1(a,t)=5][Agh=f2(a,t)=A][Agv=f3(a,t)=T/2-P/2")},
          {1, QStringLiteral("x=f1(t)=3COS(3T)][y=f2(t)=3SIN(3T)][z=f3(t)=2T-6.3")}});
    w->state().Rendering = kal::SurfaceRendering::HiddenLines;
    trace({1});
    openDialog<kal::coli>();
    select(child<QListView>(dlg, "List2"), 2);
    click(dlg, "Command1");
    ASSERT_TRUE(dlg.isNull());
    EXPECT_EQ(rows(), (QList<int>{1, 2}));
    const QImage chosen = w->drawingArea()->image().copy();
    // The picture the window draws of both rows in depth: the helix hidden
    // inside the sphere.
    w->redraw({true, false});
    EXPECT_EQ(w->drawingArea()->image(), chosen);
}
