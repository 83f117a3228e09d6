/*
 * Records one of five kinds of object as a definition in the curve list. choisit sets the kind,
 * shows its frame and reloads the list; each edit then rebuilds the definition text through
 * texteEnregistre and sends it to the preview. memoire builds the text the same way, checks it and
 * stores it if it passes. A kind's menu position links its menu entry, frame and fields, while
 * code_ holds the kind chosen.
 */
#include "dialogs/ticar.h"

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

// i is the position in the Objects list, 0 to 4, and the same number indexes frame1_, champs_ and
// verifs_.
const KindFacts& genreObjet(int i)
{
    return *dialogKinds(DefinitionDialog::Objects).at(std::size_t(i));
}

// The fields of each frame, by control name.
const char* const NomsChamps[5][3] = {
    {"Text1_0", "Text1_1", nullptr},
    {"Text2_0", "Text2_1", "Text2_2"},
    {"Text3_0", nullptr, nullptr},
    {"Text4_0", "Text4_1", nullptr},
    {"Text4_2", nullptr, nullptr},
};

} // namespace

ticar::ticar(FenetrePrincipale& fenetre)
    : FenetreDialogue(fenetre, QStringLiteral("ticar"), QStringLiteral("Choisissez votre fonction"))
{
    const bool espace = etat().ModeEspace;
    auto* racine = new QVBoxLayout(this);
    auto* barre = new QMenuBar(this);
    racine->setMenuBar(barre);
    QMenu* mnuL = barre->addMenu(QStringLiteral("CHOISISSEZ"));
    mnuL->setObjectName(QStringLiteral("mnuL"));
    for (int i = 0; i < 5; ++i) {
        const KindFacts& k = genreObjet(i);
        // A kind not offered in the current mode takes its caption for space and is hidden just
        // below. Its entry is created all the same, so the five positions stay aligned with the
        // frames.
        QAction* a = mnuL->addAction(k.offeredIn(espace) ? k.menuCaptionIn(espace)
                                                         : k.menuCaptionIn(true));
        a->setObjectName(QStringLiteral("mnuf_%1").arg(i));
        a->setVisible(k.offeredIn(espace));
        connect(a, &QAction::triggered, this, [this, i] { choisit(i); });
    }
    QAction* mnuret = barre->addAction(QStringLiteral("RETOUR"));
    mnuret->setObjectName(QStringLiteral("mnuret"));
    connect(mnuret, &QAction::triggered, this, &QWidget::close);

    auto* haut = new QHBoxLayout;
    racine->addLayout(haut);
    auto* gauche = new QVBoxLayout;
    haut->addLayout(gauche, 1);
    for (int i = 0; i < 5; ++i) {
        const KindFacts& k = genreObjet(i);
        // The frame of the plane through a point keeps its caption in both modes.
        frame1_[i] = new QGroupBox(k.frameCaptionIn(espace || i == 1), this);
        frame1_[i]->setObjectName(QStringLiteral("Frame1_%1").arg(i));
        auto* grille = new QGridLayout(frame1_[i]);
        // A null name ends the row: the frame at index 1 gets three fields, the one at index 2 a
        // single one.
        for (int j = 0; j < 3 && NomsChamps[i][j]; ++j) {
            auto* e = new QLineEdit(frame1_[i]);
            e->setObjectName(QString::fromLatin1(NomsChamps[i][j]));
            e->setMinimumWidth(180);
            auto* v = new QLabel(frame1_[i]);
            // Copied into the check along with espace, because the check can run after the
            // constructor has returned and its locals are gone.
            const bool equation = k.keepsEquation;
            verifs_[i] << new ChampVerifie(
                e, v,
                [equation, espace](const QString& t) {
                    return equation ? verifieEquation(t) : verifiePoint(t, espace);
                },
                this);
            grille->addWidget(e, 0, j);
            grille->addWidget(v, 1, j);
            champs_[i] << e;
            connect(e, &QLineEdit::textChanged, this, &ticar::majApercu);
        }
        gauche->addWidget(frame1_[i]);
        frame1_[i]->hide();
    }
    auto* command1 = new QPushButton(QStringLiteral("J'ENREGISTRE"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &ticar::memoire);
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
    QFont fixe(QStringLiteral("Courier New"));
    fixe.setStyleHint(QFont::Monospace);
    list2_->setFont(fixe);
    bas->addWidget(list2_);
    racine->addWidget(frame6, 1);
    resize(1000, 600);

    chargeliste(list2_);
    // No kind is chosen yet, hence code -1 and an empty text.
    apercu_->demande(-1, QString());
}

// The mode is tested again here, although the menu hides the kinds not offered. The code goes into
// the plot state as well as code_, and the preview comes last because it reads the new code.
void ticar::choisit(int i)
{
    if (i < 0 || i > 4 || !genreObjet(i).offeredIn(etat().ModeEspace))
        return;
    code_ = genreObjet(i).code;
    etat().CodeCourbe = std::int16_t(code_);
    // Hiding a frame does not empty its fields, so coming back to a kind finds its entries again.
    for (int j = 0; j < 5; ++j)
        frame1_[j]->setVisible(j == i);
    chargeliste(list2_);
    majApercu();
}

// An unknown code, or one below 5, gives an empty text. Otherwise menuIndex must be the kind's
// position in the Objects list, since it picks the fields: 1 reads Text2_0, Text2_1 and Text2_2,
// in that order.
QString ticar::texteEnregistre() const
{
    const KindFacts* k = kindFacts(code_);
    if (!k || code_ < 5)
        return {};
    const int i = k->menuIndex;
    QStringList textes;
    for (const QLineEdit* e : champs_[i])
        textes << e->text();
    return composeText(*k, textes, etat().ModeEspace);
}

void ticar::majApercu()
{
    apercu_->demande(std::int16_t(code_), texteEnregistre());
}

// Two refusals come before storing, each with a message: no kind chosen, which is a negative code,
// or a text that verifieTexte rejects. The text is built once, so what is checked is exactly what
// is stored.
void ticar::memoire()
{
    if (code_ < 0) {
        message(QStringLiteral("Choisissez d'abord le type d'objet"));
        return;
    }
    const QString texte = texteEnregistre();
    const Verdict v = verifieTexte(texte);
    if (!v.ok) {
        message(v.raison + QStringLiteral("\nLa définition n'est pas enregistrée."));
        return;
    }
    // The list goes along because the user marks the line to record on there, as the caption of
    // its frame asks.
    enregistre(list2_, std::int16_t(code_), texte);
}

} // namespace kal
