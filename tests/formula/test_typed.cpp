// Messages point into the text as the user typed it: the map from the
// prepared text back to the typed one, and the compile of a typed formula.

#include "formula/formula.h"
#include "formula/quote.h"

#include <gtest/gtest.h>

using namespace kal;

namespace {

struct TypedCase {
    const char* typed;
    int vars;
    int position; // in the typed text
    const char* reason;
};

TEST(TypedFormula, ErrorsPointIntoTheTypedText)
{
    const TypedCase cases[] = {
        {"SIN(X)+Q", 1, 8, "lettre inconnue « Q »"},
        {"y = sin ( x ) + q", 1, 17, "lettre inconnue « Q »"},
        {"  f(x) = 2 *  x +", 1, 17, "opérande manquant après « + »"},
        {"Y = 2 * (X + 1", 1, 9, "parenthèse fermante manquante"},
        {"z=a [ t ] *", 2, 11, "opérande manquant après « * »"},
        {"x = a b s x", 1, 5, "la fonction « ABS » doit être suivie de son argument entre parenthèses"},
        {"y = 1 +", 1, 7, "opérande manquant après « + »"},
        {"y = ", 1, 0, ""}, // empty after the "=": the formula 0, no error
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(c.typed);
        FormulaError err;
        const auto f = compileTyped(QString::fromUtf8(c.typed), c.vars, &err);
        if (!*c.reason) {
            EXPECT_TRUE(f);
            continue;
        }
        ASSERT_FALSE(f);
        EXPECT_EQ(err.reason.toStdString(), c.reason);
        EXPECT_EQ(err.position, c.position);
    }
}

// An operand missing at the end points at the operator typed, not at the
// blanks after it; one past the prepared text is just after the last
// character typed.
TEST(TypedFormula, EndOfTextAndEquations)
{
    FormulaError err;
    EXPECT_FALSE(compileTyped(QStringLiteral("x = 3 -   "), 1, &err));
    EXPECT_EQ(err.position, 7);

    const PreparedFormula eq = prepare(QStringLiteral(" 2x + y = 0"), Preparation::Equation);
    EXPECT_EQ(eq.text, QStringLiteral("2x+y=0"));
    EXPECT_EQ(eq.typedPosition(3), 5); // the "+"
    EXPECT_EQ(eq.typedPosition(7), 12);
    EXPECT_EQ(eq.typedPosition(0), 0);

    const PreparedFormula b = prepare(QStringLiteral("y = sin [ x ]"), Preparation::Formula, true);
    EXPECT_EQ(b.text, QStringLiteral("SIN(X)"));
    EXPECT_EQ(b.typedPosition(4), 9);
    EXPECT_EQ(nettoie(QStringLiteral("y = sin [ x ]")), QStringLiteral("SIN[X]"));
}

} // namespace

TEST(QuoteText, TrimmedAndCutAroundThePosition)
{
    const QString ell(QChar(0x2026));
    const QString longText = QString(50, QLatin1Char('a')) + QStringLiteral("+*")
                             + QString(50, QLatin1Char('b'));
    struct Case {
        QString text;
        int position, maxLength;
        QString quoted;
        int shown;
    };
    const Case cases[] = {
        {QStringLiteral("x=T+*2") + QString(280, QLatin1Char(' ')), 5, 80, QStringLiteral("x=T+*2"), 5},
        {QStringLiteral("   X+Q  "), 6, 80, QStringLiteral("X+Q"), 3},   // leading blanks counted
        {QStringLiteral("X+Q"), 0, 80, QStringLiteral("X+Q"), 0},
        {longText, 52, 10, ell + QStringLiteral("aaaa+*bbbb") + ell, 7},
        {longText, 1, 10, QStringLiteral("aaaaaaaaaa") + ell, 1},
        {longText, 102, 10, ell + QStringLiteral("bbbbbbbbbb"), 11},
        {longText, 0, 10, QStringLiteral("aaaaaaaaaa") + ell, 0},
    };
    for (const Case& c : cases) {
        const Quote q = quoteText(c.text, c.position, c.maxLength);
        EXPECT_EQ(q.text, c.quoted) << c.position;
        EXPECT_EQ(q.position, c.shown) << c.position;
    }
    // A long text of 130 000 characters is quoted in a few dozen.
    const Quote big = quoteText(QString(130000, QLatin1Char('1')) + QLatin1Char('*'), 130001);
    EXPECT_LE(big.text.size(), 82);
    EXPECT_EQ(big.text.at(big.position - 1), QLatin1Char('*'));
}
