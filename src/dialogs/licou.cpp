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

void fillLabel(QLabel* l, Colour c)
{
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, toQColor(c));
    l->setPalette(p);
}

} // namespace

licou::licou(DialogMainWindow& fenetre)
    : DialogWindow(fenetre, QStringLiteral("licou"),
                      QStringLiteral("Courbes tracées et couleur associée"), false)
{
    setAttribute(Qt::WA_DeleteOnClose, false);
    setAfmenuOnClose(false);
    auto* racine = new QVBoxLayout(this);
    list1_ = new RecordListView(fenetre.definitions(), this);
    list1_->setObjectName(QStringLiteral("List1"));
    list1_->lines()->setTicks(true, true);
    QFont fixe(QStringLiteral("Courier New"));
    fixe.setStyleHint(QFont::Monospace);
    list1_->setFont(fixe);
    racine->addWidget(list1_, 1);

    auto* bas = new QHBoxLayout;
    auto* command1 = new QPushButton(QStringLiteral("Je retrace les &seules cochées"), this);
    command1->setObjectName(QStringLiteral("Command1"));
    connect(command1, &QPushButton::clicked, this, &licou::retraceTicked);
    auto* command2 = new QPushButton(QStringLiteral("&Retour"), this);
    command2->setObjectName(QStringLiteral("Command2"));
    connect(command2, &QPushButton::clicked, this, [this] { this->mainWindow().raiseMain(); });
    auto* cadre = new QGroupBox(QStringLiteral("Trait/Tgte"), this);
    cadre->setObjectName(QStringLiteral("Frame1"));
    auto* pastilles = new QHBoxLayout(cadre);
    lineLabel_ = new QLabel(cadre);
    lineLabel_->setObjectName(QStringLiteral("Label1"));
    tangentLabel_ = new QLabel(cadre);
    tangentLabel_->setObjectName(QStringLiteral("Label2"));
    for (QLabel* l : {lineLabel_, tangentLabel_}) {
        l->setFixedSize(40, 20);
        pastilles->addWidget(l);
    }
    bas->addWidget(command1);
    bas->addWidget(command2);
    bas->addWidget(cadre);
    bas->addStretch();
    racine->addLayout(bas);
    resize(800, 360);
    fill();
}

void licou::fillSoon()
{
    if (pending_)
        return;
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        fill();
    });
}

void licou::fill()
{
    pending_ = false;
    PlotState& s = state();
    DefinitionList& liste = mainWindow().definitions();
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
        return formatNombre(row + 1, QStringLiteral("000"), QLocale::c()) + QLatin1Char(']')
               + formatNombre(n, QStringLiteral("0000"), QLocale::c()) + QLatin1Char('>') + r.text;
    });
    fillLabel(lineLabel_, s.CouleurTrace);
    fillLabel(tangentLabel_, s.CouleurTang);
}

void licou::retraceTicked()
{
    PlotState& s = state();
    if (s.TraceEnCours)
        return;
    Host& hote = mainWindow().host();
    Surface& dessin = mainWindow().drawing();
    s.Support = &dessin;
    {
        BusyGuard occupe(hote);
        dessin.clear();
        repere(s, hote, dessin);
        // The rows are written again from 1: the entries of the traced-curve
        // menu and the rows past the last one written name curves that are
        // no longer drawn.
        mainWindow().clearTracedMenu();
        int k = 0;
        // Curves traced before: their refusals are told once, quietly.
        mainWindow().retraceQuietly([&] {
            for (const int row : list1_->lines()->tickedRows()) {
                ++k;
                double numero = list1_->lines()->recordAt(row);
                tracecourbe(s, hote, mainWindow().definitions(), numero, 0, 0, k, dessin, nullptr,
                            mainWindow().memoire());
            }
        });
        s.NbRangs = std::int16_t(k);
    }
    mainWindow().showDrawing();
    mainWindow().raiseMain();
}

} // namespace kal
