#pragma once
// What the definition dialogs (tipara, ticar, tinu, lipo) and the list
// windows (coli, licou, menage) share: the services they need of the main
// window, the live check of a typed field, the live preview, the base of a
// window that disables the main window while it is open, and the base of the
// dialogs where definitions are typed.

#include "dialogs/recordlist.h"
#include "plot/fieldcheck.h"
#include "plot/plotstate.h"
#include "plot/tracedriver.h"

#include <QImage>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <vector>

class QAbstractItemView;
class QBoxLayout;
class QFont;
class QLabel;
class QLineEdit;
class QMenuBar;
class QWindow;
class QTimer;

namespace kal {

class DefinitionList;
class Dialogues;
class History;
class Host;
class Surface;
class PointCache;
struct KindFacts;
enum class DefinitionDialog;

// The main window as the dialogs see it.
class FenetrePrincipale {
public:
    virtual ~FenetrePrincipale() = default;

    virtual PlotState& etat() = 0;
    // The open definition list (DossierCourbes + FichierListe).
    virtual DefinitionList& liste() = 0;
    // The services the trace driver calls back.
    virtual Host& hote() = 0;
    virtual Dialogues& dialogues() = 0;
    // The main window itself: disabled while a dialog is open, parent of the
    // message boxes.
    virtual QWidget* widget() = 0;
    // The main window's drawing surface.
    virtual Surface& dessin() = 0;
    // Shows what was drawn on the main window; in depth, where a new curve
    // takes its place among the others, draws the whole picture again.
    virtual void montreDessin() = 0;
    // The points the main window keeps of its traces, for tracecourbe.
    virtual PointCache* memoire() { return nullptr; }
    // Rebuilds "LE GRAPHE de".
    virtual void afmenu() = 0;
    // Removes the entries of "Déjà tracé" but its first one.
    virtual void videMenuTraces() = 0;
    // Brings the main window to the front with the focus.
    virtual void rendMain() = 0;
    // The main window's undo history, if it keeps one.
    virtual History* historique() { return nullptr; }
    // Runs a re-trace of curves already traced: the refusals it meets are
    // told once, quietly, at its end instead of one message box each.
    virtual void retraceEnSilence(const std::function<void()>& retrace) { retrace(); }
};

// Draws on cible the axes of the current mode and, when texte is a
// definition of kind code, its trace with the settings of s, through the
// same plotters as a trace of the list. s is a copy: the curve memory and
// every table of the caller stay as they were. The trace stops after about
// budgetMs milliseconds (coupe then tells so).
IssueTrace dessineApercu(PlotState s, std::int16_t code, const QString& texte, Surface& cible,
                         int budgetMs, QString* raison = nullptr, bool* coupe = nullptr);

// A formula, point or equation field with its verdict shown below it. The
// field keeps its control name; the verdict's label is named "Verif" + that
// name (VerifText2_0).
class ChampVerifie : public QObject {
    Q_OBJECT
public:
    ChampVerifie(QLineEdit* champ, QLabel* verdict, std::function<Verdict(const QString&)> regle,
                 QObject* parent);
    Verdict verdict() const;
    void reverifie();
    QLineEdit* champ() const { return champ_; }
    QLabel* etiquette() const { return label_; }
    void setRegle(std::function<Verdict(const QString&)> regle);

private:
    QLineEdit* champ_;
    QLabel* label_;
    std::function<Verdict(const QString&)> regle_;
};

// The live preview: a small picture of the definition being typed, redrawn
// about 150 ms after the last change. Named "Apercu".
class Apercu : public QWidget {
    Q_OBJECT
public:
    static constexpr int Largeur = 320;
    static constexpr int Hauteur = 240;
    static constexpr int Delai = 150;

    explicit Apercu(FenetrePrincipale& fenetre, QWidget* parent = nullptr);

    // What to draw: a kind and the text it would be stored with (empty
    // text: the axes alone). Restarts the delay.
    void demande(std::int16_t code, const QString& texte);
    // Draws now (the delay's end).
    void redessine();

    const QImage& image() const { return image_; }
    // How many times the picture was drawn.
    int dessins() const { return dessins_; }
    // Whether the last picture holds a trace (a right definition).
    bool trace() const { return trace_; }
    // Why the last picture holds no trace, or only the start of one, as the
    // trace tells it; empty when it was drawn, or when nothing was typed.
    // It is written over the picture and is its tooltip.
    const QString& raison() const { return raison_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    FenetrePrincipale& fenetre_;
    QTimer* minuterie_;
    QImage image_;
    std::int16_t code_ = -1;
    QString texte_;
    int dessins_ = 0;
    bool trace_ = false;
    bool coupe_ = false;
    QString raison_;
};

// A window that disables the main window while it is open and gives it
// back when it closes, whichever way (its own button, Escape or the window
// frame). Such a window is a transient child of the main window, so that
// the desktop keeps it above it, and a click on the disabled main window
// brings it forward. Deleted when closed.
class FenetreDialogue : public QWidget {
    Q_OBJECT
public:
    FenetreDialogue(FenetrePrincipale& fenetre, const QString& nom, const QString& titre,
                    bool desactiveMain = true);
    ~FenetreDialogue() override;

    // Disables the main window (when asked), shows this window in front,
    // the cursor in its first field. A window that disables the main window
    // offers the main window's "Annuler" and "Rétablir" itself (buttons
    // "Annuler" and "Retablir", last in the Tab order, and Ctrl+Z and
    // Ctrl+Maj+Z outside the typing fields, where these keys undo and redo
    // the typing).
    void ouvre();

    // Tells the main window to refresh "LE GRAPHE de" when the window closes.
    void setAfmenuALaFermeture(bool oui) { afmenu_ = oui; }

protected:
    void closeEvent(QCloseEvent* e) override;
    // Escape closes the window (a trace in progress takes it first).
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* o, QEvent* e) override;
    // The field the cursor goes to when the window opens; none by default.
    virtual QWidget* firstField() const { return nullptr; }
    // Puts the cursor in firstField, when there is one.
    void focusFirstField();
    // Whether the text of each field of checked may be stored: true when
    // every live check passed, or when the user agreed to store each field
    // whose check failed.
    bool accepteMalgreVerdicts(const QList<ChampVerifie*>& checked);
    FenetrePrincipale& fenetre() { return fenetre_; }
    PlotState& etat() { return fenetre_.etat(); }
    const PlotState& etat() const { return fenetre_.etat(); }
    void message(const QString& texte);
    bool question(const QString& texte);

    // Shows in a list the lines of the definition list (chargeliste), re-opened:
    // the title line first; each line keeps its record number (0 for the
    // title) as Qt::UserRole data. Makes the title line current, and selects
    // it when it can be selected.
    void chargeliste(RecordListView* liste, bool titleSelectable = true);
    // Stores (code, texte) as the record the list's selection designates
    // (a new one for the title line), then refills the list. The text must
    // have passed checkTextField. Failures are told; false then.
    bool enregistre(RecordListView* liste, std::int16_t code, const QString& texte);
    // The buttons and keys of "Annuler" and "Rétablir".
    void ajouteHistorique(History* h);
    // A step of the history was undone or redone: the window shows the list
    // again. By default every list of definitions it holds is refilled.
    virtual void listeChangee();

private:
    // Makes this window a transient child of the main window principale.
    void rattache(QWidget* principale);

    FenetrePrincipale& fenetre_;
    QPointer<QWindow> principale_;
    bool desactive_;
    bool afmenu_ = true;
    bool rendu_ = false;
    bool historique_ = false;
};

// The base of the dialogs where definitions are typed, one kind of a menu
// at a time (tipara, ticar, tinu): the kind chosen, its checked fields, the
// live preview and the list the definition is stored in. Each dialog builds
// its window with the helpers below, in the order its controls take the
// focus.
class DefinitionEditor : public FenetreDialogue {
    Q_OBJECT
public:
    // menu: the kinds the dialog offers, in menu order.
    DefinitionEditor(FenetrePrincipale& fenetre, DefinitionDialog menu, const QString& nom,
                     const QString& titre);

    // Menu item i: that kind, its captions and fields.
    virtual void choisit(int i) = 0;
    // The chosen kind's code, -1 before any.
    int code() const { return code_; }
    // "J'ENREGISTRE", and Enter in a field.
    virtual void memoire() = 0;
    // The text the fields of the chosen kind would be stored as; empty
    // before a kind is chosen.
    QString texteEnregistre() const;
    // The definition the fields of the chosen kind compose, with their
    // checks (empty before a kind is chosen).
    DefinitionDraft brouillon() const;

protected:
    // The kind of menu item i.
    const KindFacts& kindAt(int i) const;
    // The fields of kind k, in the order its record text holds them.
    virtual QList<ChampVerifie*> fieldsOf(const KindFacts& k) const = 0;
    // The first field of the chosen kind that can be typed in.
    QWidget* firstField() const override;

    // The menu of the kinds on bar, named menuName: item i, named
    // itemPrefix_i, shows the caption of kind i in the current mode and
    // chooses it, the cursor then in its first field; it is hidden in the
    // plane when the kind is offered in space only.
    void addKindMenu(QMenuBar* bar, const QString& title, const QString& menuName,
                     const QString& itemPrefix);
    // The menu "RETOUR" ("mnur") holding one item, named name, that closes
    // the window.
    void addReturnMenu(QMenuBar* bar, const QString& caption, const QString& name);
    // A field named name in frame, checked by rule, with the label of its
    // verdict (both placed by the caller); the preview follows its text,
    // and Enter in it stores the definition.
    ChampVerifie* addField(QWidget* frame, const QString& name,
                           std::function<Verdict(const QString&)> rule);
    // "J'ENREGISTRE" ("Command1") at the left of column, the rest of the
    // column left empty below it.
    void addStoreButton(QBoxLayout* column);
    // The preview, at the top of row.
    void addPreview(QBoxLayout* row);

    // Double-clicking a line of list recalls its record into the fields
    // (rappelle). Whichever view shows the lines, the record number is the
    // line's Qt::UserRole data.
    void recallOnDoubleClick(QAbstractItemView* list);
    // Shows record n in the fields when its kind is one of this dialog's:
    // that kind chosen, each field holding its part of the text.
    void rappelle(int n);

    // Asks the preview for the fields as they stand.
    void majApercu();
    // Stores the text of the fields as the record the list's selection
    // designates, once it can be stored (draftDefinition) and the user
    // agreed to store each of its formulas that is wrong.
    void storeDefinition();

    int code_ = -1;
    RecordListView* list2_ = nullptr;
    Apercu* apercu_ = nullptr;

private:
    DefinitionDialog menu_;
};

// The definition list ("List2", in fixed pitch) of window in its frame
// "Frame6", captioned caption, at the foot of root, taking the height left.
RecordListView* addDefinitionList(FenetrePrincipale& fenetre, QWidget* window, QBoxLayout* root,
                                  const QString& caption);

// The caption of the list of tinu, ticar and menage.
inline const QString PickLineCaption
    = QStringLiteral("BLEUIR LA BONNE LIGNE AVANT DE CLIQUER SUR ***J'ENREGISTRE***");

// The parts of a frame caption that name its n fields, in order ("g(x,y)",
// "f(x,y)", "h(x,y)" of the inequality; "M(x ,y,z)", "V(a,b,c)" of a line),
// to be shown over each field; empty when the caption does not name n parts.
QStringList captionParts(const QString& caption, int n);

// The fixed-pitch font of the formula fields and of the lists of definitions.
QFont fixedPitchFont();


// The record number a store goes to: the selected line's record, or a new
// record after the last when the title line (or nothing) is selected.
std::int32_t numeroPourEnregistrer(const RecordListView* liste, std::int32_t nbFiches);

} // namespace kal
