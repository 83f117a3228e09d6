#include "mainwindow/tracou.h"

#include "mainwindow/drawingarea.h"
#include "mainwindow/gestures.h"
#include "mainwindow/readouts.h"
#include "plot/axes.h"
#include "plot/frame.h"
#include "plot/paramfile.h"
#include "plot/tracedriver.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace kal {

namespace {

// The six colours of "Tracer la courbe en" / "Tracer les tangentes en".
constexpr Colour CouleursMenu[6] = {couleurs::Noir, couleurs::Rouge, couleurs::Vert,
                                    couleurs::Bleu, couleurs::Jaune, couleurs::Blanc};

QString nomIndexe(const char* base, int i)
{
    return QString::fromLatin1(base) + QLatin1Char('_') + QString::number(i);
}

// A caption shown as it stands (a "&" is not an access key there).
QString sansAcces(QString texte)
{
    return texte.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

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

TRACOU::TRACOU(const QString& appPath, std::unique_ptr<Dialogues> dialogues, QWidget* parent)
    : QMainWindow(parent),
      paths_(AppPaths::under(appPath)),
      dialogues_(dialogues ? std::move(dialogues) : std::make_unique<Dialogues>())
{
    setObjectName(QStringLiteral("TRACOU"));
    setWindowTitle(titreProgramme());

    area_ = new DrawingArea(this);
    setCentralWidget(area_);
    area_->occupe = [this] { return occupe(); };
    area_->surNouvelleSurface = [this](Surface* ancienne) {
        if (st_.Support == ancienne || st_.Support == nullptr)
            st_.Support = &area_->surface();
    };
    st_.Support = &area_->surface();

    rotations_ = std::make_unique<Rotations>(st_, *this);
    gestures_ = std::make_unique<Gestures>(st_, *this);
    area_->surAppui = [this](const EvenementSouris& e) { gestures_->appui(e); };
    area_->surDeplacement = [this](const EvenementSouris& e) { gestures_->deplacement(e); };
    area_->surRelache = [this](const EvenementSouris& e) { gestures_->relache(e); };
    area_->surMolette = [this](const EvenementSouris& e, int d) { gestures_->molette(e, d); };
    area_->peintSurcouche = [this](QPainter& p) { gestures_->paintOverlay(p); };
    // A drag of 4 pixels with the right button makes a magnifier rectangle.
    gestures_->setSeuilGlisse(4 * area_->twipsParPixelX());

    // Timer4: the elapsed-time ticker of traces; Timer5: the one-shot wait;
    // Timer6: hides the bubble.
    timer4_ = new QTimer(this);
    timer4_->setObjectName(QStringLiteral("Timer4"));
    timer4_->setInterval(100);
    connect(timer4_, &QTimer::timeout, this, &TRACOU::compteTops);
    timer5_ = new QTimer(this);
    timer5_->setObjectName(QStringLiteral("Timer5"));
    timer5_->setSingleShot(true);
    timer5_->setInterval(200);
    timer6_ = new QTimer(this);
    timer6_->setObjectName(QStringLiteral("Timer6"));
    timer6_->setInterval(2000);
    connect(timer6_, &QTimer::timeout, this, [this] { label_[6]->hide(); });
    differe_ = new QTimer(this);
    differe_->setSingleShot(true);
    differe_->setInterval(40);
    connect(differe_, &QTimer::timeout, this, &TRACOU::differe);

    construitPanneaux();
    construitMenus();
    qApp->installEventFilter(this);
}

TRACOU::~TRACOU()
{
    qApp->removeEventFilter(this);
    rotations_->stop();
    liste_.close();
    st_.Support = nullptr;
}

Surface& TRACOU::surfaceFenetre()
{
    return area_->surface();
}

// ---------------------------------------------------------------------------
// Panels

void TRACOU::construitPanneaux()
{
    const double tx = area_->twipsParPixelX(), ty = area_->twipsParPixelY();
    auto place = [tx, ty](QWidget* w, double x, double y, double l, double h) {
        w->setGeometry(int(std::lround(x / tx)), int(std::lround(y / ty)),
                       std::max(1, int(std::lround(l / tx))), std::max(1, int(std::lround(h / ty))));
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
        f->setGeometry(0, 0, int(1350 / tx), int(7000 / ty));
    }

    // Space panel, from the top: rotation steps, the value the "+p"/"-p"
    // buttons change and their step, redraw and reset, the section plane of
    // the mouse readout, then the three readouts.
    constexpr double c0 = 0, c1 = 685, lc = 665;
    const char* rot[6] = {"[Oz+", "[Oz-", "[Oy+", "[Oy-", "[Ox+", "[Ox-"};
    for (int i = 0; i < 6; ++i) {
        auto* b = new QPushButton(QString::fromLatin1(rot[i]), frame1_);
        b->setObjectName(nomIndexe("Command5", i));
        b->setFocusPolicy(Qt::NoFocus);
        place(b, i % 2 ? c1 : c0, 20 + 260 * (i / 2), lc, 250);
        connect(b, &QPushButton::clicked, this, [this, i] { rotations_->bouton(i); });
    }

    option2_ = new QButtonGroup(this);
    option2_->setObjectName(QStringLiteral("Option2"));
    const char* choix[7] = {"Xv", "Yv", "Zv", "Xd", "Yd", "Zd", "Rotvi"};
    for (int i = 0; i < 7; ++i) {
        auto* r = new QRadioButton(QString::fromLatin1(choix[i]), frame1_);
        r->setObjectName(nomIndexe("Option2", i));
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
            [this] { plusPas(1); });
    connect(bouton("Command2", QStringLiteral("-p"), c1, 2050, 240), &QPushButton::clicked, this,
            [this] { plusPas(-1); });
    connect(bouton("Command3", QStringLiteral("O&K"), c1, 2300, 240), &QPushButton::clicked, this,
            [this] { redessineEspace(); });
    connect(bouton("Command4", QStringLiteral("Reset"), c0, 2570, 250), &QPushButton::clicked,
            this, [this] { resetEspace(); });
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
        r->setObjectName(nomIndexe("Option1", i));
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
    connect(reset, &QPushButton::clicked, this, [this] { resetPlan(); });
    check2_ = new QCheckBox(QStringLiteral("Rr"), frame2_);
    check2_->setObjectName(QStringLiteral("Check2"));
    check2_->setFocusPolicy(Qt::NoFocus);
    place(check2_, c1 + 30, 100, lc - 30, 300);

    // Readouts.
    const Colour fonds[6] = {0, 12648447, 8454016, 16776960, 8454016, 16776960};
    const QFont lecture = policeEtroite(font(), 8.5);
    for (int i = 1; i <= 5; ++i) {
        auto* l = new QLabel(i <= 3 ? frame1_ : frame2_);
        l->setObjectName(nomIndexe("Label", i).remove(QLatin1Char('_')));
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
    const double tx = area_->twipsParPixelX(), ty = area_->twipsParPixelY();
    auto place = [tx, ty](QWidget* w, double x, double y, double l, double h) {
        w->setGeometry(int(std::lround(x / tx)), int(std::lround(y / ty)),
                       std::max(0, int(std::lround(l / tx))), std::max(0, int(std::lround(h / ty))));
    };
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

// ---------------------------------------------------------------------------
// Menus

QAction* TRACOU::ajoute(QMenu* m, const QString& name, const QString& caption,
                        const QKeySequence& shortcut)
{
    auto* a = new QAction(caption, m);
    a->setObjectName(name);
    if (!shortcut.isEmpty())
        a->setShortcut(shortcut);
    m->addAction(a);
    actions_.insert(name, a);
    return a;
}

QMenu* TRACOU::sousMenu(QMenu* parent, const QString& actionName, const QString& menuName,
                        const QString& caption)
{
    auto* m = new QMenu(caption, parent);
    m->setObjectName(menuName);
    QAction* a = parent->addMenu(m);
    a->setObjectName(actionName);
    actions_.insert(actionName, a);
    menus_.insert(menuName, m);
    return m;
}

QAction* TRACOU::action(const QString& name) const
{
    return actions_.value(name, nullptr);
}

QMenu* TRACOU::menu(const QString& name) const
{
    return menus_.value(name, nullptr);
}

void TRACOU::construitMenus()
{
    auto principal = [this](const char* nom, const QString& titre) {
        auto* m = menuBar()->addMenu(titre);
        m->setObjectName(QString::fromLatin1(nom));
        m->menuAction()->setObjectName(QString::fromLatin1(nom));
        menus_.insert(QString::fromLatin1(nom), m);
        return m;
    };
    const QString separateur(19, QLatin1Char('_'));

    // Fichiers
    QMenu* mnus = principal("mnus", QStringLiteral("Fichiers"));
    connect(ajoute(mnus, QStringLiteral("mnustp_0"), QStringLiteral("Quitter"),
                   QKeySequence(Qt::CTRL | Qt::Key_X)),
            &QAction::triggered, this, &TRACOU::quitter);
    ajoute(mnus, QStringLiteral("mnustp_1"), separateur)->setEnabled(false);
    mnulifi_ = sousMenu(mnus, QStringLiteral("mnustp_2"), QStringLiteral("mnulifi"),
                        QStringLiteral("Choisir un fichier espace"));
    ajoute(mnus, QStringLiteral("mnustp_3"), separateur)->setEnabled(false);
    mnulico_ = sousMenu(mnus, QStringLiteral("mnustp_4"), QStringLiteral("mnulico"),
                        QStringLiteral("Choisir un fichier plan"));
    ajoute(mnus, QStringLiteral("mnustp_5"), separateur)->setEnabled(false);
    ajoute(mnulifi_, QStringLiteral("mnulifi_0"), ListeEspaceParDefaut);
    ajoute(mnulico_, QStringLiteral("mnulico_0"), ListePlanParDefaut);

    // DISPONIBLES (information)
    QMenu* mnufo = principal("mnufo", QStringLiteral("DISPONIBLES"));
    const QStringList dispo = {
        QStringLiteral("polynôme,rationnelle,partie entière E( )"),
        QStringLiteral("sin,cos,tan,cotan,Arcsin,Arccos,Arctan,Arccotan"),
        QStringLiteral("exp,ln,log,sinh,cosh,tanh,cotanh"),
        QStringLiteral("Arcsinh,Arccosh,Arctanh,Arccotanh"),
    };
    for (int i = 0; i < dispo.size(); ++i)
        ajoute(mnufo, nomIndexe("mnufoc", i), dispo[i]);

    // PARAMETRER
    mnupar_ = principal("mnupar", QStringLiteral("PARAMETRER"));
    ajoute(mnupar_, QStringLiteral("mnupari"), QStringLiteral("Choisissez bien"));
    connect(ajoute(mnupar_, QStringLiteral("mnupara_2"), QStringLiteral("InversionVidéo"),
                   QKeySequence(Qt::CTRL | Qt::Key_I)),
            &QAction::triggered, this, &TRACOU::inversionVideo);
    connect(ajoute(mnupar_, QStringLiteral("mnupara_3"), QStringLiteral("TraceRepère"),
                   QKeySequence(Qt::CTRL | Qt::Key_T)),
            &QAction::triggered, this, [this] {
                if (!occupe())
                    traceRepere();
            });
    connect(ajoute(mnupar_, QStringLiteral("mnupara_4"), QStringLiteral("EffaceRepère"),
                   QKeySequence(Qt::CTRL | Qt::Key_S)),
            &QAction::triggered, this, &TRACOU::effaceRepere);
    connect(ajoute(mnupar_, QStringLiteral("mnupara_5"), QStringLiteral("Efface Ecran"),
                   QKeySequence(Qt::CTRL | Qt::Key_E)),
            &QAction::triggered, this, [this] {
                if (!occupe())
                    vidage();
            });

    const QStringList noms = {QStringLiteral("Noir"),  QStringLiteral("Rouge"),
                              QStringLiteral("Vert"),  QStringLiteral("Bleu"),
                              QStringLiteral("Jaune"), QStringLiteral("Blanc")};
    auto groupe = [this](QMenu* m, const char* base, const QStringList& captions,
                         const QList<QKeySequence>& raccourcis, auto quand) {
        auto* g = new QActionGroup(m);
        g->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
        for (int i = 0; i < captions.size(); ++i) {
            QAction* a = ajoute(m, nomIndexe(base, i), captions[i],
                                i < raccourcis.size() ? raccourcis[i] : QKeySequence());
            a->setCheckable(true);
            a->setData(i);
            g->addAction(a);
            connect(a, &QAction::triggered, this, [quand, i] { quand(i); });
        }
        return g;
    };
    const int fkeys[6] = {Qt::Key_F1, Qt::Key_F2, Qt::Key_F3, Qt::Key_F4, Qt::Key_F5, Qt::Key_F6};
    QList<QKeySequence> fcl, fct;
    for (int k : fkeys) {
        fcl << QKeySequence(k);
        fct << QKeySequence(Qt::CTRL | k);
    }
    groupe(sousMenu(mnupar_, QStringLiteral("mnupara_6"), QStringLiteral("mnucl"),
                    QStringLiteral("Tracer la courbe en")),
           "mnucl", noms, fcl, [this](int i) { couleurCourbe(i); });
    groupe(sousMenu(mnupar_, QStringLiteral("mnupara_7"), QStringLiteral("mnuct"),
                    QStringLiteral("Tracer les tangentes en")),
           "mnuct", noms, fct, [this](int i) { couleurTangentes(i); });
    groupe(sousMenu(mnupar_, QStringLiteral("mnupara_10"), QStringLiteral("mnuper"),
                    QStringLiteral("BOUCLES")),
           "mnuper",
           {QStringLiteral("a1..(t1...t2)..a2"), QStringLiteral("t1..(a1...a2)..t2"),
            QStringLiteral("les deux(=>treilli)"),
            QStringLiteral("Les deux(=>treille rouge ,vert)")},
           {QKeySequence(Qt::Key_F7), QKeySequence(Qt::Key_F8), QKeySequence(Qt::Key_F9)},
           [this](int i) { boucles(i); });
    groupe(sousMenu(mnupar_, QStringLiteral("mnumet"), QStringLiteral("mnuchcol"),
                    QStringLiteral("Comment Tracer?")),
           "mnuchcol",
           {QStringLiteral("Couleurs définies sans mémorisation"),
            QStringLiteral("Couleurs définies avec mémorisation"),
            QStringLiteral("Couleurs déjà mémorisées")},
           {QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F1),
            QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F2),
            QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_F3)},
           [this](int i) { commentTracer(i); });
    groupe(sousMenu(mnupar_, QStringLiteral("mnuipr"), QStringLiteral("mnuipo"),
                    QStringLiteral("Imprimante")),
           "mnuipo", {QStringLiteral("Portrait"), QStringLiteral("Paysage")}, {},
           [this](int i) { orientation(i); });
    action(QStringLiteral("mnuchcol_0"))->setChecked(true);
    action(QStringLiteral("mnuipo_1"))->setChecked(true);

    // ENVOYER
    QMenu* mnue = principal("mnue", QStringLiteral("ENVOYER"));
    mnufa_ = sousMenu(mnue, QStringLiteral("mnuf_0"), QStringLiteral("mnufa"),
                      QStringLiteral("LE GRAPHE de"));
    connect(ajoute(mnue, QStringLiteral("mnuf_1"), QStringLiteral("LE MEME REPERE PROPRE"),
                   QKeySequence(Qt::CTRL | Qt::Key_A)),
            &QAction::triggered, this, &TRACOU::memeRepere);
    connect(ajoute(mnue, QStringLiteral("mnuf_2"), QStringLiteral("LE REPERE DE BASE(10-10)"),
                   QKeySequence(Qt::CTRL | Qt::Key_B)),
            &QAction::triggered, this, &TRACOU::repereBase);

    // ROTATION
    QMenu* mnurota = principal("mnurota", QStringLiteral("ROTATION "));
    QMenu* mnuroti = sousMenu(mnurota, QStringLiteral("mnurotu_0"), QStringLiteral("mnuroti"),
                              QStringLiteral("Tour complet"));
    const QStringList tours = {
        QStringLiteral("D'axe (Oz) sens +"),   QStringLiteral("D'axe (Oz) sens -"),
        QStringLiteral("D'axe (Oy) sens +"),   QStringLiteral("D'axe (Oy) sens -"),
        QStringLiteral("D'axe (Ox) sens +"),   QStringLiteral("D'axe (Ox) sens -"),
        QStringLiteral("de la vision sens +"), QStringLiteral("de la vision sens -"),
    };
    for (int i = 0; i < tours.size(); ++i)
        connect(ajoute(mnuroti, nomIndexe("mnuroti", i), tours[i]), &QAction::triggered, this,
                [this, i] { rotations_->tourComplet(i); });
    QMenu* mnurotan = sousMenu(mnurota, QStringLiteral("mnurotu_1"), QStringLiteral("mnurotan"),
                               QStringLiteral("D'un certain angle entre -pi et pi"));
    const QStringList angles = {
        QStringLiteral("Autour de l'axe (zz')"), QStringLiteral("Autour de l'axe (yy')"),
        QStringLiteral("Autour de l'axe (xx')"), QStringLiteral("Rotation de la tête"),
    };
    for (int i = 0; i < angles.size(); ++i)
        connect(ajoute(mnurotan, nomIndexe("mnurotan", i), angles[i]), &QAction::triggered, this,
                [this, i] { rotations_->demandeAngle(i); });

    // ZOOM
    mnuz_ = principal("mnuz", QStringLiteral("ZOOM"));
    const QStringList zooms = {QStringLiteral("+ 20%"), QStringLiteral("-  20%"),
                               QStringLiteral("x 2"), QStringLiteral("/ 2")};
    const int zk[4] = {Qt::Key_G, Qt::Key_P, Qt::Key_Q, Qt::Key_U};
    for (int i = 0; i < zooms.size(); ++i)
        connect(ajoute(mnuz_, nomIndexe("mnuzo", i), zooms[i], QKeySequence(Qt::CTRL | zk[i])),
                &QAction::triggered, this, [this, i] { gestures_->grossir(i + 1); });

    // Déjà tracé (information)
    mnutrace_ = principal("mnutrace", QStringLiteral("Déjà tracé"));
    mnutra_.append(ajoute(mnutrace_, QStringLiteral("mnutra_0"), QString()));

    // ? (help lines)
    QMenu* mnua = principal("mnua", QStringLiteral("?"));
    const QStringList aide = {
        QStringLiteral("Click sur Ecran"),
        QStringLiteral("Si repère espace ou plan"),
        QStringLiteral("      B central => paramétrage"),
        QStringLiteral("      B Central + Shift=>liste courbes tracées"),
        QStringLiteral("      B droit => menu Zoom ou points"),
        QStringLiteral("      B droit + Alt => Création Label"),
        QStringLiteral("Si repère du plan"),
        QStringLiteral("      B gauche + Shift=> déplacement du repère"),
        QStringLiteral("      B gauche + Alt=> fenêtre à zoomer"),
        QStringLiteral("      ****"),
        QString(22, QLatin1Char('-')),
        QStringLiteral("Click sur un label"),
        QStringLiteral("      B droit=> Couleur"),
        QStringLiteral("      B droit +Shift=>Police"),
        QStringLiteral("      B droit +Ctrl=>Taille"),
    };
    for (int i = 0; i < aide.size(); ++i)
        ajoute(mnua, nomIndexe("mnuaf", i), aide[i])->setEnabled(i != 10);
}

// ---------------------------------------------------------------------------
// Start-up and working state

void TRACOU::charge()
{
    DossierCourbes_ = paths_.DossierEspaceCourbes;
    DossierFig_ = paths_.DossierEspaceFig;
    st_.setModeEspace(true);
    FichierListe_ = ListeEspaceParDefaut;
    QStringList problemes;
    prepareDossiers(paths_, &problemes);
    if (!problemes.isEmpty())
        message(problemes.join(QLatin1Char('\n')));

    // Top-left corner of the screen, 100 twips narrower and 500 twips lower.
    if (QScreen* ecran = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect g = ecran->availableGeometry();
        const int w = g.width() - int(std::lround(100 / area_->twipsParPixelX()));
        const int h = g.height() - int(std::lround(500 / area_->twipsParPixelY()));
        move(g.topLeft());
        resize(std::max(w, 200), std::max(h, 200));
    }
    st_.PauseActive = true;
    majTailleFenetre();
    show();
    // The keyboard goes to the drawing, not to the first list of the panel.
    area_->setFocus();
    area_->ajusteImage();
    majTailleFenetre();
    arrangelabel();
    timer5_->start();
    timer6_->start();
    aflico();
    debutravail();
}

void TRACOU::majTailleFenetre()
{
    const QRect f = frameGeometry().isValid() ? frameGeometry() : geometry();
    area_->setTailleFenetre(
        {f.width() * area_->twipsParPixelX(), f.height() * area_->twipsParPixelY()});
}

void TRACOU::setFondFenetre(Colour c)
{
    area_->setFond(c);
}

void TRACOU::ouvreListe()
{
    const QString chemin = DossierCourbes_ + FichierListe_;
    QString err;
    if (!liste_.ouvreliste(st_, chemin, &err)) {
        message(err);
        return;
    }
    if (liste_.readOnly() && !fichiersSignales_.contains(chemin)) {
        fichiersSignales_.insert(chemin);
        message(liste_.readOnlyReason());
    }
}

void TRACOU::debutravail()
{
    if (occupe())
        return;
    // The curve memory of the old list goes first, so that the reload below
    // never re-traces its rows against the new list.
    vidage();
    ouvreListe();
    lecdebut(0);
    videlabel();
    setFondFenetre(st_.CouleurFond);
    afmenu();
    st_.Support = &area_->surface();
    setPointer(Pointeur::Normal);
    st_.NbRangs = 0;
    mnutra_[0]->setText(sansAcces(QStringLiteral("Dans ") + QDir::toNativeSeparators(DossierCourbes_)
                                  + FichierListe_));
    vidage();
    traceRepere();
    affviseur();
}

void TRACOU::lecdebut(int k)
{
    const QString nom = k == 0 ? QStringLiteral("mem.log") : QStringLiteral("memprovi.log");
    const QString chemin = DossierCourbes_ + nom;
    QStringList problemes;
    if (!lisParametres(st_, chemin, &problemes)) {
        // Told once per file; the values that could not be read keep what
        // they held.
        if (!fichiersSignales_.contains(chemin)) {
            fichiersSignales_.insert(chemin);
            QString texte = QStringLiteral("Les paramètres de %1 n'ont pas pu être lus")
                                .arg(QDir::toNativeSeparators(chemin));
            if (!problemes.isEmpty())
                texte += QStringLiteral(" :\n") + problemes.join(QLatin1Char('\n'));
            texte += QStringLiteral("\nLes valeurs en mémoire sont gardées.");
            message(texte);
        }
    }
    st_.couleursParDefaut();
    setFondFenetre(st_.CouleurFond);
    affou();
    reperevue(st_);
    repere(st_, *this, *st_.Support);
    retracer(st_, *this, liste_, 0);
    area_->update();
}

bool TRACOU::controlfenetre()
{
    return kal::controlfenetre(st_, *this);
}

// ---------------------------------------------------------------------------
// Commands

void TRACOU::quitter()
{
    if (occupe()) {
        // The trace stops first; the program ends right after it.
        annule_ = true;
        fermeture_ = true;
        differe_->start();
        return;
    }
    // The sibling program is started only from AppPath, by its full path,
    // without a shell; missing, it is skipped.
    const QFileInfo zubrosa(paths_.AppPath + QStringLiteral("/zubrosa.exe"));
    if (zubrosa.isFile() && zubrosa.isExecutable())
        QProcess::startDetached(zubrosa.absoluteFilePath(), {}, paths_.AppPath);
    rotations_->stop();
    close();
    if (finProgramme_)
        finProgramme_();
    else
        QCoreApplication::quit();
}

void TRACOU::closeEvent(QCloseEvent* e)
{
    if (occupe()) {
        annule_ = true;
        fermeture_ = true;
        differe_->start();
        e->ignore();
        return;
    }
    rotations_->stop();
    timer4_->stop();
    timer6_->stop();
    label_[6]->hide();
    e->accept();
}

void TRACOU::differe()
{
    if (occupe()) {
        differe_->start();
        return;
    }
    if (area_->imageTropPetite())
        area_->ajusteImage();
    if (fermeture_) {
        fermeture_ = false;
        close();
    }
}

void TRACOU::vidage()
{
    if (occupe())
        return;
    surfaceFenetre().clear();
    videlabel();
    st_.NbRangs = 0;
    vide_mnutra();
    st_.MemCourbes.assign(1, MemRow{});
    st_.DejaTrace.assign(static_cast<std::size_t>(std::max(0, st_.NbFiches)) + 1, 0);
    listetracees(st_, *this, liste_, 1);
    area_->update();
}

void TRACOU::videlabel()
{
    // Text labels on the drawing come with their own window; none yet.
}

void TRACOU::vide_mnutra()
{
    while (mnutra_.size() > 1) {
        QAction* a = mnutra_.takeLast();
        actions_.remove(a->objectName());
        mnutrace_->removeAction(a);
        a->deleteLater();
    }
}

void TRACOU::afmenu()
{
    if (!liste_.path().isEmpty())
        liste_.ouvreliste(st_, liste_.path());
    for (QAction* a : mnufa_->actions()) {
        actions_.remove(a->objectName());
        mnufa_->removeAction(a);
        a->deleteLater();
    }
    const std::int32_t n = liste_.isOpen() ? liste_.NbFiches() : 0;
    const std::int32_t premier = n >= 30 ? n - 29 : 1;
    for (std::int32_t r = premier; r <= n; ++r) {
        if (!liste_.lisfiche(r))
            continue;
        const QString caption = QStringLiteral("%1)").arg(r, 3, 10, QLatin1Char('0'))
                                + liste_.record.text.trimmed();
        QAction* a = ajoute(mnufa_, nomIndexe("mnufa", r - premier + 1), sansAcces(caption));
        // The record number travels with the entry; it is never read back
        // from the caption.
        a->setData(r);
        connect(a, &QAction::triggered, this, [this, r] { traceFiche(r); });
    }
}

void TRACOU::traceFiche(int numero)
{
    if (occupe())
        return;
    setBusy(true);
    st_.NumCourbe = numero;
    double n = numero;
    tracecourbe(st_, *this, liste_, n, 0, 1, st_.NbRangs + 1, *st_.Support);
    setBusy(false);
    area_->update();
}

void TRACOU::inversionVideo()
{
    if (occupe())
        return;
    st_.CouleurAxes = complement(st_.CouleurAxes);
    st_.CouleurFond = complement(st_.CouleurFond);
    setFondFenetre(st_.CouleurFond);
    st_.FondBlanc = st_.CouleurFond != 0 ? 1 : 0;
    st_.CouleurRepere = complement(st_.CouleurFond);
    st_.CouleurCourante = st_.CouleurTrace;
    setFondFenetre(st_.CouleurFond);
    setBusy(true);
    repere(st_, *this, *st_.Support);
    retracer(st_, *this, liste_, 0);
    setEnabled(true);
    setBusy(false);
    area_->update();
}

void TRACOU::traceRepere()
{
    st_.CouleurRepere = complement(area_->fond());
    st_.AxesVisibles = 1;
    repere(st_, *this, *st_.Support);
    area_->update();
}

void TRACOU::effaceRepere()
{
    if (occupe())
        return;
    st_.CouleurRepere = area_->fond();
    // The axes are drawn over in the background colour. The plane axes are
    // drawn only while AxesVisibles is on, so the wipe is drawn with it on.
    st_.AxesVisibles = 1;
    repere(st_, *this, *st_.Support);
    st_.AxesVisibles = 0;
    area_->update();
}

void TRACOU::memeRepere()
{
    if (occupe())
        return;
    setBusy(true);
    retracer(st_, *this, liste_, 0);
    setBusy(false);
    area_->update();
}

void TRACOU::repereBase()
{
    if (occupe())
        return;
    basicFrame();
}

// The check-mark groups: a choice made while a trace runs is refused, and
// the marks go back to what holds.
void TRACOU::marque(const char* groupe, int n, int choisi)
{
    for (int k = 0; k < n; ++k)
        if (QAction* a = action(nomIndexe(groupe, k)))
            a->setChecked(k == choisi);
}

void TRACOU::couleurCourbe(int i)
{
    if (i >= 0 && i < 6 && !occupe()) {
        st_.CouleurTrace = CouleursMenu[i];
        choixCl_ = i;
    }
    marque("mnucl", 6, choixCl_);
}

void TRACOU::couleurTangentes(int i)
{
    if (i >= 0 && i < 6 && !occupe()) {
        st_.CouleurTang = CouleursMenu[i];
        choixCt_ = i;
    }
    marque("mnuct", 6, choixCt_);
}

void TRACOU::boucles(int i)
{
    if (i >= 0 && i <= 3 && !occupe()) {
        st_.OrdreBoucles = static_cast<std::uint8_t>(i);
        choixPer_ = i;
    }
    marque("mnuper", 4, choixPer_);
}

void TRACOU::commentTracer(int i)
{
    if (i >= 0 && i <= 2)
        ModeCouleurs_ = i;
}

void TRACOU::orientation(int i)
{
    if (i == 0 || i == 1)
        Orientation_ = i;
}

void TRACOU::plusPas(int sens)
{
    if (occupe())
        return;
    double pas = 0;
    if (QListWidgetItem* it = list2_->currentItem(); it && it->isSelected())
        pas = valeurEntree(it->text());
    const double d = sens >= 0 ? pas : -pas;
    switch (ChoixPas_) {
    case 0: st_.Xviseur += d; break;
    case 1: st_.Yviseur += d; break;
    case 2: st_.Zviseur = enSimple(st_.Zviseur + d); break;
    case 3: st_.Xdirection += d; break;
    case 4: st_.Ydirection += d; break;
    case 5: st_.Zdirection += d; break;
    case 6: st_.Rotadir += d * 3.141592 / 36; break;
    default: break;
    }
    affviseur();
}

void TRACOU::resetEspace()
{
    if (occupe())
        return;
    lecdebut(1);
    st_.PauseActive = true;
    rotations_->stop();
    redessineEspace();
    affviseur();
}

void TRACOU::resetPlan()
{
    if (occupe())
        return;
    lecdebut(1);
    st_.PauseActive = true;
    rotations_->stop();
    affviseur();
    st_.Support = &area_->surface();
    setBusy(true);
    surfaceFenetre().clear();
    reperevue(st_);
    repere(st_, *this, *st_.Support);
    retracer(st_, *this, liste_, 0);
    setEnabled(true);
    setBusy(false);
    affviseur();
    area_->update();
}

// ---------------------------------------------------------------------------
// Readouts

void TRACOU::affibulle(double x, double y, const QString& texte)
{
    QLabel* b = label_[6];
    b->setText(texte);
    b->adjustSize();
    const QPointF p = area_->versPixels({x + 150, y - 300});
    b->move(p.toPoint());
    b->show();
    b->raise();
}

double TRACOU::valeurSection() const
{
    QListWidgetItem* it = list1_->currentItem();
    if (!it || !it->isSelected())
        return 0;
    return valeurEntree(it->text());
}

void TRACOU::choisitSection(int i)
{
    if (i < 0 || i > 2)
        return;
    section_ = i;
    if (QAbstractButton* b = option1_->button(i); b && !b->isChecked())
        b->setChecked(true);
    int selection = -1;
    const QStringList entrees = listeSection(st_, i, &selection);
    list1_->clear();
    list1_->addItems(entrees);
    if (selection >= 0) {
        list1_->setCurrentRow(selection);
        list1_->scrollToItem(list1_->currentItem(), QAbstractItemView::PositionAtCenter);
    }
}

void TRACOU::regle(double v)
{
    QStringList entrees;
    entrees.reserve(list1_->count());
    for (int k = 0; k < list1_->count(); ++k)
        entrees << list1_->item(k)->text();
    const int actuelle = list1_->currentItem() && list1_->currentItem()->isSelected()
                             ? list1_->currentRow()
                             : -1;
    const int choisie = kal::regle(entrees, v, actuelle);
    if (choisie < 0) {
        list1_->clearSelection();
        list1_->setCurrentRow(-1);
    } else if (choisie != actuelle) {
        list1_->setCurrentRow(choisie);
        list1_->scrollToItem(list1_->currentItem(), QAbstractItemView::PositionAtCenter);
    }
}

void TRACOU::bricole(int n)
{
    if (n < 0 || n > 2)
        return;
    choisitSection(n);
    regle(n == 0 ? SourisX_ : n == 1 ? SourisY_ : double(SourisZ_));
}

void TRACOU::affviseur()
{
    label_[3]->setText(texteViseur(st_));
}

void TRACOU::affou()
{
    const QString texte = texteIntervalles(st_);
    QLabel* l = st_.ModeEspace ? label_[2] : label_[4];
    l->setText(texte);
    l->setToolTip(texte);
}

void TRACOU::affsouris(double x, double y)
{
    if (st_.ModeEspace) {
        const LectureSouris r = lectureEspace(st_, x, y, section_, valeurSection());
        SourisX_ = r.X;
        SourisY_ = r.Y;
        SourisZ_ = enSimple(r.Z);
        label_[1]->setText(r.panneau);
        affibulle(x, y, r.bulle);
    } else {
        const LectureSouris r = lecturePlan(st_, x, y);
        affibulle(x, y, r.bulle);
        label_[5]->setText(r.panneau);
    }
}

// ---------------------------------------------------------------------------
// Events

void TRACOU::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    majTailleFenetre();
    arrangelabel();
}

void TRACOU::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    majTailleFenetre();
}

void TRACOU::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    majTailleFenetre();
}

bool TRACOU::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label_[2] && event->type() == QEvent::Enter)
        label_[2]->setToolTip(label_[2]->text());
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Escape && occupe()) {
            // Escape cancels the trace in progress.
            annule_ = true;
            if (attente_)
                attente_->quit();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TRACOU::keyReleaseEvent(QKeyEvent* e)
{
    // Releasing F1, F2, F3 puts the section plane through the last point
    // (F1 to F3 are also shortcuts of "Tracer la courbe en": the press goes
    // to the menu, the release comes here).
    if (!e->isAutoRepeat()) {
        switch (e->key()) {
        case Qt::Key_F1: bricole(0); return;
        case Qt::Key_F2: bricole(1); return;
        case Qt::Key_F3: bricole(2); return;
        default: break;
        }
    }
    QMainWindow::keyReleaseEvent(e);
}

} // namespace kal
