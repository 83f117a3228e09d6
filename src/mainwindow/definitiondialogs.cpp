/*
 * Binds main-window commands to the dialogs they open and keeps one licou window for the whole
 * life of this object. Dialog commands pass through open(), which lets one dialog exist at a time
 * by means of the guarded pointer open_. The licou window stands apart: its command fills and
 * shows it, and the two notifications ask it to refill.
 */
#include "mainwindow/definitiondialogs.h"

#include "dialogs/coli.h"
#include "dialogs/licou.h"
#include "dialogs/lipo.h"
#include "dialogs/menage.h"
#include "dialogs/ticar.h"
#include "dialogs/tinu.h"
#include "dialogs/tipara.h"
#include "mainwindow/tracou.h"

namespace kal {

DefinitionDialogs::DefinitionDialogs(TRACOU& w)
    : w_(w), window_(w), licou_(std::make_unique<licou>(window_))
{
    for (int i = 0; i <= 4; ++i)
        w.setCommand(QStringLiteral("mnutf_%1").arg(i),
                     [this, i] { open(new tipara(window_, i)); });
    w.setCommand(QStringLiteral("mnutf_5"), [this] { open(new tinu(window_)); });
    w.setCommand(QStringLiteral("mnutf_6"), [this] { open(new ticar(window_)); });
    w.setCommand(QStringLiteral("mnufa_0"), [this] { open(new coli(window_)); });
    w.setCommand(QStringLiteral("mnuzo_5"), [this] { open(new lipo(window_)); });
    w.setCommand(QStringLiteral("mnupara_8"), [this] { open(new menage(window_)); });
    w.setCommand(QStringLiteral("mnuzo_4"), [this] {
        licou_->fill();
        licou_->show();
        licou_->raise();
        licou_->activateWindow();
    });
}

DefinitionDialogs::~DefinitionDialogs()
{
    delete open_.data();
}

void DefinitionDialogs::open(DialogWindow* d)
{
    // One dialog at a time: the main window is disabled while it is open.
    if (open_) {
        delete d;
        open_->raise();
        open_->activateWindow();
        return;
    }
    // open_ goes null by itself when the dialog is destroyed, not when it is hidden, so only its
    // deletion lets the next one open.
    open_ = d;
    d->open();
}

void DefinitionDialogs::drawingCleared()
{
    licou_->fillSoon();
}

void DefinitionDialogs::tracedListChanged()
{
    licou_->fillSoon();
}

} // namespace kal
