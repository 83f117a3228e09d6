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
#include <QMenuBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace kal {

namespace {

// The caption of field champ of kind k.
QString legende(const KindFacts& k, int champ)
{
    return k.fieldCaptions[std::size_t(champ)].toString();
}

const QString Separateur = QStringLiteral("][");

} // namespace

tipara::tipara(FenetrePrincipale& fenetre, int TypeDemande)
    : DefinitionEditor(fenetre, DefinitionDialog::Functions, QStringLiteral("tipara"),
                       QStringLiteral("Choix des fonctions paramétrées"))
{
    auto* racine = new QVBoxLayout(this);
    auto* barre = new QMenuBar(this);
    racine->setMenuBar(barre);
    addKindMenu(barre, QStringLiteral("Type de fonction"), QStringLiteral("mnut"),
                QStringLiteral("mnutip"));
    addReturnMenu(barre, QStringLiteral("Menu Principal"), QStringLiteral("mnuret"));

    auto* haut = new QHBoxLayout;
    racine->addLayout(haut);
    frame5_ = new QGroupBox(
        QStringLiteral("Rentrez le bon énoncé/n'oubliez pas les parenthèses et les * de la mult"),
        this);
    frame5_->setObjectName(QStringLiteral("Frame5"));
    auto* grille = new QGridLayout(frame5_);
    for (int i = 0; i < 3; ++i) {
        label1_[i] = new QLabel(frame5_);
        label1_[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        label1_[i]->setTextFormat(Qt::PlainText);
        ChampVerifie* f = addField(frame5_, QStringLiteral("Text2_%1").arg(i),
                                   [this](const QString& t) {
                                       return checkFormula(t, std::int16_t(code_));
                                   });
        f->champ()->setFont(fixedPitchFont());
        f->champ()->setMinimumWidth(360);
        grille->addWidget(label1_[i], 2 * i, 0);
        grille->addWidget(f->champ(), 2 * i, 1);
        grille->addWidget(f->etiquette(), 2 * i + 1, 1);
        verifs_ << f;
    }
    // Before a kind other than 0 is chosen the last two fields show the
    // captions of the curves of t.
    label1_[1]->setText(legende(kindAt(1), 1));
    label1_[2]->setText(legende(kindAt(1), 2));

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
    addPreview(haut);
    frame5_->hide();

    list2_ = addDefinitionList(fenetre, this, racine,
                               QStringLiteral("1ère ligne bleue=> création nouvelle **autre "
                                              "ligne=> écrasement ancienne et création "));
    connect(list2_, &RecordListView::recordDoubleClicked, this, &tipara::rappel);

    resize(1000, 640);

    if (etat().ModePlan) {
        verifs_[2]->champ()->hide();
        label1_[2]->hide();
        verifs_[2]->etiquette()->hide();
    }
    chargeliste(list2_);
    choisit(TypeDemande >= 0 && TypeDemande <= 4 ? TypeDemande : 0);
}

void tipara::choisit(int index)
{
    if (index < 0 || index > 4)
        return;
    code_ = index;
    etat().CodeCourbe = std::int16_t(index);
    frame5_->show();
    // A kind without a field keeps the caption shown there.
    for (int i = 0; i < 3; ++i)
        if (const QString c = legende(kindAt(index), i); !c.isEmpty())
            label1_[i]->setText(c);
    // Kind 0 stores the first formula only.
    for (int i = 1; i < 3; ++i) {
        verifs_[i]->champ()->setEnabled(index > 0);
        label1_[i]->setEnabled(index > 0);
    }
    for (ChampVerifie* v : verifs_)
        v->reverifie();
    majApercu();
}

void tipara::memoire()
{
    if (code_ < 0)
        return;
    // Only the fields the kind stores are asked about.
    storeDefinition();
}

void tipara::rappel(std::int32_t n)
{
    DefinitionList& liste = fenetre().liste();
    QStringList formules;
    const KindFacts* k = n >= 1 && liste.lisfiche(n) ? kindFacts(liste.record.code) : nullptr;
    if (k && k->dialog == DefinitionDialog::Functions) {
        // Every formula whole, whether the record was made in space (three)
        // or in the plane (two).
        const QString texte = liste.record.text.trimmed();
        const QStringList parts = k->layout == Layout::Single
                                      ? QStringList{texte}
                                      : texte.split(Separateur, Qt::KeepEmptyParts);
        choisit(k->menuIndex);
        for (int i = 0; i < 3 && i < parts.size(); ++i) {
            QString p = parts[i];
            const QString c = legende(*k, i);
            if (!c.isEmpty() && p.startsWith(c))
                p = p.mid(c.size());
            formules << p;
        }
    }
    for (int i = 0; i < 3; ++i)
        verifs_[i]->champ()->setText(i < formules.size() ? formules[i] : QString());
}

} // namespace kal
