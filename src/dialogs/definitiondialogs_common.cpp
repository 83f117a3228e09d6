/*
 * Gives the definition dialogs their common machinery: a timed preview, fields judged while they
 * are typed, windows that can hold the main window disabled, and the storing and recalling of
 * records. A change in a field renews its verdict and restarts the preview timer, whose timeout
 * traces the draft's text on a copy of the plot state. Storing builds the same draft, asks about
 * doubtful formulas and writes through enregistre(), which reloads the list. Recalling goes the
 * other way, from a double-clicked line to the fields. Storing and recalling both do nothing while
 * traceRunning is set.
 */
#include "dialogs/definitiondialogs_common.h"

#include "definitions/kinds.h"
#include "definitions/listfile.h"
#include "formula/formula.h"
#include "services/history.h"
#include "services/prompts.h"
#include "platform/paintersurface.h"
#include "plot/axes.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/objects.h"
#include "plot/openlist.h"
#include "plot/plotters.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QWindow>

#include <algorithm>
#include <optional>

namespace kal {

// ---------------------------------------------------------------------------
// Preview

namespace {

// The services of a preview: nothing is shown, and the trace is told to stop
// once its time is up.
class HoteApercu : public SilentHost {
public:
    // The clock starts at construction, so the time spent on the background and axes counts
    // against the budget too.
    explicit HoteApercu(int budgetMs) : budget_(budgetMs) { chrono_.start(); }
    bool progress() override
    {
        // With a budget of 100, a call at 99 ms lets the trace go on and one at 100 ms stops it.
        // Once set, coupe stays set, so the caller can still read it after the trace.
        if (chrono_.elapsed() >= budget_)
            coupe = true;
        return coupe;
    }
    bool coupe = false;

private:
    int budget_;
    QElapsedTimer chrono_;
};

} // namespace

// The state is taken by value, so everything set below stays in this copy and the caller's curves,
// rows and colours are untouched. The background and axes are drawn before the text is examined: a
// refused definition still leaves a picture with its axes.
IssueTrace dessineApercu(PlotState s, std::int16_t code, const QString& texte, Surface& cible,
                         int budgetMs, QString* raison, bool* coupe)
{
    HoteApercu hote(budgetMs);
    if (coupe)
        *coupe = false;
    // Nothing of the caller's trace memory is needed, nor any pause.
    s.MemCourbes.assign(2, MemRow{});
    // The copy starts with no row in use, matching the blank trace memory just assigned.
    s.NbRangs = 0;
    s.DejaTrace.assign(1, 0);
    s.traceRunning = false;
    s.Pause = 0;
    s.Support = &cible;

    cible.setBackgroundColour(s.CouleurFond);
    cible.clear();
    reperevue(s);
    repere(s, hote, cible);

    const auto refuse = [&](const QString& m) {
        if (raison)
            *raison = m;
        cible.flush();
        return IssueTrace::Refused;
    };
    const QString propre = texte.trimmed();
    const KindFacts* genre = kindFacts(code);
    // An empty text or an unknown code is refused without a reason, so the preview shows bare axes
    // and no message.
    if (propre.isEmpty() || !genre)
        return refuse(QString());
    QString f1, f2, f3;
    const bool separe = splitFields(code, texte, s.ModeEspace, f1, f2, f3);
    if (const QString m = splitRefusal(*genre, propre, separe, s.ModeEspace, f1, f2, f3);
        !m.isEmpty())
        return refuse(m);

    s.CodeCourbe = code;
    s.Formule1 = f1;
    s.Formule2 = f2;
    s.Formule3 = f3;
    s.CouleurCourante = s.CouleurTrace;
    s.CouleurObjet = s.CouleurTang;
    s.TraitProjOx = s.CouleurProjOx;
    s.TraitProjOy = s.CouleurProjOy;
    s.TraitProjOz = s.CouleurProjOz;
    s.TraitProjXOy = s.CouleurProjXOy;
    s.TraitProjXOz = s.CouleurProjXOz;
    s.TraitProjYOz = s.CouleurProjYOz;

    TraceContext ctx(s, hote, cible);
    ctx.texte = propre;
    // The formulas are compiled into the context that aiguillage() then traces from, so a text
    // that does not compile is refused before any curve is drawn.
    if (const QString m = compileDefinition(*genre, texte, s.ModeEspace, f1, f2, f3, ctx.f);
        !m.isEmpty())
        return refuse(m);
    s.traceRunning = true;
    aiguillage(ctx);
    s.traceRunning = false;
    cible.flush();
    if (coupe)
        *coupe = hote.coupe;
    // A refusal met during the trace wins over a cut: the result is Refused even if the time ran
    // out, though the cut has already been reported through coupe.
    if (!ctx.refus.isEmpty())
        return refuse(ctx.refus);
    return hote.coupe ? IssueTrace::Interrupted : IssueTrace::Trace;
}

// ---------------------------------------------------------------------------
// Checked fields

ChampVerifie::ChampVerifie(QLineEdit* champ, QLabel* verdict,
                           std::function<Verdict(const QString&)> regle, QObject* parent)
    : QObject(parent), champ_(champ), label_(verdict), regle_(std::move(regle))
{
    label_->setObjectName(QStringLiteral("Verif") + champ_->objectName());
    label_->setTextFormat(Qt::PlainText);
    label_->setWordWrap(true);
    // Two lines are kept for the verdict, shown or not, so that nothing
    // below the field moves while the user types; a longer one is read
    // whole in the tooltip.
    label_->setFixedHeight(2 * label_->fontMetrics().lineSpacing() + 2 * label_->margin());
    // With the width ignored, a long verdict wraps inside the column instead of widening the
    // window.
    label_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    label_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, QColor(170, 0, 0));
    label_->setPalette(p);
    // Text set by the program, as in rappelle(), is judged as well as typing, since textChanged is
    // sent for both.
    connect(champ_, &QLineEdit::textChanged, this, &ChampVerifie::reverifie);
    reverifie();
}

// Nothing is cached: the rule runs on the present text at each call, so a caller never gets the
// verdict of an earlier text. Without a rule, a default Verdict is returned.
Verdict ChampVerifie::verdict() const
{
    return regle_ ? regle_(champ_->text()) : Verdict{};
}

void ChampVerifie::reverifie()
{
    label_->setText(verdict().texte());
    label_->setToolTip(label_->text());
}

// The text is judged again at once, because a new rule changes no text and textChanged would not
// be sent.
void ChampVerifie::setRegle(std::function<Verdict(const QString&)> regle)
{
    regle_ = std::move(regle);
    reverifie();
}

// ---------------------------------------------------------------------------

Apercu::Apercu(FenetrePrincipale& fenetre, QWidget* parent)
    : QWidget(parent),
      fenetre_(fenetre),
      minuterie_(new QTimer(this)),
      image_(Largeur, Hauteur, QImage::Format_RGB32)
{
    setObjectName(QStringLiteral("Apercu"));
    setFixedSize(Largeur, Hauteur);
    image_.fill(Qt::black);
    minuterie_->setSingleShot(true);
    minuterie_->setInterval(Delai);
    connect(minuterie_, &QTimer::timeout, this, &Apercu::redessine);
}

// Only the latest request is kept. Starting a timer that already runs restarts it, so a burst of
// keystrokes gives one drawing, Delai after the last of them.
void Apercu::demande(std::int16_t code, const QString& texte)
{
    code_ = code;
    texte_ = texte;
    minuterie_->start();
}

void Apercu::redessine()
{
    // On a direct call a request may still be pending; stopping the timer avoids drawing the same
    // thing a second time.
    minuterie_->stop();
    image_.setDotsPerMeterX(3780); // 96 dpi: 15 twips per pixel
    image_.setDotsPerMeterY(3780);
    {
        PainterSurface surface(&image_);
        // The drawing area of a window this size covers the whole picture.
        surface.setWindowSize({Largeur * 15.0 + 1400, Hauteur * 15.0 + 800});
        // The trace gets 100 ms. It runs in the interface thread, so this limit is also what keeps
        // typing responsive when a curve is slow to draw.
        const IssueTrace issue
            = dessineApercu(fenetre_.etat(), code_, texte_, surface, 100, &raison_, &coupe_);
        // A cut trace counts as drawn. The reason is cleared then because dessineApercu() writes
        // it only on a refusal, and an older one would otherwise stay on the picture.
        trace_ = issue == IssueTrace::Trace || issue == IssueTrace::Interrupted;
        if (trace_)
            raison_.clear();
        // The surface is finished and destroyed within this block, before image_ is shown by the
        // repaint asked for below.
        surface.finish();
    }
    setToolTip(raison_);
    ++dessins_;
    update();
}

// Only copies the finished image and adds the notes; no curve is computed here, so repainting
// stays cheap however slow the definition is.
void Apercu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, image_);
    if (!raison_.isEmpty()) {
        // Why nothing (or only a part) is drawn, in the trace's own words,
        // over the foot of the picture.
        QFont petite = font();
        // Nine tenths of the window's font, but at least 7 points: 10 gives 9, while 7.5 would
        // give 6.75 and is held at 7. A font sized in pixels reports -1 and also ends at 7.
        petite.setPointSizeF(std::max(7.0, petite.pointSizeF() * 0.9));
        p.setFont(petite);
        const QRect zone = rect().adjusted(6, 6, -6, -6);
        const int drapeaux = Qt::AlignLeft | Qt::AlignBottom | Qt::TextWordWrap;
        // The wrapped text is measured first so that the pale background covers just the words and
        // hides as little of the curve as possible.
        const QRect texte = p.boundingRect(zone, drapeaux, raison_);
        p.fillRect(texte.adjusted(-4, -3, 4, 3).intersected(rect()), QColor(255, 255, 225, 235));
        p.setPen(QColor(150, 0, 0));
        p.drawText(zone, drapeaux, raison_);
    }
    if (coupe_) {
        p.setPen(Qt::gray);
        p.drawText(rect().adjusted(4, 4, -4, -4), Qt::AlignRight | Qt::AlignBottom,
                   QStringLiteral("aperçu partiel"));
    }
}

// ---------------------------------------------------------------------------
// Dialog windows

FenetreDialogue::FenetreDialogue(FenetrePrincipale& fenetre, const QString& nom,
                                 const QString& titre, bool desactiveMain)
    : QWidget(nullptr, desactiveMain ? Qt::Dialog : Qt::Window),
      fenetre_(fenetre),
      desactive_(desactiveMain)
{
    // A dialog of the main window (the desktop is told whose, and keeps it
    // above it), resizable and with the buttons of any window.
    if (desactive_)
        setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                       | Qt::WindowMinMaxButtonsHint | Qt::WindowCloseButtonHint);
    setObjectName(nom);
    setWindowTitle(titre);
    // Closing destroys the object, so the window must be created with new, and a plain pointer to
    // it must not be used after it has closed.
    setAttribute(Qt::WA_DeleteOnClose);
}

// Covers a window destroyed without being closed. After a normal close, rendu_ is set and nothing
// is done here: the deletion comes later, when another dialog may already have disabled the main
// window again.
FenetreDialogue::~FenetreDialogue()
{
    if (desactive_ && !rendu_)
        if (QWidget* w = fenetre_.widget())
            w->setEnabled(true);
}

void FenetreDialogue::ouvre()
{
    if (desactive_)
        if (QWidget* w = fenetre_.widget()) {
            w->setEnabled(false);
            rattache(w->window());
        }
    // historique_ is set by ajouteHistorique(), so opening the window again does not add a second
    // pair of buttons. Adding them here, not in the constructor, lets the derived window finish
    // its layout first.
    if (desactive_ && !historique_)
        if (History* h = fenetre_.historique())
            ajouteHistorique(h);
    show();
    raise();
    activateWindow();
    focusFirstField();
}

void FenetreDialogue::rattache(QWidget* principale)
{
    // Both windows need their handle to be tied: the desktop then keeps this
    // one above the main window, as it keeps a modal dialog.
    principale->winId();
    // winId() forces the native window to be created; before that, windowHandle() is null and
    // there is nothing to tie.
    winId();
    QWindow* parent = principale->windowHandle();
    if (!parent || !windowHandle())
        return;
    windowHandle()->setTransientParent(parent);
    // Opening again with the same main window leaves the filter as it is. If the handle has
    // changed, the filter moves to the new one.
    if (principale_ != parent) {
        if (principale_)
            principale_->removeEventFilter(this);
        principale_ = parent;
        parent->installEventFilter(this);
    }
}

bool FenetreDialogue::eventFilter(QObject* o, QEvent* e)
{
    // A click on the disabled main window brings this window forward, with
    // the keyboard, unless a message box is waiting for an answer.
    if (o == principale_.data() && isVisible()
        && (e->type() == QEvent::MouseButtonPress
            || e->type() == QEvent::NonClientAreaMouseButtonPress)) {
        const QWidget* w = fenetre_.widget();
        if (w && !w->isEnabled() && !QApplication::activeModalWidget()) {
            raise();
            activateWindow();
        }
    }
    // The event is watched, not consumed: it continues on its way after this window has been
    // raised.
    return QWidget::eventFilter(o, e);
}

void FenetreDialogue::keyPressEvent(QKeyEvent* e)
{
    // A trace that waits at a marked point may run this window's handlers:
    // the window stays until it ends.
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier
        && !etat().traceRunning) {
        close();
        return;
    }
    QWidget::keyPressEvent(e);
}

// Leaves the focus where it is when firstField() finds no usable field.
void FenetreDialogue::focusFirstField()
{
    if (QWidget* f = firstField())
        f->setFocus(Qt::OtherFocusReason);
}

// Asks one question for each field whose verdict is not ok and stops at the first "no". An empty
// list, or one with every verdict ok, gives true without a question.
bool FenetreDialogue::accepteMalgreVerdicts(const QList<ChampVerifie*>& checked)
{
    for (const ChampVerifie* f : checked) {
        if (f->verdict().ok)
            continue;
        if (!question(incorrectFormulaQuestion(f->champ()->text())))
            return false;
    }
    return true;
}

void FenetreDialogue::ajouteHistorique(History* h)
{
    historique_ = true;
    auto* boite = new QWidget(this);
    boite->setObjectName(QStringLiteral("Historique"));
    auto* l = new QBoxLayout(QBoxLayout::LeftToRight, boite);
    l->setContentsMargins(0, 0, 0, 0);
    auto* annuler = new QPushButton(boite);
    annuler->setObjectName(QStringLiteral("Annuler"));
    auto* retablir = new QPushButton(boite);
    retablir->setObjectName(QStringLiteral("Retablir"));
    // No button of the window is pressed by the Enter key in their place.
    annuler->setAutoDefault(false);
    retablir->setAutoDefault(false);
    // In a typing field Ctrl+Z and Ctrl+Maj+Z undo and redo the typing;
    // elsewhere in the window they undo and redo the stored steps.
    const QString cleAnnulerTexte = QStringLiteral(
        "Ctrl+Z (hors d'un champ de saisie) annule la dernière étape enregistrée ; dans un "
        "champ, Ctrl+Z annule la frappe");
    const QString cleRetablirTexte = QStringLiteral(
        "Ctrl+Maj+Z (hors d'un champ de saisie) rétablit l'étape annulée ; dans un champ, "
        "Ctrl+Maj+Z rétablit la frappe");
    // One width for both, whatever step they name: nothing beside or below
    // them moves when their captions change.
    annuler->setText(QStringLiteral("Annuler l'enregistrement de la fiche 000000"));
    // The width is measured on a sample caption with a six-digit number; montre() puts the real
    // captions in before this method ends.
    const int largeur = annuler->sizeHint().width();
    for (QPushButton* b : {annuler, retablir})
        b->setFixedWidth(largeur);
    l->addWidget(annuler);
    l->addWidget(retablir);
    l->addStretch(1);
    // Below everything else, as they come last in the Tab order.
    if (auto* racine = qobject_cast<QBoxLayout*>(layout())) {
        // In a window laid out in a row, the box becomes a further column, so its two buttons are
        // stacked; in a window laid out in a column, they stay side by side at the bottom.
        if (racine->direction() == QBoxLayout::LeftToRight
            || racine->direction() == QBoxLayout::RightToLeft) {
            l->setDirection(QBoxLayout::TopToBottom);
            racine->addWidget(boite, 0, Qt::AlignBottom);
        } else {
            racine->addWidget(boite);
        }
    }

    // The history is not owned here and may go before the window; the guarded pointer becomes null
    // then, and the handlers below do nothing.
    const QPointer<History> historique(h);
    const auto annule = [historique] {
        if (historique)
            historique->annule();
    };
    const auto retablit = [historique] {
        if (historique)
            historique->retablit();
    };
    connect(annuler, &QPushButton::clicked, this, annule);
    connect(retablir, &QPushButton::clicked, this, retablit);
    // A QLineEdit with the focus claims these keys before the window's shortcuts are tried, which
    // is how the same keys can serve both the typing and the stored steps.
    auto* cleAnnuler = new QAction(this);
    cleAnnuler->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(cleAnnuler, &QAction::triggered, this, annule);
    auto* cleRetablir = new QAction(this);
    cleRetablir->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(cleRetablir, &QAction::triggered, this, retablit);
    addAction(cleAnnuler);
    addAction(cleRetablir);

    const auto montre = [historique, annuler, retablir, cleAnnulerTexte, cleRetablirTexte] {
        if (!historique)
            return;
        annuler->setText(historique->texteAnnuler());
        annuler->setEnabled(historique->peutAnnuler());
        retablir->setText(historique->texteRetablir());
        retablir->setEnabled(historique->peutRetablir());
        // A caption too long for the button is read whole in its tooltip.
        annuler->setToolTip(cleAnnulerTexte + QLatin1Char('\n') + historique->texteAnnuler());
        retablir->setToolTip(cleRetablirTexte + QLatin1Char('\n') + historique->texteRetablir());
    };
    connect(h, &History::change, this, montre);
    connect(h, &History::applique, this, [this] { listeChangee(); });
    // The change signal reports only later changes, so the first captions and enabled states are
    // set by hand.
    montre();
}

// Reloads the views whose model reports showsAll() and leaves the others alone. Whether the title
// line can be selected is read back from the first row's flags, so a reload keeps the choice made
// when the view was filled.
void FenetreDialogue::listeChangee()
{
    for (RecordListView* l : findChildren<RecordListView*>())
        if (l->lines()->showsAll())
            chargeliste(l, l->lines()->flags(l->lines()->index(0)) & Qt::ItemIsSelectable);
}

void FenetreDialogue::closeEvent(QCloseEvent* e)
{
    // Whichever way the window closes, the main window comes back.
    if (desactive_)
        if (QWidget* w = fenetre_.widget())
            w->setEnabled(true);
    rendu_ = true;
    fenetre_.rendMain();
    if (afmenu_)
        fenetre_.afmenu();
    e->accept();
}

void FenetreDialogue::message(const QString& texte)
{
    fenetre_.dialogues().message(this, texte);
}

bool FenetreDialogue::question(const QString& texte)
{
    return fenetre_.dialogues().question(this, texte, titreProgramme());
}

// Fills the view with the whole list, or with 0 records if the list is not open after the attempt.
// No record is left selected afterwards: either the title line is made current, or the selection
// is cleared, so the next store appends unless the user picks a line.
void FenetreDialogue::chargeliste(RecordListView* liste, bool titleSelectable)
{
    // Only the count is read here: the lines are read as they are shown.
    DefinitionList& l = fenetre_.liste();
    if (!l.path().isEmpty())
        ouvreliste(etat(), l, l.path());
    liste->lines()->showAll(l.isOpen() ? l.NbFiches() : 0, titleSelectable);
    if (titleSelectable)
        liste->setCurrentRow(0);
    else
        liste->selectionModel()->setCurrentIndex(liste->lines()->index(0),
                                                 QItemSelectionModel::Clear);
}

// Returns true only when the record was written. The list is reopened, the record is prepared, and
// its number is chosen before the view is reloaded, because the reload drops the selection that
// the number depends on.
bool FenetreDialogue::enregistre(RecordListView* l, std::int16_t code, const QString& texte)
{
    // A trace may let this window's buttons run while it waits: the list
    // it reads is left alone until it ends.
    if (etat().traceRunning)
        return false;
    DefinitionList& liste = fenetre_.liste();
    QString err;
    if (!ouvreliste(etat(), liste, liste.path(), &err)) {
        message(err);
        return false;
    }
    // The list has a single current record, which rappelle() also reads into, so it is reset
    // before the new code and text go in.
    liste.videfiche();
    liste.record.code = code;
    if (!liste.record.setText(texte, &err)) {
        message(err + QStringLiteral("\nLa définition n'est pas enregistrée."));
        return false;
    }
    const std::int32_t n = numeroPourEnregistrer(l, liste.NbFiches());
    const bool ok = liste.ecritfiche(n, &err);
    if (!ok)
        message(err);
    // The view is reloaded after a failed write too, so it shows the list as it now stands.
    chargeliste(l);
    return ok;
}

// ---------------------------------------------------------------------------
// Definition dialogs

DefinitionEditor::DefinitionEditor(FenetrePrincipale& fenetre, DefinitionDialog menu,
                                   const QString& nom, const QString& titre)
    : FenetreDialogue(fenetre, nom, titre), menu_(menu)
{
}

const KindFacts& DefinitionEditor::kindAt(int i) const
{
    return *dialogKinds(menu_).at(std::size_t(i));
}

QString DefinitionEditor::texteEnregistre() const
{
    return brouillon().text;
}

// The draft of the fields as they stand, used by both the preview and the store, so what is
// previewed is the text that would be written. If the current code does not belong to this dialog,
// the draft is empty and the preview shows only the axes.
DefinitionDraft DefinitionEditor::brouillon() const
{
    const KindFacts* k = kindFacts(code_);
    if (!k || k->dialog != menu_)
        return {};
    QStringList textes;
    for (const ChampVerifie* f : fieldsOf(*k))
        textes << f->champ()->text();
    return draftDefinition(*k, textes, etat().ModeEspace);
}

void DefinitionEditor::addKindMenu(QMenuBar* bar, const QString& title, const QString& menuName,
                                   const QString& itemPrefix)
{
    const bool espace = etat().ModeEspace;
    QMenu* m = bar->addMenu(title);
    m->setObjectName(menuName);
    const int n = int(dialogKinds(menu_).size());
    // An item is made for every kind of the dialog, and those not offered in the present mode are
    // hidden rather than left out. The index i thus means the same kind in the object name, in
    // kindAt() and in choisit().
    for (int i = 0; i < n; ++i) {
        const KindFacts& k = kindAt(i);
        QAction* a = m->addAction(k.offeredIn(espace) ? k.menuCaptionIn(espace)
                                                      : k.menuCaptionIn(true));
        a->setObjectName(QStringLiteral("%1_%2").arg(itemPrefix).arg(i));
        a->setVisible(k.offeredIn(espace));
        connect(a, &QAction::triggered, this, [this, i] {
            choisit(i);
            focusFirstField();
        });
    }
}

void DefinitionEditor::addReturnMenu(QMenuBar* bar, const QString& caption, const QString& name)
{
    QMenu* mnur = bar->addMenu(QStringLiteral("RETOUR"));
    mnur->setObjectName(QStringLiteral("mnur"));
    QAction* a = mnur->addAction(caption);
    a->setObjectName(name);
    connect(a, &QAction::triggered, this, &QWidget::close);
}

ChampVerifie* DefinitionEditor::addField(QWidget* frame, const QString& name,
                                         std::function<Verdict(const QString&)> rule)
{
    auto* e = new QLineEdit(frame);
    e->setObjectName(name);
    auto* f = new ChampVerifie(e, new QLabel(frame), std::move(rule), this);
    // ChampVerifie connected to the same signal first, so the verdict is renewed before the
    // preview is asked for.
    connect(e, &QLineEdit::textChanged, this, &DefinitionEditor::majApercu);
    connect(e, &QLineEdit::returnPressed, this, &DefinitionEditor::memoire);
    return f;
}

// Tests isHidden() rather than isVisible(): before the window is shown no field is visible yet,
// but only those hidden on purpose report isHidden().
QWidget* DefinitionEditor::firstField() const
{
    const KindFacts* k = kindFacts(std::int16_t(code_));
    if (!k || k->dialog != menu_)
        return nullptr;
    for (const ChampVerifie* f : fieldsOf(*k))
        if (f->champ()->isEnabled() && !f->champ()->isHidden())
            return f->champ();
    return nullptr;
}

void DefinitionEditor::addStoreButton(QBoxLayout* column)
{
    auto* command1 = new QPushButton(QStringLiteral("J'ENREGISTRE"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &DefinitionEditor::memoire);
    column->addWidget(command1, 0, Qt::AlignLeft);
    column->addStretch();
}

void DefinitionEditor::addPreview(QBoxLayout* row)
{
    apercu_ = new Apercu(fenetre(), this);
    row->addWidget(apercu_, 0, Qt::AlignTop);
}

// apercu_ is used without a test, so addPreview() must have run before a field's text can change.
void DefinitionEditor::majApercu()
{
    apercu_->demande(std::int16_t(code_), texteEnregistre());
}

// Checks go from the plainest to the finest: all fields empty, then a refusal that cannot be
// overridden, then one question for each doubtful formula. Nothing is written until all have
// passed, and a single "no" abandons the store with the fields left as typed.
void DefinitionEditor::storeDefinition()
{
    const KindFacts* k = kindFacts(code_);
    if (!k || k->dialog != menu_)
        return;
    const QList<ChampVerifie*> champs = fieldsOf(*k);
    // Hidden fields count as empty, so text left in a field that the present kind does not show
    // cannot pass for a definition.
    const bool vide = std::all_of(champs.begin(), champs.end(), [](const ChampVerifie* f) {
        return f->champ()->isHidden() || f->champ()->text().trimmed().isEmpty();
    });
    if (vide) {
        message(QStringLiteral("Tous les champs sont vides : tapez la définition avant "
                               "d'enregistrer. Rien n'est enregistré."));
        return;
    }
    const DefinitionDraft d = brouillon();
    if (!d.refusal.isEmpty()) {
        message(d.refusal);
        return;
    }
    // The numbers in d.asked index both the draft's verdicts and the fields, which relies on
    // brouillon() having gathered the texts in the order of fieldsOf().
    for (const int i : d.asked) {
        if (d.fields[std::size_t(i)].ok)
            continue;
        if (!question(incorrectFormulaQuestion(champs[i]->champ()->text())))
            return;
    }
    enregistre(list2_, std::int16_t(code_), d.text);
}

void DefinitionEditor::recallOnDoubleClick(QAbstractItemView* list)
{
    connect(list, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        bool ok = false;
        // The item carries its record number under UserRole; a line without a number is ignored
        // here, and one numbered below 1 is dropped by rappelle().
        const int n = index.data(Qt::UserRole).toInt(&ok);
        if (ok)
            rappelle(n);
    });
}

// Brings a stored record back into the fields. Every test comes before choisit(), so a record that
// cannot be read, belongs to another dialog, is not offered in this mode or does not split leaves
// the typed text as it was, without a message.
void DefinitionEditor::rappelle(int n)
{
    if (etat().traceRunning || n < 1)
        return;
    DefinitionList& liste = fenetre().liste();
    if (!liste.lisfiche(n))
        return;
    const KindFacts* k = kindFacts(liste.record.code);
    if (!k || k->dialog != menu_ || !k->offeredIn(etat().ModeEspace))
        return;
    const std::optional<std::array<QString, 3>> parts
        = splitText(*k, liste.record.text, etat().ModeEspace);
    if (!parts)
        return;
    choisit(k->menuIndex);
    const QList<ChampVerifie*> champs = fieldsOf(*k);
    // A field beyond the third is emptied, so nothing of the earlier definition remains. Each
    // setText() may ask for a preview, but the timer merges the requests into one drawing.
    for (int i = 0; i < champs.size(); ++i)
        champs[i]->champ()->setText(i < 3 ? (*parts)[std::size_t(i)].trimmed() : QString());
    focusFirstField();
}

QStringList captionParts(const QString& caption, int n)
{
    // Separators are two or more dashes, or "<" or "et" with a space on each side. For n = 3, "a <
    // x < b" gives "a", "x" and "b"; a single dash, as in "x-1", does not split.
    static const QRegularExpression between(QStringLiteral("-{2,}|\\s<\\s|\\set\\s"));
    QStringList parts;
    for (const QString& p : caption.split(between, Qt::SkipEmptyParts))
        if (!p.trimmed().isEmpty())
            parts << p.simplified();
    // A wrong count gives an empty list, never a partial one: "a < x < b" with n = 2 returns
    // nothing.
    if (parts.size() != n)
        return {};
    return parts;
}

RecordListView* addDefinitionList(FenetrePrincipale& fenetre, QWidget* window, QBoxLayout* root,
                                  const QString& caption)
{
    auto* frame6 = new QGroupBox(caption, window);
    frame6->setObjectName(QStringLiteral("Frame6"));
    auto* bas = new QVBoxLayout(frame6);
    auto* list2 = new RecordListView(fenetre.liste(), frame6);
    list2->setObjectName(QStringLiteral("List2"));
    list2->setFont(fixedPitchFont());
    bas->addWidget(list2);
    // The frame belongs to the window and the view to the frame, so the caller must not delete the
    // returned pointer.
    root->addWidget(frame6, 1);
    return list2;
}

QFont fixedPitchFont()
{
    QFont f(QStringLiteral("Courier New"));
    // The hint makes Qt choose another fixed-pitch font where Courier New is absent, so that
    // columns still line up.
    f.setStyleHint(QFont::Monospace);
    return f;
}

// Decides between replacing and appending. With 12 records, a selected line for record 5 gives 5;
// no selection, the title line or a number above 12 gives 13.
std::int32_t numeroPourEnregistrer(const RecordListView* liste, std::int32_t nbFiches)
{
    // Being current is not enough: chargeliste() can leave a line current but unselected, and that
    // must not pick a record to overwrite.
    const std::int32_t n = liste->currentSelected() ? liste->currentRecord() : -1;
    if (n >= 1 && n <= nbFiches)
        return n;
    return nbFiches + 1;
}

} // namespace kal
