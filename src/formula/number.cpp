/*
 * Turns typed text into a floating-point value along two paths. Plain decimals are checked and
 * rebuilt by normalise, then converted by std::from_chars, so the result does not depend on the
 * locale. Formula texts are compiled with no variables and evaluated once. The reason for a
 * failure goes to err only when the caller passed one, and nothing is kept between calls.
 */
#include "formula/number.h"
#include "formula/formula.h"
#include "formula/quote.h"

#include <charconv>
#include <cmath>
#include <string>

namespace kal {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Sign, digits with an optional point, optional exponent, rebuilt in the form
// from_chars reads ("-0.5e-3"); with whole, nothing may follow. decade: the
// power of ten of the first significant digit, to tell an underflow from an
// overflow.
bool normalise(std::string_view t, bool whole, std::string& out, long& decade, bool& zero)
{
    out.clear();
    std::size_t i = 0;
    // from_chars refuses a leading "+", so the plus is accepted here but not copied to out.
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) {
        if (t[i] == '-')
            out += '-';
        ++i;
    }
    std::string intPart, fracPart;
    while (i < t.size() && isDigit(t[i]))
        intPart += t[i++];
    if (i < t.size() && t[i] == '.') {
        ++i;
        while (i < t.size() && isDigit(t[i]))
            fracPart += t[i++];
    }
    // At least one digit is needed on either side of the point: "5." and ".5" pass, "." and "-" do
    // not.
    if (intPart.empty() && fracPart.empty())
        return false;
    long exponent = 0;
    std::string expPart;
    if (i < t.size() && (t[i] == 'E' || t[i] == 'e')) {
        std::size_t j = i + 1;
        bool negative = false;
        if (j < t.size() && (t[j] == '+' || t[j] == '-'))
            negative = t[j++] == '-';
        // The exponent counts only if a digit follows. Otherwise i stays on the letter, so "5E" is
        // refused with whole and reads as 5 without it.
        if (j < t.size() && isDigit(t[j])) {
            while (j < t.size() && isDigit(t[j])) {
                // The cap keeps exponent at 999999999 at most, which fits a 32-bit long. expPart
                // still receives every digit for from_chars.
                if (exponent < 100000000)
                    exponent = exponent * 10 + (t[j] - '0');
                expPart += t[j++];
            }
            if (negative) {
                exponent = -exponent;
                expPart.insert(expPart.begin(), '-');
            }
            i = j;
        }
    }
    if (whole && i != t.size())
        return false;

    zero = true;
    decade = 0;
    // Leading zeros do not count. "123.4e2" gives 3 - 0 - 1 + 2 = 4, and "0.005" has its first
    // significant digit at index 2, which gives -3.
    const std::size_t firstInt = intPart.find_first_not_of('0');
    if (firstInt != std::string::npos) {
        zero = false;
        decade = long(intPart.size() - firstInt) - 1 + exponent;
    } else if (const std::size_t firstFrac = fracPart.find_first_not_of('0');
               firstFrac != std::string::npos) {
        zero = false;
        decade = -long(firstFrac) - 1 + exponent;
    }
    out += intPart.empty() ? std::string("0") : intPart;
    if (!fracPart.empty())
        out += '.' + fracPart;
    if (!expPart.empty())
        out += 'e' + expPart;
    return true;
}

// Instantiated once per type, so a float is rounded straight from the text and its own range
// applies: "1E39" is Ok for a double and TooLarge for a float.
template <typename T>
DecimalStatus decimal(std::string_view text, bool whole, T& value)
{
    if (text.empty())
        return DecimalStatus::Empty;
    std::string s;
    long decade = 0;
    bool zero = true;
    if (!normalise(text, whole, s, decade, zero))
        return DecimalStatus::NotNumber;
    T v{};
    const auto r = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    // from_chars reports the same error for both ends of the range and leaves v unset, so the sign
    // of decade decides: "1E-400" has -400 and reads as 0, "1E400" has 400 and is too large.
    if (r.ec == std::errc::result_out_of_range) {
        // Below the smallest number: zero; above the largest: too large.
        if (zero || decade < 0) {
            value = T(0);
            return DecimalStatus::Ok;
        }
        return DecimalStatus::TooLarge;
    }
    if (r.ec != std::errc() || r.ptr != s.data() + s.size())
        return DecimalStatus::NotNumber;
    if (!std::isfinite(v))
        return DecimalStatus::TooLarge;
    value = v;
    return DecimalStatus::Ok;
}

void setError(FormulaError* err, const QString& reason, int position = 0)
{
    if (err)
        *err = FormulaError{reason, position};
}

} // namespace

DecimalStatus readDecimal(std::string_view text, double& value, DecimalEnd end)
{
    return decimal(text, end == DecimalEnd::Whole, value);
}

DecimalStatus readDecimal(std::string_view text, float& value, DecimalEnd end)
{
    return decimal(text, end == DecimalEnd::Whole, value);
}

std::optional<double> readNumber(const QString& text, NumberMode mode, FormulaError* err,
                                 double valeurVariable)
{
    const QString s = text.trimmed();
    if (mode != NumberMode::Formula) {
        const QByteArray bytes = s.toLatin1();
        const DecimalEnd end = mode == NumberMode::File ? DecimalEnd::Whole : DecimalEnd::Anything;
        double v = 0;
        // The view points into bytes, which must stay alive until readDecimal returns.
        switch (readDecimal(std::string_view(bytes.constData(), std::size_t(bytes.size())), v, end)) {
        case DecimalStatus::Ok:
            return v;
        case DecimalStatus::Empty:
            setError(err, QStringLiteral("nombre manquant"));
            return std::nullopt;
        case DecimalStatus::TooLarge:
            setError(err, QStringLiteral("nombre trop grand"));
            return std::nullopt;
        case DecimalStatus::NotNumber:
            break;
        }
        setError(err, QStringLiteral("« %1 » n'est pas un nombre").arg(quoteText(s).text));
        return std::nullopt;
    }

    if (s.isEmpty())
        return 0.0;
    // Tested before compiling, because the compiler is told there are no variables. "x" returns
    // valeurVariable here, while "P" and "p" go on to be compiled as formulas.
    if (s.size() == 1 && s.at(0).unicode() < 128 && s.at(0).isLetter()
        && s.at(0).toUpper() != QLatin1Char('P'))
        return valeurVariable;
    // A field holds one number: "," is its decimal point. The text keeps its
    // blanks so that a position points where the user typed.
    QString t = text;
    t.replace(QLatin1Char(','), QLatin1Char('.'));
    FormulaError e;
    const auto f = Formula::compile(t, 0, &e);
    if (!f) {
        setError(err, e.reason, e.position);
        return std::nullopt;
    }
    // eval would return Infini for an undefined result, which cannot be told from a real value of
    // that size; NaN can. 1/0 ends here, with an error that carries no position.
    const double v = f->evalOrNaN(0);
    if (std::isnan(v)) {
        setError(err, QStringLiteral("valeur non définie (division par zéro, fonction hors de son "
                                     "domaine ou nombre trop grand)"));
        return std::nullopt;
    }
    return v;
}

} // namespace kal
