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
const QList<Fiche> Quatre = {
    {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5")},
    {9, QStringLiteral("Point:[Z(1,2)]")},
    {9, QStringLiteral("Point:[A(1,0,0)]")},
    {9, QStringLiteral("Point:[B(0,2,0)]")},
};

// The windows that disable the main window, and the menu rows that open them.
struct Ouverture {
    const char* commande;
    const char* fenetre;
};
const Ouverture Fenetres[] = {
    {"mnutf_0", "tipara"}, {"mnutf_5", "tinu"},   {"mnutf_6", "ticar"},
    {"mnuzo_5", "lipo"},   {"mnupara_8", "menage"}, {"mnufa_0", "coli"},
};

class WindowMannersTest : public DialogTest {
protected:
    void open(const QList<Fiche>& fiches)
    {
        DialogTest::open(fiches);
        w->show();
        QApplication::setActiveWindow(w.get());
        QTest::qWait(50);
    }
    QWidget* ouvre(const char* commande, const char* nom)
    {
        trigger(commande);
        QWidget* d = topLevel(nom);
        EXPECT_NE(d, nullptr) << nom;
        return d;
    }
    // The widget the keyboard types into now.
    static QWidget* focus() { return QApplication::focusWidget(); }
    static QString nomFocus() { return focus() ? focus()->objectName() : QStringLiteral("<none>"); }
    // The names of the widgets Tab reaches from the focus, up to the focus again.
    static QStringList tabulations()
    {
        QStringList noms;
        QWidget* depart = focus();
        for (int i = 0; i < 30 && focus(); ++i) {
            QTest::keyClick(focus(), Qt::Key_Tab);
            if (focus() == depart)
                break;
            noms << nomFocus();
        }
        return noms;
    }
    // Chooses item row of the menu named menuName from the menu bar of d
    // with the keyboard: the menu opened, Down to the row, Enter.
    static void choisitAuClavier(QWidget* d, const char* menuName, int row)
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
    static void ferme(QWidget* d)
    {
        d->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QApplication::processEvents();
    }
    QLabel* refus() const { return w->findChild<QLabel*>(QStringLiteral("RefusRetrace")); }
};

} // namespace

TEST_F(WindowMannersTest, EveryWindowThatDisablesTheMainWindowIsItsTransientChildAndComesForward)
{
    open(Quatre);
    for (const Ouverture& o : Fenetres) {
        SCOPED_TRACE(o.fenetre);
        QWidget* d = ouvre(o.commande, o.fenetre);
        ASSERT_NE(d, nullptr);
        EXPECT_FALSE(w->isEnabled());
        ASSERT_NE(d->windowHandle(), nullptr);
        EXPECT_EQ(d->windowHandle()->transientParent(), w->windowHandle());
        // Only a dialog's transient parent reaches an X11 desktop
        // (WM_TRANSIENT_FOR): a plain window would be left free to hide.
        EXPECT_EQ(d->windowType(), Qt::Dialog);

        // Another window takes the front; a click on the disabled drawing
        // brings the dialog back, not the main window.
        QWidget autre;
        autre.show();
        QApplication::setActiveWindow(&autre);
        QApplication::processEvents();
        ASSERT_NE(QApplication::activeWindow(), d);
        QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {},
                          w->dessin()->mapTo(w.get(), w->dessin()->rect().center()));
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeWindow(), d);
        ferme(d);
        QApplication::processEvents();
        EXPECT_TRUE(w->isEnabled());
    }
}

TEST_F(WindowMannersTest, RetracesTellARefusedRecordQuietlyOnceWhileANewTraceStillTellsIt)
{
    open(Quatre);
    trace({1, 2});
    // The first trace of the refused point is told as any new trace.
    ASSERT_EQ(reponses->messages.size(), 1);
    const QString raison = reponses->messages.first();
    reponses->messages.clear();

    // Every re-trace: a zoom, its undo and redo, the same frame again, a
    // resize, a rotation step: no box, the reason in the status bar.
    const std::function<void()> retraces[] = {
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
    for (const auto& r : retraces) {
        r();
        EXPECT_TRUE(reponses->messages.isEmpty()) << reponses->messages.join('\n').toStdString();
        ASSERT_NE(refus(), nullptr);
        EXPECT_TRUE(refus()->isVisibleTo(w.get()));
        EXPECT_TRUE(refus()->text().startsWith(QStringLiteral("Non retracée : ")))
            << refus()->text().toStdString();
        EXPECT_EQ(refus()->toolTip().toStdString(), raison.toStdString());
        reponses->messages.clear();
    }
    // The status bar does not widen the window, however long the reason.
    EXPECT_EQ(refus()->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);

    // A new trace of it is still told by a box; once the drawing is cleared
    // nothing is refused any more.
    trace({2});
    EXPECT_EQ(reponses->messages, QStringList{raison});
    trigger("mnupara_5");
    EXPECT_FALSE(refus()->isVisibleTo(w.get()));
}

TEST_F(WindowMannersTest, AFieldTheLiveCheckRefusesIsStoredOnlyWhenTheUserAgrees)
{
    struct Cas {
        const char* commande;
        const char* fenetre;
        const char* genre; // menu item choosing the kind, or none
        const char* champ;
        const char* bouton;
        const char* tape;
        int code;
        const char* stocke;
    };
    const Cas cas[] = {
        {"mnutf_6", "ticar", "mnuf_4", "Text4_2", "Command1", "R(1,2)", 9, "Point:[R(1,2)]"},
        {"mnutf_6", "ticar", "mnuf_0", "Text1_1", "Command1", "(1,1", 5, "D(M,u):[][(1,1]"},
        {"mnuzo_5", "lipo", nullptr, "Text1", "Command5", "R(1,2)", 9, "Point:[R(1,2)]"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.tape);
        open(Quatre);
        QWidget* d = ouvre(c.commande, c.fenetre);
        ASSERT_NE(d, nullptr);
        if (c.genre)
            menu(d, c.genre);
        type(d, c.champ, QString::fromLatin1(c.tape));
        ASSERT_FALSE(child<QLabel>(d, (QByteArray("Verif") + c.champ).constData())->text().isEmpty());
        const QByteArray avant = bytes();

        reponses->oui = false;
        click(d, c.bouton);
        EXPECT_EQ(reponses->questions,
                  QStringList{QStringLiteral("La formule %1 est incorrecte : l'enregistrer quand "
                                             "même ?")
                                  .arg(QString::fromLatin1(c.tape))});
        EXPECT_EQ(bytes(), avant);

        reponses->oui = true;
        click(d, c.bouton);
        EXPECT_EQ(bytes(), avant + octets(c.code, QString::fromLatin1(c.stocke)));
        reponses->questions.clear();
        reponses->oui = false;
        ferme(d);
        TearDown();
    }
}

TEST_F(WindowMannersTest, CleanUpTicksTheHighlightedLinesAndSaysHowWhenNothingIsTicked)
{
    open(Quatre);
    QWidget* d = ouvre("mnupara_8", "menage");
    ASSERT_NE(d, nullptr);
    auto* l = child<QListView>(d, "List2");
    const auto clique = [l](int ligne) {
        const QRect r = l->visualRect(line(l, ligne));
        QTest::mouseClick(l->viewport(), Qt::LeftButton, {}, r.center());
        QApplication::processEvents();
    };
    // Highlighted, ticked; highlighted again, unticked; the title line never.
    clique(2);
    EXPECT_EQ(lineTick(l, 2), Qt::Checked);
    clique(2);
    EXPECT_EQ(lineTick(l, 2), Qt::Unchecked);
    clique(0);
    EXPECT_FALSE(lineSelected(l, 0));

    // Nothing ticked: the list is compacted, and the window says what to do.
    click(d, "Command1");
    EXPECT_EQ(child<QLabel>(d, "Consigne")->text(), QStringLiteral("cochez les fiches à supprimer"));
    EXPECT_EQ(bytes(), octets(Quatre));

    // Records 2 and 4 highlighted (the second with the keyboard) go.
    clique(2);
    EXPECT_TRUE(child<QLabel>(d, "Consigne")->text().isEmpty());
    l->setFocus();
    l->selectionModel()->setCurrentIndex(line(l, 4), QItemSelectionModel::NoUpdate);
    QTest::keyClick(l, Qt::Key_Space);
    EXPECT_EQ(lineTick(l, 4), Qt::Checked);
    click(d, "Command1");
    EXPECT_EQ(bytes(), octets({Quatre[0], Quatre[2]}));
    EXPECT_TRUE(reponses->messages.isEmpty()) << reponses->messages.join('\n').toStdString();
}

TEST_F(WindowMannersTest, AKindChosenWithTheKeyboardPutsTheCursorInItsFirstFieldAndEnterStores)
{
    open(Quatre);
    QWidget* d = ouvre("mnutf_6", "ticar");
    ASSERT_NE(d, nullptr);
    choisitAuClavier(d, "mnuL", 3); // "Segment [ MN ]"
    EXPECT_EQ(nomFocus(), QStringLiteral("Text4_0"));
    QTest::keyClicks(focus(), QStringLiteral("A(0,0,0)"));
    QTest::keyClick(focus(), Qt::Key_Tab);
    EXPECT_EQ(nomFocus(), QStringLiteral("Text4_1"));
    QTest::keyClicks(focus(), QStringLiteral("B(1,1,1)"));
    const QByteArray avant = bytes();
    QTest::keyClick(focus(), Qt::Key_Return);
    EXPECT_EQ(bytes(), avant + octets(8, QStringLiteral("Segment:[A(0,0,0)][B(1,1,1)]")));

    // Tab in reading order: the fields, the store button, the list, the
    // undo button last (nothing to redo: "Retablir" is disabled).
    child<QLineEdit>(d, "Text4_0")->setFocus();
    EXPECT_EQ(tabulations(), (QStringList{"Text4_1", "Command1", "List2", "Annuler"}));

    // The other definition windows open with the cursor in their first
    // field, and Tab goes round them in reading order, the undo button last
    // before the first control again (the list of points, in lipo).
    ferme(d);
    struct Cas {
        const char* commande;
        const char* fenetre;
        const char* genre; // chosen with the keyboard: menu, item
        int item;
        const char* premier;
        QStringList tour;
    };
    const Cas cas[] = {
        {"mnutf_1", "tipara", nullptr, 0, "Text2_0",
         {"Text2_1", "Text2_2", "Command4", "Command1", "List2", "Annuler"}},
        {"mnutf_5", "tinu", "mnuc", 1, "Text1_0", {"Text1_1", "Text1_2", "Command1", "List2", "Annuler"}},
        {"mnuzo_5", "lipo", nullptr, 0, "Text1",
         {"Command5", "Command1", "Command2", "Command4", "Command3", "Annuler", "List1"}},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.fenetre);
        QWidget* f = ouvre(c.commande, c.fenetre);
        ASSERT_NE(f, nullptr);
        if (c.genre)
            choisitAuClavier(f, c.genre, c.item);
        EXPECT_EQ(nomFocus(), QString::fromLatin1(c.premier));
        const QStringList t = tabulations();
        EXPECT_EQ(t, c.tour) << t.join(' ').toStdString();
        ferme(f);
    }
}

TEST_F(WindowMannersTest, EscapeClosesEveryWindowAndEnterTracesInTheCurveList)
{
    open(Quatre);
    for (const Ouverture& o : Fenetres) {
        SCOPED_TRACE(o.fenetre);
        QPointer<QWidget> d = ouvre(o.commande, o.fenetre);
        ASSERT_TRUE(d);
        ASSERT_NE(focus(), nullptr);
        QTest::keyClick(focus(), Qt::Key_Escape);
        QApplication::processEvents();
        EXPECT_EQ(topLevel(o.fenetre), nullptr);
        EXPECT_TRUE(w->isEnabled());
    }

    // In coli, Enter on a record's line traces it as a new row.
    QWidget* c = ouvre("mnufa_0", "coli");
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
    open(Quatre);
    QWidget* d = ouvre("mnutf_6", "ticar");
    ASSERT_NE(d, nullptr);
    menu(d, "mnuf_4");
    QLineEdit* e = child<QLineEdit>(d, "Text4_2");
    e->setFocus();
    QTest::keyClicks(e, QStringLiteral("C(3,3,3)"));
    QTest::keyClick(e, Qt::Key_Return);
    const QByteArray stocke = bytes();
    ASSERT_EQ(stocke.size(), 5 * 302);
    ASSERT_EQ(w->historique()->nbAnnulables(), 1);

    QTest::keyClicks(e, QStringLiteral("xyz"));
    QTest::keyClick(e, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_FALSE(e->text().contains(QStringLiteral("xyz"))) << e->text().toStdString();
    EXPECT_EQ(bytes(), stocke);
    EXPECT_EQ(w->historique()->nbAnnulables(), 1);

    auto* l = child<QListView>(d, "List2");
    l->setFocus();
    QTest::keyClick(l, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(bytes(), octets(Quatre));
    EXPECT_EQ(w->historique()->nbAnnulables(), 0);

    // The buttons say which key does it, and where.
    EXPECT_TRUE(child<QPushButton>(d, "Annuler")->toolTip().startsWith(QStringLiteral("Ctrl+Z")));
    EXPECT_TRUE(
        child<QPushButton>(d, "Retablir")->toolTip().startsWith(QStringLiteral("Ctrl+Maj+Z")));
}
