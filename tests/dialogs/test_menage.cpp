// The clean-up window and the main window's commands that open every
// definition and list window.

#include "dialogfixture.h"
#include "fullfs.h"

#include "dialogs/licou.h"
#include "dialogs/menage.h"
#include "dialogs/tipara.h"

#include <QLockFile>

#include <cmath>
#include <unistd.h>

using namespace kaltest;

namespace {

class MenageTest : public DialogTest {
protected:
    kal::menage* openDialog()
    {
        auto* d = new kal::menage(*window);
        d->open();
        QApplication::processEvents();
        dlg = d;
        return d;
    }
    QListView* list() { return child<QListView>(dlg, "List2"); }
    void tick(int row) { setLineTick(list(), row, Qt::Checked); }
    QPointer<kal::menage> dlg;
};

QList<TestRecord> five()
{
    QList<TestRecord> f;
    for (int i = 1; i <= 5; ++i)
        f << TestRecord{9, QStringLiteral("Point:[P%1(%1,0,0)]").arg(i)};
    return f;
}

TEST_F(MenageTest, TheTickedRecordsGoAndTheOthersAreRenumbered)
{
    const QList<TestRecord> f = five();
    open(f);
    openDialog();
    EXPECT_EQ(dlg->windowTitle(), QStringLiteral("Suppression des courbes indésirables"));
    EXPECT_FALSE(w->isEnabled());
    // A file of the user's that bears the compaction's name is not touched.
    ASSERT_TRUE(QDir(folder).mkdir(QStringLiteral("LIBI.lcs")));
    tick(2);
    tick(4);
    click(dlg, "Command1");
    EXPECT_EQ(bytes(), recordBytes({f[0], f[2], f[4]}));
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("LIBI.lcs")).isDir());
    ASSERT_TRUE(QDir(folder).rmdir(QStringLiteral("LIBI.lcs")));
    EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden).filter(".kalimbre-"),
              QStringList{});
    ASSERT_EQ(lineCount(list()), 4);
    EXPECT_TRUE(lineText(list(), 2).startsWith(QStringLiteral("0002]Point:[P3(3,0,0)]")));
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("LIBI.lcs")));
    EXPECT_EQ(w->state().NbFiches, 3);

    // Nothing ticked, or the title line alone: a compaction and nothing else.
    tick(0);
    click(dlg, "Command1");
    click(dlg, "Command3");
    EXPECT_EQ(bytes(), recordBytes({f[0], f[2], f[4]}));
    EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();

    click(dlg, "Command2");
    EXPECT_TRUE(dlg.isNull());
    EXPECT_TRUE(w->isEnabled());
}

TEST_F(MenageTest, HighlightingEveryLineTicksEveryRecordAndATickHighlightsItsLine)
{
    const QList<TestRecord> f = five();
    open(f);
    openDialog();
    QListView* l = list();
    l->setFocus();
    // Ctrl+A highlights every line at once: every record line is ticked,
    // the title line neither highlighted nor ticked.
    QTest::keyClick(l, Qt::Key_A, Qt::ControlModifier);
    QApplication::processEvents();
    for (int row = 1; row <= 5; ++row) {
        EXPECT_EQ(lineTick(l, row), Qt::Checked) << row;
        EXPECT_TRUE(lineSelected(l, row)) << row;
    }
    EXPECT_FALSE(lineSelected(l, 0));
    EXPECT_EQ(lineTick(l, 0), Qt::Unchecked);

    // Unticked, its line is no longer highlighted; the others stay.
    setLineTick(l, 3, Qt::Unchecked);
    EXPECT_FALSE(lineSelected(l, 3));
    EXPECT_TRUE(lineSelected(l, 4));
    click(dlg, "Command1");
    EXPECT_EQ(bytes(), recordBytes({f[2]}));
    // The list shown again: one record, nothing ticked.
    ASSERT_EQ(lineCount(list()), 2);
    EXPECT_EQ(lineTick(list(), 1), Qt::Unchecked);
    EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();
}

TEST_F(MenageTest, CompactionDropsEmptiedRecordsOnlyAndKeepsCurvesOfTheFirstKind)
{
    const QList<TestRecord> f = {
        {0, QStringLiteral("y = f(x)=SIN(X)")},
        {0, QString()}, // emptied
        {0, QStringLiteral("y = f(x)=X^2")},
        {-3, QString()}, // emptied too
        {9, QStringLiteral("Point:[A(1,2)]")},
        {9, QString()}, // a blank point is not an emptied record
    };
    open(f, true);
    openDialog();
    click(dlg, "Command3");
    EXPECT_EQ(bytes(), recordBytes({f[0], f[2], f[4], f[5]}));
}

TEST_F(MenageTest, CurveMemoryAndMenusFollowTheNewNumbers)
{
    const QList<TestRecord> f = five();
    open(f);
    trace({1, 2, 5});
    openDialog();
    tick(2);
    click(dlg, "Command1");
    kal::PlotState& s = w->state();
    ASSERT_EQ(s.NbRangs, 2);
    EXPECT_EQ(std::lround(s.MemCourbes[1][1]), 1);
    EXPECT_EQ(std::lround(s.MemCourbes[2][1]), 4);
    EXPECT_EQ(s.DejaTrace, (std::vector<std::uint8_t>{0, 1, 0, 0, 1}));
    ASSERT_EQ(w->tracedList().size(), 2);
    EXPECT_TRUE(w->tracedList()[1].startsWith(QStringLiteral("002]0004>Point:[P5(5,0,0)]")));
    EXPECT_EQ(w->action(QStringLiteral("mnufa_4"))->data().toInt(), 4);
    EXPECT_EQ(w->action(QStringLiteral("mnufa_5")), nullptr);
    EXPECT_TRUE(w->action(QStringLiteral("mnutra_2"))->text().startsWith(QStringLiteral("02/004 ")));
    EXPECT_EQ(w->action(QStringLiteral("mnutra_3")), nullptr);
    // The traced-curves window follows.
    QApplication::processEvents();
    trigger("mnuzo_4");
    auto* l = child<QListView>(topLevel("licou"), "List1");
    ASSERT_EQ(lineCount(l), 2);
    EXPECT_EQ(lineRecord(l, 1), 4);
}

TEST_F(MenageTest, AFailedCompactionLeavesTheListWholeAndSaysWhy)
{
    const QList<TestRecord> f = five();
    open(f);
    openDialog();
    // The list is a link to a file on a disk that is full: the compaction's
    // temporary file, made beside that file, cannot be written.
    kaltest::FullDisk disk;
    const QString target = disk.filePath(QStringLiteral("Lisurf.lsu"));
    ASSERT_TRUE(QFile::rename(path, target) || (QFile::copy(path, target) && QFile::remove(path)));
    ASSERT_TRUE(QFile::link(target, path));
    disk.fill();
    tick(3);
    click(dlg, "Command1");
    ASSERT_EQ(answers->messages.size(), 1);
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("LIBI.lcs")));
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("gardée telle qu'elle était")));
    EXPECT_EQ(bytes(), recordBytes(f));
    EXPECT_EQ(lineCount(list()), 6);
    ASSERT_TRUE(w->list().lisfiche(5));
    EXPECT_EQ(w->list().record.text.trimmed(), f[4].text);
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    disk.release();
    answers->messages.clear();

    // With room again it is compacted, on the disk of the file the link
    // names; the link stays a link.
    tick(3);
    click(dlg, "Command1");
    EXPECT_TRUE(answers->messages.isEmpty()) << answers->messages.join('\n').toStdString();
    EXPECT_EQ(bytes(), recordBytes({f[0], f[1], f[3], f[4]}));
    EXPECT_TRUE(QFileInfo(path).isSymLink());
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).filter(".kalimbre-"),
              QStringList{});
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(target, path));
    answers->messages.clear();

    // A folder that can no longer be written (root writes anyway).
    if (::geteuid() == 0)
        return;
    const QByteArray four = bytes();
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner);
    tick(3);
    click(dlg, "Command1");
    QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    ASSERT_EQ(answers->messages.size(), 1);
    EXPECT_EQ(bytes(), four);
    EXPECT_TRUE(w->list().lisfiche(4));
}

TEST_F(MenageTest, AListLockedByAnotherCopyIsNotCompacted)
{
    const QList<TestRecord> f = five();
    const kal::AppPaths paths = kal::AppPaths::under(dir.path());
    kal::prepareFolders(paths);
    QLockFile other(kal::DefinitionList::lockPath(paths.DossierEspaceCourbes
                                                  + kal::DefaultSpaceList));
    ASSERT_TRUE(other.tryLock(0));
    open(f);
    openDialog();
    tick(1);
    click(dlg, "Command1");
    ASSERT_EQ(answers->messages.size(), 1);
    EXPECT_TRUE(answers->messages[0].contains(QStringLiteral("n'est pas compactée")));
    EXPECT_EQ(bytes(), recordBytes(f));
}

// The main window's commands open each window; the definition and clean-up
// windows disable it until they close.
TEST_F(MenageTest, EveryCommandOpensItsWindow)
{
    open(five());
    struct Case {
        const char* command;
        const char* window;
        bool disabled;
    };
    const Case testCase[] = {
        {"mnutf_1", "tipara", true}, {"mnutf_4", "tipara", true}, {"mnutf_5", "tinu", true},
        {"mnutf_6", "ticar", true},  {"mnufa_0", "coli", true},   {"mnuzo_5", "lipo", true},
        {"mnupara_8", "menage", true}, {"mnuzo_4", "licou", false},
    };
    for (const Case& c : testCase) {
        SCOPED_TRACE(c.command);
        trigger(c.command);
        QWidget* f = topLevel(c.window);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(w->isEnabled(), !c.disabled);
        f->close();
        QApplication::processEvents();
        EXPECT_TRUE(w->isEnabled());
    }
    trigger("mnutf_4");
    auto* t = qobject_cast<kal::tipara*>(topLevel("tipara"));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->code(), 4);
    EXPECT_EQ(child<QLabel>(t, "Label1_0")->text(), QStringLiteral("R=f1(a,t)="));
    // Stored records are offered in "LE GRAPHE de" once the dialog closes.
    type(t, "Text2_0", QStringLiteral("1"));
    click(t, "Command4");
    t->close();
    QApplication::processEvents();
    ASSERT_NE(w->action(QStringLiteral("mnufa_6")), nullptr);
    EXPECT_EQ(w->action(QStringLiteral("mnufa_6"))->data().toInt(), 6);
}

} // namespace
