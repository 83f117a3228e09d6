// Undo and redo of what the dialogs store: a definition (new or over a
// record), the parameters with their file, the colours and the compaction,
// with the list bytes, the files, the plot state and the picture compared
// with what they were. A list changed on disk meanwhile, or open for
// reading only, is left alone.

#include "dialogfixture.h"

#include "dialogs/colam.h"
#include "dialogs/menage.h"
#include "dialogs/param.h"
#include "dialogs/ticar.h"
#include "services/history.h"

#include <QColorDialog>
#include <QLockFile>

using namespace kaltest;
using kal::History;
using kal::Reglages;

namespace {

const QList<Fiche> Trois = {
    {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5")},
    {9, QStringLiteral("Point:[A(1,0,0)]")},
    {9, QStringLiteral("Point:[B(0,2,0)]")},
};

QByteArray contenu(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

class HistoryDialogTest : public DialogTest {
protected:
    // Pictures compared pixel for pixel: no progress repaint in the middle
    // of a slow trace.
    HistoryDialogTest() { progression = std::chrono::hours(1); }
    // The window, once the redraw that follows its first resize is done.
    void open(const QList<Fiche>& fiches)
    {
        DialogTest::open(fiches);
        QTest::qWait(400);
    }
    History& h() { return *w->historique(); }
    QString annuler() { return w->action(QStringLiteral("mnuannule"))->text(); }
    bool peutAnnuler() { return w->action(QStringLiteral("mnuannule"))->isEnabled(); }
    QImage image() { return w->dessin()->picture().copy(); }
    kal::ticar* ticar()
    {
        auto* d = new kal::ticar(*fenetre);
        d->ouvre();
        QApplication::processEvents();
        dlg = d;
        return d;
    }
    // Stores the point text over the selected line (0: a new record).
    void point(int ligne, const QString& texte)
    {
        menu(dlg, "mnuf_4");
        type(dlg, "Text4_2", texte);
        select(child<QListView>(dlg, "List2"), ligne);
        click(dlg, "Command1");
    }
    QPointer<QWidget> dlg;
};

} // namespace

TEST_F(HistoryDialogTest, DefinitionStoresAreUndoneAndRedoneFromTheDialog)
{
    open(Trois);
    trace({1, 3});
    const QImage debut = image();
    ticar();
    auto* annulerBouton = child<QPushButton>(dlg, "Annuler");
    auto* retablirBouton = child<QPushButton>(dlg, "Retablir");
    EXPECT_FALSE(annulerBouton->isEnabled());
    EXPECT_EQ(annulerBouton->text(), QStringLiteral("Annuler"));

    const QByteArray avant = bytes();
    point(0, QStringLiteral("C(3,3,3)"));
    const QByteArray nouveau = bytes();
    ASSERT_EQ(nouveau.size(), avant.size() + 302);
    point(3, QStringLiteral("D(4,4,4)")); // over record 3, which is traced
    const QByteArray dessus = bytes();
    EXPECT_EQ(dessus.size(), nouveau.size());
    EXPECT_EQ(annulerBouton->text(), QStringLiteral("Annuler l'enregistrement de la fiche 3"));

    // Undone: record 3 gets its former text back, the picture is as it was.
    click(dlg, "Annuler");
    EXPECT_EQ(bytes(), nouveau);
    EXPECT_EQ(annulerBouton->text(), QStringLiteral("Annuler l'enregistrement de la fiche 4"));
    EXPECT_TRUE(image() == debut);
    // The new record goes: the list is shortened back, and so is the dialog's.
    QTest::keyClick(dlg, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(bytes(), avant);
    EXPECT_EQ(lineCount(child<QListView>(dlg, "List2")), 4);
    EXPECT_EQ(w->state().NbFiches, 3);
    EXPECT_FALSE(annulerBouton->isEnabled());
    EXPECT_EQ(retablirBouton->text(), QStringLiteral("Rétablir l'enregistrement de la fiche 4"));

    click(dlg, "Retablir");
    EXPECT_EQ(bytes(), nouveau);
    EXPECT_EQ(lineCount(child<QListView>(dlg, "List2")), 5);
    QTest::keyClick(dlg, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(bytes(), dessus);
    EXPECT_FALSE(retablirBouton->isEnabled());
    EXPECT_TRUE(reponses->messages.isEmpty()) << reponses->messages.join('\n').toStdString();

    // The same steps from the main window's menu once the dialog is closed.
    dlg->close();
    QApplication::processEvents();
    EXPECT_EQ(annuler(), QStringLiteral("Annuler l'enregistrement de la fiche 3"));
    trigger("mnuannule");
    trigger("mnuannule");
    EXPECT_EQ(bytes(), avant);
}

TEST_F(HistoryDialogTest, AListChangedOnDiskMeanwhileIsNotTouched)
{
    open(Trois);
    ticar();
    point(0, QStringLiteral("C(3,3,3)"));
    point(2, QStringLiteral("E(5,5,5)"));
    dlg->close();
    QApplication::processEvents();

    // Another program rewrites record 1 meanwhile: the size stays, the bytes
    // do not.
    {
        QFile f(chemin);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(10);
        f.write("Z");
    }
    const QByteArray change = bytes();
    const Reglages r = Reglages::de(w->state());
    trigger("mnuannule");
    ASSERT_EQ(reponses->messages.size(), 1);
    EXPECT_TRUE(reponses->messages[0].startsWith(
        QStringLiteral("Impossible d'annuler l'enregistrement de la fiche 2 : La liste ")));
    EXPECT_TRUE(reponses->messages[0].contains(QStringLiteral("a changé sur le disque")));
    EXPECT_TRUE(reponses->messages[0].endsWith(QStringLiteral("Rien n'a été changé.")));
    EXPECT_EQ(bytes(), change);
    EXPECT_TRUE(Reglages::de(w->state()).memes(r));
    EXPECT_EQ(h().nbAnnulables(), 2);
    EXPECT_EQ(h().nbRetablissables(), 0);
}

TEST_F(HistoryDialogTest, AListOpenForReadingOnlyHasNothingToUndo)
{
    const kal::AppPaths chemins = kal::AppPaths::under(dir.path());
    kal::prepareDossiers(chemins);
    QLockFile autre(kal::DefinitionList::lockPath(chemins.DossierEspaceCourbes
                                                  + kal::ListeEspaceParDefaut));
    ASSERT_TRUE(autre.tryLock(0));
    open(Trois);
    ASSERT_TRUE(w->liste().readOnly());
    ticar();
    point(0, QStringLiteral("C(3,3,3)"));
    EXPECT_EQ(bytes(), octets(Trois));
    EXPECT_FALSE(child<QPushButton>(dlg, "Annuler")->isEnabled());
    EXPECT_FALSE(peutAnnuler());
    EXPECT_EQ(h().nbAnnulables(), 0);
}

TEST_F(HistoryDialogTest, AParametersStoreIsUndoneWithItsFile)
{
    open(Trois);
    trace({1});
    const QString mem = dossier + QStringLiteral("mem.log");
    const QByteArray fichierAvant = contenu(mem);
    const Reglages avant = Reglages::de(w->state());
    const QImage imageAvant = image();

    trigger("mnupara_0");
    auto* d = w->findChild<kal::param*>();
    ASSERT_NE(d, nullptr);
    QLineEdit* e = child<QLineEdit>(d, "Text1_1");
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, QStringLiteral("4"));
    click(d, "Command2"); // "Mémorisation et retour"
    ASSERT_EQ(w->state().Xmax, 4);
    const QByteArray fichierApres = contenu(mem);
    ASSERT_NE(fichierApres, fichierAvant);
    const Reglages apres = Reglages::de(w->state());
    const QImage imageApres = image();
    EXPECT_EQ(annuler(), QStringLiteral("Annuler l'enregistrement des paramètres"));

    trigger("mnuannule");
    EXPECT_EQ(contenu(mem), fichierAvant);
    EXPECT_TRUE(Reglages::de(w->state()).memes(avant));
    EXPECT_TRUE(image() == imageAvant);
    trigger("mnuretablit");
    EXPECT_EQ(contenu(mem), fichierApres);
    EXPECT_TRUE(Reglages::de(w->state()).memes(apres));
    EXPECT_TRUE(image() == imageApres);

    // The file written over meanwhile: the undo says so and changes nothing.
    QFile f(mem);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\n");
    f.close();
    const QByteArray autre = contenu(mem);
    trigger("mnuannule");
    ASSERT_EQ(reponses->messages.size(), 1);
    EXPECT_TRUE(reponses->messages[0].contains(QStringLiteral("mem.log a changé sur le disque")));
    EXPECT_EQ(contenu(mem), autre);
    EXPECT_TRUE(Reglages::de(w->state()).memes(apres));
}

TEST_F(HistoryDialogTest, AColourChangeIsUndone)
{
    open(Trois);
    trace({1});
    const Reglages avant = Reglages::de(w->state());
    trigger("mnupara_1");
    auto* d = w->findChild<kal::colam*>();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(child<QAbstractButton>(d, "Option1_1"), Qt::LeftButton); // "FOND"
    QApplication::processEvents();
    auto* choix = d->findChild<QColorDialog*>();
    ASSERT_NE(choix, nullptr);
    choix->setCurrentColor(QColor(255, 255, 255));
    choix->accept();
    QApplication::processEvents();
    click(d, "Command1");
    ASSERT_EQ(w->state().CouleurFond, kal::couleurs::White);
    EXPECT_EQ(annuler(), QStringLiteral("Annuler le changement des couleurs"));
    trigger("mnuannule");
    EXPECT_TRUE(Reglages::de(w->state()).memes(avant));
    EXPECT_EQ(w->dessin()->fond(), kal::Colour(avant.value("CouleurFond")));
    // The curve is drawn again from memory on the former background.
    EXPECT_GT(rougesFenetre(), 50);
}

TEST_F(HistoryDialogTest, ACompactionIsUndoneWithTheCurveMemoryThatFollowedIt)
{
    QList<Fiche> f = Trois;
    f << Fiche{9, QStringLiteral("Point:[C(0,0,3)]")};
    open(f);
    trace({1, 4});
    w->redraw({.clear = true, .view = true});
    const QByteArray avant = bytes();
    const kal::Memoire memAvant = kal::Memoire::de(w->state());
    const QImage imageAvant = image();

    auto* d = new kal::menage(*fenetre);
    d->ouvre();
    QApplication::processEvents();
    dlg = d;
    setLineTick(child<QListView>(dlg, "List2"), 2, Qt::Checked);
    setLineTick(child<QListView>(dlg, "List2"), 3, Qt::Checked);
    click(dlg, "Command1");
    const QByteArray apres = bytes();
    ASSERT_EQ(apres, octets({f[0], f[3]}));
    // The point traced as record 4 is record 2 now.
    ASSERT_EQ(w->state().MemCourbes[2][kal::MemCol::Number], 2);
    EXPECT_EQ(child<QPushButton>(dlg, "Annuler")->text(), QStringLiteral("Annuler l'élagage"));

    click(dlg, "Annuler");
    EXPECT_EQ(bytes(), avant);
    EXPECT_EQ(w->state().NbFiches, 4);
    EXPECT_EQ(w->state().MemCourbes[2][kal::MemCol::Number], 4);
    EXPECT_EQ(w->state().NbRangs, memAvant.NbRangs);
    EXPECT_TRUE(image() == imageAvant);
    EXPECT_EQ(lineCount(child<QListView>(dlg, "List2")), 5);
    EXPECT_EQ(w->action(QStringLiteral("mnutra_2"))->text().left(7), QStringLiteral("02/004 "));

    click(dlg, "Retablir");
    EXPECT_EQ(bytes(), apres);
    EXPECT_EQ(w->state().MemCourbes[2][kal::MemCol::Number], 2);
    EXPECT_EQ(lineCount(child<QListView>(dlg, "List2")), 3);
    EXPECT_TRUE(reponses->messages.isEmpty()) << reponses->messages.join('\n').toStdString();
}
