#pragma once
// The "?" menu's two commands: "A propos " (the about box) and "Fichiers
// d'aide" (the help viewer over the main window).

#include "help/frmabout.h"
#include "help/frmbrowser.h"
#include "services/windowservices.h"

#include <QPointer>

namespace kal {

class HelpMenu : public WindowFeature {
public:
    explicit HelpMenu(WindowServices& w);

    void showAbout();
    void showHelpFiles();

    // The windows open now (null when closed).
    frmAbout* aboutBox() const { return about_; }
    frmBrowser* viewer() const { return viewer_; }

private:
    WindowServices& w_;
    QPointer<frmAbout> about_;
    QPointer<frmBrowser> viewer_;
};

} // namespace kal
