/*
 * Checks how a record's kind, its stored text and the dialog menus fit together. Typed fields are
 * composed into one text with the kind's captions, and that text is split back into three fields;
 * both directions are driven by the same KindFacts entry and by a flag telling space from plane.
 * Further tests look entries up by code and by kind, including codes that are only read, and
 * compare the dialogs' menus with fixed lists of codes.
 */
#include "definitions/kinds.h"

#include <gtest/gtest.h>

using namespace kal;

namespace {

// Takes the literals as UTF-8, in the order that gives each field its index.
QStringList fields(std::initializer_list<const char*> l)
{
    QStringList out;
    for (const char* c : l)
        out << QString::fromUtf8(c);
    return out;
}

} // namespace

TEST(Kinds, ComposeTheTextOfEachLayout)
{
    struct Case {
        RecordKind kind;
        bool space;
        QStringList fields;
        const char* text;
    };
    // Outer blanks are cut, and brackets or braces inside a field become parentheses: "2*[X+1]" is
    // stored as "2*(X+1)", since "][" separates the fields. In the plane a CurveT drops its third
    // field "t", while in space a field left out still gets its caption, as in "z=f3(a,t)=".
    const Case cases[] = {
        // Only the first field of y = f(x), whatever the others hold.
        {RecordKind::CurveYX, true, fields({" sin(x) ", "junk", "junk"}), "y = f(x)=sin(x)"},
        {RecordKind::CurveT, false, fields({"cos(t)", "sin(t)", "t"}), "x=f1(t)=cos(t)][y=f2(t)=sin(t)"},
        {RecordKind::CurveT, true, fields({"cos(t)", "sin(t)", "t/5"}),
         "x=f1(t)=cos(t)][y=f2(t)=sin(t)][z=f3(t)=t/5"},
        {RecordKind::PolarAT, true, fields({"5", "A", "T"}),
         "R=f1(a,t)=5][Agh=f2(a,t)=A][Agv=f3(a,t)=T"},
        {RecordKind::SurfaceAT, true, fields({"2*[X+1]", "{T}"}),
         "x=f1(a,t)=2*(X+1)][y=f2(a,t)=(T)][z=f3(a,t)="},
        {RecordKind::Line, true, fields({" M(0,0,0)", "[1,1,1] "}), "D(M,u):[M(0,0,0)][(1,1,1)]"},
        {RecordKind::PlanePoint, true, fields({"M(0,0,5)", "(1,0,0)", "(0,1,0)"}),
         "P(M,u,v):[M(0,0,5)][(1,0,0)][(0,1,0)]"},
        {RecordKind::PlaneEquation, true, fields({"X+Y+Z-6=0"}), "Plan:[X+Y+Z-6=0]"},
        {RecordKind::PlaneEquation, false, fields({"2*X-Y+1=0"}), "Droite:[2*X-Y+1=0]"},
        {RecordKind::Segment, false, fields({"A(1,2)", ""}), "Segment:[A(1,2)][]"},
        {RecordKind::Point, true, fields({"A(1,2,3)"}), "Point:[A(1,2,3)]"},
        {RecordKind::CloudX, true, fields({"X^2", "Y", "[X+1]"}), "X^2<Y<(X+1)"},
        {RecordKind::CloudXY, false, fields({"Z-1", "X^2+Y^2", "Z"}), "Z-1<X^2+Y^2<Z"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.text);
        EXPECT_EQ(composeText(kindFacts(k.kind), k.fields, k.space), QString::fromUtf8(k.text));
    }
}

TEST(Kinds, EveryKindSplitsBackWhatItComposed)
{
    // Free of blanks and brackets, so composing leaves these fields as typed and the comparison
    // can be exact.
    const QStringList typed = fields({"A(1,2,3)", "(4,5,6)", "(7,8,9)"});
    for (const KindFacts& k : allKinds()) {
        for (const bool space : {true, false}) {
            SCOPED_TRACE(testing::Message() << "code " << k.code << (space ? " space" : " plane"));
            // As stored: padded with blanks to the record's length.
            const QString text = composeText(k, typed, space).leftJustified(300);
            const auto f = splitText(k, text, space);
            ASSERT_TRUE(f.has_value());
            for (int i = 0; i < 3; ++i) {
                // The padding may end up in the last field, so each one is trimmed before it is
                // compared.
                QString got = (*f)[std::size_t(i)].trimmed();
                // Formulas keep their caption: what follows its last "=" is the field.
                if (k.layout == Layout::Single || k.layout == Layout::Formulas)
                    got = got.mid(k.fieldCaptions[std::size_t(i)].size());
                // A field beyond the kind's count has to come back empty, such as the third one of
                // a curve in the plane.
                EXPECT_EQ(got, i < k.fieldCount(space) ? typed[i] : QString()) << "field " << i;
            }
        }
    }
}

TEST(Kinds, CodesNoDialogWritesAreStillRead)
{
    // 10 to 13: one object field, drawn as a cloud; 16 and above: clouds.
    for (const int code : {10, 12, 13}) {
        // Given a number, kindFacts returns a pointer, null for a negative code; given a
        // RecordKind it returns a reference.
        const KindFacts* k = kindFacts(code);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->layout, Layout::Object);
        EXPECT_EQ(k->plotter, Plotter::Cloud);
        const auto f = splitText(*k, QStringLiteral("Truc:[X][Y]"), true);
        ASSERT_TRUE(f.has_value());
        EXPECT_EQ((*f)[0], QStringLiteral("X")); // the one field ends at the first "]["
        EXPECT_FALSE(recordKindOf(code).has_value());
    }
    // 32767 is the largest signed 16-bit number, so the open end of the cloud range is tried too.
    for (const int code : {16, 99, 32767}) {
        const KindFacts* k = kindFacts(code);
        ASSERT_NE(k, nullptr);
        EXPECT_EQ(k->layout, Layout::Cloud);
        EXPECT_EQ(k->plotter, Plotter::Cloud);
    }
    EXPECT_EQ(kindFacts(-1), nullptr);
    EXPECT_EQ(kindFacts(-32768), nullptr);
    for (const KindFacts& k : allKinds()) {
        ASSERT_TRUE(recordKindOf(k.code).has_value());
        // Addresses are compared: both lookups must lead to the very entry of the table, not to an
        // equal copy.
        EXPECT_EQ(&kindFacts(*recordKindOf(k.code)), &k);
        EXPECT_EQ(kindFacts(k.code), &k);
    }
}

TEST(Kinds, DialogMenusListTheirKindsInMenuOrder)
{
    struct Case {
        DefinitionDialog dialog;
        std::vector<std::int16_t> codes;
    };
    // Codes 10 to 13 stand in no menu, and positions start again at 0 in each dialog: code 14 is
    // item 0 of the clouds.
    const Case cases[] = {
        {DefinitionDialog::Functions, {0, 1, 2, 3, 4}},
        {DefinitionDialog::Objects, {5, 6, 7, 8, 9}},
        {DefinitionDialog::Clouds, {14, 15}},
    };
    for (const Case& c : cases) {
        const auto kinds = dialogKinds(c.dialog);
        // The sizes must agree before the loop, which indexes both lists with the same i.
        ASSERT_EQ(kinds.size(), c.codes.size());
        for (std::size_t i = 0; i < kinds.size(); ++i) {
            EXPECT_EQ(kinds[i]->code, c.codes[i]);
            EXPECT_EQ(kinds[i]->menuIndex, int(i));
            EXPECT_FALSE(kinds[i]->menuCaption.isEmpty());
        }
    }
    // In the plane the objects' menu hides P(M,u,v) and renames two items.
    const KindFacts& plan = kindFacts(RecordKind::PlanePoint);
    // The argument is the space flag: false asks about the plane.
    EXPECT_FALSE(plan.offeredIn(false));
    EXPECT_TRUE(plan.offeredIn(true));
    EXPECT_EQ(kindFacts(RecordKind::PlaneEquation).menuCaptionIn(false),
              QStringLiteral("Droite: ax+ by + c = 0"));
    EXPECT_EQ(kindFacts(RecordKind::Point).menuCaptionIn(false), QStringLiteral("Point M(x,y)"));
    EXPECT_TRUE(dialogKinds(DefinitionDialog::None).empty());
}
