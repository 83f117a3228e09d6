/*
 * Checks how opening a definition list, or listing it again, sizes the per-record tables of
 * PlotState. makeList writes a real file of formulas through DefinitionList; ouvreliste opens such
 * a file and chargeliste rebuilds the list box from the open list. Both bring NbFiches and
 * DejaTrace into step with the file, with slot 0 of DejaTrace unused by records, since these count
 * from 1.
 */
#include "definitions/definitionlist.h"
#include "plot/openlist.h"
#include "plot/plotstate.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

using namespace kal;

namespace {

void makeList(const QString& path, int n)
{
    DefinitionList l;
    ASSERT_TRUE(l.open(path));
    for (int i = 1; i <= n; ++i) {
        l.videfiche();
        ASSERT_TRUE(l.record.setText(QStringLiteral("y = f(x)=%1*X").arg(i)));
        ASSERT_TRUE(l.ecritfiche(i));
    }
}

} // namespace

TEST(OpenList, OpeningResizesThePerRecordTables)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("l.lsu"));
    makeList(path, 3);

    PlotState s;
    s.DejaTrace = {0, 1};
    s.MemCourbes.assign(5, MemRow{});
    s.MemCourbes[4][MemCol::Number] = 3;
    DefinitionList l;
    ASSERT_TRUE(ouvreliste(s, l, path));
    EXPECT_EQ(s.NbFiches, 3);
    // Three records need 3 + 1 flags: the two old ones stay and the added ones start at 0.
    EXPECT_EQ(s.DejaTrace, (std::vector<std::uint8_t>{0, 1, 0, 0}));
    ASSERT_EQ(s.MemCourbes.size(), 5u); // every row kept
    EXPECT_EQ(s.MemCourbes[4][MemCol::Number], 3);

    s.DejaTrace = {0, 1, 1, 1, 1, 1, 1};
    s.MemCourbes.clear();
    ASSERT_TRUE(ouvreliste(s, l, path));
    // Seven flags are cut to four, and the kept ones hold their values.
    EXPECT_EQ(s.DejaTrace, (std::vector<std::uint8_t>{0, 1, 1, 1}));
    EXPECT_EQ(s.MemCourbes.size(), 2u);

    // Re-loading the list box after an append counts the new record.
    l.videfiche();
    ASSERT_TRUE(l.record.setText(QStringLiteral("Point:[A(1,2,3)]")));
    ASSERT_TRUE(l.ecritfiche(4));
    // Four records plus the ListTitle entry make 5.
    EXPECT_EQ(chargeliste(s, l).size(), 5);
    EXPECT_EQ(s.NbFiches, 4);
    EXPECT_EQ(s.DejaTrace.size(), 5u);
}

TEST(OpenList, AListThatCannotBeOpenedLeavesNoRecords)
{
    QTemporaryDir dir;
    PlotState s;
    s.NbFiches = 12;
    s.DejaTrace.assign(13, 1);
    DefinitionList l;
    EXPECT_EQ(chargeliste(s, l), QStringList{ListTitle}); // never opened: nothing changes
    EXPECT_EQ(s.NbFiches, 12);
    QString err;
    EXPECT_FALSE(ouvreliste(s, l, dir.filePath(QStringLiteral("absent/l.lsu")), &err));
    EXPECT_FALSE(err.isEmpty());
    EXPECT_EQ(s.NbFiches, 0);
    EXPECT_EQ(s.DejaTrace, (std::vector<std::uint8_t>{0}));
    // The failed open still leaves the smallest tables: one flag and two rows.
    EXPECT_EQ(s.MemCourbes.size(), 2u);
}
