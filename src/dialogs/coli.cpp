#include "dialogs/coli.h"

#include "services/windowservices.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kal {

coli::coli(FenetrePrincipale& fenetre)
    : FenetreDialogue(fenetre, QStringLiteral("coli"), QStringLiteral("Liste des Courbes disponibles"))
{
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setAfmenuALaFermeture(false);
    auto* racine = new QVBoxLayout(this);
    list2_ = new RecordListView(fenetre.liste(), this);
    list2_->setObjectName(QStringLiteral("List2"));
    list2_->setSelectionMode(QAbstractItemView::MultiSelection);
    list2_->setFont(fixedPitchFont());
    racine->addWidget(list2_, 1);
    connect(list2_, &RecordListView::recordDoubleClicked, this, &coli::envoieUne);
    list2_->installEventFilter(this);

    auto* bas = new QHBoxLayout;
    auto* command1 = new QPushButton(QStringLiteral("J'ENVOIE UNE SELECTION MULTIPLE"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &coli::envoieSelection);
    bas->addWidget(command1);
    // The choice is kept on screen; nothing reads it.
    auto* couleurs = new QGroupBox(QStringLiteral("Couleurs"), this);
    couleurs->setObjectName(QStringLiteral("Frame1"));
    auto* options = new QHBoxLayout(couleurs);
    auto* groupe = new QButtonGroup(couleurs);
    const QString noms[2] = {QStringLiteral("Unique"), QStringLiteral("Cycle")};
    for (int i = 0; i < 2; ++i) {
        auto* r = new QRadioButton(noms[i], couleurs);
        r->setObjectName(QStringLiteral("Option1_%1").arg(i));
        r->setChecked(i == 0);
        groupe->addButton(r, i);
        options->addWidget(r);
    }
    bas->addWidget(couleurs);
    bas->addStretch();
    racine->addLayout(bas);
    resize(900, 420);

    chargeliste(list2_);
}

bool coli::eventFilter(QObject* o, QEvent* e)
{
    // Enter in the list traces: the selected records, or else the line
    // under the cursor, as a double-click would.
    if (o == list2_ && e->type() == QEvent::KeyPress) {
        const int k = static_cast<QKeyEvent*>(e)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) {
            bool choisie = false;
            for (const int row : list2_->selectedRowsInOrder())
                choisie = choisie || list2_->lines()->recordAt(row) >= 1;
            if (choisie)
                envoieSelection();
            else if (list2_->currentRecord() >= 1)
                envoieUne(list2_->currentRecord());
            return true;
        }
    }
    return FenetreDialogue::eventFilter(o, e);
}

void coli::envoieUne(std::int32_t n)
{
    PlotState& s = etat();
    if (s.traceRunning)
        return;
    if (n >= 1) {
        s.NumCourbe = n;
        s.Support = &fenetre().dessin();
        fenetre().rendMain();
        {
            BusyGuard occupe(fenetre().hote());
            double numero = n;
            tracecourbe(s, fenetre().hote(), fenetre().liste(), numero, 0, 0, s.NbRangs + 1,
                        *s.Support, nullptr, fenetre().memoire());
        }
        fenetre().montreDessin();
    }
    close();
}

void coli::envoieSelection()
{
    PlotState& s = etat();
    if (s.traceRunning)
        return;
    s.Support = &fenetre().dessin();
    {
        BusyGuard occupe(fenetre().hote());
        int rang = s.NbRangs;
        for (const int row : list2_->selectedRowsInOrder()) {
            const std::int32_t n = list2_->lines()->recordAt(row);
            // The title line takes no row.
            if (n < 1)
                continue;
            ++rang;
            s.NumCourbe = n;
            double numero = n;
            tracecourbe(s, fenetre().hote(), fenetre().liste(), numero, 0, 1, rang, *s.Support,
                        nullptr, fenetre().memoire());
        }
    }
    fenetre().montreDessin();
    fenetre().rendMain();
    close();
}

} // namespace kal
