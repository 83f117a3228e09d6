#include "plot/render.h"

#include "definitions/listfile.h"
#include "plot/axes.h"
#include "plot/batchingsurface.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/layeredsurface.h"
#include "plot/tracedriver.h"

namespace kal {

bool dessineTout(PlotState& s, Host& host, DefinitionList& liste, Surface& cible,
                 const std::vector<std::int32_t>& fiches, QString* err)
{
    const auto echec = [&](const QString& m) {
        if (err)
            *err = m;
        return false;
    };
    if (s.TraceEnCours)
        return echec(QStringLiteral("Un tracé est déjà en cours."));

    // The axes over the curves (when shown); no drawing in the background
    // colour.
    AxesOnTopSurface dessus(cible);
    dessus.setShown(s.AxesVisibles != 0);
    ContrastSurface visible(dessus, s.CouleurFond);
    BatchingSurface lot(visible);
    Surface* ancien = s.Support;
    s.Support = &lot;
    struct Rend {
        PlotState& s;
        Surface* ancien;
        BatchingSurface& lot;
        AxesOnTopSurface& dessus;
        ~Rend()
        {
            lot.flush();
            dessus.finish();
            s.Support = ancien;
        }
    } rend{s, ancien, lot, dessus};

    lot.setBackgroundColour(s.CouleurFond);
    lot.clear();
    reperevue(s);
    repere(s, host, lot);

    for (const std::int32_t fiche : fiches) {
        if (fiche < 1 || fiche > liste.NbFiches())
            return echec(QStringLiteral("La fiche %1 n'existe pas : la liste en compte %2.")
                             .arg(fiche)
                             .arg(liste.NbFiches()));
        double numero = fiche;
        QString raison;
        const IssueTrace issue
            = tracecourbe(s, host, liste, numero, 0, 0, s.NbRangs + 1, lot, &raison);
        if (issue == IssueTrace::Refuse)
            return echec(raison);
        if (issue == IssueTrace::Interrompu)
            return echec(QStringLiteral("Tracé interrompu."));
        if (issue == IssueTrace::Ignore)
            return echec(QStringLiteral("La fiche %1 n'a pas pu être tracée.").arg(fiche));
    }
    return true;
}

} // namespace kal
