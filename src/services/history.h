#pragma once
// Undo and redo for the session: a stack of steps over the plot state, the
// definition list and the window's redraw. Each step records how to undo
// itself and how to do itself again:
//   - a change of the settings (frame and viewpoint: zooms, magnifier, pan,
//     wheel, rotation steps, a full turn, a roll, Reset, the basic frame;
//     the colours; a store of the parameters dialog, with the parameters
//     file it wrote; "Efface Ecran", with the curve memory it cleared);
//   - one record written to the list (a new one is taken back, an
//     overwritten one gets its former bytes back);
//   - the whole list replaced (the compaction), with the curve memory whose
//     record numbers followed it.
// Steps that change files check first that the files are still what the
// step left them; when they are not (changed on disk meanwhile, the list
// open for reading only), the step is refused with a French message and
// nothing changes. Every applied step redraws the picture from the curve
// memory.
//
// The window calls note() where it applies a view (its redraw) and at the
// few places that change a setting without redrawing; gestures and
// animations in progress (a drag, a full turn, a roll) make one step from
// their first redraw to their end. The history is bounded: 200 steps and
// 64 MiB, the oldest dropped first. A new step empties the redo side.

#include "services/windowservices.h"
#include "plot/plotstate.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

namespace kal {

struct FicheEcrite;

// The settings a step puts back: the value of every field of the table of
// fields (plot/plotfields.h), in its order. Compared bit by bit, so that a
// step undone gives exactly the values it started from.
struct Reglages {
    std::vector<double> values;

    static Reglages de(const PlotState& s);
    void remet(PlotState& s) const;
    bool memes(const Reglages& o) const;
    // What kind of change leads from a to b, as the captions name it.
    static QString nature(const Reglages& a, const Reglages& b);
    // Bytes the values take.
    std::size_t taille() const { return values.size() * sizeof(double); }
    // The value of the field of that name.
    double value(std::string_view name) const;
};

// The curve memory: the rows, their count and the traced flags.
struct Memoire {
    std::vector<MemRow> MemCourbes;
    std::int16_t NbRangs = 0;
    std::vector<std::uint8_t> DejaTrace;

    static Memoire de(const PlotState& s);
    void remet(PlotState& s) const;
    bool operator==(const Memoire&) const = default;
    std::size_t taille() const;
};

// The user's labels on the drawing.
using Etiquettes = std::vector<FigureLabel>;

// What a step acts on.
struct Cible {
    PlotState& st;
    DefinitionList& liste;
    std::function<void(const Etiquettes&)> remetEtiquettes;
};

// One step of the history.
class Commande {
public:
    virtual ~Commande() = default;
    // "le zoom", "l'enregistrement de la fiche 4"...
    QString libelle;
    // Bytes of memory the step holds.
    virtual std::size_t taille() const = 0;
    // Undoes (annuler) or does again the step. Everything is checked before
    // anything changes: false with the French reason, nothing changed.
    virtual bool applique(bool annuler, Cible& c, QString* err) = 0;
};

class History : public QObject, public WindowFeature {
    Q_OBJECT
public:
    static constexpr int PasMax = 200;
    static constexpr std::size_t OctetsMax = std::size_t(64) << 20;

    // geste: the caption of the drag or animation in progress, empty when
    // none. rafraichit: after a step is applied, the window shows the state
    // again (menus, readouts, background, the picture from the curve memory).
    History(WindowServices& fenetre, std::function<QString()> geste,
            std::function<void()> rafraichit);
    // Before a step is applied: the animations in progress stop.
    void setArret(std::function<void()> arret) { arret_ = std::move(arret); }
    // How the labels on the drawing are read and put back (steps that clear
    // the drawing keep them).
    void setEtiquettes(std::function<Etiquettes()> lit,
                       std::function<void(const Etiquettes&)> remet)
    {
        litEtiquettes_ = std::move(lit);
        remetEtiquettes_ = std::move(remet);
    }
    ~History() override;

    // The settings may have changed: when they did since the last step, a
    // step is recorded, named libelle (or after the kind of change, or the
    // gesture in progress). Ignored inside an explicit step and while a step
    // is applied.
    void note(const QString& libelle = {});
    // The name of the next step note records (for changes that redraw
    // through the window's common redraw).
    void nomme(const QString& libelle);
    // The drag or animation in progress has ended (mouse released, turn
    // stopped): its step is closed.
    void finGeste();

    // An explicit step: what it may change is taken as it is now; termine
    // records the step (when anything changed). Steps do not nest: an inner
    // one is part of the outer one.
    struct Portee {
        bool memoire = false;
        QString fichierParametres; // full path of the parameters file it writes
        bool liste = false;        // the whole list may be replaced
        bool etiquettes = false;   // the labels on the drawing too
    };
    class Etape {
    public:
        Etape(History* h, const Portee& p);
        ~Etape();
        Etape(const Etape&) = delete;
        Etape& operator=(const Etape&) = delete;
        void termine(const QString& libelle);

    private:
        History* h_;
        bool propre_ = false;
    };

    bool peutAnnuler() const;
    bool peutRetablir() const;
    // Caption of the commands: "Annuler le zoom", "Rétablir" when empty.
    QString texteAnnuler() const;
    QString texteRetablir() const;
    // Applies the last step back (forward); false when there is none or it
    // was refused (the reason told by a message).
    bool annule();
    bool retablit();
    // Forgets every step (a new list, a new mode).
    void vide();
    int nbAnnulables() const { return int(faits_.size()); }
    int nbRetablissables() const { return int(defaits_.size()); }
    std::size_t octets() const { return octets_; }
    // The bounds (the tests make them small).
    void setBornes(int pas, std::size_t octets);

    // The list's record writes (the list file layer calls this).
    void ficheEcrite(const FicheEcrite& f);

signals:
    // The steps changed, or a step was applied (dialogs refresh their list).
    void change();
    void applique();

private:
    void pousse(std::unique_ptr<Commande> c);
    void borne();
    void recompte();
    void fermeGroupe();
    void majActions();
    bool deplace(bool annuler);
    void commence(const Portee& p);
    void termine(const QString& libelle);
    void abandonne();

    WindowServices& fenetre_;
    std::function<QString()> geste_;
    std::function<void()> rafraichit_;
    std::function<void()> arret_;
    std::function<Etiquettes()> litEtiquettes_;
    std::function<void(const Etiquettes&)> remetEtiquettes_;
    std::deque<std::unique_ptr<Commande>> faits_, defaits_;
    std::size_t octets_ = 0;
    int pasMax_ = PasMax;
    std::size_t octetsMax_ = OctetsMax;

    Reglages connus_;      // the settings the last step (or the start) left
    QString prochain_;     // name of the next step
    bool applique_ = false;

    // A gesture in progress: its caption and the settings it started from.
    std::optional<QString> groupe_;
    Reglages debutGroupe_;

    // An explicit step in progress.
    struct Ouverte;
    std::unique_ptr<Ouverte> ouverte_;
};

} // namespace kal
