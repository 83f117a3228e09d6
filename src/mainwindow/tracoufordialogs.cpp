/*
 * Passes a dialog's calls on to the main window and keeps no state of its own, so what a dialog
 * changes through the returned references is the window's own data.
 */
#include "mainwindow/tracoufordialogs.h"

#include "mainwindow/drawingarea.h"
#include "mainwindow/tracou.h"
#include "plot/depth.h"

namespace kal {

PlotState& TracouForDialogs::state()
{
    return w_.state();
}

DefinitionList& TracouForDialogs::definitions()
{
    return w_.list();
}

Host& TracouForDialogs::host()
{
    return w_;
}

Prompts& TracouForDialogs::dialogs()
{
    return w_.prompts();
}

QWidget* TracouForDialogs::widget()
{
    return &w_;
}

Surface& TracouForDialogs::drawing()
{
    return w_.windowSurface();
}

void TracouForDialogs::showDrawing()
{
    // A picture in depth is redrawn first; otherwise the existing one is presented as it stands.
    if (inDepth(w_.state()))
        w_.redraw({true, false});
    w_.drawingArea()->present();
    w_.drawingArea()->update();
}

PointCache* TracouForDialogs::memoire()
{
    return &w_.pointCache();
}

void TracouForDialogs::afmenu()
{
    w_.afmenu();
}

void TracouForDialogs::clearTracedMenu()
{
    w_.vide_mnutra();
}

void TracouForDialogs::raiseMain()
{
    w_.raise();
    w_.activateWindow();
    w_.setFocus();
}

History* TracouForDialogs::history()
{
    return w_.history();
}

void TracouForDialogs::retraceQuietly(const std::function<void()>& retrace)
{
    // Messages raised meanwhile are gathered for the status bar; inside another gathering, they
    // are left to the outer one.
    w_.retraceQuietly(retrace);
}

} // namespace kal
