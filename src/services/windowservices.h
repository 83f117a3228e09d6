#pragma once
// What the main window offers to the classes that add a concern of their
// own to it (figures, labels, printing, dialogs): the working state, the
// drawing, one redraw, the busy state, and the menu commands by name.
//
// A feature is a class built over WindowServices and owned by the window
// (TRACOU::addFeature); it fills in the menu rows it serves with
// setCommand and answers the few window events below.

#include "plot/figure.h"
#include "plot/host.h"
#include "plot/plotstate.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QAction;
class QWidget;

namespace kal {

class DefinitionList;
class DrawingArea;
class Prompts;
class History;
class PointCache;
class Surface;
struct AppPaths;
struct PlotState;

// How the picture is drawn again: over what is there or after clearing it;
// in the current frame or after recomputing the view (reperevue); as one
// step of a motion (a rotation, a drag of the view), without antialiasing,
// drawn again antialiased once the motion stops.
struct Redraw {
    bool clear = false;
    bool view = false;
    bool moving = false;
};

// The busy state for the life of the object: the wait pointer, and the
// window's busy count, taken back however the scope is left.
class BusyGuard {
public:
    explicit BusyGuard(Host& host) : host_(host) { host_.setBusy(true); }
    ~BusyGuard() { host_.setBusy(false); }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

private:
    Host& host_;
};

class WindowServices {
public:
    virtual ~WindowServices() = default;

    virtual PlotState& state() = 0;
    virtual DefinitionList& list() = 0;
    virtual const AppPaths& paths() const = 0;
    virtual const QString& DossierCourbes() const = 0;
    virtual const QString& DossierFig() const = 0;
    virtual const QString& FichierListe() const = 0;
    // The window itself, as the parent of dialogs.
    virtual QWidget* dialogParent() = 0;
    // The plot engine's services of the window.
    virtual Host& host() = 0;
    // The drawing area's surface (the Support of every on-screen trace).
    virtual Surface& windowSurface() = 0;
    virtual Prompts& prompts() = 0;

    // True while a trace runs: commands that trace, clear the drawing or
    // change the list, the parameters or the colours are ignored then.
    virtual bool busy() const = 0;
    // The axes and every remembered curve on the window, busy pointer while
    // it runs. Ignored while a trace runs.
    virtual void redraw(Redraw how) = 0;
    // "Efface Ecran": clears the drawing and forgets the traced curves.
    virtual void vidage() = 0;
    // Reloads "mem.log" (k = 0) or "memprovi.log" and redraws.
    virtual void lecdebut(int k) = 0;
    // The window's background; setting it clears the drawing.
    virtual void setWindowBackground(Colour c) = 0;
    // Rebuilds "LE GRAPHE de" from the definition list.
    virtual void afmenu() = 0;
    // Works on list file of the mode from now on (its folders, its panel,
    // "LE GRAPHE de"), without reloading the parameters or clearing.
    virtual void switchList(bool inSpace, const QString& file) = 0;
    // The drawing area (the labels stand on it).
    virtual DrawingArea* drawingArea() const = 0;
    // The user's labels on the drawing, as figures and exports draw them.
    virtual std::vector<FigureLabel> drawingLabels() const = 0;
    // The points of the space traces kept for the redraws of a rotation,
    // or null when the window keeps none.
    virtual PointCache* rotationCache() { return nullptr; }
    // The traced-curves list, one entry per traced record ("001]0012>text").
    virtual const QStringList& tracedList() const = 0;

    // The menu action of a name ("mnupara_0", "mnuip"...), or null.
    virtual QAction* action(const QString& name) const = 0;
    // Gives the menu row of that name its command and shows it. The command
    // is ignored while a trace runs unless whileBusy. False when no row has
    // that name.
    virtual bool setCommand(const QString& name, std::function<void()> command,
                            bool whileBusy = false) = 0;
    // The undo history of the session, if the window keeps one.
    virtual History* history() { return nullptr; }
};

// A concern of the window in a class of its own. The window calls these
// when the matching event happens; the defaults do nothing.
class WindowFeature {
public:
    virtual ~WindowFeature() = default;
    // The drawing was cleared ("Efface Ecran", a new list).
    virtual void drawingCleared() {}
    // Alt + right release on the drawing, twips: create a label there.
    virtual bool createLabel(double, double) { return false; }
    // The traced-curve list was emptied or an entry was added to it.
    virtual void tracedListChanged() {}
};

} // namespace kal
