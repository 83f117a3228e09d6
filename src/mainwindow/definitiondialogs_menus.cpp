/*
 * Connects the menu commands of TRACOU to new dialogs, passed to ouvre(), and to the single licou
 * window made in the constructor. ouvert_ follows the current dialog without extending its life,
 * and ouvre() uses it to bring that dialog forward instead of opening a second.
 */
#include "mainwindow/definitiondialogs_menus.h"

#include "dialogs/coli.h"
#include "dialogs/licou.h"
#include "dialogs/lipo.h"
#include "dialogs/menage.h"
#include "dialogs/ticar.h"
#include "dialogs/tinu.h"
#include "dialogs/tipara.h"
#include "mainwindow/tracou.h"

namespace kal {

DialoguesDefinitions::DialoguesDefinitions(TRACOU& w)
    : w_(w), fenetre_(w), licou_(std::make_unique<licou>(fenetre_))
{
    // i is captured by value, so each command keeps its own number: mnutf_3 opens tipara with 3.
    // The captured this must stay valid as long as the commands can run.
    for (int i = 0; i <= 4; ++i)
        w.setCommand(QStringLiteral("mnutf_%1").arg(i),
                     [this, i] { ouvre(new tipara(fenetre_, i)); });
    w.setCommand(QStringLiteral("mnutf_5"), [this] { ouvre(new tinu(fenetre_)); });
    w.setCommand(QStringLiteral("mnutf_6"), [this] { ouvre(new ticar(fenetre_)); });
    w.setCommand(QStringLiteral("mnufa_0"), [this] { ouvre(new coli(fenetre_)); });
    w.setCommand(QStringLiteral("mnuzo_5"), [this] { ouvre(new lipo(fenetre_)); });
    w.setCommand(QStringLiteral("mnupara_8"), [this] { ouvre(new menage(fenetre_)); });
    w.setCommand(QStringLiteral("mnuzo_4"), [this] {
        licou_->fill();
        licou_->show();
        licou_->raise();
        licou_->activateWindow();
    });
}

DialoguesDefinitions::~DialoguesDefinitions()
{
    delete ouvert_.data();
}

void DialoguesDefinitions::ouvre(DialogWindow* d)
{
    // One dialog at a time: the main window is disabled while it is open.
    if (ouvert_) {
        delete d;
        ouvert_->raise();
        ouvert_->activateWindow();
        return;
    }
    ouvert_ = d;
    d->open();
}

void DialoguesDefinitions::drawingCleared()
{
    licou_->fillSoon();
}

void DialoguesDefinitions::tracedListChanged()
{
    licou_->fillSoon();
}

} // namespace kal
