// A long text quoted in a message, cut around the place pointed at.

#include "formula/quote.h"

#include <gtest/gtest.h>

using namespace kal;

namespace {

// The character the caret points at, or "" past the end.
QString pointed(const Quote& e)
{
    // Positions count from 1 and 0 means no place, so both ends are checked before the index is
    // lowered by one.
    return e.position >= 1 && e.position <= e.text.size() ? e.text.mid(e.position - 1, 1) : QString();
}

} // namespace

TEST(Quote, CutsAroundThePlaceAndTrims)
{
    const QString digits = QStringLiteral("0123456789");
    // Position p holds the digit (p - 1) % 10, so each expected excerpt can be checked by eye:
    // position 51 is a "0".
    const QString longText = digits.repeated(10); // 100 characters
    // The width leaves out the ellipses, but the caret counts them. For position 51 and width 10
    // the excerpt keeps characters 46 to 55; the target is the sixth of these, and the leading "…"
    // moves the caret to 7.
    const struct {
        const char* what;
        QString text;
        qsizetype position, width;
        QString excerpt;
        qsizetype caret;
    } cases[] = {
        {"short: whole", QStringLiteral("2*X+Q"), 5, 70, QStringLiteral("2*X+Q"), 5},
        {"blanks trimmed, caret follows", QStringLiteral("   2*X+Q  "), 8, 70,
         QStringLiteral("2*X+Q"), 5},
        {"past the end", QStringLiteral("2*(X"), 5, 70, QStringLiteral("2*(X"), 5},
        {"in the trailing blanks: just past the end", QStringLiteral("SIN(X   "), 7, 70,
         QStringLiteral("SIN(X"), 6},
        {"no place", QStringLiteral(" 2*X "), 0, 70, QStringLiteral("2*X"), 0},
        {"out of range: no place", QStringLiteral("2*X"), 9, 70, QStringLiteral("2*X"), 0},
        {"long, near the start", longText, 3, 10, QStringLiteral("0123456789…"), 3},
        {"long, in the middle", longText, 51, 10, QStringLiteral("…5678901234…"), 7},
        {"long, at the end", longText, 101, 10, QStringLiteral("…0123456789"), 12},
        {"long, no place: the start", longText, 0, 10, QStringLiteral("0123456789…"), 0},
        {"exactly the width: whole", digits, 4, 10, digits, 4},
    };
    for (const auto& c : cases) {
        const Quote e = quoteText(c.text, int(c.position), int(c.width));
        EXPECT_EQ(e.text, c.excerpt) << c.what;
        EXPECT_EQ(e.position, c.caret) << c.what;
    }
}

TEST(Quote, AHugeTextKeepsItsPlaceAndNoHalfCharacter)
{
    // 130 000 characters, the error at the 100 000th.
    QString text = QStringLiteral("X+").repeated(65000);
    // Index 99999 is position 100 000. This is the only "?" in the text, so finding it under the
    // caret proves the position was carried over correctly.
    text[99999] = QLatin1Char('?');
    const Quote e = quoteText(text, 100000, 70);
    // 70 characters of text plus one ellipsis at each end.
    EXPECT_LE(e.text.size(), 72);
    EXPECT_TRUE(e.text.startsWith(QStringLiteral("…")));
    EXPECT_TRUE(e.text.endsWith(QStringLiteral("…")));
    EXPECT_EQ(pointed(e), QStringLiteral("?"));

    // Characters outside the basic plane are never cut in two.
    const QString key = QString::fromUtf8("\xF0\x9D\x84\x9E"); // two UTF-16 units
    const QString wide = key.repeated(100);
    // Each character takes two units, so odd positions fall on a first half and even ones on a
    // second half. The odd width of 11 cannot hold whole pairs only, which forces the cut to
    // adjust.
    for (qsizetype at : {1, 2, 51, 100, 199}) {
        const Quote w = quoteText(wide, int(at), 11);
        QString inner = w.text;
        // Without the ellipses, the first and last units are those of the quoted text itself,
        // where a split pair would show.
        inner.remove(QStringLiteral("…"));
        EXPECT_FALSE(inner.front().isLowSurrogate()) << at;
        EXPECT_FALSE(inner.back().isHighSurrogate()) << at;
    }
}
