#include "mainwindow/figures.h"
#include "mainwindow/labels.h"
#include "mainwindow/tracou.h"

#include "plot/depth.h"

#include "mainwindow/definitiondialogs_menus.h"
#include "dialogs/param.h"
#include "help/helpmenu.h"
#include "mainwindow/drawingarea.h"
#include "mainwindow/exportanimation.h"
#include "mainwindow/exportimage.h"
#include "mainwindow/gestures.h"
#include "services/history.h"
#include "mainwindow/menutable.h"
#include "mainwindow/printing.h"
#include "mainwindow/readouts.h"
#include "plot/axes.h"
#include "plot/frame.h"
#include "plot/openlist.h"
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
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QBoxLayout>
#include <QStatusBar>
#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include <cmath>

namespace kal {

namespace {

// The six colours of "Tracer la courbe en" / "Tracer les tangentes en".
constexpr Colour CouleursMenu[6] = {couleurs::Black, couleurs::Red, couleurs::Green,
                                    couleurs::Blue, couleurs::Yellow, couleurs::White};

// A caption shown as it stands (a "&" is not an access key there).
QString sansAcces(QString texte)
{
    return texte.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TRACOU::TRACOU(const QString& appPath, std::unique_ptr<Dialogues> dialogues, QWidget* parent)
    : QMainWindow(parent),
      paths_(AppPaths::under(appPath)),
      dialogues_(dialogues ? std::move(dialogues) : std::make_unique<Dialogues>())
{
    setObjectName(QStringLiteral("TRACOU"));
    setWindowTitle(titreProgramme());

    // The drawing, and the side panel to its right.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Centre"));
    auto* rangee = new QHBoxLayout(central);
    rangee->setContentsMargins(0, 0, 0, 0);
    rangee->setSpacing(0);
    area_ = new DrawingArea(central);
    area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    rangee->addWidget(area_, 1);
    setCentralWidget(central);
    // The status bar is there from the start, so that a message never
    // changes the size of the drawing.
    statusBar()->setObjectName(QStringLiteral("BarreEtat"));
    area_->occupe = [this] { return occupe(); };
    area_->axesShown = [this] { return st_.AxesVisibles != 0; };
    area_->onResized = [this] { arrangelabel(); };
    area_->onNewSurface = [this](Surface* ancienne) {
        if (st_.Support == ancienne || st_.Support == nullptr)
            st_.Support = &area_->surface();
    };
    st_.Support = &area_->surface();
    scene_ = std::make_unique<DepthScene>();
    st_.Scene = scene_.get();

    rotations_ = std::make_unique<Rotations>(st_, *this);
    gestures_ = std::make_unique<Gestures>(st_, *this);
    area_->surAppui = [this](const EvenementSouris& e) { gestures_->appui(e); };
    area_->surDeplacement = [this](const EvenementSouris& e) { gestures_->deplacement(e); };
    area_->surRelache = [this](const EvenementSouris& e) {
        gestures_->relache(e);
        if (history_)
            history_->finGeste();
    };
    area_->surMolette = [this](const EvenementSouris& e, int d) { gestures_->molette(e, d); };
    area_->peintSurcouche = [this](QPainter& p) { gestures_->paintOverlay(p); };
    // A drag of 4 pixels with the right button makes a magnifier rectangle.
    gestures_->setDragThreshold(4 * area_->twipsParPixelX());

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

    apaisement_ = new QTimer(this);
    apaisement_->setObjectName(QStringLiteral("apaisement"));
    apaisement_->setSingleShot(true);
    apaisement_->setInterval(200);
    connect(apaisement_, &QTimer::timeout, this, &TRACOU::apaise);

    prochaineImage_ = new QTimer(this);
    prochaineImage_->setObjectName(QStringLiteral("prochaineImage"));
    prochaineImage_->setSingleShot(true);
    prochaineImage_->setTimerType(Qt::PreciseTimer);
    connect(prochaineImage_, &QTimer::timeout, this, &TRACOU::imageGlisse);
    // The pictures of the animations and drags come one per display refresh.
    if (const QScreen* ecran = QGuiApplication::primaryScreen(); ecran && ecran->refreshRate() > 1)
        rotations_->setFrameInterval(int(std::lround(1000.0 / ecran->refreshRate())));

    resizeSettle_ = new QTimer(this);
    resizeSettle_->setSingleShot(true);
    resizeSettle_->setInterval(250);
    connect(resizeSettle_, &QTimer::timeout, this, &TRACOU::afterResize);

    construitPanneaux(rangee);
    construitMenus();
    dureeTour(ChoixDureeTour);
    {
        auto h = std::make_unique<History>(
            *this, [this] { return gesteEnCours(); }, [this] { apresHistorique(); });
        history_ = h.get();
        h->setArret([this] { rotations_->stop(); });
        addFeature(std::move(h));
    }
    addFeature(std::make_unique<SettingsDialogs>(*this));
    addFeature(std::make_unique<DialoguesDefinitions>(*this));
    addFeature(std::make_unique<Impression>(*this));
    addFeature(std::make_unique<ExportImage>(*this));
    addFeature(std::make_unique<ExportAnimation>(*this));
    addFeature(std::make_unique<HelpMenu>(*this));
    {
        auto labels = std::make_unique<Labels>(*this, *area_);
        labels_ = labels.get();
        addFeature(std::make_unique<Figures>(*this, *labels));
        history_->setEtiquettes([this] { return labels_->etiquettes(); },
                                [this](const Etiquettes& e) { labels_->remplace(e); });
        addFeature(std::move(labels));
    }
    qApp->installEventFilter(this);
}

TRACOU::~TRACOU()
{
    features_.clear();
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
// Start-up and working state

void TRACOU::charge()
{
    DossierCourbes_ = paths_.DossierEspaceCourbes;
    DossierFig_ = paths_.DossierEspaceFig;
    st_.setSpaceMode(true);
    FichierListe_ = ListeEspaceParDefaut;
    QStringList problemes, nonCrees;
    prepareDossiers(paths_, &problemes, &nonCrees);
    if (!problemes.isEmpty())
        message(problemes.join(QLatin1Char('\n')));
    // A file that could not be made has been told: its absence is not told
    // again when it is opened or read.
    for (const QString& f : nonCrees)
        fichiersSignales_.insert(f);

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
    // The frame computation takes a window size and keeps margins of 1600
    // by 800 twips out of it. The size given is the drawing area's, so that
    // the picture, with the ends of its axes and their labels, stays in the
    // area: the plane frame runs from 100 twips to 300 twips short of the
    // right edge (where the panel begins) and from 50 twips to 300 twips
    // short of the bottom.
    const double l = area_->width() * area_->twipsParPixelX();
    const double h = area_->height() * area_->twipsParPixelY();
    area_->setTailleFenetre({l + 1600 - 400, h + 800 - 350});
}

void TRACOU::setWindowBackground(Colour c)
{
    area_->setFond(c);
}

void TRACOU::ouvreListe()
{
    const QString chemin = DossierCourbes_ + FichierListe_;
    QString err;
    if (!ouvreliste(st_, liste_, chemin, &err)) {
        if (!fichiersSignales_.contains(chemin) || QFileInfo::exists(chemin))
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
    setWindowBackground(st_.CouleurFond);
    afmenu();
    st_.Support = &area_->surface();
    setPointer(Pointeur::Normal);
    st_.NbRangs = 0;
    // The caption names the last trace of this list, none yet.
    setCaption(titreProgramme());
    mnutra_[0]->setText(sansAcces(QStringLiteral("Dans ") + QDir::toNativeSeparators(DossierCourbes_)
                                  + FichierListe_));
    vidage();
    traceRepere();
    affviseur();
    // The steps of the former list and picture do not apply to this one.
    if (history_)
        history_->vide();
}

void TRACOU::changeListe(bool espace, const QString& fichier)
{
    st_.setSpaceMode(espace);
    montrePanneaux();
    DossierCourbes_ = espace ? paths_.DossierEspaceCourbes : paths_.DossierPlanCourbes;
    DossierFig_ = espace ? paths_.DossierEspaceFig : paths_.DossierPlanFig;
    FichierListe_ = fichier;
    ouvreListe();
    pointCache_.clear();
    afmenu();
    mnutra_[0]->setText(sansAcces(QStringLiteral("Dans ") + QDir::toNativeSeparators(DossierCourbes_)
                                  + FichierListe_));
    if (history_)
        history_->vide();
}

void TRACOU::lecdebut(int k)
{
    const QString nom = k == 0 ? QStringLiteral("mem.log") : QStringLiteral("memprovi.log");
    const QString chemin = DossierCourbes_ + nom;
    QStringList problemes;
    if (!readParameters(st_, chemin, &problemes)) {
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
    st_.defaultColours();
    markColours();
    setWindowBackground(st_.CouleurFond);
    affou();
    reperevue(st_);
    repere(st_, *this, *st_.Support);
    retraceEnSilence([this] { retracer(st_, *this, liste_, 0, {}, &pointCache_); });
    area_->update();
    // The file may have moved the eye as well.
    refreshReadouts();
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
    // No other program is started: AppPath holds the user's data, and
    // whatever can write a file there would have it run.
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
    lanceEnAttente();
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
    pointCache_.clear();
    st_.DejaTrace.assign(static_cast<std::size_t>(std::max(0, st_.NbFiches)) + 1, 0);
    listetracees(st_, *this, liste_, 1);
    // No curve is drawn any more: none is refused.
    signaleRefus({});
    area_->update();
}

void TRACOU::effaceEcran()
{
    if (occupe())
        return;
    History::Portee portee;
    portee.memoire = true;
    portee.etiquettes = true;
    History::Etape etape(history_, portee);
    vidage();
    etape.termine(QStringLiteral("l'effacement de l'écran"));
}

void TRACOU::apresHistorique()
{
    // The list may have changed: opened again, "LE GRAPHE de" rebuilt.
    afmenu();
    setWindowBackground(st_.CouleurFond);
    markColours();
    markRendering();
    affou();
    affviseur();
    vide_mnutra();
    redraw({.clear = true, .view = true});
    listetracees(st_, *this, liste_, 1);
}

QString TRACOU::gesteEnCours() const
{
    if (rotations_->tourEnCours())
        return QStringLiteral("le tour complet");
    if (rotations_->roulisEnCours())
        return QStringLiteral("le roulis");
    switch (gestures_->glisse()) {
    case Gestures::Glisse::Pan: return QStringLiteral("le déplacement du repère");
    case Gestures::Glisse::Vue: return QStringLiteral("la rotation de la vue");
    default: return {};
    }
}

void TRACOU::videlabel()
{
    for (const auto& f : features_)
        f->drawingCleared();
}

std::vector<FigureLabel> TRACOU::etiquettes() const
{
    return labels_ ? labels_->etiquettes() : std::vector<FigureLabel>{};
}

void TRACOU::addFeature(std::unique_ptr<WindowFeature> feature)
{
    if (feature)
        features_.push_back(std::move(feature));
}

std::function<void()> TRACOU::guarded(std::function<void()> command)
{
    return [this, command = std::move(command)] {
        if (!occupe()) {
            command();
        } else if (redessinEnCours_) {
            // A redraw of the view lets events in while it draws: the command
            // runs as soon as it returns. The picture of a motion is left
            // unfinished, another one replaces it.
            enAttente_.push_back(command);
            if (imageDeMouvement_) {
                annule_ = true;
                arretRedessin_ = true;
            }
            differe_->start();
        }
    };
}

void TRACOU::lanceEnAttente()
{
    while (!enAttente_.empty() && !occupe()) {
        const std::function<void()> c = enAttente_.front();
        enAttente_.erase(enAttente_.begin());
        c();
    }
}

void TRACOU::vide_mnutra()
{
    while (mnutra_.size() > 1)
        menus_.remove(mnutra_.takeLast());
}

void TRACOU::afmenu()
{
    if (!liste_.path().isEmpty())
        ouvreliste(st_, liste_, liste_.path());
    // Entry 0 stays; the record entries are made again.
    for (QAction* a : mnufa_->actions())
        if (a->data().isValid())
            menus_.remove(a);
    const std::int32_t n = liste_.isOpen() ? liste_.NbFiches() : 0;
    const std::int32_t premier = n >= 30 ? n - 29 : 1;
    for (std::int32_t r = premier; r <= n; ++r) {
        if (!liste_.lisfiche(r))
            continue;
        const QString caption = QStringLiteral("%1)").arg(r, 3, 10, QLatin1Char('0'))
                                + liste_.record.text.trimmed();
        QAction* a = ajoute(mnufa_, indexedName("mnufa", r - premier + 1), sansAcces(caption));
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
    if (enProfondeur(st_)) {
        // In depth the new curve takes its place among the others: the
        // whole picture is drawn again with it, its points evaluated once.
        st_.Support = &area_->surface();
        apaisement_->stop();
        {
            BusyGuard busy(*this);
            st_.NumCourbe = numero;
            double n = numero;
            surfaceFenetre().clear();
            // The curves already drawn tell their refusals quietly; the new
            // one, traced for the first time, as any new trace.
            IssueTrace issue = IssueTrace::Trace;
            QStringList refus
                = enSilence([&] { issue = retraceWith(st_, *this, liste_, n, &pointCache_); });
            const QString sienne = issue == IssueTrace::Refused && !refus.isEmpty()
                                       ? refus.takeLast()
                                       : QString();
            signaleRefus(refus);
            if (!sienne.isEmpty())
                message(sienne);
        }
        area_->update();
        if (history_)
            history_->note();
        return;
    }
    {
        BusyGuard busy(*this);
        st_.NumCourbe = numero;
        double n = numero;
        tracecourbe(st_, *this, liste_, n, 0, 1, st_.NbRangs + 1, *st_.Support, nullptr,
                    &pointCache_);
    }
    area_->update();
}

void TRACOU::redraw(Redraw how)
{
    if (occupe())
        return;
    retrace(how);
    // Where a view is applied: a change of the frame or the viewpoint
    // becomes a step of the history.
    if (history_)
        history_->note();
    lanceEnAttente();
}

void TRACOU::retrace(Redraw how)
{
    st_.Support = &area_->surface();
    // The picture of a motion is drawn without antialiasing, and again with
    // it once the motion stops.
    if (how.enMouvement)
        apaisement_->start();
    else
        apaisement_->stop();
    area_->setAntialiasing(!how.enMouvement);
    // A picture drawn now makes the one a drag asked for needless.
    prochaineImage_->stop();
    glissementEnAttente_ = Glissement::Aucun;
    derniereImage_.start();
    const bool avant = redessinEnCours_, mouvementAvant = imageDeMouvement_;
    redessinEnCours_ = true;
    imageDeMouvement_ = how.enMouvement;
    QElapsedTimer duree;
    duree.start();
    {
        BusyGuard busy(*this);
        if (how.clear)
            surfaceFenetre().clear();
        if (how.view)
            reperevue(st_);
        // The axes first, then every remembered curve, from the points kept
        // of the space traces when only the viewpoint changed.
        retraceEnSilence([this] { retracer(st_, *this, liste_, 0, {}, &pointCache_); });
        surfaceFenetre().flush();
    }
    if (!how.enMouvement && how.clear && !arretRedessin_)
        coutLisse_ = double(duree.nsecsElapsed()) / 1e6;
    redessinEnCours_ = avant;
    imageDeMouvement_ = mouvementAvant;
    if (!redessinEnCours_)
        arretRedessin_ = false;
    area_->setAntialiasing(true);
    area_->update();
    // Whatever changed the frame or the eye before this picture, the
    // readouts show what it was drawn with.
    refreshReadouts();
}

void TRACOU::inversionVideo()
{
    st_.CouleurAxes = complement(st_.CouleurAxes);
    st_.CouleurFond = complement(st_.CouleurFond);
    setWindowBackground(st_.CouleurFond);
    st_.FondBlanc = st_.CouleurFond != 0 ? 1 : 0;
    st_.CouleurRepere = complement(st_.CouleurFond);
    st_.CouleurCourante = st_.CouleurTrace;
    // Setting the background clears the picture.
    setWindowBackground(st_.CouleurFond);
    if (history_)
        history_->nomme(QStringLiteral("l'inversion vidéo"));
    redraw({});
}

void TRACOU::traceRepere()
{
    st_.CouleurRepere = complement(area_->fond());
    st_.AxesVisibles = 1;
    if (enProfondeur(st_)) {
        // In depth the axes pass behind the faces: the picture is drawn again.
        if (!occupe())
            retrace({true, false});
    } else {
        // The axes are drawn anew on their own layer; the curves stay as they are.
        repere(st_, *this, *st_.Support);
        area_->update();
    }
    if (history_)
        history_->note(QStringLiteral("le tracé du repère"));
}

void TRACOU::effaceRepere()
{
    st_.CouleurRepere = area_->fond();
    // The axes layer is hidden: nothing is drawn over the curves.
    st_.AxesVisibles = 0;
    // In depth the axes are in the picture itself, which is drawn again.
    if (enProfondeur(st_) && !occupe())
        retrace({true, false});
    area_->update();
    if (history_)
        history_->note(QStringLiteral("l'effacement du repère"));
}

void TRACOU::memeRepere()
{
    redraw({});
}

void TRACOU::repereBase()
{
    if (history_)
        history_->nomme(QStringLiteral("le repère de base"));
    basicFrame();
}

// The check-mark groups: a choice made while a trace runs is refused, and
// the marks go back to what holds.
void TRACOU::marque(const char* groupe, int n, int choisi)
{
    for (int k = 0; k < n; ++k)
        if (QAction* a = action(indexedName(groupe, k)))
            a->setChecked(k == choisi);
}

void TRACOU::markColours()
{
    const auto indice = [](Colour c) {
        for (int k = 0; k < 6; ++k)
            if (CouleursMenu[k] == c)
                return k;
        return -1;
    };
    choixCl_ = indice(st_.CouleurTrace);
    choixCt_ = indice(st_.CouleurTang);
    choixPer_ = st_.OrdreBoucles <= 3 ? int(st_.OrdreBoucles) : -1;
    marque("mnucl", 6, choixCl_);
    marque("mnuct", 6, choixCt_);
    marque("mnuper", 4, choixPer_);
}

void TRACOU::couleurCourbe(int i)
{
    if (i >= 0 && i < 6 && !occupe()) {
        st_.CouleurTrace = CouleursMenu[i];
        choixCl_ = i;
        if (history_)
            history_->note(QStringLiteral("la couleur des courbes"));
    }
    marque("mnucl", 6, choixCl_);
}

void TRACOU::couleurTangentes(int i)
{
    if (i >= 0 && i < 6 && !occupe()) {
        st_.CouleurTang = CouleursMenu[i];
        choixCt_ = i;
        if (history_)
            history_->note(QStringLiteral("la couleur des tangentes"));
    }
    marque("mnuct", 6, choixCt_);
}

void TRACOU::boucles(int i)
{
    if (i >= 0 && i <= 3 && !occupe()) {
        st_.OrdreBoucles = static_cast<std::uint8_t>(i);
        choixPer_ = i;
        if (history_)
            history_->note(QStringLiteral("l'ordre des boucles"));
    }
    marque("mnuper", 4, choixPer_);
}

void TRACOU::commentTracer(int i)
{
    if (i >= 0 && i <= 2)
        ModeCouleurs_ = i;
}

void TRACOU::renduSurfaces(int i)
{
    if (i >= 0 && i <= 2 && !occupe() && SurfaceRendering(i) != st_.Rendering) {
        st_.Rendering = SurfaceRendering(i);
        if (history_)
            history_->nomme(QStringLiteral("le rendu des surfaces"));
        if (st_.ModeEspace && st_.NbRangs > 0)
            redraw({true, false});
        if (history_)
            history_->note(QStringLiteral("le rendu des surfaces"));
    }
    markRendering();
}

void TRACOU::dureeTour(int i)
{
    if (i < 0 || i >= int(std::size(DureesTour)))
        return;
    rotations_->setTurnDuration(DureesTour[i]);
    marque("mnurotd", int(std::size(DureesTour)), i);
}

void TRACOU::markRendering()
{
    marque("mnurendu", 3, int(st_.Rendering));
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
    case 2: st_.Zviseur = toSingle(st_.Zviseur + d); break;
    case 3: st_.Xdirection += d; break;
    case 4: st_.Ydirection += d; break;
    case 5: st_.Zdirection += d; break;
    case 6: st_.Rotadir += d * ProgramPi / 36; break;
    default: break;
    }
    affviseur();
    if (history_)
        history_->note(QStringLiteral("le pas du point de vue"));
}

void TRACOU::resetEspace()
{
    History::Etape etape(history_, {});
    lecdebut(1);
    st_.PauseActive = true;
    rotations_->stop();
    redessineEspace();
    affviseur();
    etape.termine(QStringLiteral("le Reset"));
}

void TRACOU::resetPlan()
{
    History::Etape etape(history_, {});
    lecdebut(1);
    st_.PauseActive = true;
    rotations_->stop();
    affviseur();
    redraw({.clear = true, .view = true});
    affviseur();
    etape.termine(QStringLiteral("le Reset"));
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

void TRACOU::refreshReadouts()
{
    affviseur();
    affou();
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
        SourisZ_ = toSingle(r.Z);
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
            // Escape cancels the trace in progress ...
            annule_ = true;
            if (attente_)
                attente_->quit();
            if (redessinEnCours_ && (rotations_->tourEnCours() || rotations_->roulisEnCours())) {
                // ... and, drawing a picture of a full turn or a roll, the
                // whole picture and the animation, which stops where it
                // stands: its picture is drawn again once the redraw returns.
                arretRedessin_ = true;
                rotations_->stop();
                enAttente_.push_back([this] {
                    if (history_)
                        history_->finGeste();
                    apaisement_->start();
                    finMouvement();
                });
                differe_->start();
            }
            return true;
        }
        if (k->key() == Qt::Key_Escape
            && (rotations_->tourEnCours() || rotations_->roulisEnCours())) {
            // ... and stops a full turn or a roll where it stands.
            rotations_->stop();
            if (history_)
                history_->finGeste();
            finMouvement();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void TRACOU::keyReleaseEvent(QKeyEvent* e)
{
    // Releasing F1, F2, F3 puts the section plane through the last point.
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
