/*
 * Runs the window that edits one function record: pick a kind, type its formulas, watch the
 * preview, store. The constructor builds the widgets and ends in choisit, which sets genre_; the
 * field checks, the preview and the stored text all follow from genre_. Typing or changing kind
 * leads to majApercu, and memoire stores the same composed text. rappel goes the other way: it
 * splits a stored record back into the fields, after switching to that record's kind.
 */
#include "dialogs/tipara.h"

#include "definitions/kinds.h"
#include "definitions/listfile.h"
#include "formula/formula.h"
#include "plot/openlist.h"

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

// The function kinds (codes 0 to 4), in menu order.
const KindFacts& genreFonction(int index)
{
    // index doubles as the record code: choisit puts it in CodeCourbe unchanged. at() throws
    // outside the list.
    return *dialogKinds(DefinitionDialog::Functions).at(std::size_t(index));
}

QString legende(int index, int champ)
{
    // Empty when the kind has no caption for that field; choisit and rappel test for it.
    return genreFonction(index).fieldCaptions[std::size_t(champ)].toString();
}

const QString Separateur = QStringLiteral("][");

} // namespace

tipara::tipara(FenetrePrincipale& fenetre, int TypeDemande)
    : FenetreDialogue(fenetre, QStringLiteral("tipara"),
                      QStringLiteral("Choix des fonctions paramétrées"))
{
    auto* racine = new QVBoxLayout(this);
    auto* barre = new QMenuBar(this);
    racine->setMenuBar(barre);

    QMenu* mnut = barre->addMenu(QStringLiteral("Type de fonction"));
    mnut->setObjectName(QStringLiteral("mnut"));
    for (int i = 0; i < 5; ++i) {
        QAction* a = mnut->addAction(genreFonction(i).menuCaptionIn(etat().ModeEspace));
        a->setObjectName(QStringLiteral("mnutip_%1").arg(i));
        connect(a, &QAction::triggered, this, [this, i] { choisit(i); });
    }
    QMenu* mnur = barre->addMenu(QStringLiteral("RETOUR"));
    mnur->setObjectName(QStringLiteral("mnur"));
    QAction* mnuret = mnur->addAction(QStringLiteral("Menu Principal"));
    mnuret->setObjectName(QStringLiteral("mnuret"));
    connect(mnuret, &QAction::triggered, this, &QWidget::close);

    auto* haut = new QHBoxLayout;
    racine->addLayout(haut);
    frame5_ = new QGroupBox(
        QStringLiteral("Rentrez le bon énoncé/n'oubliez pas les parenthèses et les * de la mult"),
        this);
    frame5_->setObjectName(QStringLiteral("Frame5"));
    auto* grille = new QGridLayout(frame5_);
    QFont fixe(QStringLiteral("Courier New"));
    fixe.setStyleHint(QFont::Monospace);
    for (int i = 0; i < 3; ++i) {
        label1_[i] = new QLabel(frame5_);
        label1_[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        label1_[i]->setTextFormat(Qt::PlainText);
        text2_[i] = new QLineEdit(frame5_);
        text2_[i]->setObjectName(QStringLiteral("Text2_%1").arg(i));
        text2_[i]->setFont(fixe);
        text2_[i]->setMinimumWidth(360);
        auto* v = new QLabel(frame5_);
        verifs_[i] = new ChampVerifie(
            text2_[i], v, [this](const QString& t) { return verifieFormule(t, std::int16_t(genre_)); },
            this);
        // Each field takes two rows, caption and text on 2i, verdict on 2i + 1: field 2 ends on
        // row 5, hence the buttons on row 6.
        grille->addWidget(label1_[i], 2 * i, 0);
        grille->addWidget(text2_[i], 2 * i, 1);
        grille->addWidget(v, 2 * i + 1, 1);
        connect(text2_[i], &QLineEdit::textChanged, this, &tipara::majApercu);
    }
    // Before a kind other than 0 is chosen the last two fields show the
    // captions of the curves of t.
    label1_[1]->setText(legende(1, 1));
    label1_[2]->setText(legende(1, 2));

    auto* boutons = new QHBoxLayout;
    command4_ = new QPushButton(QStringLiteral("J'&ENREGISTRE"), frame5_);
    command4_->setObjectName(QStringLiteral("Command4"));
    connect(command4_, &QPushButton::clicked, this, &tipara::memoire);
    auto* command1 = new QPushButton(QStringLiteral("&Retour"), frame5_);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &QWidget::close);
    boutons->addWidget(command4_);
    boutons->addWidget(command1);
    boutons->addStretch();
    grille->addLayout(boutons, 6, 0, 1, 2);
    grille->setRowStretch(7, 1);
    haut->addWidget(frame5_, 1);
    apercu_ = new Apercu(fenetre, this);
    haut->addWidget(apercu_, 0, Qt::AlignTop);
    frame5_->hide();

    auto* frame6 = new QGroupBox(QStringLiteral("1ère ligne bleue=> création nouvelle **autre "
                                                "ligne=> écrasement ancienne et création "),
                                 this);
    frame6->setObjectName(QStringLiteral("Frame6"));
    auto* bas = new QVBoxLayout(frame6);
    list2_ = new QListWidget(frame6);
    list2_->setObjectName(QStringLiteral("List2"));
    list2_->setFont(fixe);
    bas->addWidget(list2_);
    racine->addWidget(frame6, 1);
    connect(list2_, &QListWidget::itemDoubleClicked, this, &tipara::rappel);

    resize(1000, 640);

    // The third field is only hidden in plane mode. It still exists, so the loops over three
    // fields and texteEnregistre need no special case.
    if (etat().ModePlan) {
        text2_[2]->hide();
        label1_[2]->hide();
        verifs_[2]->etiquette()->hide();
    }
    chargeliste(list2_);
    // choisit ignores a number out of range, which would leave the frame hidden and genre_ at -1;
    // a TypeDemande of 7 therefore opens kind 0.
    choisit(TypeDemande >= 0 && TypeDemande <= 4 ? TypeDemande : 0);
}

void tipara::choisit(int index)
{
    if (index < 0 || index > 4)
        return;
    genre_ = index;
    etat().CodeCourbe = std::int16_t(index);
    frame5_->show();
    // A kind without a field keeps the caption shown there.
    for (int i = 0; i < 3; ++i)
        if (const QString c = legende(index, i); !c.isEmpty())
            label1_[i]->setText(c);
    // Kind 0 stores the first formula only.
    for (int i = 1; i < 3; ++i) {
        // Disabled, not cleared: going from kind 1 to 0 and back finds the second and third
        // formulas still there.
        text2_[i]->setEnabled(index > 0);
        label1_[i]->setEnabled(index > 0);
    }
    // The verdict depends on the kind as well as the text, and no textChanged fires here.
    for (ChampVerifie* v : verifs_)
        v->reverifie();
    majApercu();
}

QString tipara::texteEnregistre() const
{
    // Without this, genreFonction(-1) would throw.
    if (genre_ < 0)
        return {};
    return composeText(genreFonction(genre_),
                       {text2_[0]->text(), text2_[1]->text(), text2_[2]->text()},
                       etat().ModeEspace);
}

void tipara::majApercu()
{
    apercu_->demande(std::int16_t(genre_), genre_ >= 0 ? texteEnregistre() : QString());
}

void tipara::memoire()
{
    if (genre_ < 0)
        return;
    const QString texte = texteEnregistre();
    const Verdict v = verifieTexte(texte);
    if (!v.ok) {
        message(v.raison + QStringLiteral("\nLa définition n'est pas enregistrée."));
        return;
    }
    // Only the first nb fields are questioned, those this kind uses in the current mode; a bad
    // formula left in another one raises no question.
    const int nb = genreFonction(genre_).fieldCount(etat().ModeEspace);
    for (int i = 0; i < nb; ++i) {
        if (verifs_[i]->verdict().ok)
            continue;
        if (!question(QStringLiteral("La formule ") + text2_[i]->text()
                      + QStringLiteral(" est incorrecte : l'enregistrer quand même ?")))
            return;
    }

    enregistre(list2_, std::int16_t(genre_), texte);
}

void tipara::rappel(QListWidgetItem* item)
{
    const int n = numeroDeLigne(item);
    DefinitionList& liste = fenetre().liste();
    QStringList formules;
    // The order of the tests matters: lisfiche loads liste.record, whose code and text are read
    // only once it has succeeded.
    const KindFacts* k = n >= 1 && liste.lisfiche(n) ? kindFacts(liste.record.code) : nullptr;
    if (k && k->dialog == DefinitionDialog::Functions) {
        // Every formula whole, whether the record was made in space (three)
        // or in the plane (two).
        const QString texte = liste.record.text.trimmed();
        // Brackets are allowed in formulas, so a single one such as [X+1][X-1] contains the
        // separator and must not be split. Keeping empty parts holds the places: A][][B gives A,
        // nothing, B.
        const QStringList parts = k->layout == Layout::Single
                                      ? QStringList{texte}
                                      : texte.split(Separateur, Qt::KeepEmptyParts);
        // Done before the fields are filled, so that the preview each setText asks for uses the
        // record's kind.
        choisit(k->menuIndex);
        for (int i = 0; i < 3 && i < parts.size(); ++i) {
            QString p = parts[i];
            // A part that begins with its caption loses it, since the label already shows it.
            const QString c = legende(k->menuIndex, i);
            if (!c.isEmpty() && p.startsWith(c))
                p = p.mid(c.size());
            formules << p;
        }
    }
    // Also runs when nothing was recalled: a line without a readable record, or a record of
    // another dialog, empties the three fields.
    for (int i = 0; i < 3; ++i)
        text2_[i]->setText(i < formules.size() ? formules[i] : QString());
}

} // namespace kal
