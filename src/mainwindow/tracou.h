#pragma once
// The main drawing window TRACOU: menus, the space and plane side panels,
// the drawing area, the readouts and the bubble, the function keys and the
// timers; the working state (directories, list, parameters); the services
// the plot engine calls back (Host), those of the rotations and mouse
// gestures (MotionHost) and those of the window's features (WindowServices).
//
// The files: tracou.cpp (state and commands), menus.cpp (the menu table),
// panels.cpp (the side panels), windowhost.cpp (Host and MotionHost),
// listfiles.cpp (list-file menus).

#include "definitions/definitionlist.h"
#include "services/apppath.h"
#include "mainwindow/menutable.h"
#include "mainwindow/motion.h"
#include "services/prompts.h"
#include "services/windowservices.h"
#include "plot/host.h"
#include "plot/depth.h"
#include "plot/plotstate.h"
#include "plot/pointcache.h"

#include <QElapsedTimer>
#include <QHash>
#include <QMainWindow>
#include <QSet>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QAction;
class QActionGroup;
class QButtonGroup;
class QCheckBox;
class QEventLoop;
class QFrame;
class QHBoxLayout;
class QScrollArea;
class QLabel;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QTimer;

namespace kal {

class DrawingArea;
class Gestures;
class History;
class Labels;
class Rotations;
class Surface;

class TRACOU : public QMainWindow, public Host, public MotionHost, public WindowServices {
    Q_OBJECT
public:
    // appPath: the root of the working directories (see apppath.h). The
    // dialogs answer the message boxes and questions (default: real ones).
    explicit TRACOU(const QString& appPath, std::unique_ptr<Prompts> prompts = nullptr,
                    QWidget* parent = nullptr);
    ~TRACOU() override;

    // The durations of "Durée d'un tour", ms, the last one "pas à pas"; the
    // one in force at start.
    static constexpr int TurnDurations[4] = {4000, 8000, 16000, Rotations::StepByStep};
    static constexpr int DefaultTurnDuration = 1;
    // A picture of the space that draws faster than this (ms) is drawn
    // antialiased at once for a single step; one faster than the second is
    // drawn antialiased at once when a drag is released.
    static constexpr double DirectStepCost = 16;
    static constexpr double DirectReleaseCost = 50;

    // The load of the window: directories, size, panels, shown, list-file
    // menus, then debutravail.
    void load();

    // --- working state (WindowServices) -----------------------------------
    PlotState& state() override { return st_; }
    DefinitionList& list() override { return list_; }
    const AppPaths& paths() const override { return paths_; }
    const QString& AppPath() const { return paths_.AppPath; }
    const QString& DossierCourbes() const override { return DossierCourbes_; }
    const QString& DossierFig() const override { return DossierFig_; }
    const QString& FichierListe() const override { return FichierListe_; }
    QWidget* dialogParent() override { return this; }
    Host& host() override { return *this; }
    DrawingArea* drawingArea() const override { return area_; }
    Surface& windowSurface() override;
    Rotations* rotations() const { return rotations_.get(); }
    Gestures* gestures() const { return gestures_.get(); }
    Labels* labels() const { return labels_; }
    std::vector<FigureLabel> drawingLabels() const override;
    PointCache* rotationCache() override { return &pointCache_; }
    Prompts& prompts() override { return *prompts_; }
    void redraw(Redraw how) override;
    // The body of redraw, without the step of the history.
    void retrace(Redraw how);
    // Runs a re-trace of the remembered curves (a redraw, an undo, a
    // resize, a rotation, "Retracer"): the messages of the records it
    // refuses are gathered, each once, and shown at its end in the status
    // bar ("RefusRetrace", the whole list in its tooltip), never one box
    // each; a re-trace without refusal empties it.
    void retraceQuietly(const std::function<void()>& retrace);
    // The points kept of the traces of the rows.
    PointCache& pointCache() { return pointCache_; }
    bool setCommand(const QString& name, std::function<void()> command,
                    bool whileBusy = false) override;
    // The window owns the feature from now on.
    void addFeature(std::unique_ptr<WindowFeature> feature);
    // The first feature of type T, or null.
    template <class T> T* feature() const
    {
        for (const auto& f : features_)
            if (auto* t = dynamic_cast<T*>(f.get()))
                return t;
        return nullptr;
    }
    // The traced-curve list (shown by the re-trace dialog).
    const QStringList& tracedList() const override { return traced_; }
    int ModeCouleurs() const { return ModeCouleurs_; }
    int ChoixPas() const { return ChoixPas_; }
    double SourisX() const { return SourisX_; }
    double SourisY() const { return SourisY_; }
    float SourisZ() const { return SourisZ_; }
    // What "Quitter" runs last (default: end the event loop).
    void setQuitAction(std::function<void()> f) { quitAction_ = std::move(f); }

    // --- start-up and working state ---------------------------------------
    // Reloads "mem.log" (k = 0) or "memprovi.log" and redraws.
    void lecdebut(int k) override;
    // (Re)starts work on FichierListe in DossierCourbes.
    void debutravail();
    // Places the side panels and their readouts; redraws when "Rr" is ticked.
    void arrangelabel();

    // --- menu and panel commands ------------------------------------------
    void quit();
    void vidage() override;
    // "Efface Ecran": vidage, as a step of the history.
    void clearScreen();
    History* history() override { return history_; }
    void setWindowBackground(Colour c) override;
    void afmenu() override;
    void switchList(bool space, const QString& file) override;
    void videlabel();
    void vide_mnutra();
    void invertVideo();
    void drawAxes();
    void eraseAxes();
    void sameAxes();
    void baseAxes();
    // Traces record number of the list with the current settings (a new row).
    void traceRecord(int number);
    void curveColour(int i);
    void tangentColour(int i);
    void loops(int i);
    void traceMode(int i);
    void orientation(int i);
    // The rendering of the surfaces (0 wire frame, 1 hidden lines, 2 shaded);
    // the picture is drawn again in it.
    void surfaceRendering(int i);
    // "Durée d'un tour" item i: a full turn and a roll last 4, 8 or 16 s, or
    // go "pas à pas"; applies to the animations started afterwards.
    void turnDuration(int i);
    void addStep(int sens);
    void resetSpace();
    void resetPlane();
    bool controlfenetre();

    // --- list files -------------------------------------------------------
    void aflico();
    // Entry i of "Choisir un fichier espace" (espace) or "... plan".
    void chooseList(bool space, int i);
    // Asks the name of a new list of the mode and starts work on it.
    void crenouveau(bool space);

    // --- readouts ---------------------------------------------------------
    void affibulle(double x, double y, const QString& text);
    // Section plane of the mouse readout: option i, list filled.
    void chooseSection(int i);
    void bricole(int n);
    void regle(double v);
    // The section value: the selected entry of List1, 0 when none.
    double sectionValue() const;

    // --- Host -------------------------------------------------------------
    void setBusy(bool busy) override;
    QString caption() const override;
    void setCaption(const QString& text) override;
    void setTicker(bool enabled) override;
    void waitWithEvents(int ms) override;
    void message(const QString& text) override;
    void beep() override;
    void tracedMenuEntry(int n, const QString& caption) override;
    void tracedListClear() override;
    void tracedListAppend(const QString& entry) override;
    void refreshRangesReadout() override;
    void reloadLastingParameters() override;
    void basicFrame() override;
    bool progress() override;
    std::chrono::milliseconds progressInterval() const override { return progressInterval_; }
    // A longer interval for pictures compared pixel for pixel (each progress
    // repaint ends the polyline being gathered, and when it falls depends on
    // the speed of the machine).
    void setProgressInterval(std::chrono::milliseconds ms) { progressInterval_ = ms; }

    // --- MotionHost -------------------------------------------------------
    void redrawSpace() override;
    void redrawMoving() override;
    void motionEnded() override;
    void redrawDrag(bool space) override;
    void redrawCleared() override;
    void affviseur() override;
    void affou() override;
    // The viewpoint and ranges readouts from the plot state as it is now.
    void refreshReadouts();
    void affsouris(double x, double y) override;
    void updateOverlay() override;
    bool question(const QString& text, const QString& title) override;
    std::optional<QString> inputText(const QString& prompt, const QString& title,
                                     const QString& fallback) override;
    void popupMenu(PopupMenu which, QPoint globalPos) override;
    void placeLabel(double x, double y) override;
    void setPointer(PointerShape p) override;
    void chooseRotation() override;
    void pressStep(int sens) override;

    // True while a trace runs: commands that trace, clear the drawing or
    // change the list, the parameters or the colours are ignored then.
    bool busy() const override { return st_.traceRunning; }

    // The menu action of a name ("mnustp_0", "mnufa_3"...), or null.
    QAction* action(const QString& name) const override;
    QMenu* menu(const QString& name) const;

protected:
    void closeEvent(QCloseEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void moveEvent(QMoveEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyReleaseEvent(QKeyEvent* e) override;

private:
    // The panels to the right of the drawing, in rangee.
    void buildPanels(QHBoxLayout* row);
    void afterResize();
    std::vector<MenuRow> menuRows();
    void buildMenus();
    QAction* addMenuItem(QMenu* m, const QString& name, const QString& caption,
                    const QKeySequence& shortcut = {});
    // The command, ignored while a trace runs.
    std::function<void()> guarded(std::function<void()> command);
    void fillListMenus(QMenu* m, const QString& prefix, const QString& folder, bool space);
    void showPanels();
    void updateWindowSize();
    void countTicks();
    void runDeferred();
    void onFunctionKey(int key);
    void openList();
    void checkItem(const char* group, int n, int chosen);
    // The check marks of the colours and loops in force.
    void markColours();
    // The window shown again after a step of the history was applied.
    void afterHistoryStep();
    QString gestureInProgress() const;
    // The check mark of the surface rendering in force.
    void markRendering();

    // After the last picture of a motion: the picture antialiased again.
    void settle();
    // The picture a drag asked for since the last frame.
    void dragFrame();
    // Runs the commands that came while a redraw was drawing.
    void runPending();
    // Runs f with the messages gathered instead of shown; they are returned
    // in order, each once. Inside another such run, f runs as part of it.
    QStringList gatherMessages(const std::function<void()>& f);
    // The refusals of the last re-trace, in the status bar.
    void reportRefusals(const QStringList& refusals);

    PlotState st_;
    // The 3-D points of the picture drawn in depth, kept between redraws.
    std::unique_ptr<DepthScene> scene_;
    DefinitionList list_;
    // The points of the space traces, for the redraws that only change the
    // viewpoint.
    PointCache pointCache_;
    AppPaths paths_;
    QString DossierCourbes_, DossierFig_, FichierListe_;
    std::unique_ptr<Prompts> prompts_;
    std::unique_ptr<Rotations> rotations_;
    std::unique_ptr<Gestures> gestures_;
    std::function<void()> quitAction_;

    DrawingArea* area_ = nullptr;
    QFrame* frame1_ = nullptr;
    QFrame* frame2_ = nullptr;
    QScrollArea* panelScroll1_ = nullptr;
    QScrollArea* panelScroll2_ = nullptr;
    bool magnifierHintShown_ = false;
    QTimer* resizeSettle_ = nullptr;
    QLabel* label_[7] = {};
    QListWidget* list1_ = nullptr;
    QListWidget* list2_ = nullptr;
    QButtonGroup* option1_ = nullptr;
    QButtonGroup* option2_ = nullptr;
    QCheckBox* check1_ = nullptr;
    QCheckBox* check2_ = nullptr;

    MenuTable menus_{[this] { return busy(); }};
    std::vector<std::unique_ptr<WindowFeature>> features_;
    Labels* labels_ = nullptr;
    History* history_ = nullptr;
    QMenu* mnufa_ = nullptr;
    QMenu* mnutrace_ = nullptr;
    QMenu* mnulifi_ = nullptr;
    QMenu* mnulico_ = nullptr;
    QMenu* mnuz_ = nullptr;
    QMenu* mnupar_ = nullptr;
    QList<QAction*> mnutra_;

    QTimer* timer4_ = nullptr;
    QTimer* timer5_ = nullptr;
    QTimer* timer6_ = nullptr;
    QTimer* deferTimer_ = nullptr;
    // Started by each picture of a motion; when it fires, the motion has
    // stopped.
    QTimer* settleTimer_ = nullptr;
    // The next frame of a drag: one picture per display refresh, however
    // many moves came since the last one.
    QTimer* nextFrameTimer_ = nullptr;
    enum class PendingDrag { None, Plane, Space };
    PendingDrag pendingDrag_ = PendingDrag::None;
    QElapsedTimer lastFrame_;
    // When the last step of a motion asked for a picture: a step soon after
    // another one goes on with the same motion.
    QElapsedTimer lastStep_;
    // What the last antialiased picture of the whole space took to draw, ms
    // (unknown at first: as if slow).
    double smoothCost_ = 1e9;
    // A view redraw is drawing (its progress lets events in), and it is the
    // picture of a motion.
    bool redrawing_ = false;
    bool motionFrame_ = false;
    // The rest of the redraw is cancelled (a stop came while it drew).
    bool redrawStopped_ = false;
    // Commands that came while a redraw drew: run as soon as it returns.
    std::vector<std::function<void()>> pending_;
    QElapsedTimer clock_;
    bool ticker_ = false;
    qint64 ticksCounted_ = 0;
    int busyDepth_ = 0;
    bool cancelled_ = false;
    bool closing_ = false;
    QEventLoop* waitLoop_ = nullptr;
    // The messages of the re-trace in progress, gathered (null when none).
    QStringList* gathered_ = nullptr;
    QLabel* refusalLabel_ = nullptr;

    QStringList traced_;
    QSet<QString> reportedFiles_;
    int ModeCouleurs_ = 0;
    int Orientation_ = 1;
    int ChoixPas_ = 0;
    int choiceCl_ = -1, choiceCt_ = -1, choicePer_ = -1;
    int section_ = -1;
    double SourisX_ = 0, SourisY_ = 0;
    float SourisZ_ = 0;
    std::chrono::milliseconds progressInterval_{100};
};

} // namespace kal
