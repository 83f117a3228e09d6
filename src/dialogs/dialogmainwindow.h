#pragma once
// The main window as the dialogs see it: the services they need of it.

#include "plot/plotstate.h"

#include <QWidget>

#include <functional>

namespace kal {

class DefinitionList;
class Prompts;
class History;
class Host;
class Surface;
class PointCache;

// The main window as the dialogs see it.
class DialogMainWindow {
public:
    virtual ~DialogMainWindow() = default;

    virtual PlotState& state() = 0;
    // The open definition list (DossierCourbes + FichierListe).
    virtual DefinitionList& definitions() = 0;
    // The services the trace driver calls back.
    virtual Host& host() = 0;
    virtual Prompts& dialogs() = 0;
    // The main window itself: disabled while a dialog is open, parent of the
    // message boxes.
    virtual QWidget* widget() = 0;
    // The main window's drawing surface.
    virtual Surface& drawing() = 0;
    // Shows what was drawn on the main window; in depth, where a new curve
    // takes its place among the others, draws the whole picture again.
    virtual void showDrawing() = 0;
    // The points the main window keeps of its traces, for tracecourbe.
    virtual PointCache* memoire() { return nullptr; }
    // Rebuilds "LE GRAPHE de".
    virtual void afmenu() = 0;
    // Removes the entries of "Déjà tracé" but its first one.
    virtual void clearTracedMenu() = 0;
    // Brings the main window to the front with the focus.
    virtual void raiseMain() = 0;
    // The main window's undo history, if it keeps one.
    virtual History* history() { return nullptr; }
    // Runs a re-trace of curves already traced: the refusals it meets are
    // told once, quietly, at its end instead of one message box each.
    virtual void retraceQuietly(const std::function<void()>& retrace) { retrace(); }
};

} // namespace kal
