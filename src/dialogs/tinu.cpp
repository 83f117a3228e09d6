#include "dialogs/tinu.h"

#include "definitions/kinds.h"
#include "definitions/listfile.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kal {

tinu::tinu(FenetrePrincipale& fenetre)
    : DefinitionEditor(fenetre, DefinitionDialog::Clouds, QStringLiteral("tinu"),
                       QStringLiteral("Nuages "))
{
    code_ = kindAt(0).code;
    auto* racine = new QVBoxLayout(this);
    auto* barre = new QMenuBar(this);
    racine->setMenuBar(barre);
    addKindMenu(barre, QStringLiteral("CHOIX"), QStringLiteral("mnuc"), QStringLiteral("mnuch"));
    addReturnMenu(barre, QStringLiteral("Page Principale"), QStringLiteral("mnurt"));

    auto* haut = new QHBoxLayout;
    racine->addLayout(haut);
    auto* gauche = new QVBoxLayout;
    haut->addLayout(gauche, 1);
    // The caption stays empty until a kind is chosen.
    frame1_ = new QGroupBox(this);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    auto* grille = new QGridLayout(frame1_);
    for (int i = 0; i < 3; ++i) {
        ChampVerifie* f = addField(frame1_, QStringLiteral("Text1_%1").arg(i),
                                   [this](const QString& t) {
                                       return checkFormula(t, std::int16_t(code_));
                                   });
        f->champ()->setFont(fixedPitchFont());
        // Over each field, the part of the inequality it holds.
        legendes_[i] = new QLabel(frame1_);
        legendes_[i]->setObjectName(QStringLiteral("LegendeText1_%1").arg(i));
        legendes_[i]->setTextFormat(Qt::PlainText);
        legendes_[i]->setAlignment(Qt::AlignHCenter);
        grille->addWidget(legendes_[i], 0, i);
        grille->addWidget(f->champ(), 1, i);
        grille->addWidget(f->etiquette(), 2, i);
        verifs_ << f;
    }
    gauche->addWidget(frame1_);
    addStoreButton(gauche);
    addPreview(haut);
    list2_ = addDefinitionList(fenetre, this, racine, PickLineCaption);
    recallOnDoubleClick(list2_);
    resize(1000, 560);

    etat().CodeCourbe = std::int16_t(code_);
    chargeliste(list2_);
    majApercu();
}

void tinu::choisit(int i)
{
    if (i < 0 || i > 1)
        return;
    code_ = kindAt(i).code;
    etat().CodeCourbe = std::int16_t(code_);
    const QString caption = kindAt(i).frameCaptionIn(etat().ModeEspace);
    frame1_->setTitle(caption);
    const QStringList parts = captionParts(caption, 3);
    for (int j = 0; j < 3; ++j)
        legendes_[j]->setText(parts.value(j));
    for (ChampVerifie* v : verifs_)
        v->reverifie();
    majApercu();
}

void tinu::memoire()
{
    // A "<" in a formula is refused before anything is asked.
    storeDefinition();
}

} // namespace kal
