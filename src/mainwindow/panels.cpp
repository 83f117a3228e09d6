// The two side panels of the main window (space and plane), their buttons,
// lists and readouts, and their placement in twips over the drawing area.

#include "mainwindow/tracou.h"

#include "mainwindow/drawingarea.h"
#include "mainwindow/menutable.h"
#include "mainwindow/motion.h"
#include "mainwindow/readouts.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

#include <cmath>

namespace kal {

namespace {

// The side panels are narrow (1350 twips): their texts use a narrow face.
QFont policeEtroite(const QFont& base, double points)
{
    QFont f = base;
    f.setFamilies({QStringLiteral("Liberation Sans Narrow"), QStringLiteral("Arial Narrow"),
                   QStringLiteral("DejaVu Sans Condensed")});
    f.setStretch(QFont::Condensed);
    f.setPointSizeF(points);
    return f;
}

void fondLabel(QLabel* l, Colour c)
{
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, toQColor(c));
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
}

} // namespace

void TRACOU::placeTwips(QWidget* w, double x, double y, double l, double h, int minPixels) const
{
    const double tx = area_->twipsParPixelX(), ty = area_->twipsParPixelY();
    w->setGeometry(int(std::lround(x / tx)), int(std::lround(y / ty)),
                   std::max(minPixels, int(std::lround(l / tx))),
                   std::max(minPixels, int(std::lround(h / ty))));
}

void TRACOU::construitPanneaux()
{
    const auto place = [this](QWidget* w, double x, double y, double l, double h) {
        placeTwips(w, x, y, l, h, 1);
    };
    const QFont petite = policeEtroite(font(), 8);

    frame1_ = new QFrame(area_);
    frame1_->setObjectName(QStringLiteral("Frame1"));
    frame2_ = new QFrame(area_);
    frame2_->setObjectName(QStringLiteral("Frame2"));
    for (QFrame* f : {frame1_, frame2_}) {
        f->setFont(petite);
        f->setAutoFillBackground(true);
        f->setFrameShape(QFrame::NoFrame);
        placeTwips(f, 0, 0, 1350, 7000, 1);
    }

    // Space panel, from the top: rotation steps, the value the "+p"/"-p"
    // buttons change and their step, redraw and reset, the section plane of
    // the mouse readout, then the three readouts.
    constexpr double c0 = 0, c1 = 685, lc = 665;
    const char* rot[6] = {"[Oz+", "[Oz-", "[Oy+", "[Oy-", "[Ox+", "[Ox-"};
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(rot[i]), frame1_);
        b->setObjectName(indexedName("Command5", i));
        b->setFocusPolicy(Qt::NoFocus);
        place(b, i % 2 ? c1 : c0, 20 + 260 * (i / 2), lc, 250);
        connect(b, &QPushButton::clicked, this, [this, i] { rotations_->bouton(i); });
    }

    option2_ = new QButtonGroup(this);
    option2_->setObjectName(QStringLiteral("Option2"));
    const char* choix[7] = {"Xv", "Yv", "Zv", "Xd", "Yd", "Zd", "Rotvi"};
    for (int i = 0; i < 7; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(choix[i]), frame1_);
        r->setObjectName(indexedName("Option2", i));
        r->setFocusPolicy(Qt::NoFocus);
        place(r, i < 4 ? c0 + 15 : c1 + 15, 820 + 240 * (i < 4 ? i : i - 4), lc - 15, 230);
        option2_->addButton(r, i);
    }
    connect(option2_, &QButtonGroup::idClicked, this, [this](int i) { ChoixPas_ = i; });

    list2_ = new QListWidget(frame1_);
    list2_->setObjectName(QStringLiteral("List2"));
    for (const char* p : {"0.1", "0.2", "0.3", "0.4", "0.5", "0.6", "0.7", "0.8", "0.9", "1.0",
                          "1.5", "2.0"})
        list2_->addItem(QString::fromLatin1(p));
    list2_->setCurrentRow(-1);
    list2_->clearSelection();
    place(list2_, c0, 1800, lc, 740);

    auto bouton = [&](const char* nom, const QString& texte, double x, double y, double h) {
        auto* b = new QPushButton(texte, frame1_);
        b->setObjectName(QString::fromLatin1(nom));
        b->setFocusPolicy(Qt::NoFocus);
        place(b, x, y, lc, h);
        return b;
    };
    connect(bouton("Command1", QStringLiteral("+p"), c1, 1800, 240), &QPushButton::clicked, this,
            garde([this] { plusPas(1); }));
    connect(bouton("Command2", QStringLiteral("-p"), c1, 2050, 240), &QPushButton::clicked, this,
            garde([this] { plusPas(-1); }));
    connect(bouton("Command3", QStringLiteral("O&K"), c1, 2300, 240), &QPushButton::clicked, this,
            garde([this] { redessineEspace(); }));
    connect(bouton("Command4", QStringLiteral("Reset"), c0, 2570, 250), &QPushButton::clicked,
            this, garde([this] { resetEspace(); }));
    // Saving a figure comes with the figure files.
    bouton("Command6", QStringLiteral("&Mem"), c1, 2570, 250)->setEnabled(false);

    check1_ = new QCheckBox(QStringLiteral("Rr"), frame1_);
    check1_->setObjectName(QStringLiteral("Check1"));
    check1_->setFocusPolicy(Qt::NoFocus);
    place(check1_, c1 + 15, 2840, lc - 15, 220);

    option1_ = new QButtonGroup(this);
    option1_->setObjectName(QStringLiteral("Option1"));
    const char* fixe[3] = {"X fixe", "Y fixe", "Z fixe"};
    const double fx[3] = {c0 + 15, c0 + 15, c1 + 15}, fy[3] = {2840, 3060, 3060};
    for (int i = 0; i < 3; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(fixe[i]), frame1_);
        r->setObjectName(indexedName("Option1", i));
        r->setFocusPolicy(Qt::NoFocus);
        place(r, fx[i], fy[i], lc - 15, 220);
        option1_->addButton(r, i);
    }
    connect(option1_, &QButtonGroup::idClicked, this, [this](int i) { choisitSection(i); });

    list1_ = new QListWidget(frame1_);
    list1_->setObjectName(QStringLiteral("List1"));
    list1_->setUniformItemSizes(true);
    place(list1_, c0, 3300, 1350, 480);

    // Plane panel.
    auto* reset = new QPushButton(QStringLiteral("Reset"), frame2_);
    reset->setObjectName(QStringLiteral("Command7"));
    reset->setFocusPolicy(Qt::NoFocus);
    place(reset, c0, 100, lc, 300);
    connect(reset, &QPushButton::clicked, this, garde([this] { resetPlan(); }));
    check2_ = new QCheckBox(QStringLiteral("Rr"), frame2_);
    check2_->setObjectName(QStringLiteral("Check2"));
    check2_->setFocusPolicy(Qt::NoFocus);
    place(check2_, c1 + 30, 100, lc - 30, 300);

    // Readouts.
    const Colour fonds[6] = {0, 12648447, 8454016, 16776960, 8454016, 16776960};
    const QFont lecture = policeEtroite(font(), 8.5);
    for (int i = 1; i <= 5; ++i) {
        auto* l = new QLabel(i <= 3 ? frame1_ : frame2_);
        l->setObjectName(indexedName("Label", i).remove(QLatin1Char('_')));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setMargin(2);
        l->setFont(lecture);
        l->setTextFormat(Qt::PlainText);
        fondLabel(l, fonds[i]);
        label_[i] = l;
    }
    // The bubble floats over the drawing and lets the mouse through.
    label_[6] = new QLabel(area_);
    label_[6]->setObjectName(QStringLiteral("Label6"));
    label_[6]->setTextFormat(Qt::PlainText);
    label_[6]->setMargin(2);
    label_[6]->setFont(lecture);
    label_[6]->setAttribute(Qt::WA_TransparentForMouseEvents);
    fondLabel(label_[6], 8454143);
    label_[6]->hide();
    label_[2]->installEventFilter(this);

    frame2_->hide();
}

void TRACOU::montrePanneaux()
{
    frame1_->setVisible(st_.ModeEspace);
    frame2_->setVisible(!st_.ModeEspace);
}

void TRACOU::arrangelabel()
{
    const TwipSize f = area_->tailleFenetre();
    if (f.height < 1600 || f.width < 1100)
        return;
    const auto place = [this](QWidget* w, double x, double y, double l, double h) {
        placeTwips(w, x, y, l, h, 0);
    };
    const double tx = area_->twipsParPixelX(), ty = area_->twipsParPixelY();
    // The panels stand in the drawing area, below the menu bar: their size
    // comes from the area, so that their bottom is not cut off.
    const double largeur = area_->width() * tx, hauteur = area_->height() * ty;
    const double PanneauGauche = largeur - 1400;
    const double PanneauHauteur = hauteur - 100;
    place(frame1_, PanneauGauche, 0, 1350, PanneauHauteur);
    place(frame2_, PanneauGauche, 0, 1350, PanneauHauteur);
    const double h = std::max(0.0, std::round((PanneauHauteur - 3800) / 3));
    place(label_[3], 0, 3800, 1350, h);
    place(label_[1], 0, 3800 + h, 1350, h);
    place(label_[2], 0, 3800 + 2 * h, 1350, h);
    const double h45 = PanneauHauteur / 2 - 250;
    const double haut5 = PanneauHauteur / 2 + 500;
    place(label_[4], 0, 500, 1350, h45);
    place(label_[5], 0, haut5, 1350, std::min(h45, PanneauHauteur - haut5));

    if (check1_->isChecked() && st_.ModeEspace)
        redessineEspace();
    if (check2_->isChecked() && st_.ModePlan)
        resetPlan();
}

} // namespace kal
