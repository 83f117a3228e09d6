#include "dialogs/ticar.h"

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

namespace {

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
    : DefinitionEditor(fenetre, DefinitionDialog::Objects, QStringLiteral("ticar"),
                       QStringLiteral("Choisissez votre fonction"))
{
    const bool espace = etat().ModeEspace;
    auto* racine = new QVBoxLayout(this);
    auto* barre = new QMenuBar(this);
    racine->setMenuBar(barre);
    addKindMenu(barre, QStringLiteral("CHOISISSEZ"), QStringLiteral("mnuL"),
                QStringLiteral("mnuf"));
    QAction* mnuret = barre->addAction(QStringLiteral("RETOUR"));
    mnuret->setObjectName(QStringLiteral("mnuret"));
    connect(mnuret, &QAction::triggered, this, &QWidget::close);

    auto* haut = new QHBoxLayout;
    racine->addLayout(haut);
    auto* gauche = new QVBoxLayout;
    haut->addLayout(gauche, 1);
    for (int i = 0; i < 5; ++i) {
        const KindFacts& k = kindAt(i);
        // The frame of the plane through a point keeps its caption in both modes.
        frame1_[i] = new QGroupBox(k.frameCaptionIn(espace || i == 1), this);
        frame1_[i]->setObjectName(QStringLiteral("Frame1_%1").arg(i));
        auto* grille = new QGridLayout(frame1_[i]);
        const bool equation = k.keepsEquation;
        int champs = 0;
        while (champs < 3 && NomsChamps[i][champs])
            ++champs;
        // Over each field, the part of the caption that names it.
        const QStringList parts = captionParts(frame1_[i]->title(), champs);
        for (int j = 0; j < 3 && NomsChamps[i][j]; ++j) {
            ChampVerifie* f = addField(frame1_[i], QString::fromLatin1(NomsChamps[i][j]),
                                       [equation, espace](const QString& t) {
                                           return equation ? checkEquation(t)
                                                           : checkPoint(t, espace);
                                       });
            f->champ()->setMinimumWidth(180);
            if (champs > 1 && !parts.isEmpty()) {
                auto* legende = new QLabel(parts[j], frame1_[i]);
                legende->setObjectName(QStringLiteral("Legende") + f->champ()->objectName());
                legende->setTextFormat(Qt::PlainText);
                grille->addWidget(legende, 0, j);
            }
            grille->addWidget(f->champ(), 1, j);
            grille->addWidget(f->etiquette(), 2, j);
            verifs_[i] << f;
        }
        gauche->addWidget(frame1_[i]);
        frame1_[i]->hide();
    }
    addStoreButton(gauche);
    addPreview(haut);
    list2_ = addDefinitionList(fenetre, this, racine, PickLineCaption);
    recallOnDoubleClick(list2_);
    resize(1000, 600);

    chargeliste(list2_);
    majApercu();
}

void ticar::choisit(int i)
{
    if (i < 0 || i > 4 || !kindAt(i).offeredIn(etat().ModeEspace))
        return;
    code_ = kindAt(i).code;
    etat().CodeCourbe = std::int16_t(code_);
    for (int j = 0; j < 5; ++j)
        frame1_[j]->setVisible(j == i);
    chargeliste(list2_);
    majApercu();
}

QList<ChampVerifie*> ticar::fieldsOf(const KindFacts& k) const
{
    return verifs_[k.menuIndex];
}

void ticar::memoire()
{
    if (code_ < 0) {
        message(QStringLiteral("Choisissez d'abord le type d'objet"));
        return;
    }
    // The fields are stored as typed once the user agreed to store each
    // one the live check refuses.
    storeDefinition();
}

} // namespace kal
