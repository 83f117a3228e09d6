#include "mainwindow/definitiondialogs_tracou.h"

#include "mainwindow/drawingarea.h"
#include "mainwindow/tracou.h"
#include "plot/depth.h"

namespace kal {

PlotState& FenetreTracou::etat()
{
    return w_.state();
}

DefinitionList& FenetreTracou::liste()
{
    return w_.list();
}

Host& FenetreTracou::hote()
{
    return w_;
}

Prompts& FenetreTracou::dialogues()
{
    return w_.prompts();
}

QWidget* FenetreTracou::widget()
{
    return &w_;
}

Surface& FenetreTracou::dessin()
{
    return w_.windowSurface();
}

void FenetreTracou::montreDessin()
{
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

void FenetreTracou::videMenuTraces()
{
    w_.vide_mnutra();
}

void FenetreTracou::rendMain()
{
    w_.raise();
    w_.activateWindow();
    w_.setFocus();
}

History* FenetreTracou::historique()
{
    return w_.history();
}

void FenetreTracou::retraceEnSilence(const std::function<void()>& retrace)
{
    w_.retraceEnSilence(retrace);
}

} // namespace kal
