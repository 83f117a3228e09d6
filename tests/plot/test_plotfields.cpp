#include "plot/figure.h"
#include "plot/paramfile.h"
#include "plot/plotfields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>

using namespace kal;

namespace {

// A value of field i that none of the defaults holds and the type can hold.
double distinctValue(const PlotField& f, int i)
{
    switch (f.type) {
    case FieldType::Flag: return i % 2 ? 1 : 0;
    case FieldType::Order: return 1 + i % 3;
    case FieldType::Boolean: return 1;
    case FieldType::Int16: return 100 + i;
    case FieldType::Colour: return 1000 + i;
    case FieldType::Rendering: return 1 + i % 2;
    default: return 0.5 + i;
    }
}

} // namespace

TEST(PlotFields, CurveMemoryRowKeepsEverySettingOfItsColumns)
{
    PlotState traced;
    int i = 0;
    std::set<std::size_t> columns;
    for (const PlotField& f : plotFields()) {
        ASSERT_TRUE(f.set(traced, distinctValue(f, i++))) << f.name;
        if (f.memColumn) {
            EXPECT_TRUE(columns.insert(f.memColumn).second) << f.name << " shares a column";
        }
    }
    // Columns 2 to 31: one setting each; 1 is the record number, 32 unused.
    EXPECT_EQ(columns.size(), 30u);
    EXPECT_EQ(*columns.begin(), std::size_t(MemCol::CouleurTrace));
    EXPECT_EQ(*columns.rbegin(), std::size_t(MemCol::Moirure));

    const MemRow row = rowOfSettings(traced, 12);
    EXPECT_EQ(row[MemCol::Number], 12);
    EXPECT_EQ(row[MemCol::Moirure], -1); // a boolean true
    EXPECT_EQ(row[MemCol::Unused], 0);

    PlotState later;
    applyRow(later, row);
    for (const PlotField& f : plotFields()) {
        if (f.memColumn) {
            EXPECT_EQ(f.value(later), f.value(traced)) << f.name;
        } else {
            EXPECT_EQ(f.value(later), f.value(PlotState{})) << f.name << " is not in a row";
        }
    }
}

TEST(PlotFields, ValuesTheTypeCannotHoldKeepTheField)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        double v;
        bool stored;
        double after; // the field's value afterwards
    };
    PlotState defaults;
    const Case cases[] = {
        {"Zmin", 0.1, true, double(0.1f)}, // single precision
        {"PasRota", 0.1, true, 0.10000000149011612},
        {"Zviseur", 1e39, false, double(defaults.Zviseur)}, // beyond any float
        {"Xmin", -2.5, true, -2.5},
        {"OrdreBoucles", 4, false, double(defaults.OrdreBoucles)},
        {"OrdreBoucles", 2.6, true, 3},
        {"Pause", 40000, false, double(defaults.Pause)},
        {"Pause", -32768, true, -32768},
        {"TraceContinu", nan, false, double(defaults.TraceContinu)},
        {"CouleurTrace", 16777216, false, double(defaults.CouleurTrace)},
        {"CouleurRayon", -1, false, double(defaults.CouleurRayon)},
        {"CouleurTang", 65280, true, 65280},
        {"Moirure", -1, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PlotState s;
        const PlotField* f = plotField(c.name);
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(f->set(s, c.v), c.stored);
        EXPECT_EQ(f->value(s), c.after);
    }
    EXPECT_EQ(plotField("Nope"), nullptr);
}

TEST(PlotFields, ParametersDialogControlsAndTheModesTheyShowIn)
{
    // Every text field 0..23 and check box 0..11 edits exactly one field.
    for (int i = 0; i < 24; ++i)
        EXPECT_NE(dialogField(DialogControl::Text, i), nullptr) << i;
    for (int i = 0; i < 12; ++i)
        EXPECT_NE(dialogField(DialogControl::Check, i), nullptr) << i;
    EXPECT_EQ(dialogField(DialogControl::Text, 24), nullptr);

    // In the plane: no z bounds, no fields 14 to 21, no projections onto the
    // planes or Oz; the orthonormal frame only there.
    std::set<int> hiddenTexts, hiddenChecks, spaceHiddenChecks;
    for (const PlotField& f : plotFields()) {
        if (f.control == DialogControl::Text && !f.inPlane)
            hiddenTexts.insert(f.controlIndex);
        if (f.control == DialogControl::Check && !f.inPlane)
            hiddenChecks.insert(f.controlIndex);
        if (f.control == DialogControl::Check && !f.inSpace)
            spaceHiddenChecks.insert(f.controlIndex);
        if (f.control == DialogControl::Text) {
            EXPECT_TRUE(f.inSpace) << f.name;
        }
    }
    EXPECT_EQ(hiddenTexts, (std::set<int>{4, 5, 14, 15, 16, 17, 18, 19, 20, 21}));
    EXPECT_EQ(hiddenChecks, (std::set<int>{2, 3, 4, 7}));
    EXPECT_EQ(spaceHiddenChecks, (std::set<int>{0}));

    // The fallback of a one-letter field: "y" for Ymin gives PointY.
    PlotState s;
    s.PointY = 4.5;
    s.ParamT = 2;
    EXPECT_EQ(fallbackValue(s, dialogField(DialogControl::Text, 2)->fallback), 4.5);
    EXPECT_EQ(fallbackValue(s, dialogField(DialogControl::Text, 10)->fallback), 2); // pas de t
    EXPECT_EQ(dialogField(DialogControl::Text, 23)->caption, u"Pause en millisecondes");
}

TEST(PlotFields, ParametersFileLinesFollowTheTable)
{
    // Every value of the file, line by line, is a field of the table in file
    // order: the writer and the reader agree position by position.
    PlotState s;
    int i = 0;
    for (const PlotField& f : plotFields())
        f.set(s, distinctValue(f, i++));
    const QList<QByteArray> lines = parametersToText(s).split('\n');
    for (int line = 1; line <= 6; ++line) {
        const auto fields = paramFileLine(line);
        const QList<QByteArray> values = lines[line - 1].trimmed().split(',');
        ASSERT_EQ(values.size(), qsizetype(fields.size())) << "line " << line;
        for (std::size_t k = 0; k < fields.size(); ++k)
            EXPECT_EQ(fields[k]->filePos, int(k));
    }
    PlotState back;
    ASSERT_TRUE(parametersFromText(parametersToText(s), back));
    for (const PlotField& f : plotFields()) {
        if (f.readBack) {
            EXPECT_EQ(f.value(back), f.value(s)) << f.name;
        } else {
            EXPECT_EQ(f.value(back), f.value(PlotState{})) << f.name << " is not read back";
        }
    }
}

TEST(PlotFields, FiguresKeepEveryFieldOnItsLineOrInItsColumn)
{
    // Walking the table: each field, changed alone, comes back from a figure
    // where its row says, on its line of the figure or in its column of a
    // remembered curve; a field with neither leaves the figure as it was.
    const auto figureText = [](const PlotState& s) {
        PlotState t = s;
        t.MemCourbes.assign(2, rowOfSettings(s, 3));
        t.NbRangs = 1;
        return figureToText(figureOf(t, QStringLiteral("Liste.lsu"), {0, 0, 9000, 7000}, {}));
    };
    const QByteArray defaultText = figureText(PlotState{});
    std::set<std::pair<int, int>> places;
    for (const PlotField& f : plotFields()) {
        SCOPED_TRACE(f.name);
        if (f.figureLine) {
            EXPECT_TRUE(f.figureLine >= 3 && f.figureLine <= 5);
            EXPECT_TRUE(places.insert({f.figureLine, f.figurePos}).second) << "shares a place";
        }
        PlotState s;
        const double before = f.value(s);
        double after = before;
        for (double v : {1.0, 0.0, 2.0, 1234.5})
            if (const auto c = f.converted(v); c && *c != before) {
                after = *c;
                break;
            }
        ASSERT_TRUE(f.set(s, after));
        const QByteArray text = figureText(s);
        QString err;
        const auto back = figureFromText(text, &err);
        ASSERT_TRUE(back) << err.toStdString();
        ASSERT_EQ(back->rows.size(), 1u);
        PlotState readBack;
        applyFigure(readBack, *back);
        PlotState retrace;
        applyRow(retrace, back->rows[0]);
        // The surface rendering has a line of its own, after the labels.
        const bool ownLine = f.type == FieldType::Rendering;
        EXPECT_EQ(f.value(readBack), f.figureLine || ownLine ? after : before);
        EXPECT_EQ(f.value(retrace), f.memColumn ? after : before);
        if (!f.figureLine && !f.memColumn && !ownLine) {
            EXPECT_EQ(text, defaultText);
        }
    }
    // The places of each line follow one another from the start of the line
    // (line 5 starts with the two counts).
    for (int line = 3; line <= 5; ++line) {
        int pos = line == 5 ? 2 : 0;
        for (const PlotField* f : figureFileLine(line))
            EXPECT_EQ(f->figurePos, pos++) << f->name;
    }
}
