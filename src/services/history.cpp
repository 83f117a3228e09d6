#include "services/history.h"

#include "definitions/listfile.h"
#include "definitions/safefile.h"
#include "plot/plotfields.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace kal {

// ---------------------------------------------------------------------------
// Settings and curve memory

Reglages Reglages::de(const PlotState& s)
{
    Reglages r;
    r.values.reserve(plotFields().size());
    for (const PlotField& f : plotFields())
        r.values.push_back(f.value(s));
    return r;
}

void Reglages::remet(PlotState& s) const
{
    const std::span<const PlotField> champs = plotFields();
    for (std::size_t i = 0; i < values.size() && i < champs.size(); ++i)
        champs[i].restore(s, values[i]);
}

bool Reglages::memes(const Reglages& o) const
{
    return values.size() == o.values.size()
           && (values.empty()
               || std::memcmp(values.data(), o.values.data(), values.size() * sizeof(double)) == 0);
}

double Reglages::value(std::string_view name) const
{
    return values[std::size_t(plotField(name) - plotFields().data())];
}

QString Reglages::nature(const Reglages& a, const Reglages& b)
{
    const auto meme = [](double u, double v) { return std::memcmp(&u, &v, sizeof u) == 0; };
    const auto memes = [&](std::initializer_list<const char*> noms) {
        for (const char* n : noms)
            if (!meme(a.value(n), b.value(n)))
                return false;
        return true;
    };
    const bool cadre = !memes({"Xmin", "Xmax", "Ymin", "Ymax", "Zmin", "Zmax"});
    if (cadre) {
        // The same extent on every axis: the frame was moved, not scaled.
        const auto etendue = [](const Reglages& r, const char* min, const char* max) {
            return r.value(max) - r.value(min);
        };
        const bool etendues = meme(etendue(a, "Xmin", "Xmax"), etendue(b, "Xmin", "Xmax"))
                              && meme(etendue(a, "Ymin", "Ymax"), etendue(b, "Ymin", "Ymax"))
                              && meme(etendue(a, "Zmin", "Zmax"), etendue(b, "Zmin", "Zmax"));
        return etendues ? QStringLiteral("le déplacement du repère") : QStringLiteral("le zoom");
    }
    const bool vue = !memes({"Xviseur", "Yviseur", "Zviseur", "Xdirection", "Ydirection",
                             "Zdirection", "Rotadir"});
    if (vue) {
        // In space the zoom brings the eye nearer or takes it away along
        // its line of sight; a rotation keeps its distance.
        const auto distance = [](const Reglages& r) {
            const double x = r.value("Xviseur"), y = r.value("Yviseur"), z = r.value("Zviseur");
            return std::sqrt(x * x + y * y + z * z);
        };
        const double da = distance(a), db = distance(b);
        if (std::fabs(da - db) > 1e-4 * std::max(da, db))
            return QStringLiteral("le zoom");
        return QStringLiteral("la rotation");
    }
    return QStringLiteral("le changement des réglages");
}

Memoire Memoire::de(const PlotState& s)
{
    return {s.MemCourbes, s.NbRangs, s.DejaTrace};
}

void Memoire::remet(PlotState& s) const
{
    s.MemCourbes = MemCourbes;
    s.NbRangs = NbRangs;
    s.DejaTrace = DejaTrace;
}

std::size_t Memoire::taille() const
{
    return MemCourbes.size() * sizeof(MemRow) + DejaTrace.size();
}

namespace {

// The bytes of a file (a list at most as long as a list may be), nothing
// when it is missing.
std::optional<QByteArray> contenuFichier(const QString& path)
{
    if (!QFileInfo::exists(path))
        return std::nullopt;
    return readRegularFile(path, qint64(MaxFiches) * RecordSize + RecordSize)
        .value_or(QByteArray());
}

QString nomDe(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

// The list as a step expects it: open, on that path, writable.
bool listeUtilisable(Cible& c, const QString& path, QString* err)
{
    if (c.liste.path() != path || !c.liste.isOpen()) {
        *err = QStringLiteral("La liste %1 n'est plus la liste ouverte.").arg(nomDe(path));
        return false;
    }
    if (c.liste.readOnly()) {
        *err = c.liste.readOnlyReason();
        return false;
    }
    return true;
}

QString changeeSurDisque(const QString& path)
{
    return QStringLiteral("La liste %1 a changé sur le disque depuis.").arg(nomDe(path));
}

// Settings, with the curve memory and the parameters file when the step
// changed them.
class CommandeReglages : public Commande {
public:
    Reglages avant, apres;
    std::optional<Memoire> memAvant, memApres;
    QString fichier;
    std::optional<QByteArray> fichierAvant, fichierApres;
    std::optional<Etiquettes> etiquettesAvant, etiquettesApres;

    std::size_t taille() const override
    {
        std::size_t t = sizeof(*this) + std::size_t(libelle.size()) * 2 + avant.taille()
                        + apres.taille();
        if (memAvant)
            t += memAvant->taille() + memApres->taille();
        if (fichierAvant)
            t += std::size_t(fichierAvant->size());
        if (fichierApres)
            t += std::size_t(fichierApres->size());
        if (etiquettesAvant)
            for (const Etiquettes* e : {&*etiquettesAvant, &*etiquettesApres})
                for (const FigureLabel& l : *e)
                    t += sizeof l + std::size_t(l.texte.size() + l.font.size()) * 2;
        return t;
    }

    bool applique(bool annuler, Cible& c, QString* err) override
    {
        if (!fichier.isEmpty()) {
            const std::optional<QByteArray>& attendu = annuler ? fichierApres : fichierAvant;
            const std::optional<QByteArray>& voulu = annuler ? fichierAvant : fichierApres;
            if (contenuFichier(fichier) != attendu) {
                *err = QStringLiteral("Le fichier %1 a changé sur le disque depuis.")
                           .arg(nomDe(fichier));
                return false;
            }
            QString why;
            if (voulu) {
                if (!writeFileAtomically(fichier, *voulu, &why)) {
                    *err = why;
                    return false;
                }
            } else if (!QFile::remove(fichier)) {
                *err = QStringLiteral("Le fichier %1 n'a pas pu être supprimé.").arg(nomDe(fichier));
                return false;
            }
        }
        (annuler ? avant : apres).remet(c.st);
        if (memAvant)
            (annuler ? *memAvant : *memApres).remet(c.st);
        if (etiquettesAvant && c.remetEtiquettes)
            c.remetEtiquettes(annuler ? *etiquettesAvant : *etiquettesApres);
        return true;
    }
};

// One record written to the list.
class CommandeFiche : public Commande {
public:
    QString path;
    std::int32_t n = 0;
    QByteArray avant; // empty: the record was appended
    QByteArray apres;
    ContenuListe attendu; // the list as the step left it

    std::size_t taille() const override
    {
        return sizeof(*this) + std::size_t(avant.size() + apres.size() + attendu.empreinte.size());
    }

    bool applique(bool annuler, Cible& c, QString* err) override
    {
        if (!listeUtilisable(c, path, err))
            return false;
        if (ContenuListe::de(path) != attendu) {
            *err = changeeSurDisque(path);
            return false;
        }
        bool ok = false;
        if (annuler && avant.isEmpty()) {
            ok = c.liste.retireDerniere(n, err);
        } else {
            const std::optional<ListRecord> r = ListRecord::fromBytes(annuler ? avant : apres);
            if (!r) {
                *err = QStringLiteral("La fiche %1 gardée en mémoire est incomplète.").arg(n);
                return false;
            }
            const ListRecord garde = c.liste.record;
            c.liste.record = *r;
            ok = c.liste.ecritfiche(n, err);
            c.liste.record = garde;
        }
        if (ok)
            attendu = ContenuListe::de(path);
        return ok;
    }
};

// The whole list replaced, with the curve memory that follows its numbers.
class CommandeListe : public Commande {
public:
    QString path;
    QByteArray avant, apres;
    Memoire memAvant, memApres;

    std::size_t taille() const override
    {
        return sizeof(*this) + std::size_t(avant.size() + apres.size()) + memAvant.taille()
               + memApres.taille();
    }

    bool applique(bool annuler, Cible& c, QString* err) override
    {
        if (!listeUtilisable(c, path, err))
            return false;
        if (contenuFichier(path) != (annuler ? apres : avant)) {
            *err = changeeSurDisque(path);
            return false;
        }
        if (!c.liste.remplace(annuler ? avant : apres, err))
            return false;
        (annuler ? memAvant : memApres).remet(c.st);
        return true;
    }
};

} // namespace

// ---------------------------------------------------------------------------
// The stack

struct History::Ouverte {
    Portee portee;
    Reglages reglages;
    Memoire memoire;
    std::optional<QByteArray> fichier;
    std::optional<QByteArray> liste;
    QString cheminListe;
    Etiquettes etiquettes;
};

History::History(WindowServices& fenetre, std::function<QString()> geste,
                 std::function<void()> rafraichit)
    : fenetre_(fenetre), geste_(std::move(geste)), rafraichit_(std::move(rafraichit)),
      connus_(Reglages::de(fenetre.state()))
{
    fenetre_.setCommand(QStringLiteral("mnuannule"), [this] { annule(); });
    fenetre_.setCommand(QStringLiteral("mnuretablit"), [this] { retablit(); });
    fenetre_.liste().setSurEcriture([this](const FicheEcrite& f) { ficheEcrite(f); });
    majActions();
}

History::~History()
{
    fenetre_.liste().setSurEcriture({});
}

void History::setBornes(int pas, std::size_t octets)
{
    pasMax_ = std::max(1, pas);
    octetsMax_ = octets;
    borne();
    majActions();
}

void History::vide()
{
    faits_.clear();
    defaits_.clear();
    octets_ = 0;
    groupe_.reset();
    prochain_.clear();
    connus_ = Reglages::de(fenetre_.state());
    majActions();
}

void History::nomme(const QString& libelle)
{
    prochain_ = libelle;
}

void History::note(const QString& libelle)
{
    if (applique_ || ouverte_)
        return;
    const Reglages maintenant = Reglages::de(fenetre_.state());
    const QString geste = geste_ ? geste_() : QString();
    if (!geste.isEmpty()) {
        // A drag or an animation: one step from its start to its end.
        if (groupe_ && *groupe_ != geste)
            fermeGroupe();
        if (!groupe_) {
            if (maintenant.memes(connus_))
                return;
            groupe_ = geste;
            debutGroupe_ = connus_;
            // The redo side goes as soon as the picture moves.
            defaits_.clear();
            recompte();
        }
        connus_ = maintenant;
        majActions();
        return;
    }
    if (groupe_) {
        // The gesture's last redraw (a pan's release, a turn's return to
        // where it started) belongs to it.
        connus_ = maintenant;
        fermeGroupe();
        return;
    }
    if (maintenant.memes(connus_)) {
        prochain_.clear();
        return;
    }
    auto c = std::make_unique<CommandeReglages>();
    c->avant = connus_;
    c->apres = maintenant;
    c->libelle = !libelle.isEmpty()     ? libelle
                 : !prochain_.isEmpty() ? prochain_
                                        : Reglages::nature(connus_, maintenant);
    prochain_.clear();
    connus_ = maintenant;
    pousse(std::move(c));
}

void History::finGeste()
{
    if (groupe_ && (!geste_ || geste_().isEmpty())) {
        connus_ = Reglages::de(fenetre_.state());
        fermeGroupe();
    }
}

void History::fermeGroupe()
{
    if (!groupe_)
        return;
    const QString libelle = *groupe_;
    groupe_.reset();
    if (debutGroupe_.memes(connus_)) {
        // A full turn or a roll that came back where it started changed
        // nothing worth a step.
        majActions();
        return;
    }
    auto c = std::make_unique<CommandeReglages>();
    c->avant = debutGroupe_;
    c->apres = connus_;
    c->libelle = libelle;
    pousse(std::move(c));
}

void History::pousse(std::unique_ptr<Commande> c)
{
    defaits_.clear();
    faits_.push_back(std::move(c));
    recompte();
    borne();
    majActions();
}

void History::recompte()
{
    octets_ = 0;
    for (const auto& f : faits_)
        octets_ += f->taille();
    for (const auto& f : defaits_)
        octets_ += f->taille();
}

void History::borne()
{
    while (!faits_.empty() && (int(faits_.size()) > pasMax_ || octets_ > octetsMax_)) {
        octets_ -= std::min(octets_, faits_.front()->taille());
        faits_.pop_front();
    }
    while (!defaits_.empty() && octets_ > octetsMax_) {
        octets_ -= std::min(octets_, defaits_.front()->taille());
        defaits_.pop_front();
    }
}

void History::ficheEcrite(const FicheEcrite& f)
{
    if (applique_ || ouverte_)
        return;
    // A setting changed without a step of its own gets it first.
    note();
    fermeGroupe();
    auto c = std::make_unique<CommandeFiche>();
    c->path = f.path;
    c->n = f.n;
    c->avant = f.avant;
    c->apres = f.apres;
    c->attendu = ContenuListe::de(f.path);
    c->libelle = QStringLiteral("l'enregistrement de la fiche %1").arg(f.n);
    pousse(std::move(c));
}

// --- explicit steps --------------------------------------------------------

History::Etape::Etape(History* h, const Portee& p) : h_(h)
{
    if (h_ && !h_->ouverte_ && !h_->applique_) {
        h_->commence(p);
        propre_ = true;
    }
}

History::Etape::~Etape()
{
    if (propre_)
        h_->abandonne();
}

void History::Etape::termine(const QString& libelle)
{
    if (propre_) {
        propre_ = false;
        h_->termine(libelle);
    }
}

void History::commence(const Portee& p)
{
    // What changed before (a gesture, a setting) is a step of its own.
    note();
    finGeste();
    fermeGroupe();
    auto o = std::make_unique<Ouverte>();
    o->portee = p;
    PlotState& s = fenetre_.state();
    o->reglages = Reglages::de(s);
    if (p.memoire || p.liste)
        o->memoire = Memoire::de(s);
    if (!p.fichierParametres.isEmpty())
        o->fichier = contenuFichier(p.fichierParametres);
    if (p.etiquettes && litEtiquettes_)
        o->etiquettes = litEtiquettes_();
    if (p.liste) {
        o->cheminListe = fenetre_.liste().path();
        // A list too large for the history is not read: its step could not
        // be kept anyway.
        if (QFileInfo(o->cheminListe).size() <= qint64(octetsMax_ / 2))
            o->liste = contenuFichier(o->cheminListe);
    }
    ouverte_ = std::move(o);
}

void History::abandonne()
{
    ouverte_.reset();
    connus_ = Reglages::de(fenetre_.state());
}

void History::termine(const QString& libelle)
{
    if (!ouverte_)
        return;
    const std::unique_ptr<Ouverte> o = std::move(ouverte_);
    PlotState& s = fenetre_.state();
    const Reglages apres = Reglages::de(s);
    connus_ = apres;
    prochain_.clear();
    if (o->portee.liste) {
        std::optional<QByteArray> maintenant = contenuFichier(o->cheminListe);
        if (!o->liste || !maintenant || *maintenant == *o->liste)
            return;
        auto c = std::make_unique<CommandeListe>();
        c->path = o->cheminListe;
        c->avant = *o->liste;
        c->apres = *maintenant;
        c->memAvant = o->memoire;
        c->memApres = Memoire::de(s);
        c->libelle = libelle;
        pousse(std::move(c));
        return;
    }
    auto c = std::make_unique<CommandeReglages>();
    c->avant = o->reglages;
    c->apres = apres;
    bool change = !apres.memes(o->reglages);
    if (o->portee.memoire) {
        Memoire m = Memoire::de(s);
        if (!(m == o->memoire)) {
            c->memAvant = o->memoire;
            c->memApres = std::move(m);
            change = true;
        }
    }
    if (o->portee.etiquettes && litEtiquettes_) {
        Etiquettes e = litEtiquettes_();
        if (!o->etiquettes.empty() || !e.empty()) {
            c->etiquettesAvant = o->etiquettes;
            c->etiquettesApres = std::move(e);
            change = true;
        }
    }
    if (!o->portee.fichierParametres.isEmpty()) {
        std::optional<QByteArray> f = contenuFichier(o->portee.fichierParametres);
        if (f != o->fichier) {
            c->fichier = o->portee.fichierParametres;
            c->fichierAvant = o->fichier;
            c->fichierApres = std::move(f);
            change = true;
        }
    }
    if (!change)
        return;
    c->libelle = libelle;
    pousse(std::move(c));
}

// --- undo and redo ---------------------------------------------------------

bool History::peutAnnuler() const
{
    return !faits_.empty() || groupe_.has_value();
}

bool History::peutRetablir() const
{
    return !defaits_.empty() && !groupe_;
}

QString History::texteAnnuler() const
{
    if (groupe_)
        return QStringLiteral("Annuler ") + *groupe_;
    return faits_.empty() ? QStringLiteral("Annuler")
                          : QStringLiteral("Annuler ") + faits_.back()->libelle;
}

QString History::texteRetablir() const
{
    return defaits_.empty() || groupe_ ? QStringLiteral("Rétablir")
                                       : QStringLiteral("Rétablir ") + defaits_.back()->libelle;
}

bool History::annule()
{
    return deplace(true);
}

bool History::retablit()
{
    return deplace(false);
}

bool History::deplace(bool annuler)
{
    if (fenetre_.occupe() || applique_ || ouverte_)
        return false;
    // What is pending becomes a step first: a stopped gesture, a setting
    // changed without a redraw.
    if (arret_)
        arret_();
    finGeste();
    fermeGroupe();
    note();
    auto& depuis = annuler ? faits_ : defaits_;
    auto& vers = annuler ? defaits_ : faits_;
    if (depuis.empty())
        return false;
    Commande& c = *depuis.back();
    Cible cible{fenetre_.state(), fenetre_.liste(), remetEtiquettes_};
    QString err;
    applique_ = true;
    const bool ok = c.applique(annuler, cible, &err);
    if (ok && rafraichit_)
        rafraichit_();
    applique_ = false;
    if (!ok) {
        fenetre_.host().message((annuler ? QStringLiteral("Impossible d'annuler %1 : %2")
                                         : QStringLiteral("Impossible de rétablir %1 : %2"))
                                    .arg(c.libelle, err)
                                + QStringLiteral("\nRien n'a été changé."));
        majActions();
        return false;
    }
    connus_ = Reglages::de(fenetre_.state());
    vers.push_back(std::move(depuis.back()));
    depuis.pop_back();
    recompte();
    majActions();
    emit applique();
    return true;
}

void History::majActions()
{
    if (QAction* a = fenetre_.action(QStringLiteral("mnuannule"))) {
        a->setText(texteAnnuler());
        a->setEnabled(peutAnnuler());
    }
    if (QAction* a = fenetre_.action(QStringLiteral("mnuretablit"))) {
        a->setText(texteRetablir());
        a->setEnabled(peutRetablir());
    }
    emit change();
}

} // namespace kal
