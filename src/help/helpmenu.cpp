#include "help/helpmenu.h"

#include "help/about.h"
#include "help/helpfolder.h"
#include "help/helpviewer.h"
#include "services/apppath.h"
#include "services/prompts.h"

#include <QWidget>

namespace kal {

AideFenetre::AideFenetre(WindowServices& w) : w_(w)
{
    // Both only show pages and texts: they may open while a trace waits.
    w_.setCommand(QStringLiteral("mnuaide_0"), [this] { aPropos(); }, true);
    w_.setCommand(QStringLiteral("mnuaide_1"), [this] { fichiersAide(); }, true);
}

void AideFenetre::aPropos()
{
    if (about_) {
        about_->raise();
        about_->activateWindow();
        return;
    }
    WindowServices* w = &w_;
    about_ = new frmAbout(
        [w] {
            const AppPaths& c = w->chemins();
            FaitsProgramme f;
            f.AppPath = c.AppPath;
            f.dossiers = {c.DossierEspaceCourbes, c.DossierPlanCourbes, c.DossierEspaceFig,
                          c.DossierPlanFig};
            f.liste = w->DossierCourbes() + w->FichierListe();
            return f;
        },
        w_.fenetre(), [w](QWidget* parent, const QString& texte) { w->dialogues().message(parent, texte); });
    about_->show();
    about_->raise();
}

void AideFenetre::fichiersAide()
{
    if (viewer_) {
        viewer_->raise();
        viewer_->activateWindow();
        return;
    }
    viewer_ = new frmBrowser(dossierAide(w_.chemins().AppPath), w_.fenetre());
    viewer_->show();
    viewer_->raise();
}

} // namespace kal
