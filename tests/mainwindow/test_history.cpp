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

class HistoryTest : public WindowTest {
protected:
    // The pictures are compared pixel for pixel: no progress repaint may cut
    // a polyline in the middle of a slow trace.
    HistoryTest() { progression = std::chrono::hours(1); }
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
    struct Vue {
        Reglages r;
        QImage im;
        Memoire m;
    };
    Vue vue() { return {Reglages::de(st()), image().copy(), Memoire::de(st())}; }
    void expectSame(const Vue& a, const Vue& b, const std::string& what)
    {
        EXPECT_TRUE(a.r.memes(b.r)) << what;
        EXPECT_TRUE(a.im == b.im) << what;
        // The rows in use and the traced flags (spare rows do not count).
        EXPECT_EQ(a.m.NbRangs, b.m.NbRangs) << what;
        EXPECT_EQ(a.m.DejaTrace, b.m.DejaTrace) << what;
        for (int r = 1; r <= std::min(a.m.NbRangs, b.m.NbRangs); ++r)
            EXPECT_EQ(a.m.MemCourbes[std::size_t(r)], b.m.MemCourbes[std::size_t(r)]) << what;
    }
    History& h() { return *w->historique(); }
    QString annuler() { return act("mnuannule")->text(); }
    QString retablir() { return act("mnuretablit")->text(); }

    // Mouse on the drawing, in pixels.
    void souris(QEvent::Type t, QPoint p, Qt::MouseButton b, Qt::MouseButtons held,
                Qt::KeyboardModifiers k = Qt::NoModifier)
    {
        QMouseEvent e(t, QPointF(p), w->dessin()->mapToGlobal(QPointF(p)), b, held, k);
        QApplication::sendEvent(w->dessin(), &e);
    }
    void glisse(QPoint de, QPoint a, Qt::MouseButton b, Qt::KeyboardModifiers k = Qt::NoModifier)
    {
        souris(QEvent::MouseButtonPress, de, b, b, k);
        for (int i = 1; i <= 5; ++i) {
            souris(QEvent::MouseMove, de + (a - de) * i / 5, Qt::NoButton, b, k);
            QTest::qWait(35);
        }
        souris(QEvent::MouseButtonRelease, a, b, Qt::NoButton, k);
        QApplication::processEvents();
    }
    void molette(QPoint p, int delta)
    {
        QWheelEvent e(QPointF(p), w->dessin()->mapToGlobal(QPointF(p)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(w->dessin(), &e);
        QApplication::processEvents();
    }
    void clique(const char* bouton) { child<QPushButton>(bouton)->click(); QApplication::processEvents(); }
    QPoint centre() { return w->dessin()->rect().center(); }
};

} // namespace

TEST_F(HistoryTest, TheEditMenuFollowsFilesAndIsDisabledWhenThereIsNothingToUndo)
{
    open();
    const QList<QAction*> barre = w->menuBar()->actions();
    ASSERT_GE(barre.size(), 2);
    EXPECT_EQ(barre[0]->text(), QStringLiteral("Fichiers"));
    EXPECT_EQ(barre[1]->text(), QStringLiteral("Édition"));
    EXPECT_EQ(act("mnuannule")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Z")));
    EXPECT_EQ(act("mnuretablit")->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+Z")));
    // Tracing and re-tracing change nothing that is undone.
    trigger("mnufa_1");
    trigger("mnufa_3");
    trigger("mnuf_1");
    EXPECT_FALSE(act("mnuannule")->isEnabled());
    EXPECT_FALSE(act("mnuretablit")->isEnabled());
    EXPECT_EQ(annuler(), QStringLiteral("Annuler"));
    EXPECT_EQ(retablir(), QStringLiteral("Rétablir"));

    // The keys reach the commands from the drawing.
    trigger("mnuzo_0");
    EXPECT_EQ(annuler(), QStringLiteral("Annuler le zoom"));
    const double xmax = st().Xmax;
    QTest::keyClick(w->dessin(), Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(st().Xmax, 10);
    EXPECT_EQ(retablir(), QStringLiteral("Rétablir le zoom"));
    EXPECT_FALSE(act("mnuannule")->isEnabled());
    QTest::keyClick(w->dessin(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(st().Xmax, xmax);
}

// Each kind of view change, done after a curve was traced: undone, the
// settings and the picture are what they were; redone, what the change made.
TEST_F(HistoryTest, EveryKindOfViewChangeIsUndoneAndRedone)
{
    struct Cas {
        const char* nom;
        bool plan;
        std::function<void()> prepare;
        std::function<void()> change;
        QString libelle;
        bool redessine = true; // the change draws the picture afresh
    };
    const auto rien = [] {};
    const auto tours = [this](int n) {
        Rotations* r = w->rotations();
        for (int i = 0; i < n; ++i)
            r->tourEnCours() ? r->tickTour() : r->tickRoulis();
        QTest::keyClick(w->dessin(), Qt::Key_Escape);
    };
    const std::vector<Cas> cas = {
        {"zoom menu", false, rien, [this] { trigger("mnuzo_2"); }, "le zoom"},
        {"wheel", false, rien, [this] { molette(centre(), -120); }, "le zoom"},
        {"step button", false, rien, [this] { clique("Command5_2"); }, "la rotation"},
        {"typed angle", false, rien,
         [this] {
             dialogues->answers.push_back(QStringLiteral("0.7"));
             trigger("mnurotan_1");
         },
         "la rotation"},
        {"space drag", false, rien,
         [this] { glisse(centre(), centre() + QPoint(40, 25), Qt::LeftButton); },
         "la rotation de la vue"},
        // Ticked by hand: at the old pace, "pas à pas".
        {"full turn stopped", false, [this] { trigger("mnurotd_3"); trigger("mnuroti_2"); },
         [&] { tours(4); },
         "le tour complet"},
        {"roll stopped", false, [this] { trigger("mnurotd_3"); trigger("mnuroti_7"); },
         [&] { tours(3); }, "le roulis"},
        {"viewpoint step", false,
         [this] { child<QListWidget>("List2")->setCurrentRow(3); },
         [this] { clique("Command1"); }, "le pas du point de vue", false},
        {"basic frame", true, [this] { trigger("mnuzo_3"); }, [this] { trigger("mnuf_2"); },
         "le repère de base", false},
        {"reset", false, [this] { trigger("mnuzo_0"); clique("Command5_0"); },
         [this] { clique("Command4"); }, "le Reset"},
        {"surface rendering", false, [this] { trigger("mnufa_3"); },
         [this] { trigger("mnurendu_2"); }, "le rendu des surfaces"},
        {"pan", true, rien,
         [this] { glisse(centre(), centre() + QPoint(60, -30), Qt::LeftButton); },
         "le déplacement du repère"},
        {"magnifier", true, [this] { dialogues->yes = true; },
         [this] { glisse(centre() - QPoint(50, 40), centre() + QPoint(30, 20), Qt::RightButton); },
         "le zoom"},
        {"plane wheel", true, rien, [this] { molette(centre() + QPoint(30, 10), 120); }, "le zoom"},
    };
    for (const Cas& c : cas) {
        SCOPED_TRACE(c.nom);
        open();
        if (c.plan)
            plan();
        trigger("mnufa_1");
        c.prepare();
        attendRepos();
        const Vue avant = vue();
        c.change();
        attendRepos();
        Vue apres = vue();
        ASSERT_FALSE(apres.r.memes(avant.r));
        if (c.redessine) {
            EXPECT_FALSE(apres.im == avant.im);
        }
        EXPECT_EQ(annuler(), QStringLiteral("Annuler ") + c.libelle);
        const int n = h().nbAnnulables();
        trigger("mnuannule");
        expectSame(vue(), avant, "undone");
        EXPECT_EQ(h().nbAnnulables(), n - 1);
        EXPECT_EQ(retablir(), QStringLiteral("Rétablir ") + c.libelle);
        trigger("mnuretablit");
        if (!c.redessine) {
            // The change drew nothing, or drew over the picture: redone, the
            // picture is drawn afresh from the curve memory.
            EXPECT_FALSE(image() == avant.im);
            apres.im = image().copy();
        }
        expectSame(vue(), apres, "redone");
        EXPECT_TRUE(dialogues->messages.isEmpty()) << dialogues->messages.join("|").toStdString();
        w->close();
        w.reset();
    }
}

TEST_F(HistoryTest, AFullTurnOrARollThatEndsWhereItStartedLeavesNoStep)
{
    open();
    trigger("mnurotd_3"); // "pas à pas": ticked by hand to its end
    for (const char* item : {"mnuroti_0", "mnuroti_6"}) {
        trigger(item);
        Rotations* r = w->rotations();
        for (int i = 0; i < 200 && (r->tourEnCours() || r->roulisEnCours()); ++i)
            r->tourEnCours() ? r->tickTour() : r->tickRoulis();
        ASSERT_FALSE(r->tourEnCours() || r->roulisEnCours());
        EXPECT_EQ(h().nbAnnulables(), 0) << item;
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
        if (plan)
            this->plan();
        trigger("mnufa_1");
        trigger("mnufa_3");
        const Vue debut = vue();
        std::mt19937 alea(plan ? 7 : 3);
        int faits = 0;
        for (int i = 0; i < 60; ++i) {
            const int choix = int(alea() % 6);
            const QPoint p = centre() + QPoint(int(alea() % 80) - 40, int(alea() % 60) - 30);
            switch (choix) {
            case 0: trigger(qPrintable(indexedName("mnuzo", int(alea() % 4)))); break;
            case 1: molette(p, alea() % 2 ? 120 : -120); break;
            case 2:
                if (plan)
                    glisse(p, p + QPoint(int(alea() % 50) - 25, int(alea() % 50) - 25),
                           Qt::LeftButton);
                else
                    clique(qPrintable(indexedName("Command5", int(alea() % 6))));
                break;
            case 3:
                if (!plan)
                    glisse(p, p + QPoint(int(alea() % 50) - 25, int(alea() % 50) - 25),
                           Qt::LeftButton);
                break;
            case 4: trigger("mnuf_2"); break;
            default: trigger("mnuf_1"); break;
            }
            faits = h().nbAnnulables();
        }
        ASSERT_GT(faits, 30);
        while (act("mnuannule")->isEnabled())
            trigger("mnuannule");
        EXPECT_EQ(h().nbRetablissables(), faits);
        expectSame(vue(), debut, "back to the start");
        EXPECT_TRUE(dialogues->messages.isEmpty());
        w->close();
        w.reset();
    }
}

TEST_F(HistoryTest, TheBoundDropsTheOldestSteps)
{
    open();
    h().setBornes(5, History::OctetsMax);
    std::vector<Reglages> etats{Reglages::de(st())};
    for (int i = 0; i < 8; ++i) {
        trigger(i % 2 ? "mnuzo_0" : "mnuzo_2");
        etats.push_back(Reglages::de(st()));
    }
    EXPECT_EQ(h().nbAnnulables(), 5);
    while (act("mnuannule")->isEnabled())
        trigger("mnuannule");
    // Back to where the fifth-last step started, not to the start.
    EXPECT_TRUE(Reglages::de(st()).memes(etats[3]));
    EXPECT_FALSE(Reglages::de(st()).memes(etats[0]));

    // By size: a bound of three steps' bytes keeps three steps.
    h().vide();
    trigger("mnuzo_0");
    const std::size_t un = h().octets();
    h().setBornes(History::PasMax, 3 * un);
    for (int i = 0; i < 6; ++i)
        trigger("mnuzo_1");
    EXPECT_EQ(h().nbAnnulables(), 3);
    EXPECT_LE(h().octets(), 3 * un);
}

TEST_F(HistoryTest, ANewChangeEmptiesTheRedoSide)
{
    open();
    trigger("mnuzo_0");
    trigger("mnuzo_2");
    trigger("mnuannule");
    EXPECT_TRUE(act("mnuretablit")->isEnabled());
    EXPECT_EQ(retablir(), QStringLiteral("Rétablir le zoom"));
    clique("Command5_0");
    EXPECT_FALSE(act("mnuretablit")->isEnabled());
    EXPECT_EQ(retablir(), QStringLiteral("Rétablir"));
    EXPECT_EQ(annuler(), QStringLiteral("Annuler la rotation"));
    EXPECT_EQ(h().nbAnnulables(), 2);
}

TEST_F(HistoryTest, EraseScreenIsUndoneWithTheCurvesRetracedFromMemory)
{
    open();
    trigger("mnufa_1");
    trigger("mnucl_3");
    trigger("mnufa_2");
    // The picture as a re-trace from memory draws it (the axis marks take
    // the colour in force).
    w->redraw({.clear = true, .view = true});
    FigureLabel l;
    l.texte = QStringLiteral("sommet");
    l.left = 1500;
    l.top = 900;
    w->labels()->remplace({l});
    const Vue avant = vue();
    const QStringList tracees = w->listeTracees();
    const QString entree = act("mnutra_2")->text();
    trigger("mnupara_5");
    EXPECT_EQ(drawn(), 0);
    w->redraw({.clear = true, .view = true}); // the axes alone
    const Vue apres = vue();
    EXPECT_EQ(st().NbRangs, 0);
    EXPECT_EQ(annuler(), QStringLiteral("Annuler l'effacement de l'écran"));
    trigger("mnuannule");
    expectSame(vue(), avant, "undone");
    EXPECT_EQ(w->listeTracees(), tracees);
    ASSERT_NE(w->action("mnutra_2"), nullptr);
    EXPECT_EQ(act("mnutra_2")->text(), entree);
    EXPECT_TRUE(act("mnutra_2")->isVisible());
    EXPECT_EQ(w->etiquettes(), std::vector<FigureLabel>{l});
    trigger("mnuretablit");
    EXPECT_TRUE(w->etiquettes().empty());
    expectSame(vue(), apres, "redone");
    EXPECT_TRUE(w->listeTracees().isEmpty());
    EXPECT_EQ(w->menu("mnutrace")->actions().size(), 1);
}

TEST_F(HistoryTest, ColourChangesAreUndoneWithTheirCheckMarks)
{
    open();
    trigger("mnufa_1");
    trigger("mnucl_3");
    trigger("mnuct_2");
    EXPECT_EQ(annuler(), QStringLiteral("Annuler la couleur des tangentes"));
    trigger("mnuannule");
    EXPECT_EQ(annuler(), QStringLiteral("Annuler la couleur des courbes"));
    trigger("mnuannule");
    EXPECT_EQ(st().CouleurTrace, couleurs::Red);
    EXPECT_TRUE(act("mnucl_1")->isChecked());
    EXPECT_FALSE(act("mnucl_3")->isChecked());

    // The video inversion: background, axes and picture come back.
    const Vue avant = vue();
    trigger("mnupara_2");
    EXPECT_EQ(annuler(), QStringLiteral("Annuler l'inversion vidéo"));
    EXPECT_NE(w->dessin()->fond(), Colour(avant.r.value("CouleurFond")));
    trigger("mnuannule");
    expectSame(vue(), avant, "undone");
    EXPECT_EQ(w->dessin()->fond(), Colour(avant.r.value("CouleurFond")));
}

TEST_F(HistoryTest, ANewListStartsWithAnEmptyHistory)
{
    open();
    trigger("mnuzo_0");
    EXPECT_TRUE(act("mnuannule")->isEnabled());
    trigger("mnulico_0");
    EXPECT_FALSE(act("mnuannule")->isEnabled());
    EXPECT_EQ(h().nbAnnulables(), 0);
}

TEST_F(HistoryTest, UndoDuringAFullTurnStopsItWhereItStarted)
{
    open();
    const Reglages debut = Reglages::de(st());
    trigger("mnuroti_0");
    Rotations* r = w->rotations();
    for (int i = 0; i < 5; ++i)
        r->tickTour();
    EXPECT_EQ(annuler(), QStringLiteral("Annuler le tour complet"));
    trigger("mnuannule");
    EXPECT_FALSE(r->tourEnCours());
    EXPECT_TRUE(Reglages::de(st()).memes(debut));
    EXPECT_EQ(retablir(), QStringLiteral("Rétablir le tour complet"));
}

TEST_F(HistoryTest, EveryFieldOfTheTableOfFieldsIsUndoneAndRedone)
{
    // The history keeps what the table names: any field, changed where no
    // command changes it, is noted, undone and done again.
    open();
    for (const PlotField& f : plotFields()) {
        SCOPED_TRACE(f.name);
        const double avant = f.value(st());
        double apres = avant;
        for (double v : {1.0, 0.0, 2.0, 1234.5})
            if (const auto c = f.converted(v); c && *c != avant) {
                apres = *c;
                break;
            }
        ASSERT_NE(apres, avant);
        ASSERT_TRUE(f.set(st(), apres));
        h().note(QStringLiteral("le champ"));
        EXPECT_EQ(annuler(), QStringLiteral("Annuler le champ"));
        ASSERT_TRUE(h().annule());
        EXPECT_EQ(f.value(st()), avant);
        ASSERT_TRUE(h().retablit());
        EXPECT_EQ(f.value(st()), apres);
        ASSERT_TRUE(h().annule());
        EXPECT_EQ(f.value(st()), avant);
    }
}
