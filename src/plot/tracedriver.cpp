/*
 * Runs one trace from record number to finished drawing, and re-runs remembered rows. tracecourbe
 * picks the settings (current or the row's), splits the text, then either draws points recorded
 * earlier or compiles the formulas and dispatches to the plotter of the record's kind. The plot
 * state is shared by all these steps, so traceRunning bars a second trace and a guard object puts
 * things back on each exit. retracer and retraceWith draw the axes first, then go through the rows
 * with tracecourbe, on the surface withDepth supplies.
 */
#include "plot/tracedriver.h"

#include "formula/quote.h"

#include "definitions/kinds.h"
#include "definitions/definitionlist.h"
#include "formula/formula.h"
#include "plot/axes.h"
#include "plot/depth.h"
#include "plot/format.h"
#include "plot/host.h"
#include "plot/objects.h"
#include "plot/plotfields.h"
#include "plot/plotters.h"
#include "plot/pointcache.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>

namespace kal {

// Copies the chosen colours into the working ones. In a re-trace it has to run after applyRow,
// otherwise the working colours would come from the settings in force before the row was applied.
void takeTraceColours(PlotState& s)
{
    s.CouleurCourante = s.CouleurTrace;
    s.CouleurObjet = s.CouleurTang;
    s.TraitProjOx = s.CouleurProjOx;
    s.TraitProjOy = s.CouleurProjOy;
    s.TraitProjOz = s.CouleurProjOz;
    s.TraitProjXOy = s.CouleurProjXOy;
    s.TraitProjXOz = s.CouleurProjXOz;
    s.TraitProjYOz = s.CouleurProjYOz;
}

// Compares counts only, not order: "((x)" fails with two against one.
bool parentheses(const QString& formula)
{
    return formula.count(QLatin1Char('(')) == formula.count(QLatin1Char(')'));
}

// The outputs are emptied first, so a false return leaves three empty fields. Kinds that keep
// their equation are cleaned with a different preparation from plain formulas.
bool splitFields(std::int16_t code, const QString& text, bool inSpace, QString& f1, QString& f2,
             QString& f3)
{
    f1.clear();
    f2.clear();
    f3.clear();
    const KindFacts* k = kindFacts(code);
    if (!k)
        return false;
    const auto parts = splitText(*k, text, inSpace);
    if (!parts)
        return false;
    const Preparation p = k->keepsEquation ? Preparation::Equation : Preparation::Formula;
    f1 = nettoie((*parts)[0], p);
    f2 = nettoie((*parts)[1], p);
    f3 = nettoie((*parts)[2], p);
    return true;
}

namespace {

QString digitsOf(double v, const char* pattern)
{
    return formatNumber(v, QString::fromLatin1(pattern), QLocale::c());
}

} // namespace

// Reads each listed record through lisfiche, which changes list.record; a caller that needs its
// own record must read it after this call.
void listetracees(PlotState& s, Host& host, DefinitionList& list, int refresh)
{
    if (refresh == 0)
        return;
    host.tracedListClear();
    int n = 0;
    const std::int32_t recordCount = list.NbFiches();
    for (std::int32_t i = 1; i <= recordCount; ++i) {
        // DejaTrace is indexed by record number and may be shorter than the list; records past its
        // end count as not traced.
        if (std::size_t(i) >= s.DejaTrace.size() || s.DejaTrace[std::size_t(i)] != 1)
            continue;
        if (!list.lisfiche(i))
            continue;
        // Counted only once the record has been read, so the displayed numbers have no gaps.
        ++n;
        host.tracedListAppend(digitsOf(n, "000") + QLatin1Char(']') + digitsOf(i, "0000")
                              + QLatin1Char('>') + list.record.text);
    }
}

// Draws nothing for an unknown code; tracecourbe has already refused such a record with a message
// before it gets here.
void aiguillage(TraceContext& c)
{
    const KindFacts* k = kindFacts(c.s.CodeCourbe);
    if (!k)
        return;
    switch (k->plotter) {
    case Plotter::CurveYX: courbeyx(c); break;
    case Plotter::CurveT: courbet(c); break;
    case Plotter::SurfaceAT: surfaceat(c); break;
    case Plotter::PolarT: courbepolaire(c); break;
    case Plotter::PolarAT: surfacepolaire(c); break;
    case Plotter::Line: droite(c); break;
    case Plotter::PlanePoint: plan(0, c); break;
    case Plotter::PlaneEquation: plan(1, c); break;
    case Plotter::Segment: segment(c); break;
    case Plotter::Point: point(c); break;
    case Plotter::Cloud:
        nuage(c);
        // The beep marks the end of a cloud that was not refused, cancelled ones included. The
        // replay from the cache in tracecourbe beeps for itself, as it does not pass through here.
        if (c.refusal.isEmpty())
            c.host.beep();
        break;
    }
}

namespace {

// Ends a trace however it ends: the settings of a re-trace given back, busy
// pointer and ticker off, the trace no longer in progress.
struct TraceEnd {
    PlotState& s;
    Host& host;
    // Set only when a row's settings replace the current ones; saved means nothing while this is
    // false.
    bool restore = false;
    MemRow saved{};
    ~TraceEnd()
    {
        // The settings of the row were used for this trace only: the
        // readout of the ranges shows the current ones again.
        if (restore) {
            applyRow(s, saved);
            host.refreshRangesReadout();
        }
        host.setBusy(false);
        host.setTicker(false);
        // Cleared last, so a trace requested from inside the host calls above is still ignored.
        s.traceRunning = false;
    }
};

// The end of a trace that ran: what was drawn goes to the device, then the
// caption with the time taken, or the refusal.
IssueTrace endTrace(PlotState& s, Host& host, Surface& support, const TraceContext& ctx)
{
    // Flushed before the outcome is looked at: what a refused or cancelled trace has already drawn
    // reaches the device too.
    support.flush();
    s.TopsTrace = std::max(s.TopsTrace, ctx.tenths());
    // A refusal wins over a cancellation, and its caption carries no time.
    if (!ctx.refusal.isEmpty()) {
        host.setCaption(ctx.caption);
        host.message(ctx.refusal);
        return IssueTrace::Refused;
    }
    QString caption = ctx.caption + QStringLiteral("__") + formatNumber(s.TopsTrace, QStringLiteral("00.00"));
    if (ctx.cancelled)
        caption += QStringLiteral("  (tracé interrompu)");
    host.setCaption(caption);
    return ctx.cancelled ? IssueTrace::Interrupted : IssueTrace::Trace;
}

} // namespace

namespace {

// Hands the trace t of row rang, recorded whole, to the cache: kept when it
// is complete and fits under the cap with the other rows, else remembered
// as too large (or dropped when incomplete), as a recording by the cache
// itself would end.
void keepTrace(PointCache& cache, int rang, const TraceKey& key, CapturedTrace&& t, bool complete,
           const PlotState& s, std::int64_t expectedPoints)
{
    CapturedTrace* place = cache.record(rang, key);
    if (!place)
        return;
    // The cap covers all rows together, and reaching it exactly is allowed: with a ceiling of 100
    // and 70 held, a trace of 30 is kept and one of 40 is not.
    if (complete && cache.bytes() + t.bytes() <= cache.ceiling())
        *place = std::move(t);
    else if (complete)
        place->expect(std::numeric_limits<std::int64_t>::max());
    cache.finish(rang, complete, s, expectedPoints);
}

} // namespace

// Returns an empty string when nothing stands against the trace. The missing separator is tested
// first because a failed split leaves f1 to f3 empty, and empty fields would pass the parentheses
// test.
QString splitRefusal(const KindFacts& kind, const QString& text, bool separated, bool inSpace,
                     const QString& f1, const QString& f2, const QString& f3)
{
    const QString trimmedText = text.trimmed();
    if (!separated)
        return incorrectFormulaMessage(
            trimmedText, QStringLiteral("il manque un séparateur (\"][\", \":[\", \"]\" ou \"<\") "
                                   "dans la définition"));
    if (kind.planeOnly && inSpace)
        return QStringLiteral("La courbe y = f(x) se trace dans le plan seulement : "
                              "passez en mode plan pour la tracer.");
    if (!parentheses(f1) || !parentheses(f2) || !parentheses(f3))
        return incorrectFormulaMessage(
            trimmedText, QStringLiteral("il n'y a pas autant de \"(\" que de \")\""));
    return {};
}

// Compiles up to three parts and stops at the first error, with the parts before it already stored
// in formulas. An empty string means success.
QString compileDefinition(const KindFacts& kind, const QString& text, bool inSpace,
                          const QString& f1, const QString& f2, const QString& f3,
                          TraceFormulas& formulas)
{
    // Kinds without variables have nothing to compile here; formulas is left as it was.
    if (kind.variables <= 0)
        return {};
    const int variableCount = kind.variables;
    const QString* fieldTexts[3] = {&f1, &f2, &f3};
    Formula* targets[3] = {&formulas.f1, &formulas.f2, &formulas.f3};
    // The parts as typed, for messages that point where the user typed.
    const auto typedParts = splitText(kind, text, inSpace);
    for (int i = 0; i < 3; ++i) {
        if (fieldTexts[i]->isEmpty()) {
            *targets[i] = Formula();
            continue;
        }
        // The typed part is compiled rather than the cleaned field, so that err.position counts
        // characters the user can see. The cleaned fields serve for the emptiness test and as a
        // fallback when the split fails.
        const QString typedPart = typedParts ? (*typedParts)[std::size_t(i)] : *fieldTexts[i];
        FormulaError err;
        std::optional<Formula> f = compileTyped(typedPart, variableCount, &err);
        if (!f) {
            // The part quoted trimmed, a long one around the place the
            // error points at (counted in the part as typed).
            return incorrectFormulaMessage(
                text.trimmed(),
                quoteText(typedPart, err.position).text + QStringLiteral(" : ") + err.message());
        }
        *targets[i] = std::move(*f);
    }
    return {};
}

// Mode 0 stores the current settings in row rang and traces with them; mode 1 traces with the
// settings the row holds and gives the current ones back afterwards. A nonzero refresh rebuilds
// the displayed list of traced records. Ignore means that nothing was attempted, and reason is
// then left untouched; it is written on a refusal only.
IssueTrace tracecourbe(PlotState& s, Host& host, DefinitionList& list, double& number, int mode,
                       int refresh, int rang, Surface& support, QString* reason,
                       PointCache* cache)
{
    if (s.traceRunning)
        return IssueTrace::Ignore;
    s.traceRunning = true;
    // Built after the running test: a nested call that returns above must not clear the flag or
    // the busy pointer of the trace under way.
    TraceEnd traceEnd{s, host};

    host.setBusy(true);
    s.TopsTrace = 0;
    host.setTicker(true);

    // Written as a negation so that a NaN number is turned away as well.
    if (!(number >= 1 && number <= list.NbFiches()))
        return IssueTrace::Ignore;
    if (rang < 1 || rang > std::numeric_limits<std::int16_t>::max())
        return IssueTrace::Ignore;
    // Rounding cannot leave the list, since number is at most the whole count: with 3 records, 2.6
    // gives 3 and nothing gives 4.
    const auto n = std::int32_t(std::llround(number));

    if (std::size_t(n) >= s.DejaTrace.size())
        s.DejaTrace.resize(std::size_t(n) + 1, 0);
    s.RangCourant = std::int16_t(rang);
    if (rang > s.NbRangs)
        s.NbRangs = std::int16_t(rang);
    // Rows are numbered from 1, hence one element more than NbRangs. The resize must come before
    // the reference row is taken below, as it may move the storage.
    if (s.MemCourbes.size() < std::size_t(s.NbRangs) + 1)
        s.MemCourbes.resize(std::size_t(s.NbRangs) + 1, MemRow{});
    // Marked before the list is rebuilt so that this record appears in it. The mark stays even if
    // the trace is refused later.
    s.DejaTrace[std::size_t(n)] = 1;

    listetracees(s, host, list, refresh);

    // For refusals found before the plotter runs. Those a plotter raises are reported by endTrace
    // instead, so the user gets one message either way.
    const auto refuse = [&](const QString& m) {
        host.message(m);
        if (reason)
            *reason = m;
        return IssueTrace::Refused;
    };

    if (!list.lisfiche(n))
        return refuse(QStringLiteral("La fiche %1 de la liste ne peut pas être lue.").arg(n));
    // A copy, so the code and text stay those of record n whatever the list reads next.
    const ListRecord rec = list.record;

    MemRow& row = s.MemCourbes[std::size_t(rang)];
    // A re-trace from a row that holds no definition takes the current settings.
    const bool rowEmpty = !(row[MemCol::Number] >= 1);
    if (mode == 0 || (mode == 1 && rowEmpty)) {
        row = rowOfSettings(s, number);
    } else if (mode == 1) {
        // Saved before applyRow overwrites the state; traceEnd puts these settings back on every
        // return from here on, refusals included.
        traceEnd.saved = rowOfSettings(s, number);
        traceEnd.restore = true;
        applyRow(s, row);
        // The caller's number now follows the row. The record was already read from the number
        // passed in, so callers pass the row's own number, as retraceRows does.
        number = row[MemCol::Number];
    }
    if (mode == 0 || mode == 1) {
        takeTraceColours(s);
        host.refreshRangesReadout();
    }

    const QString text = rec.text.trimmed();
    host.tracedMenuEntry(rang, digitsOf(rang, "00") + QLatin1Char('/') + digitsOf(number, "000 ")
                                   + nomcouleur(s.CouleurTrace) + text);

    s.CodeCourbe = rec.code;
    const std::int16_t code = rec.code;
    QString f1, f2, f3;
    // Split with ModeEspace as it stands now, after a row's settings have been applied, because
    // the mode takes part in the split.
    const bool separated = splitFields(code, rec.text, s.ModeEspace, f1, f2, f3);
    s.Formule1 = f1;
    s.Formule2 = f2;
    s.Formule3 = f3;

    const KindFacts* kind = kindFacts(code);
    if (!kind)
        return refuse(QStringLiteral("La fiche %1 est d'un type inconnu (code %2) : elle ne peut "
                                     "pas être tracée.")
                          .arg(n)
                          .arg(code));
    if (const QString m = splitRefusal(*kind, text, separated, s.ModeEspace, f1, f2, f3);
        !m.isEmpty())
        return refuse(m);

    TraceContext ctx(s, host, support);
    ctx.text = text;
    QString textEnd = rec.text;
    // Only trailing spaces go, so the caption keeps the leading ones that text has lost.
    while (textEnd.endsWith(QLatin1Char(' ')))
        textEnd.chop(1);
    ctx.caption = QStringLiteral(" TRACE DE COURBES...") + textEnd + QLatin1Char('[')
                  + QString::number(number, 'g', 15) + QLatin1Char(']');

    // Only the viewpoint changed since the last trace of this row: the
    // points it recorded are drawn again as they are seen from here.
    const bool cacheable = cache && s.ModeEspace && isRecordable(code);
    TraceKey key;
    if (cacheable) {
        key = traceKey(s, code, rec.text);
        if (const CapturedTrace* cached = cache->find(rang, key)) {
            host.setCaption(ctx.caption);
            if (DepthScene* scene = recordingScene(s)) {
                // No plotter runs on this path, so the working values it would have left are
                // restored from the recording before decorations reads the state.
                s.DemiTangente = cached->workValues().DemiTangente;
                s.ParamT = cached->workValues().ParamT;
                s.ParamA = cached->workValues().ParamA;
                scene->add(*cached, DepthScene::decorations(s));
            } else {
                replayBlock(ctx, *cached);
            }
            if (kind->plotter == Plotter::Cloud)
                host.beep();
            return endTrace(s, host, support, ctx);
        }
    }

    // Compiled only once the cache has failed to supply the points: a replay needs no formulas.
    if (const QString m = compileDefinition(*kind, rec.text, s.ModeEspace, f1, f2, f3, ctx.f);
        !m.isEmpty())
        return refuse(m);

    host.setCaption(ctx.caption);

    // In depth the points are recorded whether the cache keeps them or not:
    // the scene is made of them. They are recorded whole, then handed to the
    // cache when they fit in it: a trace too large for the cache is not
    // evaluated twice.
    DepthScene* scene = recordingScene(s);
    const bool intoScene = scene && isRecordable(code);
    // Filled by the plotter through ctx.capture, then shared between the scene and the cache.
    CapturedTrace locale;
    if (intoScene)
        ctx.capture = &locale;
    else if (cacheable)
        ctx.capture = cache->record(rang, key);
    aiguillage(ctx);
    // A cancelled or refused trace holds only part of its points; the cache is told so and does
    // not take them for the whole curve.
    const bool complete = !ctx.cancelled && ctx.refusal.isEmpty();
    if (intoScene) {
        // A trace the cache cannot keep gives its points back as the scene
        // takes them.
        if (cacheable && complete && locale.bytes() <= cache->ceiling())
            scene->add(locale, DepthScene::decorations(s));
        else
            scene->add(std::move(locale), DepthScene::decorations(s));
        if (cacheable)
            keepTrace(*cache, rang, key, std::move(locale), complete, s, ctx.expectedPoints);
    } else if (ctx.capture) {
        cache->finish(rang, complete, s, ctx.expectedPoints);
    }
    // The recording is finished and its storage may have been handed over, so nothing may write
    // through this pointer any more.
    ctx.capture = nullptr;

    const IssueTrace issue = endTrace(s, host, support, ctx);
    // endTrace has already shown the message; only the caller's copy remains to be filled.
    if (issue == IssueTrace::Refused && reason)
        *reason = ctx.refusal;
    return issue;
}

namespace {
void retraceRows(PlotState& s, Host& host, DefinitionList& list, int choice,
                  const std::vector<std::int32_t>& selection, PointCache* cache, Surface& support);
} // namespace

void retracer(PlotState& s, Host& host, DefinitionList& list, int choice,
              const std::vector<std::int32_t>& selection, PointCache* cache)
{
    if (s.traceRunning || !s.Support)
        return;
    // Done before any row is traced, with the row count of this moment.
    if (cache)
        cache->keepRows(s.NbRangs);
    // Axes and rows both draw on the surface handed to the lambda, not on s.Support directly, so
    // that they go through whatever withDepth sets up.
    withDepth(s, *s.Support, [&](Surface& support) {
        repere(s, host, support);
        retraceRows(s, host, list, choice, selection, cache, support);
    });
}

IssueTrace retraceWith(PlotState& s, Host& host, DefinitionList& list, double& number,
                        PointCache* cache)
{
    if (s.traceRunning || !s.Support)
        return IssueTrace::Ignore;
    if (cache)
        cache->keepRows(s.NbRangs);
    IssueTrace issue = IssueTrace::Ignore;
    withDepth(s, *s.Support, [&](Surface& support) {
        repere(s, host, support);
        retraceRows(s, host, list, 0, {}, cache, support);
        // The definition gets a row of its own after the existing ones: with 3 rows it becomes row
        // 4, and tracecourbe raises NbRangs to match.
        issue = tracecourbe(s, host, list, number, 0, 1, s.NbRangs + 1, support, nullptr, cache);
    });
    return issue;
}

namespace {

void retraceRows(PlotState& s, Host& host, DefinitionList& list, int choice,
                  const std::vector<std::int32_t>& selection, PointCache* cache, Surface& support)
{
    // Choice 0 re-traces every row that holds a definition, choice 1 the selected records; any
    // other value does nothing.
    if (choice == 0) {
        for (int r = 1; r <= s.NbRangs && std::size_t(r) < s.MemCourbes.size(); ++r) {
            double number = s.MemCourbes[std::size_t(r)][MemCol::Number];
            if (!(number >= 1))
                continue;
            // Only an interruption ends the loop; a refused row is passed over and the next one is
            // tried. Refresh is 0 because the set of traced records does not change here.
            if (tracecourbe(s, host, list, number, 1, 0, r, support, nullptr, cache)
                == IssueTrace::Interrupted)
                break;
        }
    } else if (choice == 1) {
        for (const std::int32_t record : selection) {
            int tracedRow = 0;
            // Searched from the last row down, so the most recent trace of a record is the one
            // used: with records 5, 7, 5 in rows 1 to 3, record 5 is re-traced from row 3.
            for (int r = s.NbRangs; r >= 1; --r) {
                if (std::size_t(r) < s.MemCourbes.size()
                    && std::llround(s.MemCourbes[std::size_t(r)][MemCol::Number]) == record) {
                    tracedRow = r;
                    break;
                }
            }
            double number = record;
            // A record found in a row is traced again with that row's settings; one found nowhere
            // takes the current settings and a new row at the end. NbRangs is read afresh each
            // time, so several new records get successive rows.
            const IssueTrace issue = tracedRow > 0
                ? tracecourbe(s, host, list, number, 1, 1, tracedRow, support, nullptr, cache)
                : tracecourbe(s, host, list, number, 0, 1, s.NbRangs + 1, support, nullptr,
                              cache);
            if (issue == IssueTrace::Interrupted)
                break;
        }
    }
}

} // namespace

} // namespace kal
