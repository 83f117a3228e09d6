// The reader of typed numbers, in each of its modes, on the same texts.

#include "formula/formula.h"
#include "formula/number.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

using namespace kal;

namespace {

// NaN is unequal even to itself, so expectRead detects this marker with std::isnan, and no row can
// expect NaN as a value actually read.
constexpr double No = std::numeric_limits<double>::quiet_NaN(); // refused

// One text with the result due from each mode: "2,5" is 2.5 for Formula, refused by File, and 2
// for Leading, which stops at the comma.
struct NumberCase {
    const char* text;
    double formula, file, leading;
};


// The 1 stands at the 401st decimal, far below the smallest double (about 4.9e-324), so underflow
// is reached without an exponent.
const std::string tinyDecimal = "0." + std::string(400, '0') + "1";
const std::string hugeDecimal = "1" + std::string(400, '0');

// Only Formula evaluates expressions and takes an empty text as 0. Leading keeps the number at the
// start, so "1E" gives 1, yet "1E400" is refused rather than cut back to 1.
const NumberCase numberCases[] = {
    //  text               Formula     File        Leading
    {"2.5",                2.5,        2.5,        2.5},
    {"  -2.5 ",            -2.5,       -2.5,       -2.5},
    {"+3",                 3,          3,          3},
    {"+",                  No,         No,         No},
    {"-",                  No,         No,         No},
    {"",                   0,          No,         No},
    {".5",                 0.5,        0.5,        0.5},
    {"5.",                 5,          5,          5},
    {"1E3",                1000,       1000,       1000},
    {"1.5e-2",             0.015,      0.015,      0.015},
    {"1E",                 No,         No,         1},
    {"2,5",                2.5,        No,         2},
    {"inf",                No,         No,         No},
    {"nan",                No,         No,         No},
    {"0.5 rad",            No,         No,         0.5},
    {"3P/4",               3 * ProgramPi / 4, No, 3},
    {"1/3",                1.0 / 3,    No,         1},
    {"1/0",                No,         No,         1},
    {"1E400",              No,         No,         No}, // too large
    {"-1E400",             No,         No,         No},
    {"1E-400",             0,          0,          0},  // too small: zero
    {"X",                  7,          No,         No}, // a lone letter is the variable
};

// The 7 passed last is what the "X" row expects back in Formula mode. The error object is new on
// each call, so a reason found in it cannot be left over from an earlier refusal.
std::optional<double> read(const char* text, NumberMode mode)
{
    FormulaError err;
    const auto v = readNumber(QString::fromUtf8(text), mode, &err, 7);
    if (!v) {
        EXPECT_FALSE(err.reason.isEmpty()) << text << ": refused without a reason";
    }
    return v;
}

void expectRead(const char* text, NumberMode mode, double expected, const char* modeName)
{
    const auto v = read(text, mode);
    if (std::isnan(expected)) {
        // The streamed text is evaluated only when the check fails, that is when v holds a value,
        // so *v is never read from an empty optional.
        EXPECT_FALSE(v) << modeName << " \"" << text << "\" gave " << *v;
    } else {
        // ASSERT leaves this function before *v is read below; the caller's loop still goes on to
        // the other modes and rows.
        ASSERT_TRUE(v) << modeName << " \"" << text << "\" refused";
        EXPECT_DOUBLE_EQ(*v, expected) << modeName << " \"" << text << '"';
    }
}

TEST(NumberReader, EveryModeOnTheSameTexts)
{
    for (const NumberCase& c : numberCases) {
        expectRead(c.text, NumberMode::Formula, c.formula, "Formula");
        expectRead(c.text, NumberMode::File, c.file, "File");
        expectRead(c.text, NumberMode::Leading, c.leading, "Leading");
    }
}

// Too small is zero however it is written; too large is refused.
TEST(NumberReader, UnderflowIsZeroInEveryForm)
{
    for (const std::string& t : {tinyDecimal, "-" + tinyDecimal, std::string("1E-400"),
                                 std::string("0.0000001E-400")}) {
        for (const NumberMode m : {NumberMode::Formula, NumberMode::File}) {
            const auto v = readNumber(QString::fromStdString(t), m);
            ASSERT_TRUE(v) << t.substr(0, 12);
            // -0.0 compares equal to 0.0, so the negative text passes with either sign of zero.
            EXPECT_EQ(*v, 0.0) << t.substr(0, 12);
        }
        // The same literal inside a compiled formula must also count as zero: with X = 2 the sum
        // is exactly 2.
        const auto f = Formula::compile(QString::fromStdString(t) + QStringLiteral("+X"), 1);
        ASSERT_TRUE(f);
        EXPECT_EQ(f->eval(2), 2) << t.substr(0, 12);
    }
    EXPECT_FALSE(readNumber(QString::fromStdString(hugeDecimal), NumberMode::File));
    EXPECT_FALSE(readNumber(QString::fromStdString(hugeDecimal), NumberMode::Formula));
    // Unlike the reader, compile accepts the oversized literal, and the evaluation then gives
    // Infini.
    EXPECT_EQ(Formula::compile(QString::fromStdString(hugeDecimal) + QStringLiteral("*X"), 1)
                  ->eval(1),
              Infini);
}

// The single-precision reading of a file field: its own range.
TEST(NumberReader, SinglePrecisionFields)
{
    // Starting from 1 shows that a TooLarge reading leaves the output untouched. 1E39 would fit a
    // double but exceeds the largest float, about 3.4e38.
    float f = 1;
    EXPECT_EQ(readDecimal("1E39", f), DecimalStatus::TooLarge);
    EXPECT_EQ(f, 1);
    EXPECT_EQ(readDecimal("1E-50", f), DecimalStatus::Ok);
    EXPECT_EQ(f, 0);
    EXPECT_EQ(readDecimal("0.1", f), DecimalStatus::Ok);
    EXPECT_EQ(f, 0.1f);
    EXPECT_EQ(readDecimal("", f), DecimalStatus::Empty);
    EXPECT_EQ(readDecimal("1.0.0", f), DecimalStatus::NotNumber);
}

// A refused field says where, in the text as typed.
TEST(NumberReader, PositionInTheTypedText)
{
    FormulaError err;
    EXPECT_FALSE(readNumber(QStringLiteral("  2,5+?"), NumberMode::Formula, &err));
    // Positions count from 1 and include the two leading blanks: "2" is at 3, "+" at 6 and "?" at
    // 7.
    EXPECT_EQ(err.position, 7);
}

} // namespace
