/*
 * Builds the window in which three formulas are typed, checked, previewed and stored as one
 * record. code_ ties it together: the menu sets it through choisit, and the field checks, the
 * preview and the stored text read it. majApercu and memoire both take their text from
 * texteEnregistre, so the preview is asked for the text that would be stored. memoire refuses a
 * bad whole text, but lets the user keep a bad single formula after a question.
 */
#include "dialogs/tinu.h"

#include "definitions/kinds.h"
#include "definitions/listfile.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kal {

namespace {

const KindFacts& genreNuage(int i)
{
    // at() throws for an index outside the list, so callers keep i to 0 or 1.
    return *dialogKinds(DefinitionDialog::Clouds).at(std::size_t(i));
}

} // namespace

tinu::tinu(FenetrePrincipale& fenetre)
    : FenetreDialogue(fenetre, QStringLiteral("tinu"), QStringLiteral("Nuages "))
{
    auto* racine = new QVBoxLayout(this);
    auto* barre = new QMenuBar(this);
    racine->setMenuBar(barre);
    QMenu* mnuc = barre->addMenu(QStringLiteral("CHOIX"));
    mnuc->setObjectName(QStringLiteral("mnuc"));
    for (int i = 0; i < 2; ++i) {
        QAction* a = mnuc->addAction(genreNuage(i).menuCaptionIn(etat().ModeEspace));
        a->setObjectName(QStringLiteral("mnuch_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { choisit(i); });
    }
    QMenu* mnur = barre->addMenu(QStringLiteral("RETOUR"));
    mnur->setObjectName(QStringLiteral("mnur"));
    QAction* mnurt = mnur->addAction(QStringLiteral("Page Principale"));
    mnurt->setObjectName(QStringLiteral("mnurt"));
    connect(mnurt, &QAction::triggered, this, &QWidget::close);

    auto* haut = new QHBoxLayout;
    racine->addLayout(haut);
    auto* gauche = new QVBoxLayout;
    haut->addLayout(gauche, 1);
    // The caption stays empty until a kind is chosen.
    frame1_ = new QGroupBox(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    auto* grille = new QGridLayout(frame1_);
    QFont fixe(QStringLiteral("Courier New"));
    fixe.setStyleHint(QFont::Monospace);
    for (int i = 0; i < 3; ++i) {
        text1_[i] = new QLineEdit(frame1_);
        text1_[i]->setObjectName(QStringLiteral("Text1_%1").arg(i));
        text1_[i]->setFont(fixe);
        auto* v = new QLabel(frame1_);
        // The check reads code_ when it runs, not when it is built, so one lambda serves both
        // kinds.
        verifs_[i] = new ChampVerifie(
            text1_[i], v, [this](const QString& t) { return verifieFormule(t, std::int16_t(code_)); },
            this);
        grille->addWidget(text1_[i], 0, i);
        grille->addWidget(v, 1, i);
        connect(text1_[i], &QLineEdit::textChanged, this, &tinu::majApercu);
    }
    gauche->addWidget(frame1_);
    auto* command1 = new QPushButton(QStringLiteral("J'ENREGISTRE"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &tinu::memoire);
    gauche->addWidget(command1, 0, Qt::AlignLeft);
    gauche->addStretch();
    apercu_ = new Apercu(fenetre, this);
    haut->addWidget(apercu_, 0, Qt::AlignTop);

    auto* frame6 = new QGroupBox(
        QStringLiteral("BLEUIR LA BONNE LIGNE AVANT DE CLIQUER SUR ***J'ENREGISTRE***"), this);
    frame6->setObjectName(QStringLiteral("Frame6"));
    auto* bas = new QVBoxLayout(frame6);
    list2_ = new QListWidget(frame6);
    list2_->setObjectName(QStringLiteral("List2"));
    list2_->setFont(fixe);
    bas->addWidget(list2_);
    racine->addWidget(frame6, 1);
    resize(1000, 560);

    // Set directly rather than through choisit, which would also fill the frame's title. It
    // matches the initial code_.
    etat().CodeCourbe = 14;
    chargeliste(list2_);
    majApercu();
}

void tinu::choisit(int i)
{
    if (i < 0 || i > 1)
        return;
    code_ = genreNuage(i).code;
    etat().CodeCourbe = std::int16_t(code_);
    frame1_->setTitle(genreNuage(i).frameCaptionIn(etat().ModeEspace));
    // The texts have not changed, so no signal fires; without this call the verdicts would still
    // be those of the former kind.
    for (ChampVerifie* v : verifs_)
        v->reverifie();
    majApercu();
}

QString tinu::texteEnregistre() const
{
    // code_ starts at 14 and then only takes codes from the table of kinds, so kindFacts has an
    // entry to give.
    return composeText(*kindFacts(code_), {text1_[0]->text(), text1_[1]->text(), text1_[2]->text()},
                       etat().ModeEspace);
}

void tinu::majApercu()
{
    apercu_->demande(std::int16_t(code_), texteEnregistre());
}

void tinu::memoire()
{
    // "<" separates the three formulas: one inside a formula would move the
    // separators, and the cloud would be read wrongly.
    for (QLineEdit* e : text1_) {
        // Tested field by field before the texts are joined: afterwards a typed < could not be
        // told from a separator.
        if (e->text().contains(QLatin1Char('<'))) {
            message(QStringLiteral("La formule ") + e->text()
                    + QStringLiteral(" contient « < », qui sépare les trois formules d'un "
                                     "nuage : retirez-le. La définition n'est pas enregistrée."));
            return;
        }
    }
    const QString texte = texteEnregistre();
    // A refusal of the whole text is final, while the loop below only asks: three yes answers
    // store three formulas marked wrong.
    const Verdict v = verifieTexte(texte);
    if (!v.ok) {
        message(v.raison + QStringLiteral("\nLa définition n'est pas enregistrée."));
        return;
    }
    for (int i = 0; i < 3; ++i) {
        if (verifs_[i]->verdict().ok)
            continue;
        if (!question(QStringLiteral("La formule ") + text1_[i]->text()
                      + QStringLiteral(" est incorrecte : l'enregistrer quand même ?")))
            return;
    }
    // The string stored is the one verified above, not composed afresh.
    enregistre(list2_, std::int16_t(code_), texte);
}

} // namespace kal
