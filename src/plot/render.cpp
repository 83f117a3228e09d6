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
// polylines. Clears cible, computes the view and draws the axes, then runs
// traces(lot) with s.Support on the layers; s.Support is given back after.
template <class Traces>
bool inLayers(PlotState& s, Host& host, Surface& cible, Traces&& traces)
{
    AxesOnTopSurface dessus(cible);
    dessus.setShown(s.AxesVisibles != 0);
    ContrastSurface visible(dessus, s.CouleurFond);
    BatchingSurface lot(visible);
    struct RenderEnd {
        PlotState& s;
        Surface* ancien;
        BatchingSurface& lot;
        AxesOnTopSurface& dessus;
        ~RenderEnd()
        {
            lot.flush();
            dessus.finish();
            s.Support = ancien;
        }
    } rend{s, s.Support, lot, dessus};
    s.Support = &lot;

    lot.setBackgroundColour(s.CouleurFond);
    lot.clear();
    reperevue(s);
    return withDepth(s, lot, [&](Surface& support) {
        repere(s, host, support);
        return traces(support);
    });
}

} // namespace

bool drawAll(PlotState& s, Host& host, DefinitionList& liste, Surface& cible,
                 const std::vector<std::int32_t>& fiches, QString* err, PointCache* cache,
                 const std::vector<Colour>& couleurs)
{
    const Colour trace = s.CouleurTrace;
    const auto echec = [&](const QString& m) {
        if (err)
            *err = m;
        return false;
    };
    if (s.traceRunning)
        return echec(QStringLiteral("Un tracé est déjà en cours."));

    const bool drawn = inLayers(s, host, cible, [&](Surface& lot) {
        for (std::size_t i = 0; i < fiches.size(); ++i) {
            const std::int32_t fiche = fiches[i];
            s.CouleurTrace = i < couleurs.size() ? couleurs[i] : trace;
            if (fiche < 1 || fiche > liste.NbFiches())
                return echec(QStringLiteral("La fiche %1 n'existe pas : la liste en compte %2.")
                                 .arg(fiche)
                                 .arg(liste.NbFiches()));
            double numero = fiche;
            QString raison;
            const IssueTrace issue
                = tracecourbe(s, host, liste, numero, 0, 0, s.NbRangs + 1, lot, &raison, cache);
            if (issue == IssueTrace::Refused)
                return echec(raison);
            if (issue == IssueTrace::Interrupted)
                return echec(QStringLiteral("Tracé interrompu."));
            if (issue == IssueTrace::Ignore)
                return echec(QStringLiteral("La fiche %1 n'a pas pu être tracée.").arg(fiche));
        }
        return true;
    });
    s.CouleurTrace = trace;
    return drawn;
}

bool redrawRows(PlotState& s, Host& host, DefinitionList& liste, Surface& cible,
                    PointCache* cache, QString* err)
{
    if (s.traceRunning) {
        if (err)
            *err = QStringLiteral("Un tracé est déjà en cours.");
        return false;
    }
    if (cache)
        cache->keepRows(s.NbRangs);
    return inLayers(s, host, cible, [&](Surface& lot) {
        for (int r = 1; r <= s.NbRangs && std::size_t(r) < s.MemCourbes.size(); ++r) {
            double numero = s.MemCourbes[std::size_t(r)][MemCol::Number];
            if (!(numero >= 1 && numero <= liste.NbFiches()))
                continue;
            if (tracecourbe(s, host, liste, numero, 1, 0, r, lot, nullptr, cache)
                == IssueTrace::Interrupted) {
                if (err)
                    *err = QStringLiteral("Tracé interrompu.");
                return false;
            }
        }
        return true;
    });
}

void drawLabel(Surface& cible, const FigureLabel& l)
{
    cible.setFont(l.font, l.size);
    cible.setFontStyle(l.bold, l.italic, l.underline);
    cible.setTextColour(l.colour);
    cible.setCurrentPosition(l.left, l.top);
    cible.writeText(labelShownText(l.font, l.texte));
}

bool drawFigure(PlotState& s, Host& host, DefinitionList& liste, Surface& cible,
                   const Figure& f, std::vector<int>* sautes, QString* err, PointCache* cache)
{
    const auto echec = [&](const QString& m) {
        if (err)
            *err = m;
        return false;
    };
    if (s.traceRunning)
        return echec(QStringLiteral("Un tracé est déjà en cours."));
    applyFigure(s, f);
    s.CouleurFond = s.FondBlanc ? couleurs::White : couleurs::Black;
    s.CouleurRepere = s.AxesVisibles ? complement(s.CouleurFond) : s.CouleurFond;
    s.DejaTrace.assign(s.DejaTrace.size(), 0);

    const bool trace = inLayers(s, host, cible, [&](Surface& lot) {
        for (int r = 1; r <= s.NbRangs; ++r) {
            const double fiche = s.MemCourbes[size_t(r)][MemCol::Number];
            if (fiche < 1 || fiche > liste.NbFiches()) {
                if (sautes)
                    sautes->push_back(r);
                continue;
            }
            double numero = fiche;
            QString raison;
            const IssueTrace issue
                = tracecourbe(s, host, liste, numero, 1, 0, r, lot, &raison, cache);
            if (issue == IssueTrace::Interrupted)
                return echec(QStringLiteral("Tracé interrompu."));
        }
        return true;
    });
    if (!trace)
        return false;
    for (const FigureLabel& l : f.labels)
        drawLabel(cible, l);
    cible.flush();
    return true;
}

} // namespace kal
