// The main window driven as a user would: start-up, menus, panel buttons,
// list files, traces, check marks.

#include "windowfixture.h"
#include "fullfs.h"

#include "definitions/definitionlist.h"
#include "services/apppath.h"
#include "mainwindow/listfiles.h"
#include "plot/format.h"
#include "plot/openlist.h"
#include "plot/paramfile.h"

#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QThread>

#include <ostream>

#include <sys/stat.h>
#include <unistd.h>

using namespace kal;
using namespace kaltest;

namespace {

// A space directory holding the default parameters and a list of n curves.
void prepareList(const QString& root, int n)
{
    // The folder paths end with a separator, so file names are simply appended to them.
    const AppPaths p = AppPaths::under(root);
    QDir().mkpath(p.DossierEspaceCourbes);
    // Both parameters files are written, so a window opened here finds them and has nothing to
    // tell about them.
    PlotState defaults;
    ASSERT_TRUE(writeParameters(defaults, p.DossierEspaceCourbes + QStringLiteral("mem.log")));
    ASSERT_TRUE(writeParameters(defaults, p.DossierEspaceCourbes + QStringLiteral("memprovi.log")));
    PlotState s;
    DefinitionList list;
    // The list is made here when it is not there yet; with n = 0 it stays as ouvreliste leaves it.
    ASSERT_TRUE(ouvreliste(s, list, p.DossierEspaceCourbes + QStringLiteral("Lisurf.lsu")));
    // Records are numbered from 1. The number also goes into the formula, T/1, T/2 and so on, so a
    // menu entry can be traced back to its record.
    for (int k = 1; k <= n; ++k) {
        // The record is a buffer used again for each entry, so it is emptied before it is filled.
        list.videfiche();
        list.record.code = 1;
        list.record.setText(QStringLiteral("x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/%1").arg(k));
        ASSERT_TRUE(list.ecritfiche(k));
    }
    list.close();
}

// Hidden entries are left out, so the lists compared are those a user would see.
QStringList captions(QMenu* m)
{
    QStringList c;
    for (QAction* a : shown(m))
        c << a->text();
    return c;
}

} // namespace

// Nothing is prepared in the directory: every file checked here was made by the window itself. The
// values that follow are the defaults of a first start, in space mode on a black background.
TEST_F(WindowTest, StartUpInAnEmptyAppPathCreatesTheWorkingFilesAndDrawsTheAxes)
{
    open();
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join("\n").toStdString();
    for (const char* d : {"Espace_courbes", "Espace_fig", "Plan_courbes", "Plan_fig"})
        EXPECT_TRUE(QFileInfo(dir.filePath(QString::fromLatin1(d))).isDir()) << d;
    for (const char* f : {"Espace_courbes/mem.log", "Espace_courbes/memprovi.log",
                          "Espace_courbes/Lisurf.lsu", "Plan_courbes/mem.log",
                          "Plan_courbes/memprovi.log", "Plan_courbes/Lico.lsu"})
        EXPECT_TRUE(QFileInfo(dir.filePath(QString::fromLatin1(f))).isFile()) << f;

    EXPECT_TRUE(st().ModeEspace);
    EXPECT_FALSE(st().ModePlan);
    EXPECT_TRUE(st().PauseActive);
    EXPECT_EQ(w->FichierListe(), QStringLiteral("Lisurf.lsu"));
    EXPECT_EQ(st().Xmin, -10);
    EXPECT_EQ(st().Zviseur, 5.0f);
    EXPECT_EQ(st().CouleurFond, 0);
    EXPECT_EQ(act("mnutra_0")->text(),
              QStringLiteral("Dans ") + QDir::toNativeSeparators(w->paths().DossierEspaceCourbes)
                  + QStringLiteral("Lisurf.lsu"));
    // Frame1 holds the panel of space and Frame2 that of the plane; one is shown at a time.
    EXPECT_TRUE(child<QFrame>("Frame1")->isVisible());
    EXPECT_FALSE(child<QFrame>("Frame2")->isVisible());
    EXPECT_TRUE(label("Label3").startsWith(QStringLiteral("Xv=")));
    // Seven rows for the viewpoint and eight for the ranges, as in the tests of the readouts.
    EXPECT_EQ(label("Label3").split('\n').size(), 7);
    EXPECT_EQ(label("Label2").split('\n').size(), 8);

    // The examples of the default list are offered at once, after the
    // choice in the whole list.
    EXPECT_EQ(captions(w->menu("mnufa")).size(), spaceExamples().size() + 1);
    EXPECT_TRUE(act("mnufa_1")->text().startsWith(QStringLiteral("001)x=f1(t)=")));
    EXPECT_EQ(captions(w->menu("mnulifi")),
              (QStringList{QStringLiteral("Lisurf.lsu"), QStringLiteral("&Créer nouveau fichier")}));
    EXPECT_EQ(captions(w->menu("mnulico")),
              (QStringList{QStringLiteral("Lico.lsu"), QStringLiteral("&Créer nouveau fichier")}));
    EXPECT_TRUE(act("mnuchcol_0")->isChecked());
    EXPECT_TRUE(act("mnuipo_1")->isChecked());
    // The marks show the colours and the loop order in force: red curves,
    // tangents in a colour of no item, the first loop order.
    for (const char* a : {"mnucl_1", "mnuper_0"})
        EXPECT_TRUE(act(a)->isChecked()) << a;
    for (const char* a : {"mnucl_0", "mnuct_0", "mnuct_1", "mnuct_5", "mnuper_1"})
        EXPECT_FALSE(act(a)->isChecked()) << a;
    EXPECT_FALSE(act("mnustp_1")->isEnabled());
    EXPECT_FALSE(act("mnuaf_10")->isEnabled());

    // The axes: drawn in white on black, through the projected origin.
    EXPECT_GT(whitish(), 200);
    // The origin is held in twips and must be turned into pixels before the picture is read.
    const QPointF o = w->drawingArea()->toPixels({st().OrigineX, st().OrigineY});
    // A square of 5 by 5 pixels is searched, since rounding and antialiasing may put the line
    // beside the exact point.
    int near = 0;
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx)
            near += image().pixelColor(int(o.x()) + dx, int(o.y()) + dy).lightness() > 60;
    EXPECT_GT(near, 0);
}

TEST_F(WindowTest, UnreadableParametersFilesAreToldOncePerFileAndWorkGoesOn)
{
    // FIFOs in place of the parameters files: refused at once, never waited on.
    QDir().mkpath(dir.filePath("Espace_courbes"));
    // Opening a FIFO to read normally blocks until something writes to it, so a plain open would
    // hang the start.
    for (const char* name : {"Espace_courbes/mem.log", "Espace_courbes/memprovi.log"})
        ASSERT_EQ(::mkfifo(QFile::encodeName(dir.filePath(QString::fromLatin1(name))).constData(), 0600), 0);
    open();
    // Only mem.log is read at the start; memprovi.log is told when Command4 asks for it.
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains(QStringLiteral("mem.log")));
    EXPECT_TRUE(prompts->messages[0].contains(QStringLiteral("n'est pas un fichier ordinaire")))
        << prompts->messages[0].toStdString();
    EXPECT_EQ(st().Xmin, -10); // the values in memory stayed
    child<QPushButton>("Command4")->click();
    ASSERT_EQ(prompts->messages.size(), 2);
    EXPECT_TRUE(prompts->messages[1].contains(QStringLiteral("memprovi.log")));
    child<QPushButton>("Command4")->click();
    // The second click meets the same file again and stays silent.
    EXPECT_EQ(prompts->messages.size(), 2);
}

// WindowTest is already a gtest fixture, so only the parameter interface is added; TestWithParam
// would bring in a second Test base.
class GraphMenu : public WindowTest, public ::testing::WithParamInterface<int> {};

TEST_P(GraphMenu, NamesTheLastThirtyRecords)
{
    const int n = GetParam();
    // The list must be there before open(), which fills the menu from it.
    prepareList(dir.path(), n);
    open();
    QMenu* m = w->menu("mnufa");
    QList<QAction*> entries = shown(m);
    ASSERT_FALSE(entries.isEmpty());
    // The choice in the whole list comes first and is no record, so it is taken off before the
    // records are counted.
    EXPECT_EQ(entries.takeFirst()->text(), QStringLiteral("0)Au choix dans la liste complète"));
    // With 45 records the menu starts at 45 - 29 = 16 and names 16 to 45; with 3 it starts at 1
    // and names all three.
    const int first = n >= 30 ? n - 29 : 1;
    ASSERT_EQ(entries.size(), n - first + 1);
    for (int k = 0; k < entries.size(); ++k) {
        const int r = first + k;
        // The object name follows the position in the menu and the data holds the record: with 45
        // records, mnufa_1 stands for record 16.
        EXPECT_EQ(entries[k]->objectName(), QStringLiteral("mnufa_%1").arg(k + 1));
        EXPECT_EQ(entries[k]->data().toInt(), r);
        EXPECT_EQ(entries[k]->text(),
                  QStringLiteral("%1)x=f1(t)=COS(T)][y=f2(t)=SIN(T)][z=f3(t)=T/%2")
                      .arg(r, 3, 10, QLatin1Char('0'))
                      .arg(r));
    }
}

// One list longer than the thirty entries and one shorter.
INSTANTIATE_TEST_SUITE_P(Records, GraphMenu, ::testing::Values(45, 3));

TEST_F(WindowTest, TracingAnEntryAddsADejaTraceEntryAndTimesTheTrace)
{
    open();
    // Counted before the trace, so that only the pixels the curve adds are credited to it.
    const int marks = reddish(); // the axis ends are marked in the curve colour
    trigger("mnufa_1"); // the helix
    EXPECT_EQ(st().NbRangs, 1);
    ASSERT_NE(w->action("mnutra_1"), nullptr);
    EXPECT_EQ(act("mnutra_1")->text(),
              QStringLiteral("01/001 En rouge:x=f1(t)=4COS(3T)][y=f2(t)=4SIN(3T)][z=f3(t)=T-3"));
    EXPECT_TRUE(act("mnutra_1")->isVisible());
    EXPECT_TRUE(w->windowTitle().startsWith(QStringLiteral(" TRACE DE COURBES...")));
    // The title ends with the duration kept in the state, so the expected text is made from that
    // value and not from a fixed number.
    const QString ticks = formatNumber(st().TopsTrace, QStringLiteral("00.00"));
    EXPECT_TRUE(w->windowTitle().endsWith(QStringLiteral("__") + ticks)) << w->windowTitle().toStdString();
    EXPECT_GT(reddish(), marks + 50);
    EXPECT_EQ(w->tracedList().size(), 1);

    // A second trace with another colour: a second row and entry.
    trigger("mnucl_3");
    EXPECT_TRUE(act("mnucl_3")->isChecked());
    // The colour applies to traces made from now on; the next entry is named "En bleu".
    EXPECT_EQ(st().CouleurTrace, colours::Blue);
    trigger("mnufa_2");
    EXPECT_EQ(st().NbRangs, 2);
    EXPECT_TRUE(act("mnutra_2")->text().startsWith(QStringLiteral("02/002 En bleu:")));

    // "Efface Ecran" forgets everything.
    trigger("mnupara_5");
    EXPECT_EQ(st().NbRangs, 0);
    // The entry that names the list, mnutra_0, stays. Hidden actions are counted here too, so the
    // rows of the traces are really gone.
    EXPECT_EQ(w->menu("mnutrace")->actions().size(), 1);
    // Every pixel has the background colour: the axes are erased as well as the curves.
    EXPECT_EQ(drawn(), 0);
    EXPECT_TRUE(w->tracedList().isEmpty());
}

TEST_F(WindowTest, ChoosingAListRestartsWorkWithAnEmptyMemory)
{
    open();
    const int marks = reddish();
    trigger("mnufa_1");
    ASSERT_EQ(st().NbRangs, 1);
    trigger("mnulifi_0"); // the list already in use
    EXPECT_EQ(st().NbRangs, 0);
    EXPECT_EQ(w->menu("mnutrace")->actions().size(), 1);
    // Exactly the count from before the trace: the curve is gone and the marks at the axis ends
    // are drawn again.
    EXPECT_EQ(reddish(), marks);
    EXPECT_GT(whitish(), 200); // the axes again
}

TEST_F(WindowTest, APlaneListSwitchesPanelsDirectoriesAndParameters)
{
    open();
    // A distinct frame in the plane parameters shows which file was read.
    PlotState plane;
    plane.Xmin = -5;
    plane.Xmax = 5;
    // Written after open(), which had already made this file, and before the plane list is chosen:
    // the -5 found later shows that the file is read at the switch.
    ASSERT_TRUE(writeParameters(plane, w->paths().DossierPlanCourbes + QStringLiteral("mem.log")));
    trigger("mnulico_0");
    EXPECT_TRUE(st().ModePlan);
    EXPECT_FALSE(st().ModeEspace);
    EXPECT_EQ(w->DossierCourbes(), w->paths().DossierPlanCourbes);
    EXPECT_EQ(w->DossierFig(), w->paths().DossierPlanFig);
    EXPECT_EQ(w->FichierListe(), QStringLiteral("Lico.lsu"));
    EXPECT_EQ(st().Xmin, -5);
    EXPECT_FALSE(child<QFrame>("Frame1")->isVisible());
    EXPECT_TRUE(child<QFrame>("Frame2")->isVisible());
    EXPECT_EQ(label("Label4").split('\n').size(), 7);
    EXPECT_TRUE(label("Label4").startsWith(QStringLiteral("x:[")));

    trigger("mnufa_1"); // y = sin x
    EXPECT_GT(reddish(), 50);
    EXPECT_TRUE(act("mnutra_1")->text().endsWith(QStringLiteral("y = f(x)=SIN(X)")));
}

TEST_F(WindowTest, EraseThenDrawTheAxesInTheColourOppositeTheBackground)
{
    open();
    const int axes = whitish();
    ASSERT_GT(axes, 200);
    trigger("mnupara_4");
    EXPECT_EQ(st().AxesVisibles, 0);
    // A tenth is allowed for the few light pixels that may remain.
    EXPECT_LT(whitish(), axes / 10);
    trigger("mnupara_3");
    EXPECT_EQ(st().AxesVisibles, 1);
    EXPECT_EQ(st().CouleurRepere, colours::White);
    EXPECT_GT(whitish(), axes / 2);
}

TEST_F(WindowTest, VideoInversionGivesAWhiteBackgroundWithBlackAxes)
{
    open();
    trigger("mnufa_1");
    trigger("mnupara_2");
    EXPECT_EQ(st().CouleurFond, colours::White);
    EXPECT_EQ(st().FondBlanc, 1);
    EXPECT_EQ(st().CouleurRepere, colours::Black);
    // A point near the corner stands for the background; the mask drops the alpha byte before the
    // comparison.
    EXPECT_EQ(image().pixel(3, 3) & 0xffffff, 0xffffffu);
    // With true, the near-black pixels are counted, which are now the axes.
    EXPECT_GT(whitish(true), 200);
    EXPECT_GT(reddish(), 50); // the remembered curve is drawn again
}

TEST_F(WindowTest, BasicFrameAndLoopOrderAndCheckMarks)
{
    open();
    // The state is changed directly, so the values that come back can only be due to the command.
    st().Xmin = -3;
    st().Zmin = 2;
    trigger("mnuf_2");
    EXPECT_EQ(st().Xmin, -10);
    EXPECT_EQ(st().Zmin, -10.0f);
    trigger("mnuper_2");
    EXPECT_EQ(st().OrdreBoucles, 2);
    EXPECT_TRUE(act("mnuper_2")->isChecked());
    trigger("mnuct_4");
    EXPECT_EQ(st().CouleurTang, colours::Yellow);
    trigger("mnuchcol_2");
    EXPECT_EQ(w->ModeCouleurs(), 2);
    // The marks of this menu exclude each other: item 0, checked at the start, gives way to item
    // 2.
    EXPECT_FALSE(act("mnuchcol_0")->isChecked());
}

TEST_F(WindowTest, StepButtons)
{
    open();
    const double rot = st().Rotadir, xv = st().Xviseur;
    // Without a quantity chosen among the Option2 buttons, the step has nothing to act on.
    child<QPushButton>("Command1")->click(); // no step selected
    EXPECT_EQ(st().Xviseur, xv);
    EXPECT_EQ(st().Rotadir, rot);
    child<QRadioButton>("Option2_6")->click();
    EXPECT_EQ(w->ChoixPas(), 6);
    child<QListWidget>("List2")->setCurrentRow(10); // 1.5
    child<QPushButton>("Command1")->click();
    // For the rotation a step counts in units of 5 degrees: 1.5 * 3.141592 / 36 is about 0.131
    // radian. The shortened value of pi is needed here, as EXPECT_DOUBLE_EQ allows almost no
    // difference.
    EXPECT_DOUBLE_EQ(st().Rotadir, rot + 1.5 * 3.141592 / 36);
    EXPECT_TRUE(label("Label3").endsWith(QStringLiteral("Rot=") + formatNumber(st().Rotadir, "0.00")));
    child<QRadioButton>("Option2_2")->click();
    child<QPushButton>("Command2")->click();
    // Command2 subtracts the step that Command1 adds: 5 - 1.5 = 3.5, with the step still taken
    // from row 10 of the list.
    EXPECT_EQ(st().Zviseur, 3.5f);
}

TEST_F(WindowTest, CommandsThatDrawAreIgnoredWhileATraceRuns)
{
    open();
    trigger("mnufa_1");
    ASSERT_EQ(st().NbRangs, 1);
    // The flag is set by hand to stand for a trace in progress, as trigger() returns only when its
    // command is over.
    st().traceRunning = true;
    trigger("mnupara_5");
    trigger("mnufa_2");
    trigger("mnucl_2");
    trigger("mnulifi_0");
    EXPECT_EQ(st().NbRangs, 1);
    EXPECT_EQ(st().CouleurTrace, colours::Red);
    // Qt toggles a checkable action when it is triggered, before its handler runs, so a refused
    // command must not leave its mark behind.
    EXPECT_FALSE(act("mnucl_2")->isChecked());
    // Put back so that TearDown closes a window that is at rest.
    st().traceRunning = false;
}

TEST_F(WindowTest, QuitEndsTheProgramWithoutTheSiblingProgram)
{
    open();
    trigger("mnustp_0");
    // The fixture replaces the quit action by a counter, so the test program itself goes on.
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(prompts->messages.isEmpty());
}

TEST_F(WindowTest, QuitNeverStartsAProgramFoundInAppPath)
{
    // Whatever can write a file in the data folder would have it run.
    const QString sibling = dir.filePath("zubrosa.exe");
    QFile f(sibling);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // If run, the script would leave zubrosa.ran in its own folder, where the test looks for it.
    f.write("#!/bin/sh\necho ok > \"$(dirname \"$0\")/zubrosa.ran\"\n");
    f.close();
    // The file is made executable, so a failed start for lack of permission cannot pass for a
    // choice not to start it.
    f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    open();
    trigger("mnustp_0");
    EXPECT_EQ(ended, 1);
    EXPECT_FALSE(w->isVisible());
    EXPECT_TRUE(prompts->messages.isEmpty());
    QThread::msleep(500); // time enough for a program started to have run
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("zubrosa.ran")));
}

// Both texts are UTF-8, as the accented case needs.
struct NameCase {
    const char* typed;
    const char* list; // nullptr: refused
};

void PrintTo(const NameCase& c, std::ostream* os)
{
    *os << '"' << c.typed << "\" -> " << (c.list ? c.list : "refused");
}

// Needs no window: the rules for names are plain functions.
class ListNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ListNames, SimpleNamesOnly)
{
    const NameCase c = GetParam();
    const QString typed = QString::fromUtf8(c.typed);
    if (c.list) {
        // An empty refusal means that the name is accepted; otherwise the text holds the reason.
        EXPECT_TRUE(listNameRefusal(typed).isEmpty()) << c.typed;
        EXPECT_EQ(listName(typed), QString::fromUtf8(c.list));
    } else {
        EXPECT_FALSE(listNameRefusal(typed).isEmpty()) << c.typed;
    }
}

// The extension is recognised in lower case only, so ESSAI.LSU gets a second one. Both kinds of
// slash, two dots in a row, a tab, blanks alone and the bare extension are refused.
INSTANTIATE_TEST_SUITE_P(
    Cases, ListNames,
    ::testing::Values(NameCase{"essai", "essai.lsu"}, NameCase{"essai.lsu", "essai.lsu"},
                      NameCase{"ESSAI.LSU", "ESSAI.LSU.lsu"}, NameCase{"été 2", "été 2.lsu"},
                      NameCase{"", nullptr}, NameCase{"   ", nullptr},
                      NameCase{"../essai", nullptr}, NameCase{"a/b", nullptr},
                      NameCase{"a\\b", nullptr}, NameCase{"a..b", nullptr},
                      NameCase{"x\ty", nullptr}, NameCase{".lsu", nullptr}));

TEST_F(WindowTest, CreatingAListAsksAgainForABadNameAndRefillsTheMenus)
{
    open();
    // Answers are used up from the front, one for each question: the bad name first, then the good
    // one.
    prompts->answers = {QStringLiteral("../dehors"), QStringLiteral("essai")};
    trigger("mnulico_1"); // "&Créer nouveau fichier" of the plane
    EXPECT_EQ(prompts->prompts.size(), 2);
    EXPECT_EQ(prompts->prompts[0],
              QStringLiteral("Je rajouterai si nécessaire l'extention .lsu | tapez un nom simple"));
    // The refusal of the first name is the only message.
    EXPECT_EQ(prompts->messages.size(), 1);
    // From the folder of the plane lists, "../dehors" would have landed here, in its parent.
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("dehors.lsu")));
    EXPECT_TRUE(QFileInfo(dir.filePath("Plan_courbes/essai.lsu")).isFile());
    // The new list is opened at once, and as it was asked for in the menu of the plane, the window
    // leaves space mode.
    EXPECT_TRUE(st().ModePlan);
    EXPECT_EQ(w->FichierListe(), QStringLiteral("essai.lsu"));
    EXPECT_EQ(st().NbFiches, 0);
    EXPECT_TRUE(captions(w->menu("mnulico")).contains(QStringLiteral("essai.lsu")));
}

TEST_F(WindowTest, CancellingTheNewListChangesNothing)
{
    open();
    trigger("mnufa_1");
    const int red = reddish();
    // No value stands for a question that was cancelled.
    prompts->answers = {std::nullopt};
    trigger("mnulifi_1");
    // An empty text is treated as a cancellation too, without a second question.
    prompts->answers = {QString()};
    trigger("mnulifi_1");
    EXPECT_EQ(w->FichierListe(), QStringLiteral("Lisurf.lsu"));
    EXPECT_EQ(st().NbRangs, 1);
    EXPECT_EQ(reddish(), red);
    // Hidden files are listed as well, since a file named just ".lsu" would otherwise go unseen.
    EXPECT_EQ(QDir(w->paths().DossierEspaceCourbes).entryList({"*.lsu"}, QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("Lisurf.lsu")});
}

TEST_F(WindowTest, AListThatCannotBeOpenedIsReportedOnceAndWorkGoesOn)
{
    // Gives the window valid parameters files, so the only trouble left to tell is the list.
    prepareList(dir.path(), 0);
    // A directory where the default list should be.
    QFile::remove(dir.filePath("Espace_courbes/Lisurf.lsu"));
    // A directory cannot be opened as a file, even by root, which makes the failure certain for
    // any user.
    QDir().mkpath(dir.filePath("Espace_courbes/Lisurf.lsu"));
    open();
    ASSERT_EQ(prompts->messages.size(), 1);
    EXPECT_TRUE(prompts->messages[0].contains(QStringLiteral("Lisurf.lsu")));
    EXPECT_EQ(st().NbFiches, 0);
    EXPECT_EQ(shown(w->menu("mnufa")).size(), 1); // the choice in the whole list alone
    EXPECT_GT(whitish(), 200); // the axes all the same
}

TEST_F(WindowTest, AStrangeLockFileNeitherHoldsTheStartNorIsTakenForAnotherCopy)
{
    // A FIFO at the lock's name would hold an open() for ever; a damaged lock
    // file nobody holds is a leftover.
    const kal::AppPaths paths = kal::AppPaths::under(dir.path());
    // Makes the folders and the default list first, so the lock is the only thing out of order.
    kal::prepareFolders(paths);
    const QString list = paths.DossierEspaceCourbes + kal::DefaultSpaceList;
    const QByteArray lock = QFile::encodeName(kal::DefinitionList::lockPath(list));
    ASSERT_EQ(::mkfifo(lock.constData(), 0600), 0);
    ::alarm(60); // a hang ends the tests instead of blocking them
    open();
    ::alarm(0);
    // Without its lock the list is still opened, but for reading only, and the message gives the
    // reason.
    EXPECT_TRUE(w->list().readOnly());
    ASSERT_EQ(prompts->messages.size(), 1) << prompts->messages.join('\n').toStdString();
    EXPECT_TRUE(prompts->messages[0].contains(QStringLiteral("tube nommé")))
        << prompts->messages[0].toStdString();
    EXPECT_TRUE(prompts->messages[0].contains(QStringLiteral("lecture seule")));
    // The first window must be gone before the second opens the same list, or it could be met as
    // its holder.
    w->close();
    w.reset();

    ::unlink(lock.constData());
    {
        QFile f(QFile::decodeName(lock));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("\x01\x02 pas un verrou");
        // Closed before the date is set: a write still waiting in the buffer would bring the
        // modification time back to now.
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // An hour old, so the file does not look like a lock just being written.
        ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(-3600),
                                  QFileDevice::FileModificationTime));
    }
    open();
    EXPECT_FALSE(w->list().readOnly()) << w->list().readOnlyReason().toStdString();
    EXPECT_TRUE(prompts->messages.isEmpty()) << prompts->messages.join('\n').toStdString();
}

TEST(WindowOnAFullDisk, AFirstStartNamesTheFullDiskOnceAndAListThereIsStillWritten)
{
    kaltest::FullDisk disk;
    if (!disk.tmpfs())
        GTEST_SKIP() << "no small tmpfs can be mounted here";
    const AppPaths p = AppPaths::under(disk.path());
    // The folders are made while there is room, so that only the files inside them fail.
    QDir().mkpath(p.DossierEspaceCourbes);
    QDir().mkpath(p.DossierPlanCourbes);
    QDir().mkpath(p.DossierEspaceFig);
    QDir().mkpath(p.DossierPlanFig);
    disk.fill();

    // A first start with no room for anything: only the full disk is told,
    // once for each file that could not be made.
    auto start = [&](ScriptedPrompts** d) {
        auto owned = std::make_unique<ScriptedPrompts>();
        *d = owned.get();
        auto w = std::make_unique<TRACOU>(disk.path(), std::move(owned));
        w->setQuitAction([] {});
        w->load();
        QApplication::processEvents();
        return w;
    };
    ScriptedPrompts* d = nullptr;
    auto w = start(&d);
    const QString all = d->messages.join(QStringLiteral("\n---\n"));
    ASSERT_EQ(d->messages.size(), 1) << all.toStdString();
    // Six files in a single message: mem.log, memprovi.log and the default list, for space and for
    // the plane.
    EXPECT_EQ(d->messages[0].count(QStringLiteral("le disque est plein")), 6) << all.toStdString();
    // The later effects of the full disk, such as files not found, must not be told as troubles of
    // their own.
    EXPECT_FALSE(all.contains(QStringLiteral("n'existe pas"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("introuvable"))) << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("protégé"))) << all.toStdString();
    w->close();
    w.reset();

    // With a list there (made while there was room), the start on the full
    // disk opens it for writing: a definition stored over another is kept.
    disk.release();
    QStringList problems;
    // With room again, the missing files are made here without a window.
    prepareFolders(p, &problems);
    ASSERT_TRUE(problems.isEmpty()) << problems.join('\n').toStdString();
    disk.fill();
    // start() sets d to the prompts of the new window; the old ones went with the first.
    w = start(&d);
    EXPECT_TRUE(d->messages.isEmpty()) << d->messages.join('\n').toStdString();
    EXPECT_FALSE(w->list().readOnly()) << w->list().readOnlyReason().toStdString();
    w->list().videfiche();
    w->list().record.code = 0;
    ASSERT_TRUE(w->list().record.setText(QStringLiteral("y = f(x)=SIN(X)")));
    QString err;
    // Record 1 is written over in place, so the file does not grow and needs no free space.
    EXPECT_TRUE(w->list().ecritfiche(1, &err)) << err.toStdString();
    // The window lets go of the list before it is read again from the disk through a separate
    // object.
    w->close();
    w.reset();
    DefinitionList reread;
    ASSERT_TRUE(reread.open(p.DossierEspaceCourbes + DefaultSpaceList, nullptr,
                            DefinitionList::Access::Reading));
    ASSERT_TRUE(reread.lisfiche(1));
    // Trimmed, as only the formula counts and not the blanks that may surround it in the record.
    EXPECT_EQ(reread.record.text.trimmed(), QStringLiteral("y = f(x)=SIN(X)"));
}
