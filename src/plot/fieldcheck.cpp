/*
 * Judges the typed fields of a definition and reports what is wrong with them. checkField() sends
 * a field to the formula, equation or point check according to its kind, and each check fills a
 * Verdict that starts out as right. draftDefinition() composes the record text, runs these checks
 * on the fields, then looks for what forbids storing the text at all, keeping the first refusal it
 * finds.
 */
#include "plot/fieldcheck.h"

#include "definitions/kinds.h"
#include "definitions/definitionlist.h"
#include "formula/formula.h"
#include "plot/objects.h"
#include "plot/tracedriver.h"

namespace kal {

QString Verdict::text() const
{
    if (ok)
        return {};
    if (position > 0)
        return QStringLiteral("%1 (position %2)").arg(reason).arg(position);
    return reason;
}

int variablesOfKind(std::int16_t code)
{
    // An unknown code, or a kind that gives no variables, counts as one variable.
    const KindFacts* k = kindFacts(code);
    return k && k->variables > 0 ? k->variables : 1;
}

Verdict checkFormula(const QString& typed, std::int16_t code)
{
    Verdict v;
    const QString t = crochets(typed);
    if (const KindFacts* k = kindFacts(code); k && k->layout == Layout::Cloud) {
        const qsizetype lt = t.indexOf(QLatin1Char('<'));
        if (lt >= 0) {
            v.ok = false;
            v.reason = QStringLiteral("« < » sépare les trois formules du nuage : il ne peut pas "
                                      "figurer dans une formule");
            // indexOf counts from 0 and the verdict from 1: in "x<y" the index is 1 and the
            // position 2. Position 0 is kept to mean that there is none.
            v.position = int(lt) + 1;
            return v;
        }
    }
    // Compiled as the trace will compile it; the reason points into the
    // typed text (brackets become parentheses one for one).
    if (nettoie(t).isEmpty())
        return v;
    FormulaError err;
    // The cleaned text serves only for the tests of emptiness and of parentheses. The compiler
    // gets t itself, so that err.position needs no conversion back.
    if (compileTyped(t, variablesOfKind(code), &err)) {
        // The trace refuses what the compiler forgives.
        if (!parentheses(nettoie(t))) {
            v.ok = false;
            v.reason = QStringLiteral("il n'y a pas autant de \"(\" que de \")\"");
        }
        return v;
    }
    v.ok = false;
    v.reason = err.reason;
    v.position = err.position;
    return v;
}

Verdict checkPoint(const QString& typed, bool inSpace)
{
    Verdict v;
    const QString t = crochets(typed).trimmed();
    if (t.isEmpty())
        return v;
    QString name, err;
    double x = 0, y = 0, z = 0;
    // Tested before lispoint() so that unbalanced parentheses get their own message. The name and
    // coordinates that lispoint() reads are dropped; only its success and its reason count here.
    if (!parentheses(t)) {
        v.ok = false;
        v.reason = QStringLiteral("il n'y a pas autant de \"(\" que de \")\"");
    } else if (!lispoint(t, inSpace, name, x, y, z, &err)) {
        v.ok = false;
        v.reason = err;
    }
    return v;
}

Verdict checkEquation(const QString& typed)
{
    Verdict v;
    const QString t = nettoie(crochets(typed).trimmed(), Preparation::Equation);
    if (t.isEmpty())
        return v;
    double a = 0, b = 0, c = 0, d = 0;
    QString err;
    if (!lisequation(t, a, b, c, d, &err)) {
        v.ok = false;
        v.reason = err;
    }
    return v;
}

Verdict checkTextField(const QString& text)
{
    Verdict v;
    QString err;
    if (!ListRecord::checkText(text, &err)) {
        v.ok = false;
        v.reason = err;
    }
    return v;
}


Verdict checkField(const KindFacts& k, const QString& typed, bool inSpace)
{
    if (k.layout != Layout::Object)
        return checkFormula(typed, k.code);
    return k.keepsEquation ? checkEquation(typed) : checkPoint(typed, inSpace);
}

int DefinitionDraft::firstWrong() const
{
    for (const int i : asked)
        if (!fields[std::size_t(i)].ok)
            return i;
    return -1;
}

DefinitionDraft draftDefinition(const KindFacts& k, const QStringList& fields, bool inSpace)
{
    DefinitionDraft d;
    const int n = k.fieldCount(inSpace);
    // The caller's list may be shorter than n; reading past its end gives an empty field.
    const auto typed = [&](int i) { return i < fields.size() ? fields[i] : QString(); };
    d.text = composeText(k, fields, inSpace);
    // Done before the tests for a refusal, so that the draft holds a verdict for the n fields even
    // when it returns early.
    for (int i = 0; i < n; ++i) {
        d.fields.push_back(checkField(k, typed(i), inSpace));
        d.asked.push_back(i);
    }
    // "<" separates the three formulas: one inside a formula would move the
    // separators, and the cloud would be read wrongly.
    if (k.layout == Layout::Cloud)
        for (int i = 0; i < n; ++i)
            if (typed(i).contains(QLatin1Char('<'))) {
                d.refusal = QStringLiteral("La formule ") + typed(i)
                            + QStringLiteral(" contient « < », qui sépare les trois formules "
                                             "d'un nuage : retirez-le. La définition n'est pas "
                                             "enregistrée.");
                return d;
            }
    // A character the list cannot hold is told at its place in the field
    // where it was typed, as the field's own check tells it.
    for (int i = 0; i < n && d.refusal.isEmpty(); ++i)
        if (typed(i).size() <= RecordTextSize)
            if (const Verdict v = checkTextField(typed(i)); !v.ok)
                d.refusal = v.reason + QStringLiteral("\nLa définition n'est pas enregistrée.");
    if (!d.refusal.isEmpty())
        return d;
    // Fields that pass one by one can still compose a text that is too long, such as three of 120
    // characters against the limit of 300.
    if (const Verdict v = checkTextField(d.text); !v.ok)
        d.refusal = v.reason + QStringLiteral("\nLa définition n'est pas enregistrée.");
    return d;
}

QString incorrectFormulaQuestion(const QString& typed)
{
    return QStringLiteral("La formule ") + typed
           + QStringLiteral(" est incorrecte : l'enregistrer quand même ?");
}

} // namespace kal
