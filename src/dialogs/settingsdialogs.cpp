/*
 * Binds two menu commands to their dialogs; the colam one is built at its first command and reused
 * after that, while param::openDialog runs every time.
 */
#include "dialogs/settingsdialogs.h"

#include "dialogs/colam.h"
#include "dialogs/param.h"

#include <QString>

namespace kal {

SettingsDialogs::SettingsDialogs(WindowServices& mainWindow) : mainWindow_(mainWindow)
{
    mainWindow_.setCommand(QStringLiteral("mnupara_0"), [this] { param::openDialog(mainWindow_); });
    mainWindow_.setCommand(QStringLiteral("mnupara_1"), [this] {
        if (!colam_)
            colam_ = new colam(mainWindow_, mainWindow_.dialogParent());
        colam_->openDialog();
    });
}

} // namespace kal
