/*
 * Draws curves from a definition list onto a surface: chosen records, the rows held in MemCourbes,
 * or a whole figure with its labels. Each way goes through one helper that stacks the layers,
 * clears the target, draws the axes, then runs a loop of tracecourbe calls. PlotState carries
 * colours, rows and the current Support between these steps. A call made while traceRunning is set
 * returns false before anything is cleared.
 */
#include "plot/render.h"

#include "definitions/definitionlist.h"
#include "plot/axes.h"
#include "plot/batchingsurface.h"
#include "plot/depth.h"
#include "plot/figure.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/layeredsurface.h"
#include "plot/pointcache.h"
#include "plot/tracedriver.h"

namespace kal {

namespace {

// The picture through the window's layers: the axes over the curves (when
// shown), no drawing in the background colour, segments gathered into
// polylines. Clears target, computes the view and draws the axes, then runs
// traces(batch) with s.Support on the layers; s.Support is given back after.
template <class Traces>
bool inLayers(PlotState& s, Host& host, Surface& target, Traces&& traces)
{
    AxesOnTopSurface onTop(target);
    onTop.setShown(s.AxesVisibles != 0);
    ContrastSurface visible(onTop, s.CouleurFond);
    BatchingSurface batch(visible);
    // Declared after the three surfaces, so its destructor runs before theirs on each way out, a
    // failed trace included: gathered segments go down first, then the axes layer finishes, then
    // s.Support gets back the value copied here before the next statement replaces it.
    struct RenderEnd {
        PlotState& s;
        Surface* previous;
        BatchingSurface& batch;
        AxesOnTopSurface& onTop;
        ~RenderEnd()
        {
            batch.flush();
            onTop.finish();
            s.Support = previous;
        }
    } restoreOnExit{s, s.Support, batch, onTop};
    s.Support = &batch;

    // clear() takes no colour, so the background must be set first.
    batch.setBackgroundColour(s.CouleurFond);
    batch.clear();
    reperevue(s);
    return withDepth(s, batch, [&](Surface& support) {
        repere(s, host, support);
        return traces(support);
    });
}

} // namespace

bool drawAll(PlotState& s, Host& host, DefinitionList& list, Surface& target,
                 const std::vector<std::int32_t>& records, QString* err, PointCache* cache,
                 const std::vector<Colour>& traceColours)
{
    const Colour trace = s.CouleurTrace;
    const auto failure = [&](const QString& m) {
        if (err)
            *err = m;
        return false;
    };
    if (s.traceRunning)
        return failure(QStringLiteral("Un tracé est déjà en cours."));

    const bool drawn = inLayers(s, host, target, [&](Surface& batch) {
        for (std::size_t i = 0; i < records.size(); ++i) {
            const std::int32_t record = records[i];
            // Colours may be fewer than records: with three records and one colour, the first
            // takes traceColours[0] and the other two the colour in force on entry.
            s.CouleurTrace = i < traceColours.size() ? traceColours[i] : trace;
            // Checked only when its turn comes, so a bad record leaves the curves before it on the
            // target.
            if (record < 1 || record > list.NbFiches())
                return failure(QStringLiteral("La fiche %1 n'existe pas : la liste en compte %2.")
                                 .arg(record)
                                 .arg(list.NbFiches()));
            double number = record;
            QString reason;
            const IssueTrace issue
                = tracecourbe(s, host, list, number, 0, 0, s.NbRangs + 1, batch, &reason, cache);
            if (issue == IssueTrace::Refused)
                return failure(reason);
            if (issue == IssueTrace::Interrupted)
                return failure(QStringLiteral("Tracé interrompu."));
            if (issue == IssueTrace::Ignore)
                return failure(QStringLiteral("La fiche %1 n'a pas pu être tracée.").arg(record));
        }
        return true;
    });
    // Reached on failure too, since failure() only leaves the lambda.
    s.CouleurTrace = trace;
    return drawn;
}

bool redrawRows(PlotState& s, Host& host, DefinitionList& list, Surface& target,
                    PointCache* cache, QString* err)
{
    if (s.traceRunning) {
        if (err)
            *err = QStringLiteral("Un tracé est déjà en cours.");
        return false;
    }
    if (cache)
        cache->keepRows(s.NbRangs);
    return inLayers(s, host, target, [&](Surface& batch) {
        // Rows count from 1, so row r needs at least r + 1 entries: with NbRangs 3 and a size of
        // 3, only rows 1 and 2 are considered.
        for (int r = 1; r <= s.NbRangs && std::size_t(r) < s.MemCourbes.size(); ++r) {
            double number = s.MemCourbes[std::size_t(r)][MemCol::Number];
            // The negated range also skips a NaN.
            if (!(number >= 1 && number <= list.NbFiches()))
                continue;
            if (tracecourbe(s, host, list, number, 1, 0, r, batch, nullptr, cache)
                == IssueTrace::Interrupted) {
                if (err)
                    *err = QStringLiteral("Tracé interrompu.");
                return false;
            }
        }
        return true;
    });
}

void drawLabel(Surface& target, const FigureLabel& l)
{
    // writeText receives only the text, so font, colour and position must be in place before it.
    target.setFont(l.font, l.size);
    target.setFontStyle(l.bold, l.italic, l.underline);
    target.setTextColour(l.colour);
    target.setCurrentPosition(l.left, l.top);
    target.writeText(labelShownText(l.font, l.text));
}

bool drawFigure(PlotState& s, Host& host, DefinitionList& list, Surface& target,
                   const Figure& f, std::vector<int>* skipped, QString* err, PointCache* cache)
{
    const auto failure = [&](const QString& m) {
        if (err)
            *err = m;
        return false;
    };
    if (s.traceRunning)
        return failure(QStringLiteral("Un tracé est déjà en cours."));
    applyFigure(s, f);
    // Must precede inLayers, which reads CouleurFond for the clear and for ContrastSurface. With
    // the axes hidden, CouleurRepere equals the background.
    s.CouleurFond = s.FondBlanc ? colours::White : colours::Black;
    s.CouleurRepere = s.AxesVisibles ? complement(s.CouleurFond) : s.CouleurFond;
    s.DejaTrace.assign(s.DejaTrace.size(), 0);

    const bool trace = inLayers(s, host, target, [&](Surface& batch) {
        for (int r = 1; r <= s.NbRangs; ++r) {
            const double record = s.MemCourbes[size_t(r)][MemCol::Number];
            if (record < 1 || record > list.NbFiches()) {
                // Receives the row, not the record number, after whatever the vector already
                // holds.
                if (skipped)
                    skipped->push_back(r);
                continue;
            }
            double number = record;
            QString reason;
            const IssueTrace issue
                = tracecourbe(s, host, list, number, 1, 0, r, batch, &reason, cache);
            if (issue == IssueTrace::Interrupted)
                return failure(QStringLiteral("Tracé interrompu."));
        }
        return true;
    });
    if (!trace)
        return false;
    // Labels go straight to target once the layers are finished, so they follow the axes and
    // bypass ContrastSurface.
    for (const FigureLabel& l : f.labels)
        drawLabel(target, l);
    target.flush();
    return true;
}

} // namespace kal
