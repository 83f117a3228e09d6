#include "mainwindow/tracoufordialogs.h"

#include "mainwindow/drawingarea.h"
#include "mainwindow/tracou.h"
#include "plot/depth.h"

namespace kal {

PlotState& TracouForDialogs::etat()
{
    return w_.state();
}

DefinitionList& TracouForDialogs::liste()
{
    return w_.liste();
}

Host& TracouForDialogs::hote()
{
    return w_;
}

Dialogues& TracouForDialogs::dialogues()
{
    return w_.dialogues();
}

QWidget* TracouForDialogs::widget()
{
    return &w_;
}

Surface& TracouForDialogs::dessin()
{
    return w_.surfaceFenetre();
}

void TracouForDialogs::montreDessin()
{
    if (enProfondeur(w_.state()))
        w_.redraw({true, false});
    w_.dessin()->present();
    w_.dessin()->update();
}

PointCache* TracouForDialogs::memoire()
{
    return &w_.pointCache();
}

void TracouForDialogs::afmenu()
{
    w_.afmenu();
}

void TracouForDialogs::videMenuTraces()
{
    w_.vide_mnutra();
}

void TracouForDialogs::rendMain()
{
    w_.raise();
    w_.activateWindow();
    w_.setFocus();
}

History* TracouForDialogs::historique()
{
    return w_.historique();
}

void TracouForDialogs::retraceEnSilence(const std::function<void()>& retrace)
{
    w_.retraceEnSilence(retrace);
}

} // namespace kal
