/*
 * Checks formatNumber, which writes a double by a pattern of digits, against a table of patterns,
 * values and expected texts. The table is written once, with "." and "," as separators, and run
 * through two locales: as it stands in the C locale, and with its separators exchanged by
 * withSeparators in French. NaN, the infinities, 1e300 and the smallest denormal are checked
 * apart, in the last test.
 */
#include "plot/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using kal::formatNumber;

namespace {

struct FormatCase {
    const char* pattern;
    double value;
    const char* expected; // with "." as the decimal separator
};

const FormatCase cases[] = {
    // Graduations of the plane axes and the axis ends in space.
    {"0.00E+00", 2000, "2.00E+03"},
    {"00.00", 1000, "1000.00"},
    {"00.00", 10, "10.00"},
    {"00.00", -10, "-10.00"},
    {"00.00", 5, "05.00"},
    {"0.000", 5, "5.000"},
    {"0.000", 0.5, "0.500"},
    {"0.00E-00", 0.1, "1.00E-01"},
    {"0.00E-00", 0, "0.00E00"},
    {"0.0", 10, "10.0"},
    {"0.0", -9.95, "-10.0"},
    // Rounding half away from zero, on the value taken to 15 digits.
    {"0.0", 3.25, "3.3"},
    {"0.0", -3.25, "-3.3"},
    {"0.00", 1.005, "1.01"},
    {"0.00", 2.675, "2.68"},
    {"0", 2.5, "3"},
    {"0", -2.5, "-3"},
    {"0", 0.5, "1"},
    {"0", 1e9, "1000000000"},
    // No "-0" for a value that rounds to zero.
    {"0.0", -0.04, "0.0"},
    {"0", -0.4, "0"},
    {"0.00E+00", -0.0, "0.00E+00"},
    // Scientific notation: carry into the exponent, signs, wide exponents.
    {"0.00E+00", 9999, "1.00E+04"},
    {"0.00E+00", -12345, "-1.23E+04"},
    {"0.00E+00", 0.001234, "1.23E-03"},
    {"0.00E+00", 1e100, "1.00E+100"},
    {"0.00E-00", 1500, "1.50E03"},
    {"0.00E-00", -0.05, "-5.00E-02"},
    {"00.0E+00", 12345, "12.3E+03"},
    // Optional digits, grouping, literal text.
    {"#.##", 0.5, ".5"},
    {"#.##", 3, "3."},
    {"0.0#", 1.25, "1.25"},
    {"0.0#", 1.2, "1.2"},
    {"#,##0.00", 1234567.891, "1,234,567.89"},
    {"x=0.0 cm", 2, "x=2.0 cm"},
};

// Exchanges both separators in one pass over the characters. Two replacements in a row would go
// wrong: once "." had become the French comma, the second would turn that comma into a group
// separator.
QString withSeparators(const char* expected, const QLocale& locale)
{
    QString s = QString::fromLatin1(expected);
    QString out;
    for (QChar c : s) {
        if (c == QLatin1Char('.'))
            out += locale.decimalPoint();
        else if (c == QLatin1Char(','))
            out += locale.groupSeparator();
        else
            out += c;
    }
    return out;
}

} // namespace

TEST(NumberFormat, TableInCLocale)
{
    for (const FormatCase& c : cases)
        EXPECT_EQ(formatNumber(c.value, QString::fromLatin1(c.pattern), QLocale::c()),
                  QString::fromLatin1(c.expected))
            << c.pattern << " " << c.value;
}

TEST(NumberFormat, TableInFrenchUsesDecimalComma)
{
    const QLocale fr(QLocale::French, QLocale::France);
    // Both sides of the comparison in the loop take the separator from the same locale object, so
    // this check and the two literal ones below it are what pin the comma itself.
    ASSERT_EQ(fr.decimalPoint(), QStringLiteral(","));
    for (const FormatCase& c : cases)
        EXPECT_EQ(formatNumber(c.value, QString::fromLatin1(c.pattern), fr),
                  withSeparators(c.expected, fr))
            << c.pattern << " " << c.value;
    EXPECT_EQ(formatNumber(2000, QStringLiteral("0.00E+00"), fr), QStringLiteral("2,00E+03"));
    EXPECT_EQ(formatNumber(-10, QStringLiteral("00.00"), fr), QStringLiteral("-10,00"));
}

TEST(NumberFormat, NonFiniteValuesAndHugeValues)
{
    const QLocale c = QLocale::c();
    EXPECT_EQ(formatNumber(std::nan(""), QStringLiteral("0.0"), c), QStringLiteral("NaN"));
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::infinity(), QStringLiteral("0.0"), c),
              QStringLiteral("Inf"));
    EXPECT_EQ(formatNumber(-std::numeric_limits<double>::infinity(), QStringLiteral("0"), c),
              QStringLiteral("-Inf"));
    const QString big = formatNumber(1e300, QStringLiteral("0.0"), c);
    // 1e300 has 301 digits before the point, and ".0" adds two.
    EXPECT_EQ(big.size(), 303);
    EXPECT_TRUE(big.startsWith(QStringLiteral("1000000000000000")));
    EXPECT_EQ(formatNumber(std::numeric_limits<double>::denorm_min(), QStringLiteral("0.00E+00"), c),
              QStringLiteral("4.94E-324"));
}
