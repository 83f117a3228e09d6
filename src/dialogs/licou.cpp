#include "dialogs/licou.h"

#include "definitions/listfile.h"
#include "services/windowservices.h"
#include "platform/paintersurface.h"
#include "plot/axes.h"
#include "plot/format.h"

#include <QGroupBox>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

namespace kal {

namespace {

void teinte(QLabel* l, Colour c)
{
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, toQColor(c));
    l->setPalette(p);
}

} // namespace

licou::licou(FenetrePrincipale& fenetre)
    : FenetreDialogue(fenetre, QStringLiteral("licou"),
                      QStringLiteral("Courbes tracées et couleur associée"), false)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAfmenuALaFermeture(false);
    auto* racine = new QVBoxLayout(this);
    list1_ = new RecordListView(fenetre.liste(), this);
    list1_->setObjectName(QStringLiteral("List1"));
    list1_->lines()->setTicks(true, true);
    QFont fixe(QStringLiteral("Courier New"));
    fixe.setStyleHint(QFont::Monospace);
    list1_->setFont(fixe);
    racine->addWidget(list1_, 1);

    auto* bas = new QHBoxLayout;
    auto* command1 = new QPushButton(QStringLiteral("Je retrace les &seules cochées"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &licou::retraceCochees);
    auto* command2 = new QPushButton(QStringLiteral("&Retour"), this);
    command2->setObjectName(QStringLiteral("Command2"));
    connect(command2, &QPushButton::clicked, this, [this] { this->fenetre().rendMain(); });
    auto* cadre = new QGroupBox(QStringLiteral("Trait/Tgte"), this);
    cadre->setObjectName(QStringLiteral("Frame1"));
    auto* pastilles = new QHBoxLayout(cadre);
    trait_ = new QLabel(cadre);
    trait_->setObjectName(QStringLiteral("Label1"));
    tangente_ = new QLabel(cadre);
    tangente_->setObjectName(QStringLiteral("Label2"));
    for (QLabel* l : {trait_, tangente_}) {
        l->setFixedSize(40, 20);
        pastilles->addWidget(l);
    }
    bas->addWidget(command1);
    bas->addWidget(command2);
    bas->addWidget(cadre);
    bas->addStretch();
    racine->addLayout(bas);
    resize(800, 360);
    remplit();
}

void licou::remplitBientot()
{
    if (enAttente_)
        return;
    enAttente_ = true;
    QTimer::singleShot(0, this, [this] {
        enAttente_ = false;
        remplit();
    });
}

void licou::remplit()
{
    enAttente_ = false;
    PlotState& s = etat();
    DefinitionList& liste = fenetre().liste();
    // The traced records, found by their flags alone: the lines are read as
    // they are shown.
    const auto trace = [&](std::int32_t i) {
        return std::size_t(i) < s.DejaTrace.size() && s.DejaTrace[std::size_t(i)] == 1;
    };
    std::vector<std::int32_t> tracees;
    tracees.reserve(std::size_t(std::count_if(s.DejaTrace.begin(), s.DejaTrace.end(),
                                              [](std::uint8_t f) { return f == 1; })));
    for (std::int32_t i = 1; i <= liste.NbFiches(); ++i)
        if (trace(i))
            tracees.push_back(i);
    list1_->lines()->showRecords(std::move(tracees), [](int row, std::int32_t n,
                                                        const ListRecord& r) {
        return formatNumber(row + 1, QStringLiteral("000"), QLocale::c()) + QLatin1Char(']')
               + formatNumber(n, QStringLiteral("0000"), QLocale::c()) + QLatin1Char('>') + r.text;
    });
    teinte(trait_, s.CouleurTrace);
    teinte(tangente_, s.CouleurTang);
}

void licou::retraceCochees()
{
    PlotState& s = etat();
    if (s.traceRunning)
        return;
    Host& hote = fenetre().hote();
    Surface& dessin = fenetre().dessin();
    s.Support = &dessin;
    {
        BusyGuard occupe(hote);
        dessin.clear();
        repere(s, hote, dessin);
        // The rows are written again from 1: the entries of the traced-curve
        // menu and the rows past the last one written name curves that are
        // no longer drawn.
        fenetre().videMenuTraces();
        int k = 0;
        // Curves traced before: their refusals are told once, quietly.
        fenetre().retraceEnSilence([&] {
            for (const int row : list1_->lines()->tickedRows()) {
                ++k;
                double numero = list1_->lines()->recordAt(row);
                tracecourbe(s, hote, fenetre().liste(), numero, 0, 0, k, dessin, nullptr,
                            fenetre().memoire());
            }
        });
        s.NbRangs = std::int16_t(k);
    }
    fenetre().montreDessin();
    fenetre().rendMain();
}

} // namespace kal
