#pragma once
// The main window's commands that open the definition dialogs and the list
// windows: "CREER FONCTIONS", "0)Au choix dans la liste complète" of
// "LE GRAPHE de", "Liste des visibles" and "Points disponibles" of ZOOM,
// "Elaguer fonctions" of PARAMETRER. Owns the traced-curves window, made
// hidden with the main window.

#include "mainwindow/definitiondialogs_tracou.h"
#include "services/windowservices.h"

#include <QPointer>

#include <memory>

namespace kal {

class licou;

class DialoguesDefinitions : public WindowFeature {
public:
    explicit DialoguesDefinitions(TRACOU& w);
    ~DialoguesDefinitions() override;

    void drawingCleared() override;
    void tracedListChanged() override;

    // The dialog open now, if any (tipara, ticar, tinu, lipo, coli, menage).
    QWidget* dialogueOuvert() const { return ouvert_.data(); }
    licou* courbesTracees() const { return licou_.get(); }

private:
    void ouvre(DialogWindow* d);

    TRACOU& w_;
    FenetreTracou fenetre_;
    QPointer<DialogWindow> ouvert_;
    std::unique_ptr<licou> licou_;
};

} // namespace kal
