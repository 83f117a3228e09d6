#include "dialogs/colam.h"

#include "services/history.h"
#include "platform/paintersurface.h"
#include "plot/axes.h"
#include "plot/format.h"

#include <QButtonGroup>
#include <QColorDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace kal {

namespace {

struct Ligne {
    const char* libelle;
    Colour PlotState::*variable;
};

// One row per colour, top to bottom.
const Ligne Lignes[colam::NbCouleurs] = {
    {"AXES", &PlotState::CouleurAxes},
    {"FOND", &PlotState::CouleurFond},
    {"TRACE", &PlotState::CouleurTrace},
    {"Proj/(Ox)", &PlotState::CouleurProjOx},
    {"Proj/(Oy)", &PlotState::CouleurProjOy},
    {"Proj/(Oz)", &PlotState::CouleurProjOz},
    {"Proj/xOy", &PlotState::CouleurProjXOy},
    {"Proj/xOz", &PlotState::CouleurProjXOz},
    {"Proj/yOz", &PlotState::CouleurProjYOz},
    {"Tang", &PlotState::CouleurTang},
    {"Rayon", &PlotState::CouleurRayon},
};
constexpr int RangFond = 1;

Colour depuisQColor(const QColor& c)
{
    return c.red() + 256 * c.green() + 65536 * c.blue();
}

} // namespace

colam::colam(WindowServices& fenetre, QWidget* parent) : QDialog(parent), fenetre_(fenetre)
{
    setObjectName(QStringLiteral("colam"));
    setWindowTitle(QStringLiteral("Choisissez  des couleurs harmonieuses"));
    // A tool window of the main window: above it, not above the desktop.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);

    Frame1_ = new QGroupBox(QStringLiteral("Bonnes Couleurs"), this);
    Frame1_->setObjectName(QStringLiteral("Frame1"));
    auto* grille = new QGridLayout(Frame1_);
    grille->setVerticalSpacing(3);
    Option1_ = new QButtonGroup(this);
    const int hauteur = fontMetrics().height() + 4;
    for (int i = 0; i < NbCouleurs; ++i) {
        auto* b = new QRadioButton(QString::fromLatin1(Lignes[i].libelle), Frame1_);
        b->setObjectName(QStringLiteral("Option1_%1").arg(i));
        Option1_->addButton(b, i);
        grille->addWidget(b, i, 0);
        Label1_[i] = new QLabel(Frame1_);
        Label1_[i]->setObjectName(QStringLiteral("Label1_%1").arg(i));
        Label1_[i]->setFrameShape(QFrame::Box);
        Label1_[i]->setAutoFillBackground(true);
        Label1_[i]->setFixedSize(5 * hauteur, hauteur);
        grille->addWidget(Label1_[i], i, 1);
    }
    // Every click runs the choice, the row already selected included.
    connect(Option1_, &QButtonGroup::idClicked, this, &colam::choisit);

    Command1_ = new QPushButton(QStringLiteral("OK RETOUR"), this);
    Command1_->setObjectName(QStringLiteral("Command1"));
    Command2_ = new QPushButton(QStringLiteral("INVERSER"), this);
    Command2_->setObjectName(QStringLiteral("Command2"));
    Command3_ = new QPushButton(QStringLiteral("Pour ImpriNoir"), this);
    Command3_->setObjectName(QStringLiteral("Command3"));
    for (QPushButton* b : {Command1_, Command2_, Command3_})
        b->setAutoDefault(false);
    connect(Command1_, &QPushButton::clicked, this, &colam::okRetour);
    connect(Command2_, &QPushButton::clicked, this, &colam::inverser);
    connect(Command3_, &QPushButton::clicked, this, &colam::impriNoir);

    choix_ = new QColorDialog(this);
    choix_->setObjectName(QStringLiteral("colorChooser"));
    choix_->setOption(QColorDialog::DontUseNativeDialog);
    // Cancelled, the chooser reports nothing: the row keeps its colour.
    connect(choix_, &QColorDialog::colorSelected, this, [this](const QColor& c) {
        if (ligne_ < 0 || !c.isValid())
            return;
        const Colour v = depuisQColor(c);
        montre(ligne_, v);
        Frame1_->setTitle(QStringLiteral("Couleur = ") + formatNumber(v, QStringLiteral("0000000")));
    });

    auto* boutons = new QVBoxLayout;
    boutons->addWidget(Command2_);
    boutons->addWidget(Command3_);
    boutons->addStretch(1);
    boutons->addWidget(Command1_);
    auto* principal = new QHBoxLayout(this);
    principal->addWidget(Frame1_);
    principal->addLayout(boutons);
    // Wide enough for the whole title in the frame.
    setMinimumWidth(fontMetrics().horizontalAdvance(windowTitle()) * 3 / 2 + 120);

    affcol();
}

void colam::ouvre()
{
    setWindowModality(Qt::WindowModal);
    // The colour of a choice made at an earlier opening is no longer shown.
    Frame1_->setTitle(QStringLiteral("Bonnes Couleurs"));
    affcol();
    show();
    raise();
    activateWindow();
}

void colam::affcol()
{
    const PlotState& s = fenetre_.state();
    for (int i = 0; i < NbCouleurs; ++i)
        montre(i, s.*Lignes[i].variable);
}

void colam::montre(int i, Colour c)
{
    swatches_[static_cast<std::size_t>(i)] = c;
    QPalette pal = Label1_[i]->palette();
    pal.setColor(QPalette::Window, toQColor(c));
    Label1_[i]->setPalette(pal);
}

void colam::choisit(int i)
{
    ligne_ = i;
    choix_->setCurrentColor(toQColor(swatch(i)));
    choix_->open();
}

void colam::inverser()
{
    for (int i = 0; i < NbCouleurs; ++i)
        montre(i, complement(swatch(i)));
}

void colam::impriNoir()
{
    for (int i = 0; i < NbCouleurs; ++i)
        montre(i, i == RangFond ? couleurs::White : couleurs::Black);
}

void colam::okRetour()
{
    // Nothing changes under a trace that waits at a marked point.
    if (fenetre_.occupe())
        return;
    PlotState& s = fenetre_.state();
    const Colour ancienFond = s.CouleurFond;
    for (int i = 0; i < NbCouleurs; ++i)
        s.*Lignes[i].variable = swatch(i);
    // A new background gets axes that can be seen on it.
    if (s.CouleurFond != ancienFond)
        s.CouleurRepere = complement(s.CouleurFond);
    hide();
    // The new background clears the drawing; the axes are drawn again on it.
    fenetre_.setWindowBackground(s.CouleurFond);
    s.Support = &fenetre_.surfaceFenetre();
    repere(s, fenetre_.host(), *s.Support);
    if (History* h = fenetre_.historique())
        h->note(QStringLiteral("le changement des couleurs"));
}

} // namespace kal
