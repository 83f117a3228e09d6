/*
 * Turns a double into display text laid out by a numeric pattern. The pattern is split into
 * literal text and digit places, and the value is reduced separately to a string of decimal digits
 * with a power of ten. Those digits are then cut and rounded to the places the pattern shows, and
 * assembled with the locale's separators. All rounding after the first reduction works on
 * characters, so binary fractions no longer influence it. The helpers share no state.
 */
#include "plot/format.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kal {

namespace {

struct Pattern {
    QString prefix, suffix;
    int intPlaces = 0;   // '0' and '#' before the point
    int intZeros = 0;    // '0' before the point
    bool grouping = false;
    bool point = false;
    int fracPlaces = 0;  // '0' and '#' after the point
    int fracMin = 0;     // fraction digits always shown (up to the last '0')
    bool scientific = false;
    QChar expLetter = QLatin1Char('E');
    bool expSignAlways = false;
    int expMin = 0;
};

// Refuses no pattern: the first character that does not fit ends the number, and everything from
// there is the suffix, so "0.0 cm" gives one decimal and the suffix " cm".
Pattern parse(const QString& p)
{
    Pattern r;
    int i = 0;
    const int n = int(p.size());
    auto isNum = [](QChar c) {
        return c == QLatin1Char('0') || c == QLatin1Char('#') || c == QLatin1Char('.');
    };
    while (i < n && !isNum(p[i]))
        r.prefix += p[i++];
    for (; i < n; ++i) {
        const QChar c = p[i];
        if (c == QLatin1Char('0')) {
            ++r.intPlaces;
            ++r.intZeros;
        } else if (c == QLatin1Char('#')) {
            ++r.intPlaces;
        } else if (c == QLatin1Char(',') && r.intPlaces > 0 && i + 1 < n
                   && (p[i + 1] == QLatin1Char('0') || p[i + 1] == QLatin1Char('#'))) {
            // A comma counts only between two integer places; elsewhere it ends the integer part
            // and is copied with the suffix.
            r.grouping = true;
        } else {
            break;
        }
    }
    if (i < n && p[i] == QLatin1Char('.')) {
        r.point = true;
        ++i;
        for (; i < n; ++i) {
            const QChar c = p[i];
            if (c == QLatin1Char('0')) {
                ++r.fracPlaces;
                // A '0' also fixes the '#' places before it: "0.#0#" has three places, two of them
                // always shown, so 5.1 gives "5.10".
                r.fracMin = r.fracPlaces;
            } else if (c == QLatin1Char('#')) {
                ++r.fracPlaces;
            } else {
                break;
            }
        }
    }
    // Without a sign after it, the letter is ordinary text and goes to the suffix.
    if (i + 1 < n && (p[i] == QLatin1Char('E') || p[i] == QLatin1Char('e'))
        && (p[i + 1] == QLatin1Char('+') || p[i + 1] == QLatin1Char('-'))) {
        r.scientific = true;
        r.expLetter = p[i];
        r.expSignAlways = p[i + 1] == QLatin1Char('+');
        i += 2;
        for (; i < n && (p[i] == QLatin1Char('0') || p[i] == QLatin1Char('#')); ++i)
            if (p[i] == QLatin1Char('0'))
                ++r.expMin;
    }
    r.suffix = p.mid(i);
    return r;
}

// |v| as 15 significant decimal digits and the power of ten of the first.
struct Decimal {
    std::string digits; // exactly 15 digits, digits[0] != '0' unless zero
    int exponent = 0;   // value = d0.d1d2... * 10^exponent
    bool zero = true;
};

// Needs a finite, non-negative value, since the slicing below expects one leading digit, a point
// and an exponent.
Decimal decompose(double a)
{
    Decimal d;
    if (a == 0) {
        d.digits.assign(15, '0');
        return d;
    }
    char buf[64];
    // Precision 14 plus the leading digit makes 15 digits. This hides binary noise: 2.675 is
    // stored slightly below its decimal value but becomes 267500000000000, so "0.00" shows 2.68.
    auto res = std::to_chars(buf, buf + sizeof buf, a, std::chars_format::scientific, 14);
    std::string s(buf, res.ptr);
    // "d.dddddddddddddde[+-]xx"
    const auto e = s.find('e');
    d.digits = s.substr(0, 1) + s.substr(2, e - 2);
    int ex = 0;
    // from_chars accepts a minus sign but not a plus, so the plus is skipped.
    std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), ex);
    d.exponent = ex;
    d.zero = false;
    return d;
}

// Keeps the first k digits of ds (k may exceed its length: zeros follow),
// rounding half away from zero on the next one. Returns the kept digits and
// whether a carry added a leading digit.
std::string roundDigits(const std::string& ds, int k, bool* carried)
{
    *carried = false;
    // The value is below a tenth of the last place shown, so it rounds to nothing. At k = 0 the
    // first digit still decides: 0.7 with "0" gives "1".
    if (k < 0)
        return std::string();
    std::string kept;
    if (k >= int(ds.size())) {
        kept = ds + std::string(k - ds.size(), '0');
        return kept;
    }
    kept = ds.substr(0, k);
    if (ds[k] >= '5') {
        int i = k - 1;
        while (i >= 0 && kept[i] == '9') {
            kept[i] = '0';
            --i;
        }
        if (i >= 0) {
            ++kept[i];
        } else {
            // Every kept digit was 9, or none was kept: 99|6 becomes 100, one digit longer than k.
            kept.insert(kept.begin(), '1');
            *carried = true;
        }
    }
    return kept;
}

bool allZero(const std::string& s)
{
    return s.find_first_not_of('0') == std::string::npos;
}

QString group(const std::string& intDigits, const QString& sep)
{
    QString out;
    const int n = int(intDigits.size());
    for (int i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0)
            out += sep;
        out += QLatin1Char(intDigits[i]);
    }
    return out;
}

} // namespace

QString formatNumber(double v, const QString& pattern, const QLocale& locale)
{
    // These leave before the pattern is read, so its prefix and suffix are not written, and
    // decompose sees finite values only.
    if (std::isnan(v))
        return QStringLiteral("NaN");
    if (std::isinf(v))
        return v < 0 ? QStringLiteral("-Inf") : QStringLiteral("Inf");

    const Pattern p = parse(pattern);
    const Decimal d = decompose(std::abs(v));
    const bool negative = v < 0;

    std::string intDigits, fracDigits;
    int shownExponent = 0;

    if (p.scientific) {
        const int nInt = p.intPlaces > 0 ? p.intPlaces : 1;
        const int sig = nInt + p.fracPlaces;
        int e = d.exponent;
        bool carried = false;
        std::string kept = d.zero ? std::string(sig, '0') : roundDigits(d.digits, sig, &carried);
        if (carried) {
            // The carry's extra digit is moved into the exponent: 9.96 with "0.0E+00" goes from
            // "100" to "10" and gives 1.0E+01.
            kept.pop_back();
            ++e;
        }
        intDigits = kept.substr(0, nInt);
        fracDigits = kept.substr(nInt);
        // With several integer places the exponent shrinks to match: 1234.5 with "00.00E+00" gives
        // 12.35E+02.
        shownExponent = d.zero ? 0 : e - (nInt - 1);
        // Leading '#' places drop non-significant zeros, keeping the '0' ones.
        const std::size_t firstSig = intDigits.find_first_not_of('0');
        const std::size_t keepFrom = firstSig == std::string::npos ? intDigits.size() : firstSig;
        const std::size_t maxDrop = intDigits.size() - std::min<std::size_t>(intDigits.size(), p.intZeros);
        intDigits.erase(0, std::min(keepFrom, maxDrop));
    } else {
        // Digits whose place value is at least 10^-fracPlaces.
        std::string kept;
        if (!d.zero) {
            // Integer digits plus fraction places: 1234.5 with "0.0" keeps 3 + 1 + 1 = 5 digits.
            // Small values make this zero or negative.
            const int k = d.exponent + p.fracPlaces + 1;
            bool carried = false;
            kept = roundDigits(d.digits, k, &carried);
        }
        // kept is |v| * 10^fracPlaces as an integer.
        if (int(kept.size()) < p.fracPlaces)
            kept.insert(0, std::string(p.fracPlaces - kept.size(), '0'));
        intDigits = kept.substr(0, kept.size() - p.fracPlaces);
        fracDigits = kept.substr(kept.size() - p.fracPlaces);
        // Leading zeros are stripped first, then restored up to the pattern's '0' count: 3.14159
        // with "00.00" gives "3", then "03".
        const std::size_t nz = intDigits.find_first_not_of('0');
        intDigits.erase(0, nz == std::string::npos ? intDigits.size() : nz);
        if (int(intDigits.size()) < p.intZeros)
            intDigits.insert(0, std::string(p.intZeros - intDigits.size(), '0'));
    }

    // Optional ('#') trailing fraction digits are dropped when zero.
    while (int(fracDigits.size()) > p.fracMin && fracDigits.back() == '0')
        fracDigits.pop_back();

    // Tested on the rounded digits, so -0.04 with "0.0" shows "0.0" without a sign.
    const bool isZero = allZero(intDigits) && allZero(fracDigits);

    QString out = p.prefix;
    if (negative && !isZero)
        out += QLatin1Char('-');
    if (p.grouping)
        out += group(intDigits, locale.groupSeparator());
    else
        out += QString::fromLatin1(intDigits.data(), qsizetype(intDigits.size()));
    if (p.point)
        out += locale.decimalPoint();
    out += QString::fromLatin1(fracDigits.data(), qsizetype(fracDigits.size()));
    if (p.scientific) {
        out += p.expLetter;
        if (shownExponent < 0)
            out += QLatin1Char('-');
        else if (p.expSignAlways)
            out += QLatin1Char('+');
        char eb[16];
        auto er = std::to_chars(eb, eb + sizeof eb, std::abs(shownExponent));
        std::string ed(eb, er.ptr);
        // The exponent keeps at least one digit even when no '0' follows its sign.
        const int minDigits = p.expMin > 0 ? p.expMin : 1;
        if (int(ed.size()) < minDigits)
            ed.insert(0, std::string(minDigits - ed.size(), '0'));
        out += QString::fromLatin1(ed.data(), qsizetype(ed.size()));
    }
    out += p.suffix;
    return out;
}

} // namespace kal
