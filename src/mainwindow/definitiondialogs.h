#pragma once
// The main window's commands that open the definition dialogs and the list
// windows: "CREER FONCTIONS", "0)Au choix dans la liste complète" of
// "LE GRAPHE de", "Liste des visibles" and "Points disponibles" of ZOOM,
// "Elaguer fonctions" of PARAMETRER. Owns the traced-curves window, made
// hidden with the main window.

#include "mainwindow/tracoufordialogs.h"
#include "services/windowservices.h"

#include <QPointer>

#include <memory>

namespace kal {

class licou;

class DefinitionDialogs : public WindowFeature {
public:
    explicit DefinitionDialogs(TRACOU& w);
    ~DefinitionDialogs() override;

    void drawingCleared() override;
    void tracedListChanged() override;

    // The dialog open now, if any (tipara, ticar, tinu, lipo, coli, menage).
    QWidget* openDialog() const { return open_.data(); }
    licou* tracedCurves() const { return licou_.get(); }

private:
    void open(DialogWindow* d);

    TRACOU& w_;
    TracouForDialogs window_;
    QPointer<DialogWindow> open_;
    std::unique_ptr<licou> licou_;
};

} // namespace kal
