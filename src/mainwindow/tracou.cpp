#include "mainwindow/figures.h"
#include "mainwindow/labels.h"
#include "mainwindow/tracou.h"

#include "plot/depth.h"

#include "mainwindow/definitiondialogs.h"
#include "dialogs/settingsdialogs.h"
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
constexpr Colour ColourMenuItems[6] = {colours::Black, colours::Red, colours::Green,
                                    colours::Blue, colours::Yellow, colours::White};

// A caption shown as it stands (a "&" is not an access key there).
QString withoutAccessKeys(QString text)
{
    return text.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

TRACOU::TRACOU(const QString& appPath, std::unique_ptr<Prompts> prompts, QWidget* parent)
    : QMainWindow(parent),
      paths_(AppPaths::under(appPath)),
      prompts_(prompts ? std::move(prompts) : std::make_unique<Prompts>())
{
    setObjectName(QStringLiteral("TRACOU"));
    setWindowTitle(programTitle());

    // The drawing, and the side panel to its right.
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("Centre"));
    auto* row = new QHBoxLayout(central);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    area_ = new DrawingArea(central);
    area_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    row->addWidget(area_, 1);
    setCentralWidget(central);
    // The status bar is there from the start, so that a message never
    // changes the size of the drawing.
    statusBar()->setObjectName(QStringLiteral("BarreEtat"));
    area_->isBusy = [this] { return busy(); };
    area_->axesShown = [this] { return st_.AxesVisibles != 0; };
    area_->onResized = [this] { arrangelabel(); };
    area_->onNewSurface = [this](Surface* previous) {
        if (st_.Support == previous || st_.Support == nullptr)
            st_.Support = &area_->surface();
    };
    st_.Support = &area_->surface();
    scene_ = std::make_unique<DepthScene>();
    st_.Scene = scene_.get();

    rotations_ = std::make_unique<Rotations>(st_, *this);
    gestures_ = std::make_unique<Gestures>(st_, *this);
    area_->onPress = [this](const MouseInput& e) { gestures_->press(e); };
    area_->onMove = [this](const MouseInput& e) { gestures_->move(e); };
    area_->onRelease = [this](const MouseInput& e) {
        gestures_->release(e);
        if (history_)
            history_->endGesture();
    };
    area_->onWheel = [this](const MouseInput& e, int d) { gestures_->wheel(e, d); };
    area_->onPaintOverlay = [this](QPainter& p) { gestures_->paintOverlay(p); };
    // A drag of 4 pixels with the right button makes a magnifier rectangle.
    gestures_->setDragThreshold(4 * area_->twipsPerPixelX());

    // Timer4: the elapsed-time ticker of traces; Timer5: the one-shot wait;
    // Timer6: hides the bubble.
    timer4_ = new QTimer(this);
    timer4_->setObjectName(QStringLiteral("Timer4"));
    timer4_->setInterval(100);
    connect(timer4_, &QTimer::timeout, this, &TRACOU::countTicks);
    timer5_ = new QTimer(this);
    timer5_->setObjectName(QStringLiteral("Timer5"));
    timer5_->setSingleShot(true);
    timer5_->setInterval(200);
    timer6_ = new QTimer(this);
    timer6_->setObjectName(QStringLiteral("Timer6"));
    timer6_->setInterval(2000);
    connect(timer6_, &QTimer::timeout, this, [this] { label_[6]->hide(); });
    deferTimer_ = new QTimer(this);
    deferTimer_->setSingleShot(true);
    deferTimer_->setInterval(40);
    connect(deferTimer_, &QTimer::timeout, this, &TRACOU::runDeferred);

    settleTimer_ = new QTimer(this);
    settleTimer_->setObjectName(QStringLiteral("apaisement"));
    settleTimer_->setSingleShot(true);
    settleTimer_->setInterval(200);
    connect(settleTimer_, &QTimer::timeout, this, &TRACOU::settle);

    nextFrameTimer_ = new QTimer(this);
    nextFrameTimer_->setObjectName(QStringLiteral("prochaineImage"));
    nextFrameTimer_->setSingleShot(true);
    nextFrameTimer_->setTimerType(Qt::PreciseTimer);
    connect(nextFrameTimer_, &QTimer::timeout, this, &TRACOU::dragFrame);
    // The pictures of the animations and drags come one per display refresh.
    if (const QScreen* display = QGuiApplication::primaryScreen(); display && display->refreshRate() > 1)
        rotations_->setFrameInterval(int(std::lround(1000.0 / display->refreshRate())));

    resizeSettle_ = new QTimer(this);
    resizeSettle_->setSingleShot(true);
    resizeSettle_->setInterval(250);
    connect(resizeSettle_, &QTimer::timeout, this, &TRACOU::afterResize);

    buildPanels(row);
    buildMenus();
    turnDuration(DefaultTurnDuration);
    {
        auto h = std::make_unique<History>(
            *this, [this] { return gestureInProgress(); }, [this] { afterHistoryStep(); });
        history_ = h.get();
        h->setStop([this] { rotations_->stop(); });
        addFeature(std::move(h));
    }
    addFeature(std::make_unique<SettingsDialogs>(*this));
    addFeature(std::make_unique<DefinitionDialogs>(*this));
    addFeature(std::make_unique<Printing>(*this));
    addFeature(std::make_unique<ExportImage>(*this));
    addFeature(std::make_unique<ExportAnimation>(*this));
    addFeature(std::make_unique<HelpMenu>(*this));
    {
        auto labels = std::make_unique<Labels>(*this, *area_);
        labels_ = labels.get();
        addFeature(std::make_unique<Figures>(*this, *labels));
        history_->setLabels([this] { return labels_->figureLabels(); },
                                [this](const LabelList& e) { labels_->replace(e); });
        addFeature(std::move(labels));
    }
    qApp->installEventFilter(this);
}

TRACOU::~TRACOU()
{
    features_.clear();
    qApp->removeEventFilter(this);
    rotations_->stop();
    list_.close();
    st_.Support = nullptr;
}

Surface& TRACOU::windowSurface()
{
    return area_->surface();
}

// ---------------------------------------------------------------------------
// Start-up and working state

void TRACOU::load()
{
    DossierCourbes_ = paths_.DossierEspaceCourbes;
    DossierFig_ = paths_.DossierEspaceFig;
    st_.setSpaceMode(true);
    FichierListe_ = DefaultSpaceList;
    QStringList problems, notCreated;
    prepareFolders(paths_, &problems, &notCreated);
    if (!problems.isEmpty())
        message(problems.join(QLatin1Char('\n')));
    // A file that could not be made has been told: its absence is not told
    // again when it is opened or read.
    for (const QString& f : notCreated)
        reportedFiles_.insert(f);

    // Top-left corner of the screen, 100 twips narrower and 500 twips lower.
    if (QScreen* display = screen() ? screen() : QGuiApplication::primaryScreen()) {
        const QRect g = display->availableGeometry();
        const int w = g.width() - int(std::lround(100 / area_->twipsPerPixelX()));
        const int h = g.height() - int(std::lround(500 / area_->twipsPerPixelY()));
        move(g.topLeft());
        resize(std::max(w, 200), std::max(h, 200));
    }
    st_.PauseActive = true;
    updateWindowSize();
    show();
    // The keyboard goes to the drawing, not to the first list of the panel.
    area_->setFocus();
    area_->fitImage();
    updateWindowSize();
    arrangelabel();
    timer5_->start();
    timer6_->start();
    aflico();
    debutravail();
}

void TRACOU::updateWindowSize()
{
    // The frame computation takes a window size and keeps margins of 1600
    // by 800 twips out of it. The size given is the drawing area's, so that
    // the picture, with the ends of its axes and their labels, stays in the
    // area: the plane frame runs from 100 twips to 300 twips short of the
    // right edge (where the panel begins) and from 50 twips to 300 twips
    // short of the bottom.
    const double l = area_->width() * area_->twipsPerPixelX();
    const double h = area_->height() * area_->twipsPerPixelY();
    area_->setWindowTwips({l + 1600 - 400, h + 800 - 350});
}

void TRACOU::setWindowBackground(Colour c)
{
    area_->setBackground(c);
}

void TRACOU::openList()
{
    const QString filePath = DossierCourbes_ + FichierListe_;
    QString err;
    if (!ouvreliste(st_, list_, filePath, &err)) {
        if (!reportedFiles_.contains(filePath) || QFileInfo::exists(filePath))
            message(err);
        return;
    }
    if (list_.readOnly() && !reportedFiles_.contains(filePath)) {
        reportedFiles_.insert(filePath);
        message(list_.readOnlyReason());
    }
}

void TRACOU::debutravail()
{
    if (busy())
        return;
    // The curve memory of the old list goes first, so that the reload below
    // never re-traces its rows against the new list.
    vidage();
    openList();
    lecdebut(0);
    videlabel();
    setWindowBackground(st_.CouleurFond);
    afmenu();
    st_.Support = &area_->surface();
    setPointer(PointerShape::Normal);
    st_.NbRangs = 0;
    // The caption names the last trace of this list, none yet.
    setCaption(programTitle());
    mnutra_[0]->setText(withoutAccessKeys(QStringLiteral("Dans ") + QDir::toNativeSeparators(DossierCourbes_)
                                  + FichierListe_));
    vidage();
    drawAxes();
    affviseur();
    // The steps of the former list and picture do not apply to this one.
    if (history_)
        history_->clear();
}

void TRACOU::switchList(bool space, const QString& file)
{
    st_.setSpaceMode(space);
    showPanels();
    DossierCourbes_ = space ? paths_.DossierEspaceCourbes : paths_.DossierPlanCourbes;
    DossierFig_ = space ? paths_.DossierEspaceFig : paths_.DossierPlanFig;
    FichierListe_ = file;
    openList();
    pointCache_.clear();
    afmenu();
    mnutra_[0]->setText(withoutAccessKeys(QStringLiteral("Dans ") + QDir::toNativeSeparators(DossierCourbes_)
                                  + FichierListe_));
    if (history_)
        history_->clear();
}

void TRACOU::lecdebut(int k)
{
    const QString name = k == 0 ? QStringLiteral("mem.log") : QStringLiteral("memprovi.log");
    const QString filePath = DossierCourbes_ + name;
    QStringList problems;
    if (!readParameters(st_, filePath, &problems)) {
        // Told once per file; the values that could not be read keep what
        // they held.
        if (!reportedFiles_.contains(filePath)) {
            reportedFiles_.insert(filePath);
            QString text = QStringLiteral("Les paramètres de %1 n'ont pas pu être lus")
                                .arg(QDir::toNativeSeparators(filePath));
            if (!problems.isEmpty())
                text += QStringLiteral(" :\n") + problems.join(QLatin1Char('\n'));
            text += QStringLiteral("\nLes valeurs en mémoire sont gardées.");
            message(text);
        }
    }
    st_.defaultColours();
    markColours();
    setWindowBackground(st_.CouleurFond);
    affou();
    reperevue(st_);
    repere(st_, *this, *st_.Support);
    retraceQuietly([this] { retracer(st_, *this, list_, 0, {}, &pointCache_); });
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

void TRACOU::quit()
{
    if (busy()) {
        // The trace stops first; the program ends right after it.
        cancelled_ = true;
        closing_ = true;
        deferTimer_->start();
        return;
    }
    // No other program is started: AppPath holds the user's data, and
    // whatever can write a file there would have it run.
    rotations_->stop();
    close();
    if (quitAction_)
        quitAction_();
    else
        QCoreApplication::quit();
}

void TRACOU::closeEvent(QCloseEvent* e)
{
    if (busy()) {
        cancelled_ = true;
        closing_ = true;
        deferTimer_->start();
        e->ignore();
        return;
    }
    rotations_->stop();
    timer4_->stop();
    timer6_->stop();
    label_[6]->hide();
    e->accept();
}

void TRACOU::runDeferred()
{
    if (busy()) {
        deferTimer_->start();
        return;
    }
    runPending();
    if (area_->imageTooSmall())
        area_->fitImage();
    if (closing_) {
        closing_ = false;
        close();
    }
}

void TRACOU::vidage()
{
    if (busy())
        return;
    windowSurface().clear();
    videlabel();
    st_.NbRangs = 0;
    vide_mnutra();
    st_.MemCourbes.assign(1, MemRow{});
    pointCache_.clear();
    st_.DejaTrace.assign(static_cast<std::size_t>(std::max(0, st_.NbFiches)) + 1, 0);
    listetracees(st_, *this, list_, 1);
    // No curve is drawn any more: none is refused.
    reportRefusals({});
    area_->update();
}

void TRACOU::clearScreen()
{
    if (busy())
        return;
    History::StepScope reach;
    reach.memory = true;
    reach.labels = true;
    History::ExplicitStep stage(history_, reach);
    vidage();
    stage.finish(QStringLiteral("l'effacement de l'écran"));
}

void TRACOU::afterHistoryStep()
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
    listetracees(st_, *this, list_, 1);
}

QString TRACOU::gestureInProgress() const
{
    if (rotations_->turning())
        return QStringLiteral("le tour complet");
    if (rotations_->rolling())
        return QStringLiteral("le roulis");
    switch (gestures_->drag()) {
    case Gestures::Drag::Pan: return QStringLiteral("le déplacement du repère");
    case Gestures::Drag::View: return QStringLiteral("la rotation de la vue");
    default: return {};
    }
}

void TRACOU::videlabel()
{
    for (const auto& f : features_)
        f->drawingCleared();
}

std::vector<FigureLabel> TRACOU::drawingLabels() const
{
    return labels_ ? labels_->figureLabels() : std::vector<FigureLabel>{};
}

void TRACOU::addFeature(std::unique_ptr<WindowFeature> feature)
{
    if (feature)
        features_.push_back(std::move(feature));
}

std::function<void()> TRACOU::guarded(std::function<void()> command)
{
    return [this, command = std::move(command)] {
        if (!busy()) {
            command();
        } else if (redrawing_) {
            // A redraw of the view lets events in while it draws: the command
            // runs as soon as it returns. The picture of a motion is left
            // unfinished, another one replaces it.
            pending_.push_back(command);
            if (motionFrame_) {
                cancelled_ = true;
                redrawStopped_ = true;
            }
            deferTimer_->start();
        }
    };
}

void TRACOU::runPending()
{
    while (!pending_.empty() && !busy()) {
        const std::function<void()> c = pending_.front();
        pending_.erase(pending_.begin());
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
    if (!list_.path().isEmpty())
        ouvreliste(st_, list_, list_.path());
    // Entry 0 stays; the record entries are made again.
    for (QAction* a : mnufa_->actions())
        if (a->data().isValid())
            menus_.remove(a);
    const std::int32_t n = list_.isOpen() ? list_.NbFiches() : 0;
    const std::int32_t first = n >= 30 ? n - 29 : 1;
    for (std::int32_t r = first; r <= n; ++r) {
        if (!list_.lisfiche(r))
            continue;
        const QString caption = QStringLiteral("%1)").arg(r, 3, 10, QLatin1Char('0'))
                                + list_.record.text.trimmed();
        QAction* a = addMenuItem(mnufa_, indexedName("mnufa", r - first + 1), withoutAccessKeys(caption));
        // The record number travels with the entry; it is never read back
        // from the caption.
        a->setData(r);
        connect(a, &QAction::triggered, this, [this, r] { traceRecord(r); });
    }
}

void TRACOU::traceRecord(int number)
{
    if (busy())
        return;
    if (inDepth(st_)) {
        // In depth the new curve takes its place among the others: the
        // whole picture is drawn again with it, its points evaluated once.
        st_.Support = &area_->surface();
        settleTimer_->stop();
        {
            BusyGuard busy(*this);
            st_.NumCourbe = number;
            double n = number;
            windowSurface().clear();
            // The curves already drawn tell their refusals quietly; the new
            // one, traced for the first time, as any new trace.
            IssueTrace issue = IssueTrace::Trace;
            QStringList refusals
                = gatherMessages([&] { issue = retraceWith(st_, *this, list_, n, &pointCache_); });
            const QString own = issue == IssueTrace::Refused && !refusals.isEmpty()
                                       ? refusals.takeLast()
                                       : QString();
            reportRefusals(refusals);
            if (!own.isEmpty())
                message(own);
        }
        area_->update();
        if (history_)
            history_->note();
        return;
    }
    {
        BusyGuard busy(*this);
        st_.NumCourbe = number;
        double n = number;
        tracecourbe(st_, *this, list_, n, 0, 1, st_.NbRangs + 1, *st_.Support, nullptr,
                    &pointCache_);
    }
    area_->update();
}

void TRACOU::redraw(Redraw how)
{
    if (busy())
        return;
    retrace(how);
    // Where a view is applied: a change of the frame or the viewpoint
    // becomes a step of the history.
    if (history_)
        history_->note();
    runPending();
}

void TRACOU::retrace(Redraw how)
{
    st_.Support = &area_->surface();
    // The picture of a motion is drawn without antialiasing, and again with
    // it once the motion stops.
    if (how.moving)
        settleTimer_->start();
    else
        settleTimer_->stop();
    area_->setAntialiasing(!how.moving);
    // A picture drawn now makes the one a drag asked for needless.
    nextFrameTimer_->stop();
    pendingDrag_ = PendingDrag::None;
    lastFrame_.start();
    const bool redrawingBefore = redrawing_, motionBefore = motionFrame_;
    redrawing_ = true;
    motionFrame_ = how.moving;
    QElapsedTimer duration;
    duration.start();
    {
        BusyGuard busy(*this);
        if (how.clear)
            windowSurface().clear();
        if (how.view)
            reperevue(st_);
        // The axes first, then every remembered curve, from the points kept
        // of the space traces when only the viewpoint changed.
        retraceQuietly([this] { retracer(st_, *this, list_, 0, {}, &pointCache_); });
        windowSurface().flush();
    }
    if (!how.moving && how.clear && !redrawStopped_)
        smoothCost_ = double(duration.nsecsElapsed()) / 1e6;
    redrawing_ = redrawingBefore;
    motionFrame_ = motionBefore;
    if (!redrawing_)
        redrawStopped_ = false;
    area_->setAntialiasing(true);
    area_->update();
    // Whatever changed the frame or the eye before this picture, the
    // readouts show what it was drawn with.
    refreshReadouts();
}

void TRACOU::invertVideo()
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
        history_->nameNext(QStringLiteral("l'inversion vidéo"));
    redraw({});
}

void TRACOU::drawAxes()
{
    st_.CouleurRepere = complement(area_->background());
    st_.AxesVisibles = 1;
    if (inDepth(st_)) {
        // In depth the axes pass behind the faces: the picture is drawn again.
        if (!busy())
            retrace({true, false});
    } else {
        // The axes are drawn anew on their own layer; the curves stay as they are.
        repere(st_, *this, *st_.Support);
        area_->update();
    }
    if (history_)
        history_->note(QStringLiteral("le tracé du repère"));
}

void TRACOU::eraseAxes()
{
    st_.CouleurRepere = area_->background();
    // The axes layer is hidden: nothing is drawn over the curves.
    st_.AxesVisibles = 0;
    // In depth the axes are in the picture itself, which is drawn again.
    if (inDepth(st_) && !busy())
        retrace({true, false});
    area_->update();
    if (history_)
        history_->note(QStringLiteral("l'effacement du repère"));
}

void TRACOU::sameAxes()
{
    redraw({});
}

void TRACOU::baseAxes()
{
    if (history_)
        history_->nameNext(QStringLiteral("le repère de base"));
    basicFrame();
}

// The check-mark groups: a choice made while a trace runs is refused, and
// the marks go back to what holds.
void TRACOU::checkItem(const char* group, int n, int chosen)
{
    for (int k = 0; k < n; ++k)
        if (QAction* a = action(indexedName(group, k)))
            a->setChecked(k == chosen);
}

void TRACOU::markColours()
{
    const auto index = [](Colour c) {
        for (int k = 0; k < 6; ++k)
            if (ColourMenuItems[k] == c)
                return k;
        return -1;
    };
    choiceCl_ = index(st_.CouleurTrace);
    choiceCt_ = index(st_.CouleurTang);
    choicePer_ = st_.OrdreBoucles <= 3 ? int(st_.OrdreBoucles) : -1;
    checkItem("mnucl", 6, choiceCl_);
    checkItem("mnuct", 6, choiceCt_);
    checkItem("mnuper", 4, choicePer_);
}

void TRACOU::curveColour(int i)
{
    if (i >= 0 && i < 6 && !busy()) {
        st_.CouleurTrace = ColourMenuItems[i];
        choiceCl_ = i;
        if (history_)
            history_->note(QStringLiteral("la couleur des courbes"));
    }
    checkItem("mnucl", 6, choiceCl_);
}

void TRACOU::tangentColour(int i)
{
    if (i >= 0 && i < 6 && !busy()) {
        st_.CouleurTang = ColourMenuItems[i];
        choiceCt_ = i;
        if (history_)
            history_->note(QStringLiteral("la couleur des tangentes"));
    }
    checkItem("mnuct", 6, choiceCt_);
}

void TRACOU::loops(int i)
{
    if (i >= 0 && i <= 3 && !busy()) {
        st_.OrdreBoucles = static_cast<std::uint8_t>(i);
        choicePer_ = i;
        if (history_)
            history_->note(QStringLiteral("l'ordre des boucles"));
    }
    checkItem("mnuper", 4, choicePer_);
}

void TRACOU::traceMode(int i)
{
    if (i >= 0 && i <= 2)
        ModeCouleurs_ = i;
}

void TRACOU::surfaceRendering(int i)
{
    if (i >= 0 && i <= 2 && !busy() && SurfaceRendering(i) != st_.Rendering) {
        st_.Rendering = SurfaceRendering(i);
        if (history_)
            history_->nameNext(QStringLiteral("le rendu des surfaces"));
        if (st_.ModeEspace && st_.NbRangs > 0)
            redraw({true, false});
        if (history_)
            history_->note(QStringLiteral("le rendu des surfaces"));
    }
    markRendering();
}

void TRACOU::turnDuration(int i)
{
    if (i < 0 || i >= int(std::size(TurnDurations)))
        return;
    rotations_->setTurnDuration(TurnDurations[i]);
    checkItem("mnurotd", int(std::size(TurnDurations)), i);
}

void TRACOU::markRendering()
{
    checkItem("mnurendu", 3, int(st_.Rendering));
}

void TRACOU::orientation(int i)
{
    if (i == 0 || i == 1)
        Orientation_ = i;
}

void TRACOU::addStep(int sens)
{
    if (busy())
        return;
    double step = 0;
    if (QListWidgetItem* it = list2_->currentItem(); it && it->isSelected())
        step = entryValue(it->text());
    const double d = sens >= 0 ? step : -step;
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

void TRACOU::resetSpace()
{
    History::ExplicitStep stage(history_, {});
    lecdebut(1);
    st_.PauseActive = true;
    rotations_->stop();
    redrawSpace();
    affviseur();
    stage.finish(QStringLiteral("le Reset"));
}

void TRACOU::resetPlane()
{
    History::ExplicitStep stage(history_, {});
    lecdebut(1);
    st_.PauseActive = true;
    rotations_->stop();
    affviseur();
    redraw({.clear = true, .view = true});
    affviseur();
    stage.finish(QStringLiteral("le Reset"));
}

// ---------------------------------------------------------------------------
// Readouts

void TRACOU::affibulle(double x, double y, const QString& text)
{
    QLabel* b = label_[6];
    b->setText(text);
    b->adjustSize();
    const QPointF p = area_->toPixels({x + 150, y - 300});
    b->move(p.toPoint());
    b->show();
    b->raise();
}

double TRACOU::sectionValue() const
{
    QListWidgetItem* it = list1_->currentItem();
    if (!it || !it->isSelected())
        return 0;
    return entryValue(it->text());
}

void TRACOU::chooseSection(int i)
{
    if (i < 0 || i > 2)
        return;
    section_ = i;
    if (QAbstractButton* b = option1_->button(i); b && !b->isChecked())
        b->setChecked(true);
    int selection = -1;
    const QStringList entries = sectionList(st_, i, &selection);
    list1_->clear();
    list1_->addItems(entries);
    if (selection >= 0) {
        list1_->setCurrentRow(selection);
        list1_->scrollToItem(list1_->currentItem(), QAbstractItemView::PositionAtCenter);
    }
}

void TRACOU::regle(double v)
{
    QStringList entries;
    entries.reserve(list1_->count());
    for (int k = 0; k < list1_->count(); ++k)
        entries << list1_->item(k)->text();
    const int current = list1_->currentItem() && list1_->currentItem()->isSelected()
                             ? list1_->currentRow()
                             : -1;
    const int chosen = kal::regle(entries, v, current);
    if (chosen < 0) {
        list1_->clearSelection();
        list1_->setCurrentRow(-1);
    } else if (chosen != current) {
        list1_->setCurrentRow(chosen);
        list1_->scrollToItem(list1_->currentItem(), QAbstractItemView::PositionAtCenter);
    }
}

void TRACOU::bricole(int n)
{
    if (n < 0 || n > 2)
        return;
    chooseSection(n);
    regle(n == 0 ? SourisX_ : n == 1 ? SourisY_ : double(SourisZ_));
}

void TRACOU::affviseur()
{
    label_[3]->setText(viewpointText(st_));
}

void TRACOU::refreshReadouts()
{
    affviseur();
    affou();
}

void TRACOU::affou()
{
    const QString text = rangesText(st_);
    QLabel* l = st_.ModeEspace ? label_[2] : label_[4];
    l->setText(text);
    l->setToolTip(text);
}

void TRACOU::affsouris(double x, double y)
{
    if (st_.ModeEspace) {
        const MouseReadout r = spaceReadout(st_, x, y, section_, sectionValue());
        SourisX_ = r.X;
        SourisY_ = r.Y;
        SourisZ_ = toSingle(r.Z);
        label_[1]->setText(r.panel);
        affibulle(x, y, r.bubble);
    } else {
        const MouseReadout r = planeReadout(st_, x, y);
        affibulle(x, y, r.bubble);
        label_[5]->setText(r.panel);
    }
}

// ---------------------------------------------------------------------------
// Events

void TRACOU::resizeEvent(QResizeEvent* e)
{
    QMainWindow::resizeEvent(e);
    updateWindowSize();
}

void TRACOU::moveEvent(QMoveEvent* e)
{
    QMainWindow::moveEvent(e);
    updateWindowSize();
}

void TRACOU::showEvent(QShowEvent* e)
{
    QMainWindow::showEvent(e);
    updateWindowSize();
}

bool TRACOU::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == label_[2] && event->type() == QEvent::Enter)
        label_[2]->setToolTip(label_[2]->text());
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Escape && busy()) {
            // Escape cancels the trace in progress ...
            cancelled_ = true;
            if (waitLoop_)
                waitLoop_->quit();
            if (redrawing_ && (rotations_->turning() || rotations_->rolling())) {
                // ... and, drawing a picture of a full turn or a roll, the
                // whole picture and the animation, which stops where it
                // stands: its picture is drawn again once the redraw returns.
                redrawStopped_ = true;
                rotations_->stop();
                pending_.push_back([this] {
                    if (history_)
                        history_->endGesture();
                    settleTimer_->start();
                    motionEnded();
                });
                deferTimer_->start();
            }
            return true;
        }
        if (k->key() == Qt::Key_Escape
            && (rotations_->turning() || rotations_->rolling())) {
            // ... and stops a full turn or a roll where it stands.
            rotations_->stop();
            if (history_)
                history_->endGesture();
            motionEnded();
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
