#include "dialogs/definitiondialogs_common.h"

#include "definitions/kinds.h"
#include "definitions/listfile.h"
#include "formula/formula.h"
#include "mainwindow/history.h"
#include "mainwindow/prompts.h"
#include "platform/paintersurface.h"
#include "plot/axes.h"
#include "plot/frame.h"
#include "plot/host.h"
#include "plot/objects.h"
#include "plot/openlist.h"
#include "plot/plotters.h"

#include <QAction>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <optional>

namespace kal {

// ---------------------------------------------------------------------------
// Live check

QString Verdict::texte() const
{
    if (ok)
        return {};
    if (position > 0)
        return QStringLiteral("%1 (position %2)").arg(raison).arg(position);
    return raison;
}

int variablesDuGenre(std::int16_t code)
{
    const KindFacts* k = kindFacts(code);
    return k && k->variables > 0 ? k->variables : 1;
}

Verdict verifieFormule(const QString& tape, std::int16_t code)
{
    Verdict v;
    const QString t = crochets(tape);
    if (const KindFacts* k = kindFacts(code); k && k->layout == Layout::Cloud) {
        const qsizetype lt = t.indexOf(QLatin1Char('<'));
        if (lt >= 0) {
            v.ok = false;
            v.raison = QStringLiteral("« < » sépare les trois formules du nuage : il ne peut pas "
                                      "figurer dans une formule");
            v.position = int(lt) + 1;
            return v;
        }
    }
    // Compiled as the trace will compile it; the reason points into the
    // typed text (brackets become parentheses one for one).
    if (nettoie(t).isEmpty())
        return v;
    FormulaError err;
    if (compileTyped(t, variablesDuGenre(code), &err)) {
        // The trace refuses what the compiler forgives.
        if (!parentheses(nettoie(t))) {
            v.ok = false;
            v.raison = QStringLiteral("il n'y a pas autant de \"(\" que de \")\"");
        }
        return v;
    }
    v.ok = false;
    v.raison = err.raison;
    v.position = err.position;
    return v;
}

Verdict verifiePoint(const QString& tape, bool espace)
{
    Verdict v;
    const QString t = crochets(tape).trimmed();
    if (t.isEmpty())
        return v;
    QString nom, err;
    double x = 0, y = 0, z = 0;
    if (!parentheses(t)) {
        v.ok = false;
        v.raison = QStringLiteral("il n'y a pas autant de \"(\" que de \")\"");
    } else if (!lispoint(t, espace, nom, x, y, z, &err)) {
        v.ok = false;
        v.raison = err;
    }
    return v;
}

Verdict verifieEquation(const QString& tape)
{
    Verdict v;
    const QString t = nettoie(crochets(tape).trimmed(), Preparation::Equation);
    if (t.isEmpty())
        return v;
    double a = 0, b = 0, c = 0, d = 0;
    QString err;
    if (!lisequation(t, a, b, c, d, &err)) {
        v.ok = false;
        v.raison = err;
    }
    return v;
}

Verdict verifieTexte(const QString& texte)
{
    Verdict v;
    QString err;
    if (!ListRecord::checkText(texte, &err)) {
        v.ok = false;
        v.raison = err;
    }
    return v;
}

// ---------------------------------------------------------------------------
// Preview

namespace {

// The services of a preview: nothing is shown, and the trace is told to stop
// once its time is up.
class HoteApercu : public SilentHost {
public:
    explicit HoteApercu(int budgetMs) : budget_(budgetMs) { chrono_.start(); }
    bool progress() override
    {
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

IssueTrace dessineApercu(PlotState s, std::int16_t code, const QString& texte, Surface& cible,
                         int budgetMs, QString* raison, bool* coupe)
{
    HoteApercu hote(budgetMs);
    if (coupe)
        *coupe = false;
    // Nothing of the caller's trace memory is needed, nor any pause.
    s.MemCourbes.assign(2, MemRow{});
    s.NbRangs = 0;
    s.DejaTrace.assign(1, 0);
    s.TraceEnCours = false;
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
        return IssueTrace::Refuse;
    };
    const QString propre = texte.trimmed();
    const KindFacts* genre = kindFacts(code);
    if (propre.isEmpty() || !genre)
        return refuse(QString());
    QString f1, f2, f3;
    if (!decoupe(code, texte, s.ModeEspace, f1, f2, f3))
        return refuse(QStringLiteral("séparateur manquant"));
    if (genre->planeOnly && s.ModeEspace)
        return refuse(QStringLiteral("y = f(x) se trace dans le plan seulement"));
    if (!parentheses(f1) || !parentheses(f2) || !parentheses(f3))
        return refuse(QStringLiteral("parenthèses"));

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
    if (genre->variables > 0) {
        const int nv = variablesDuGenre(code);
        const QString* textes[3] = {&f1, &f2, &f3};
        Formula* cibles[3] = {&ctx.f.f1, &ctx.f.f2, &ctx.f.f3};
        for (int i = 0; i < 3; ++i) {
            if (textes[i]->isEmpty())
                continue;
            FormulaError err;
            std::optional<Formula> f = Formula::compile(*textes[i], nv, &err);
            if (!f)
                return refuse(err.message());
            *cibles[i] = std::move(*f);
        }
    }
    s.TraceEnCours = true;
    aiguillage(ctx);
    s.TraceEnCours = false;
    cible.flush();
    if (coupe)
        *coupe = hote.coupe;
    if (!ctx.refus.isEmpty())
        return refuse(ctx.refus);
    return hote.coupe ? IssueTrace::Interrompu : IssueTrace::Trace;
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
    QPalette p = label_->palette();
    p.setColor(QPalette::WindowText, QColor(170, 0, 0));
    label_->setPalette(p);
    connect(champ_, &QLineEdit::textChanged, this, &ChampVerifie::reverifie);
    reverifie();
}

Verdict ChampVerifie::verdict() const
{
    return regle_ ? regle_(champ_->text()) : Verdict{};
}

void ChampVerifie::reverifie()
{
    label_->setText(verdict().texte());
}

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

void Apercu::demande(std::int16_t code, const QString& texte)
{
    code_ = code;
    texte_ = texte;
    minuterie_->start();
}

void Apercu::redessine()
{
    minuterie_->stop();
    image_.setDotsPerMeterX(3780); // 96 dpi: 15 twips per pixel
    image_.setDotsPerMeterY(3780);
    {
        PainterSurface surface(&image_);
        // The drawing area of a window this size covers the whole picture.
        surface.setWindowSize({Largeur * 15.0 + 1400, Hauteur * 15.0 + 800});
        const IssueTrace issue
            = dessineApercu(fenetre_.etat(), code_, texte_, surface, 100, nullptr, &coupe_);
        trace_ = issue == IssueTrace::Trace || issue == IssueTrace::Interrompu;
        surface.finish();
    }
    ++dessins_;
    update();
}

void Apercu::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.drawImage(0, 0, image_);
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
    : QWidget(nullptr, Qt::Window), fenetre_(fenetre), desactive_(desactiveMain)
{
    setObjectName(nom);
    setWindowTitle(titre);
    setAttribute(Qt::WA_DeleteOnClose);
}

FenetreDialogue::~FenetreDialogue()
{
    if (desactive_ && !rendu_)
        if (QWidget* w = fenetre_.widget())
            w->setEnabled(true);
}

void FenetreDialogue::ouvre()
{
    if (desactive_)
        if (QWidget* w = fenetre_.widget())
            w->setEnabled(false);
    if (desactive_ && !historique_)
        if (History* h = fenetre_.historique())
            ajouteHistorique(h);
    show();
    raise();
    activateWindow();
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
    l->addWidget(annuler);
    l->addWidget(retablir);
    l->addStretch(1);
    if (auto* racine = qobject_cast<QBoxLayout*>(layout())) {
        if (racine->direction() == QBoxLayout::LeftToRight
            || racine->direction() == QBoxLayout::RightToLeft) {
            l->setDirection(QBoxLayout::TopToBottom);
            racine->insertWidget(0, boite, 0, Qt::AlignTop);
        } else {
            racine->insertWidget(0, boite);
        }
    }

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
    auto* cleAnnuler = new QAction(this);
    cleAnnuler->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    connect(cleAnnuler, &QAction::triggered, this, annule);
    auto* cleRetablir = new QAction(this);
    cleRetablir->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    connect(cleRetablir, &QAction::triggered, this, retablit);
    addAction(cleAnnuler);
    addAction(cleRetablir);

    const auto montre = [historique, annuler, retablir] {
        if (!historique)
            return;
        annuler->setText(historique->texteAnnuler());
        annuler->setEnabled(historique->peutAnnuler());
        retablir->setText(historique->texteRetablir());
        retablir->setEnabled(historique->peutRetablir());
    };
    connect(h, &History::change, this, montre);
    connect(h, &History::applique, this, [this] { listeChangee(); });
    montre();
}

void FenetreDialogue::listeChangee()
{
    for (QListWidget* l : findChildren<QListWidget*>())
        if (l->count() > 0 && l->item(0)->text() == TitreListe)
            chargeliste(l);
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

void FenetreDialogue::chargeliste(QListWidget* liste)
{
    const QStringList lignes = kal::chargeliste(etat(), fenetre_.liste());
    liste->clear();
    for (int i = 0; i < lignes.size(); ++i) {
        auto* item = new QListWidgetItem(lignes[i], liste);
        item->setData(Qt::UserRole, i);
    }
    liste->setCurrentRow(0);
}

bool FenetreDialogue::enregistre(QListWidget* l, std::int16_t code, const QString& texte)
{
    // A trace may let this window's buttons run while it waits: the list
    // it reads is left alone until it ends.
    if (etat().TraceEnCours)
        return false;
    DefinitionList& liste = fenetre_.liste();
    QString err;
    if (!ouvreliste(etat(), liste, liste.path(), &err)) {
        message(err);
        return false;
    }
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
    chargeliste(l);
    return ok;
}

int numeroDeLigne(const QListWidgetItem* item)
{
    if (!item)
        return -1;
    bool ok = false;
    const int n = item->data(Qt::UserRole).toInt(&ok);
    return ok ? n : -1;
}

std::int32_t numeroPourEnregistrer(const QListWidget* liste, std::int32_t nbFiches)
{
    const QListWidgetItem* item = liste->currentItem();
    const int n = item && item->isSelected() ? numeroDeLigne(item) : -1;
    if (n >= 1 && n <= nbFiches)
        return n;
    return nbFiches + 1;
}

} // namespace kal
