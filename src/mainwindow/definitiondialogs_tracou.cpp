/*
 * Forwards what the dialogs ask for to the main window w_. The getters hand out that window's own
 * objects, or the window itself, so changes made through them reach it directly.
 */
#include "mainwindow/definitiondialogs_tracou.h"

#include "mainwindow/drawingarea.h"
#include "mainwindow/tracou.h"
#include "plot/depth.h"

namespace kal {

PlotState& FenetreTracou::state()
{
    return w_.state();
}

DefinitionList& FenetreTracou::definitions()
{
    return w_.list();
}

Host& FenetreTracou::host()
{
    return w_;
}

Prompts& FenetreTracou::dialogs()
{
    return w_.prompts();
}

QWidget* FenetreTracou::widget()
{
    return &w_;
}

Surface& FenetreTracou::drawing()
{
    return w_.windowSurface();
}

void FenetreTracou::showDrawing()
{
    // The redraw comes first so that the paint asked for below shows its result; update() only
    // queues that paint.
    if (enProfondeur(w_.state()))
        w_.redraw({true, false});
    w_.drawingArea()->montre();
    w_.drawingArea()->update();
}

PointCache* FenetreTracou::memoire()
{
    return &w_.pointCache();
}

void FenetreTracou::afmenu()
{
    w_.afmenu();
}

void FenetreTracou::clearTracedMenu()
{
    w_.vide_mnutra();
}

void FenetreTracou::raiseMain()
{
    w_.raise();
    w_.activateWindow();
    w_.setFocus();
}

History* FenetreTracou::history()
{
    return w_.history();
}

void FenetreTracou::retraceQuietly(const std::function<void()>& retrace)
{
    w_.retraceEnSilence(retrace);
}

} // namespace kal
