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
using kal::Settings;

namespace {

const QList<TestRecord> Three = {
    {1, QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/5")},
    {9, QStringLiteral("Point:[A(1,0,0)]")},
    {9, QStringLiteral("Point:[B(0,2,0)]")},
};

QByteArray contents(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<absent>");
}

class HistoryDialogTest : public DialogTest {
protected:
    // Pictures compared pixel for pixel: no progress repaint in the middle
    // of a slow trace.
    HistoryDialogTest() { progress = std::chrono::hours(1); }
    // The window, once the redraw that follows its first resize is done.
    void open(const QList<TestRecord>& records)
    {
        DialogTest::open(records);
        QTest::qWait(400);
    }
    History& h() { return *w->history(); }
    QString undoText() { return w->action(QStringLiteral("mnuannule"))->text(); }
    bool canUndo() { return w->action(QStringLiteral("mnuannule"))->isEnabled(); }
    QImage image() { return w->drawingArea()->picture().copy(); }
    kal::ticar* ticar()
    {
        auto* d = new kal::ticar(*window);
        d->open();
        QApplication::processEvents();
        dlg = d;
        return d;
    }
    // Stores the point text over the selected line (0: a new record).
    void point(int row, const QString& text)
    {
        menu(dlg, "mnuf_4");
        type(dlg, "Text4_2", text);
        select(child<QListView>(dlg, "List2"), row);
        click(dlg, "Command1");
    }
    QPointer<QWidget> dlg;
};

} // namespace

TEST_F(HistoryDialogTest, DefinitionStoresAreUndoneAndRedoneFromTheDialog)
{
    open(Three);
    trace({1, 3});
    const QImage initial = image();
    ticar();
    auto* undoButton = child<QPushButton>(dlg, "Annuler");
    auto* redoButton = child<QPushButton>(dlg, "Retablir");
    EXPECT_FALSE(undoButton->isEnabled());
    EXPECT_EQ(undoButton->text(), QStringLiteral("Annuler"));

    const QByteArray before = bytes();
    point(0, QStringLiteral("C(3,3,3)"));
    const QByteArray fresh = bytes();
    ASSERT_EQ(fresh.size(), before.size() + 302);
    point(3, QStringLiteral("D(4,4,4)")); // over record 3, which is traced
    const QByteArray afterOverwrite = bytes();
    EXPECT_EQ(afterOverwrite.size(), fresh.size());
    EXPECT_EQ(undoButton->text(), QStringLiteral("Annuler l'enregistrement de la fiche 3"));

    // Undone: record 3 gets its former text back, the picture is as it was.
    click(dlg, "Annuler");
    EXPECT_EQ(bytes(), fresh);
    EXPECT_EQ(undoButton->text(), QStringLiteral("Annuler l'enregistrement de la fiche 4"));
    EXPECT_TRUE(image() == initial);
    // The new record goes: the list is shortened back, and so is the dialog's.
    QTest::keyClick(dlg, Qt::Key_Z, Qt::ControlModifier);
    QApplication::processEvents();
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(lineCount(child<QListView>(dlg, "List2")), 4);
    EXPECT_EQ(w->state().NbFiches, 3);
    EXPECT_FALSE(undoButton->isEnabled());
    EXPECT_EQ(redoButton->text(), QStringLiteral("Rétablir l'enregistrement de la fiche 4"));

    click(dlg, "Retablir");
    EXPECT_EQ(bytes(), fresh);
    EXPECT_EQ(lineCount(child<QListView>(dlg, "List2")), 5);
    QTest::keyClick(dlg, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    QApplication::processEvents();
    EXPECT_EQ(bytes(), afterOverwrite);
    EXPECT_FALSE(redoButton->isEnabled());
    EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();

    // The same steps from the main window's menu once the dialog is closed.
    dlg->close();
    QApplication::processEvents();
    EXPECT_EQ(undoText(), QStringLiteral("Annuler l'enregistrement de la fiche 3"));
    trigger("mnuannule");
    trigger("mnuannule");
    EXPECT_EQ(bytes(), before);
}

TEST_F(HistoryDialogTest, AListChangedOnDiskMeanwhileIsNotTouched)
{
    open(Three);
    ticar();
    point(0, QStringLiteral("C(3,3,3)"));
    point(2, QStringLiteral("E(5,5,5)"));
    dlg->close();
    QApplication::processEvents();

    // Another program rewrites record 1 meanwhile: the size stays, the bytes
    // do not.
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.seek(10);
        f.write("Z");
    }
    const QByteArray changed = bytes();
    const Settings r = Settings::of(w->state());
    trigger("mnuannule");
    ASSERT_EQ(answers->messages.size(), 1);
    EXPECT_TRUE(answers->messages[0].startsWith(
        QStringLiteral("Impossible d'annuler l'enregistrement de la fiche 2 : La liste ")));
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("a changé sur le disque")));
    EXPECT_TRUE(answers->messages[0].endsWith(QStringLiteral("Rien n'a été changé.")));
    EXPECT_EQ(bytes(), changed);
    EXPECT_TRUE(Settings::of(w->state()).same(r));
    EXPECT_EQ(h().undoCount(), 2);
    EXPECT_EQ(h().redoCount(), 0);
}

TEST_F(HistoryDialogTest, AListOpenForReadingOnlyHasNothingToUndo)
{
    const kal::AppPaths paths = kal::AppPaths::under(dir.path());
    kal::prepareFolders(paths);
    QLockFile other(kal::DefinitionList::lockPath(paths.DossierEspaceCourbes
                                                  + kal::DefaultSpaceList));
    ASSERT_TRUE(other.tryLock(0));
    open(Three);
    ASSERT_TRUE(w->list().readOnly());
    ticar();
    point(0, QStringLiteral("C(3,3,3)"));
    EXPECT_EQ(bytes(), recordBytes(Three));
    EXPECT_FALSE(child<QPushButton>(dlg, "Annuler")->isEnabled());
    EXPECT_FALSE(canUndo());
    EXPECT_EQ(h().undoCount(), 0);
}

TEST_F(HistoryDialogTest, AParametersStoreIsUndoneWithItsFile)
{
    open(Three);
    trace({1});
    const QString mem = folder + QStringLiteral("mem.log");
    const QByteArray fileBefore = contents(mem);
    const Settings before = Settings::of(w->state());
    const QImage imageBefore = image();

    trigger("mnupara_0");
    auto* d = w->findChild<kal::param*>();
    ASSERT_NE(d, nullptr);
    QLineEdit* e = child<QLineEdit>(d, "Text1_1");
    e->selectAll();
    QTest::keyClick(e, Qt::Key_Delete);
    QTest::keyClicks(e, QStringLiteral("4"));
    click(d, "Command2"); // "Mémorisation et retour"
    ASSERT_EQ(w->state().Xmax, 4);
    const QByteArray fileAfter = contents(mem);
    ASSERT_NE(fileAfter, fileBefore);
    const Settings after = Settings::of(w->state());
    const QImage imageAfter = image();
    EXPECT_EQ(undoText(), QStringLiteral("Annuler l'enregistrement des paramètres"));

    trigger("mnuannule");
    EXPECT_EQ(contents(mem), fileBefore);
    EXPECT_TRUE(Settings::of(w->state()).same(before));
    EXPECT_TRUE(image() == imageBefore);
    trigger("mnuretablit");
    EXPECT_EQ(contents(mem), fileAfter);
    EXPECT_TRUE(Settings::of(w->state()).same(after));
    EXPECT_TRUE(image() == imageAfter);

    // The file written over meanwhile: the undo says so and changes nothing.
    QFile f(mem);
    ASSERT_TRUE(f.open(QIODevice::Append));
    f.write("\n");
    f.close();
    const QByteArray other = contents(mem);
    trigger("mnuannule");
    ASSERT_EQ(answers->messages.size(), 1);
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("mem.log a changé sur le disque")));
    EXPECT_EQ(contents(mem), other);
    EXPECT_TRUE(Settings::of(w->state()).same(after));
}

TEST_F(HistoryDialogTest, AColourChangeIsUndone)
{
    open(Three);
    trace({1});
    const Settings before = Settings::of(w->state());
    trigger("mnupara_1");
    auto* d = w->findChild<kal::colam*>();
    ASSERT_NE(d, nullptr);
    QTest::mouseClick(child<QAbstractButton>(d, "Option1_1"), Qt::LeftButton); // "FOND"
    QApplication::processEvents();
    auto* choice = d->findChild<QColorDialog*>();
    ASSERT_NE(choice, nullptr);
    choice->setCurrentColor(QColor(255, 255, 255));
    choice->accept();
    QApplication::processEvents();
    click(d, "Command1");
    ASSERT_EQ(w->state().CouleurFond, kal::colours::White);
    EXPECT_EQ(undoText(), QStringLiteral("Annuler le changement des couleurs"));
    trigger("mnuannule");
    EXPECT_TRUE(Settings::of(w->state()).same(before));
    EXPECT_EQ(w->drawingArea()->background(), kal::Colour(before.value("CouleurFond")));
    // The curve is drawn again from memory on the former background.
    EXPECT_GT(windowRedPixels(), 50);
}

TEST_F(HistoryDialogTest, ACompactionIsUndoneWithTheCurveMemoryThatFollowedIt)
{
    QList<TestRecord> f = Three;
    f << TestRecord{9, QStringLiteral("Point:[C(0,0,3)]")};
    open(f);
    trace({1, 4});
    w->redraw({.clear = true, .view = true});
    const QByteArray before = bytes();
    const kal::CurveMemory memBefore = kal::CurveMemory::of(w->state());
    const QImage imageBefore = image();

    auto* d = new kal::menage(*window);
    d->open();
    QApplication::processEvents();
    dlg = d;
    setLineTick(child<QListView>(dlg, "List2"), 2, Qt::Checked);
    setLineTick(child<QListView>(dlg, "List2"), 3, Qt::Checked);
    click(dlg, "Command1");
    const QByteArray after = bytes();
    ASSERT_EQ(after, recordBytes({f[0], f[3]}));
    // The point traced as record 4 is record 2 now.
    ASSERT_EQ(w->state().MemCourbes[2][kal::MemCol::Number], 2);
    EXPECT_EQ(child<QPushButton>(dlg, "Annuler")->text(), QStringLiteral("Annuler l'élagage"));

    click(dlg, "Annuler");
    EXPECT_EQ(bytes(), before);
    EXPECT_EQ(w->state().NbFiches, 4);
    EXPECT_EQ(w->state().MemCourbes[2][kal::MemCol::Number], 4);
    EXPECT_EQ(w->state().NbRangs, memBefore.NbRangs);
    EXPECT_TRUE(image() == imageBefore);
    EXPECT_EQ(lineCount(child<QListView>(dlg, "List2")), 5);
    EXPECT_EQ(w->action(QStringLiteral("mnutra_2"))->text().left(7), QStringLiteral("02/004 "));

    click(dlg, "Retablir");
    EXPECT_EQ(bytes(), after);
    EXPECT_EQ(w->state().MemCourbes[2][kal::MemCol::Number], 2);
    EXPECT_EQ(lineCount(child<QListView>(dlg, "List2")), 3);
    EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();
}
