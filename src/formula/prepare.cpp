// Preparation of stored formulas, the number reader and the evaluators the
// plotters call once per point.

#include "formula/formula.h"
#include "formula/number.h"

namespace kal {

QString nettoie(const QString& text, Preparation p)
{
    QString s;
    s.reserve(text.size());
    for (const QChar c : text)
        if (!c.isSpace())
            s += c;
    if (p == Preparation::Equation)
        return s;
    const qsizetype eq = s.lastIndexOf(QLatin1Char('='));
    if (eq >= 0)
        s = s.mid(eq + 1);
    for (QChar& c : s)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - 'a' + 'A');
    return s;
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
