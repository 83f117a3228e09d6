/*
 * Opens the two windows of the help menu, one of each at a time. The constructor registers the
 * commands; each command brings its window forward if the guarded pointer still holds one, and
 * otherwise creates it.
 */
#include "help/helpmenu.h"

#include "help/frmabout.h"
#include "help/frmbrowser.h"
#include "help/helpfolder.h"
#include "services/apppath.h"
#include "services/prompts.h"

#include <QWidget>

namespace kal {

HelpMenu::HelpMenu(WindowServices& w) : w_(w)
{
    // Both only show pages and texts: they may open while a trace waits.
    w_.setCommand(QStringLiteral("mnuaide_0"), [this] { showAbout(); }, true);
    w_.setCommand(QStringLiteral("mnuaide_1"), [this] { showHelpFiles(); }, true);
}

void HelpMenu::showAbout()
{
    if (about_) {
        about_->raise();
        about_->activateWindow();
        return;
    }
    // The lambdas capture this pointer and not the HelpMenu, so they depend on the window services
    // alone. The facts are read when they are asked for, not when the box is created.
    WindowServices* w = &w_;
    about_ = new frmAbout(
        [w] {
            const AppPaths& c = w->paths();
            ProgramFacts f;
            f.AppPath = c.AppPath;
            f.folders = {c.DossierEspaceCourbes, c.DossierPlanCourbes, c.DossierEspaceFig,
                          c.DossierPlanFig};
            f.openList = w->DossierCourbes() + w->FichierListe();
            return f;
        },
        w_.dialogParent(), [w](QWidget* parent, const QString& text) { w->prompts().message(parent, text); });
    about_->show();
    about_->raise();
}

void HelpMenu::showHelpFiles()
{
    // The viewer deletes itself on closing, which resets the QPointer, so the next call builds a
    // new one.
    if (viewer_) {
        viewer_->raise();
        viewer_->activateWindow();
        return;
    }
    viewer_ = new frmBrowser(helpFolder(w_.paths().AppPath), w_.dialogParent());
    viewer_->show();
    viewer_->raise();
}

} // namespace kal
