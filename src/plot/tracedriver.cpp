#include "plot/tracedriver.h"

#include "definitions/listfile.h"
#include "formula/formula.h"
#include "plot/axes.h"
#include "plot/format.h"
#include "plot/host.h"
#include "plot/objects.h"
#include "plot/plotters.h"

#include <QLocale>

#include <cmath>
#include <limits>
#include <optional>

namespace kal {

bool parentheses(const QString& formule)
{
    return formule.count(QLatin1Char('(')) == formule.count(QLatin1Char(')'));
}

bool decoupe(std::int16_t code, const QString& texte, bool espace, QString& f1, QString& f2,
             QString& f3)
{
    f1.clear();
    f2.clear();
    f3.clear();
    const QString sep = QStringLiteral("][");
    if (code < 0)
        return false;

    if (code == 0) {
        f1 = nettoie(texte, code);
        return true;
    }

    if (code <= 4) {
        const qsizetype p = texte.indexOf(sep);
        if (p < 0)
            return false;
        const qsizetype q = texte.indexOf(sep, p + 2);
        if (espace) {
            if (q < 0)
                return false;
            f1 = texte.left(p);
            f2 = texte.mid(p + 2, q - p - 2);
            f3 = texte.mid(q + 2);
        } else {
            // In the plane the z formula, when present, is left out.
            f1 = texte.left(p);
            f2 = q < 0 ? texte.mid(p + 2) : texte.mid(p + 2, q - p - 2);
        }
        f1 = nettoie(f1, code);
        f2 = nettoie(f2, code);
        f3 = nettoie(f3, code);
        return true;
    }

    if (code <= 13) {
        const QString t = texte.trimmed();
        const qsizetype a = t.lastIndexOf(QStringLiteral(":["));
        if (a < 0 || !t.endsWith(QLatin1Char(']')))
            return false;
        const qsizetype debut = a + 2;
        const qsizetype dernier = t.size() - 1; // the closing "]"
        if (dernier < debut)
            return false;
        const qsizetype b = t.indexOf(sep, debut);
        const qsizetype c = b < 0 ? -1 : t.indexOf(sep, b + 2);
        const bool deuxChamps = code == 5 || code == 6 || code == 8;
        if (deuxChamps && b < 0)
            return false;
        if (code == 6 && c < 0)
            return false;
        const qsizetype fin1 = b < 0 ? dernier : b;
        f1 = t.mid(debut, fin1 - debut);
        if (deuxChamps) {
            const qsizetype fin2 = c < 0 ? dernier : c;
            f2 = t.mid(b + 2, fin2 - (b + 2));
        }
        if (code == 6)
            f3 = t.mid(c + 2, dernier - (c + 2));
        f1 = nettoie(f1, code);
        f2 = nettoie(f2, code);
        f3 = nettoie(f3, code);
        return true;
    }

    const qsizetype p = texte.indexOf(QLatin1Char('<'));
    if (p < 0)
        return false;
    const qsizetype q = texte.indexOf(QLatin1Char('<'), p + 1);
    if (q < 0)
        return false;
    f1 = nettoie(texte.left(p), code);
    f2 = nettoie(texte.mid(p + 1, q - p - 1), code);
    f3 = nettoie(texte.mid(q + 1), code);
    return true;
}

MemRow reglagesCourants(const PlotState& s, double numero)
{
    MemRow r{};
    r[1] = numero;
    r[2] = s.CouleurTrace;
    r[3] = s.CouleurProjOx;
    r[4] = s.CouleurProjOy;
    r[5] = s.CouleurProjOz;
    r[6] = s.CouleurProjXOy;
    r[7] = s.CouleurProjXOz;
    r[8] = s.CouleurProjYOz;
    r[9] = s.Tmin;
    r[10] = s.Tmax;
    r[11] = s.PasT;
    r[12] = s.Amin;
    r[13] = s.Amax;
    r[14] = s.PasA;
    r[15] = s.OrdreBoucles;
    r[16] = s.TraceContinu;
    r[17] = s.ProjXOy;
    r[18] = s.ProjXOz;
    r[19] = s.ProjYOz;
    r[20] = s.ProjOx;
    r[21] = s.ProjOy;
    r[22] = s.ProjOz;
    r[23] = s.AvecRayon;
    r[24] = s.NbrCalX;
    r[25] = s.NbrCalY;
    r[26] = s.NbrCalZ;
    r[27] = s.CouleurTang;
    r[28] = s.CouleurRayon;
    r[29] = s.Pause;
    r[30] = s.RepereOrthonorme;
    r[31] = s.Moirure ? -1 : 0; // a boolean True is stored as -1
    return r;
}

namespace {

// An integer setting from a row: a value that is not a whole number of the
// setting's range (a damaged figure) keeps the current one.
template <typename T>
void entier(T& champ, double v, double lo, double hi)
{
    if (std::isfinite(v) && v >= lo && v <= hi)
        champ = T(std::llround(v));
}

void couleur(Colour& champ, double v)
{
    entier(champ, v, 0, 16777215);
}

void drapeau(Flag& champ, double v)
{
    entier(champ, v, std::numeric_limits<Flag>::min(), std::numeric_limits<Flag>::max());
}

QString chiffres(double v, const char* motif)
{
    return formatNombre(v, QString::fromLatin1(motif), QLocale::c());
}

} // namespace

void appliqueReglages(PlotState& s, const MemRow& r)
{
    couleur(s.CouleurTrace, r[2]);
    couleur(s.CouleurProjOx, r[3]);
    couleur(s.CouleurProjOy, r[4]);
    couleur(s.CouleurProjOz, r[5]);
    couleur(s.CouleurProjXOy, r[6]);
    couleur(s.CouleurProjXOz, r[7]);
    couleur(s.CouleurProjYOz, r[8]);
    s.Tmin = r[9];
    s.Tmax = r[10];
    s.PasT = r[11];
    s.Amin = r[12];
    s.Amax = r[13];
    s.PasA = r[14];
    entier(s.OrdreBoucles, r[15], 0, 3);
    drapeau(s.TraceContinu, r[16]);
    drapeau(s.ProjXOy, r[17]);
    drapeau(s.ProjXOz, r[18]);
    drapeau(s.ProjYOz, r[19]);
    drapeau(s.ProjOx, r[20]);
    drapeau(s.ProjOy, r[21]);
    drapeau(s.ProjOz, r[22]);
    drapeau(s.AvecRayon, r[23]);
    s.NbrCalX = r[24];
    s.NbrCalY = r[25];
    s.NbrCalZ = r[26];
    couleur(s.CouleurTang, r[27]);
    entier(s.CouleurRayon, r[28], 0, 16777215);
    entier(s.Pause, r[29], std::numeric_limits<std::int16_t>::min(),
           std::numeric_limits<std::int16_t>::max());
    drapeau(s.RepereOrthonorme, r[30]);
    s.Moirure = r[31] != 0;
}

void listetracees(PlotState& s, Host& host, DefinitionList& liste, int rafraichir)
{
    if (rafraichir == 0)
        return;
    host.tracedListClear();
    int n = 0;
    const std::int32_t nb = liste.NbFiches();
    for (std::int32_t i = 1; i <= nb; ++i) {
        if (std::size_t(i) >= s.DejaTrace.size() || s.DejaTrace[std::size_t(i)] != 1)
            continue;
        if (!liste.lisfiche(i))
            continue;
        ++n;
        host.tracedListAppend(chiffres(n, "000") + QLatin1Char(']') + chiffres(i, "0000")
                              + QLatin1Char('>') + liste.record.text);
    }
}

void aiguillage(TraceContext& c)
{
    const std::int16_t code = c.s.CodeCourbe;
    switch (code) {
    case 0: courbeyx(c); break;
    case 1: courbet(c); break;
    case 2: surfaceat(c); break;
    case 3: courbepolaire(c); break;
    case 4: surfacepolaire(c); break;
    case 5: droite(c); break;
    case 6: plan(0, c); break;
    case 7: plan(1, c); break;
    case 8: segment(c); break;
    case 9: point(c); break;
    default:
        if (code >= 10) {
            nuage(c);
            if (c.refus.isEmpty())
                c.host.beep();
        }
        break;
    }
}

namespace {

// Ends a trace however it ends: the settings of a re-trace given back, busy
// pointer and ticker off, the trace no longer in progress.
struct FinDeTrace {
    PlotState& s;
    Host& host;
    bool restaurer = false;
    MemRow sauves{};
    ~FinDeTrace()
    {
        if (restaurer)
            appliqueReglages(s, sauves);
        host.setBusy(false);
        host.setTicker(false);
        s.TraceEnCours = false;
    }
};

int nbVariables(std::int16_t code)
{
    if (code == 2 || code == 4)
        return 2;
    if (code >= 10)
        return 3;
    return 1;
}

} // namespace

IssueTrace tracecourbe(PlotState& s, Host& host, DefinitionList& liste, double& numero, int mode,
                       int rafraichir, int rang, Surface& support, QString* raison)
{
    if (s.TraceEnCours)
        return IssueTrace::Ignore;
    s.TraceEnCours = true;
    FinDeTrace fin{s, host};

    host.setBusy(true);
    s.TopsTrace = 0;
    host.setTicker(true);

    if (!(numero >= 1 && numero <= liste.NbFiches()))
        return IssueTrace::Ignore;
    if (rang < 1 || rang > std::numeric_limits<std::int16_t>::max())
        return IssueTrace::Ignore;
    const auto n = std::int32_t(std::llround(numero));

    if (std::size_t(n) >= s.DejaTrace.size())
        s.DejaTrace.resize(std::size_t(n) + 1, 0);
    s.RangCourant = std::int16_t(rang);
    if (rang > s.NbRangs)
        s.NbRangs = std::int16_t(rang);
    if (s.MemCourbes.size() < std::size_t(s.NbRangs) + 1)
        s.MemCourbes.resize(std::size_t(s.NbRangs) + 1, MemRow{});
    s.DejaTrace[std::size_t(n)] = 1;

    listetracees(s, host, liste, rafraichir);

    const auto refuse = [&](const QString& m) {
        host.message(m);
        if (raison)
            *raison = m;
        return IssueTrace::Refuse;
    };

    if (!liste.lisfiche(n))
        return refuse(QStringLiteral("La fiche %1 de la liste ne peut pas être lue.").arg(n));
    const ListRecord rec = liste.record;

    MemRow& rangee = s.MemCourbes[std::size_t(rang)];
    // A re-trace from a row that holds no definition takes the current settings.
    const bool rangeeVide = !(rangee[1] >= 1);
    if (mode == 0 || (mode == 1 && rangeeVide)) {
        rangee = reglagesCourants(s, numero);
    } else if (mode == 1) {
        fin.sauves = reglagesCourants(s, numero);
        fin.restaurer = true;
        appliqueReglages(s, rangee);
        numero = rangee[1];
    }
    if (mode == 0 || mode == 1) {
        s.CouleurCourante = s.CouleurTrace;
        s.CouleurObjet = s.CouleurTang;
        s.TraitProjOx = s.CouleurProjOx;
        s.TraitProjOy = s.CouleurProjOy;
        s.TraitProjOz = s.CouleurProjOz;
        s.TraitProjXOy = s.CouleurProjXOy;
        s.TraitProjXOz = s.CouleurProjXOz;
        s.TraitProjYOz = s.CouleurProjYOz;
        host.refreshRangesReadout();
    }

    const QString texte = rec.text.trimmed();
    host.tracedMenuEntry(rang, chiffres(rang, "00") + QLatin1Char('/') + chiffres(numero, "000 ")
                                   + nomcouleur(s.CouleurTrace) + texte);

    s.CodeCourbe = rec.code;
    const std::int16_t code = rec.code;
    QString f1, f2, f3;
    const bool separe = decoupe(code, rec.text, s.ModeEspace, f1, f2, f3);
    s.Formule1 = f1;
    s.Formule2 = f2;
    s.Formule3 = f3;

    if (code < 0)
        return refuse(QStringLiteral("La fiche %1 est d'un type inconnu (code %2) : elle ne peut "
                                     "pas être tracée.")
                          .arg(n)
                          .arg(code));
    if (!separe)
        return refuse(messageFormuleIncorrecte(
            texte, QStringLiteral("il manque un séparateur (\"][\", \":[\", \"]\" ou \"<\") "
                                  "dans la définition")));
    if (code == 0 && s.ModeEspace)
        return refuse(QStringLiteral("La courbe y = f(x) se trace dans le plan seulement : "
                                     "passez en mode plan pour la tracer."));
    if (!parentheses(f1) || !parentheses(f2) || !parentheses(f3))
        return refuse(messageFormuleIncorrecte(
            texte, QStringLiteral("il n'y a pas autant de \"(\" que de \")\"")));

    TraceContext ctx(s, host, support);
    ctx.texte = texte;
    const bool objet = code >= 5 && code <= 9;
    if (!objet) {
        const int nv = nbVariables(code);
        const QString* textes[3] = {&f1, &f2, &f3};
        Formula* cibles[3] = {&ctx.f.f1, &ctx.f.f2, &ctx.f.f3};
        for (int i = 0; i < 3; ++i) {
            if (textes[i]->isEmpty()) {
                *cibles[i] = Formula();
                continue;
            }
            FormulaError err;
            std::optional<Formula> f = Formula::compile(*textes[i], nv, &err);
            if (!f)
                return refuse(messageFormuleIncorrecte(texte, *textes[i] + QStringLiteral(" : ")
                                                                  + err.message()));
            *cibles[i] = std::move(*f);
        }
    }

    QString texteFin = rec.text;
    while (texteFin.endsWith(QLatin1Char(' ')))
        texteFin.chop(1);
    ctx.legende = QStringLiteral(" TRACE DE COURBES...") + texteFin + QLatin1Char('[')
                  + QString::number(numero, 'g', 15) + QLatin1Char(']');
    host.setCaption(ctx.legende);

    aiguillage(ctx);
    support.flush();

    s.TopsTrace = std::max(s.TopsTrace, ctx.dixiemes());
    if (!ctx.refus.isEmpty()) {
        host.setCaption(ctx.legende);
        return refuse(ctx.refus);
    }
    QString legende = ctx.legende + QStringLiteral("__") + formatNombre(s.TopsTrace, QStringLiteral("00.00"));
    if (ctx.annule)
        legende += QStringLiteral("  (tracé interrompu)");
    host.setCaption(legende);
    return ctx.annule ? IssueTrace::Interrompu : IssueTrace::Trace;
}

void retracer(PlotState& s, Host& host, DefinitionList& liste, int choix,
              const std::vector<std::int32_t>& selection)
{
    if (s.TraceEnCours || !s.Support)
        return;
    Surface& support = *s.Support;
    repere(s, host, support);
    if (choix == 0) {
        for (int r = 1; r <= s.NbRangs && std::size_t(r) < s.MemCourbes.size(); ++r) {
            double numero = s.MemCourbes[std::size_t(r)][1];
            if (!(numero >= 1))
                continue;
            if (tracecourbe(s, host, liste, numero, 1, 0, r, support) == IssueTrace::Interrompu)
                break;
        }
    } else if (choix == 1) {
        for (const std::int32_t fiche : selection) {
            int propre = 0;
            for (int r = s.NbRangs; r >= 1; --r) {
                if (std::size_t(r) < s.MemCourbes.size()
                    && std::llround(s.MemCourbes[std::size_t(r)][1]) == fiche) {
                    propre = r;
                    break;
                }
            }
            double numero = fiche;
            const IssueTrace issue = propre > 0
                ? tracecourbe(s, host, liste, numero, 1, 1, propre, support)
                : tracecourbe(s, host, liste, numero, 0, 1, s.NbRangs + 1, support);
            if (issue == IssueTrace::Interrompu)
                break;
        }
    }
}

} // namespace kal
