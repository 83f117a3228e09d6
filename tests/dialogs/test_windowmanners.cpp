// How the definition and list windows behave towards the user: they stay
// tied to the main window they disable, re-traces tell their refusals
// quietly, a field the live check refuses is stored only once the user
// agreed, the clean-up window ticks what is highlighted, and the keyboard
// reaches everything in reading order.

#include "dialogfixture.h"

#include "services/history.h"

#include <QMenuBar>
#include <QStatusBar>
#include <QWindow>

using namespace kaltest;

namespace {

// A curve, a point refused in space (two coordinates) and two points.
const QList<TestRecord> Four = {
    {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5")},
    {9, QStringLiteral("Point:[Z(1,2)]")},
    {9, QStringLiteral("Point:[A(1,0,0)]")},
    {9, QStringLiteral("Point:[B(0,2,0)]")},
};

// The windows that disable the main window, and the menu rows that open them.
struct Opening {
    const char* command;
    const char* window;
};
const Opening Windows[] = {
    {"mnutf_0", "tipara"}, {"mnutf_5", "tinu"},   {"mnutf_6", "ticar"},
    {"mnuzo_5", "lipo"},   {"mnupara_8", "menage"}, {"mnufa_0", "coli"},
};

class WindowMannersTest : public DialogTest {
protected:
    void open(const QList<TestRecord>& records)
    {
        DialogTest::open(records);
        w->show();
        QApplication::setActiveWindow(w.get());
        QTest::qWait(50);
    }
    QWidget* openDialog(const char* command, const char* name)
    {
        trigger(command);
        QWidget* d = topLevel(name);
        EXPECT_NE(d, nullptr) << name;
        return d;
    }
    // The widget the keyboard types into now.
    static QWidget* focus() { return QApplication::focusWidget(); }
    static QString focusName() { return focus() ? focus()->objectName() : QStringLiteral("<none>"); }
    // The names of the widgets Tab reaches from the focus, up to the focus again.
    static QStringList tabs()
    {
        QStringList names;
        QWidget* start = focus();
        for (int i = 0; i < 30 && focus(); ++i) {
            QTest::keyClick(focus(), Qt::Key_Tab);
            if (focus() == start)
                break;
            names << focusName();
        }
        return names;
    }
    // Chooses item row of the menu named menuName from the menu bar of d
    // with the keyboard: the menu opened, Down to the row, Enter.
    static void chooseWithKeys(QWidget* d, const char* menuName, int row)
    {
        auto* bar = d->findChild<QMenuBar*>();
        auto* m = d->findChild<QMenu*>(QString::fromLatin1(menuName));
        ASSERT_TRUE(bar && m) << menuName;
        QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(m->menuAction()).center());
        QApplication::processEvents();
        ASSERT_TRUE(m->isVisible());
        for (int i = 0; i <= row; ++i)
            QTest::keyClick(m, Qt::Key_Down);
        QTest::keyClick(m, Qt::Key_Return);
        QApplication::processEvents();
    }
    // Closes a window the way the event loop would end it.
    static void closes(QWidget* d)
    {
        d->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    QLabel* refusal() const { return w->findChild<QLabel*>(QStringLiteral("RefusRetrace")); }
};

} // namespace

TEST_F(WindowMannersTest, EveryWindowThatDisablesTheMainWindowIsItsTransientChildAndComesForward)
{
    open(Four);
    for (const Opening& o : Windows) {
        SCOPED_TRACE(o.window);
        QWidget* d = openDialog(o.command, o.window);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(w->isEnabled());
        ASSERT_NE(d->windowHandle(), nullptr);
        EXPECT_EQ(d->windowHandle()->transientParent(), w->windowHandle());
        // Only a dialog's transient parent reaches an X11 desktop
        // (WM_TRANSIENT_FOR): a plain window would be left free to hide.
        EXPECT_EQ(d->windowType(), Qt::Dialog);

        // Another window takes the front; a click on the disabled drawing
        // brings the dialog back, not the main window.
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QApplication::processEvents();
        ASSERT_NE(QApplication::activeWindow(), d);
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                          w->drawingArea()->mapTo(w.get(), w->drawingArea()->rect().center()));
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), d);
        closes(d);
        QApplication::processEvents();
        EXPECT_TRUE(w->isEnabled());
    }
}

TEST_F(WindowMannersTest, RetracesTellARefusedRecordQuietlyOnceWhileANewTraceStillTellsIt)
{
    open(Four);
    trace({1, 2});
    // The first trace of the refused point is told as any new trace.
    ASSERT_EQ(answers->messages.size(), 1);
    const QString reason = answers->messages.first();
    answers->messages.clear();

    // Every re-trace: a zoom, its undo and redo, the same frame again, a
    // resize, a rotation step: no box, the reason in the status bar.
    const std::function<void()> retraced[] = {
        [this] { trigger("mnuzo_2"); },
        [this] { trigger("mnuannule"); },
        [this] { trigger("mnuretablit"); },
        [this] { trigger("mnuf_1"); },
        [this] {
            w->resize(w->width() + 40, w->height() + 30);
            QTest::qWait(600);
        },
        [this] { trigger("mnurotan_1"); },
    };
    for (const auto& r : retraced) {
        r();
        EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();
        ASSERT_NE(refusal(), nullptr);
        EXPECT_TRUE(refusal()->isVisibleTo(w.get()));
        EXPECT_TRUE(refusal()->text().startsWith(QStringLiteral("Non retracée : ")))
            << refusal()->text().toStdString();
        EXPECT_EQ(refusal()->toolTip().toStdString(), reason.toStdString());
        answers->messages.clear();
    }
    // The status bar does not widen the window, however long the reason.
    EXPECT_EQ(refusal()->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);

    // A new trace of it is still told by a box; once the drawing is cleared
    // nothing is refused any more.
    trace({2});
    EXPECT_EQ(answers->messages, QStringList{reason});
    trigger("mnupara_5");
    EXPECT_FALSE(refusal()->isVisibleTo(w.get()));
}

TEST_F(WindowMannersTest, AFieldTheLiveCheckRefusesIsStoredOnlyWhenTheUserAgrees)
{
    struct Case {
        const char* command;
        const char* window;
        const char* kind; // menu item choosing the kind, or none
        const char* field;
        const char* button;
        const char* typed;
        int code;
        const char* stored;
    };
    const Case testCase[] = {
        {"mnutf_6", "ticar", "mnuf_4", "Text4_2", "Command1", "R(1,2)", 9, "Point:[R(1,2)]"},
        {"mnutf_6", "ticar", "mnuf_0", "Text1_1", "Command1", "(1,1", 5, "D(M,u):[][(1,1]"},
        {"mnuzo_5", "lipo", nullptr, "Text1", "Command5", "R(1,2)", 9, "Point:[R(1,2)]"},
    };
    for (const Case& c : testCase) {
        SCOPED_TRACE(c.typed);
        open(Four);
        QWidget* d = openDialog(c.command, c.window);
        ASSERT_NE(d, nullptr);
        if (c.kind)
            menu(d, c.kind);
        type(d, c.field, QString::fromLatin1(c.typed));
        ASSERT_FALSE(child<QLabel>(d, (QByteArray("Verif") + c.field).constData())->text().isEmpty());
        const QByteArray before = bytes();

        answers->yes = false;
        click(d, c.button);
        EXPECT_EQ(answers->questions,
                  QStringList{QStringLiteral("La formule %1 est incorrecte : l'enregistrer quand "
                                             "même ?")
                                  .arg(QString::fromLatin1(c.typed))});
        EXPECT_EQ(bytes(), before);

        answers->yes = true;
        click(d, c.button);
        EXPECT_EQ(bytes(), before + recordBytes(c.code, QString::fromLatin1(c.stored)));
        answers->questions.clear();
        answers->yes = false;
        closes(d);
        TearDown();
    }
}

TEST_F(WindowMannersTest, CleanUpTicksTheHighlightedLinesAndSaysHowWhenNothingIsTicked)
{
    open(Four);
    QWidget* d = openDialog("mnupara_8", "menage");
    ASSERT_NE(d, nullptr);
    auto* l = child<QListView>(d, "List2");
    const auto clickRow = [l](int row) {
        const QRect r = l->visualRect(line(l, row));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    };
    // Highlighted, ticked; highlighted again, unticked; the title line never.
    clickRow(2);
    EXPECT_EQ(lineTick(l, 2), Qt::Checked);
    clickRow(2);
    EXPECT_EQ(lineTick(l, 2), Qt::Unchecked);
    clickRow(0);
    EXPECT_FALSE(lineSelected(l, 0));

    // Nothing ticked: the list is compacted, and the window says what to do.
    click(d, "Command1");
    EXPECT_EQ(child<QLabel>(d, "Consigne")->text(), QStringLiteral("cochez les fiches à supprimer"));
    EXPECT_EQ(bytes(), recordBytes(Four));

    // Records 2 and 4 highlighted (the second with the keyboard) go.
    clickRow(2);
    EXPECT_TRUE(child<QLabel>(d, "Consigne")->text().isEmpty());
    l->setFocus();
    l->selectionModel()->setCurrentIndex(line(l, 4), QItemSelectionModel::NoUpdate);
    QTest::keyClick(l, Qt::Key_Space);
    EXPECT_EQ(lineTick(l, 4), Qt::Checked);
    click(d, "Command1");
    EXPECT_EQ(bytes(), recordBytes({Four[0], Four[2]}));
    EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();
}

TEST_F(WindowMannersTest, AKindChosenWithTheKeyboardPutsTheCursorInItsFirstFieldAndEnterStores)
{
    open(Four);
    QWidget* d = openDialog("mnutf_6", "ticar");
    ASSERT_NE(d, nullptr);
    chooseWithKeys(d, "mnuL", 3); // "Segment [ MN ]"
    EXPECT_EQ(focusName(), QStringLiteral("Text4_0"));
    QTest::keyClicks(focus(), QStringLiteral("A(0,0,0)"));
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(focusName(), QStringLiteral("Text4_1"));
    QTest::keyClicks(focus(), QStringLiteral("B(1,1,1)"));
    const QByteArray before = bytes();
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_EQ(bytes(), before + recordBytes(8, QStringLiteral("Segment:[A(0,0,0)][B(1,1,1)]")));

    // Tab in reading order: the fields, the store button, the list, the
    // undo button last (nothing to redo: "Retablir" is disabled).
    child<QLineEdit>(d, "Text4_0")->setFocus();
    EXPECT_EQ(tabs(), (QStringList{"Text4_1", "Command1", "List2", "Annuler"}));

    // The other definition windows open with the cursor in their first
    // field, and Tab goes round them in reading order, the undo button last
    // before the first control again (the list of points, in lipo).
    closes(d);
    struct Case {
        const char* command;
        const char* window;
        const char* kind; // chosen with the keyboard: menu, item
        int item;
        const char* first;
        QStringList tabOrder;
    };
    const Case testCase[] = {
        {"mnutf_1", "tipara", nullptr, 0, "Text2_0",
         {"Text2_1", "Text2_2", "Command4", "Command1", "List2", "Annuler"}},
        {"mnutf_5", "tinu", "mnuc", 1, "Text1_0", {"Text1_1", "Text1_2", "Command1", "List2", "Annuler"}},
        {"mnuzo_5", "lipo", nullptr, 0, "Text1",
         {"Command5", "Command1", "Command2", "Command4", "Command3", "Annuler", "List1"}},
    };
    for (const Case& c : testCase) {
        SCOPED_TRACE(c.window);
        QWidget* f = openDialog(c.command, c.window);
        ASSERT_NE(f, nullptr);
        if (c.kind)
            chooseWithKeys(f, c.kind, c.item);
        EXPECT_EQ(focusName(), QString::fromLatin1(c.first));
        const QStringList t = tabs();
        EXPECT_EQ(t, c.tabOrder) << t.join(' ').toStdString();
        closes(f);
    }
}

TEST_F(WindowMannersTest, EscapeClosesEveryWindowAndEnterTracesInTheCurveList)
{
    open(Four);
    for (const Opening& o : Windows) {
        SCOPED_TRACE(o.window);
        QPointer<QWidget> d = openDialog(o.command, o.window);
        ASSERT_TRUE(d);
        ASSERT_NE(focus(), nullptr);
        QTest::keyClick(focus(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(topLevel(o.window), nullptr);
        EXPECT_TRUE(w->isEnabled());
    }

    // In coli, Enter on a record's line traces it as a new row.
    QWidget* c = openDialog("mnufa_0", "coli");
    ASSERT_NE(c, nullptr);
    auto* l = child<QListView>(c, "List2");
    l->setFocus();
    QTest::keyClick(l, Qt::Key_Down); // from the title line to record 1
    QTest::keyClick(l, Qt::Key_Space);
    QTest::keyClick(l, Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_EQ(w->state().NbRangs, 1);
    EXPECT_EQ(std::lround(w->state().MemCourbes[1][kal::MemCol::Number]), 1);
    EXPECT_EQ(topLevel("coli"), nullptr);
}

TEST_F(WindowMannersTest, CtrlZInAFieldUndoesTheTypingAndElsewhereTheStoredStep)
{
    open(Four);
    QWidget* d = openDialog("mnutf_6", "ticar");
    ASSERT_NE(d, nullptr);
    menu(d, "mnuf_4");
    QLineEdit* e = child<QLineEdit>(d, "Text4_2");
    e->setFocus();
    QTest::keyClicks(e, QStringLiteral("C(3,3,3)"));
    QTest::keyClick(e, Qt::Key_Return);
    const QByteArray stored = bytes();
    ASSERT_EQ(stored.size(), 5 * 302);
    ASSERT_EQ(w->history()->undoCount(), 1);

    QTest::keyClicks(e, QStringLiteral("xyz"));
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(e->text().contains(QStringLiteral("xyz"))) << e->text().toStdString();
    EXPECT_EQ(bytes(), stored);
    EXPECT_EQ(w->history()->undoCount(), 1);

    auto* l = child<QListView>(d, "List2");
    l->setFocus();
    QTest::keyClick(l, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(bytes(), recordBytes(Four));
    EXPECT_EQ(w->history()->undoCount(), 0);

    // The buttons say which key does it, and where.
    EXPECT_TRUE(child<QPushButton>(d, "Annuler")->toolTip().startsWith(QStringLiteral("Ctrl+Z")));
    EXPECT_TRUE(
        child<QPushButton>(d, "Retablir")->toolTip().startsWith(QStringLiteral("Ctrl+Maj+Z")));
}
