// Preparation of stored formulas, the number reader and the evaluators the
// plotters call once per point.

#include "formula/formula.h"
#include "formula/number.h"

namespace kal {

// text and typed must keep one entry per character through each step. Typed " y = 2 x" becomes
// "y=2x" with positions 2, 4, 6, 8; cutting after "=" leaves "2X" with 6, 8.
PreparedFormula prepare(const QString& typed, Preparation p, bool brackets)
{
    PreparedFormula f;
    f.typedLength = int(typed.size());
    f.text.reserve(typed.size());
    f.typed.reserve(std::size_t(typed.size()));
    for (qsizetype i = 0; i < typed.size(); ++i) {
        const QChar c = typed.at(i);
        if (c.isSpace())
            continue;
        f.text += c;
        f.typed.push_back(int(i) + 1);
    }
    if (p == Preparation::Formula) {
        const qsizetype eq = f.text.lastIndexOf(QLatin1Char('='));
        if (eq >= 0) {
            f.text = f.text.mid(eq + 1);
            f.typed.erase(f.typed.begin(), f.typed.begin() + (eq + 1));
        }
        // Only a to z change, one character for one. QString::toUpper can lengthen a text ("ß"
        // becomes "SS"), which would shift the map.
        for (QChar& c : f.text)
            if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
                c = QChar(c.unicode() - 'a' + 'A');
    }
    if (brackets)
        f.text = crochets(f.text);
    return f;
}

// With "2X" mapped to 6, 8, position 2 gives 8 and position 3, past the end, gives 9. When nothing
// was kept, as for "y = ", the answer is typedLength + 1, here 5.
int PreparedFormula::typedPosition(int position) const
{
    if (position <= 0)
        return position;
    if (position <= int(typed.size()))
        return typed[std::size_t(position - 1)];
    // After the end: just after the last character kept, or after the text.
    return typed.empty() ? typedLength + 1 : typed.back() + 1;
}

QString nettoie(const QString& text, Preparation p) { return prepare(text, p).text; }

std::optional<Formula> compileTyped(const QString& typed, int variableCount, FormulaError* err,
                                    Preparation p)
{
    // Brackets and braces reach the compiler unchanged, since prepare is called without its
    // brackets option. err is written only on failure, after its position is moved back to the
    // typed text.
    const PreparedFormula f = prepare(typed, p);
    FormulaError e;
    std::optional<Formula> compiled = Formula::compile(f.text, variableCount, &e);
    if (!compiled && err) {
        e.position = f.typedPosition(e.position);
        *err = e;
    }
    return compiled;
}

QString crochets(const QString& text)
{
    QString s = text;
    for (QChar& c : s) {
        if (c == QLatin1Char('[') || c == QLatin1Char('{'))
            c = QLatin1Char('(');
        else if (c == QLatin1Char(']') || c == QLatin1Char('}'))
            c = QLatin1Char(')');
    }
    return s;
}

std::optional<double> lisnombre(const QString& text, double valeurVariable, FormulaError* err)
{
    return readNumber(text, NumberMode::Formula, err, valeurVariable);
}

double evalue(const Formula& f, double x) { return f.eval(x); }
double evalue2(const Formula& f, double a, double t) { return f.eval(a, t); }
double evalue3(const Formula& f, double x, double y, double z) { return f.eval(x, y, z); }

} // namespace kal
