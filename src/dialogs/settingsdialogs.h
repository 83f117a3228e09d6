#pragma once
// The feature of the main window that opens the parameters and colours dialogs.

#include "services/windowservices.h"

namespace kal {

class colam;

// The two items of "PARAMETRER" that open these dialogs: "le repère" (a
// fresh parameters dialog at every opening) and "les Couleurs" (one colours
// dialog, kept between openings). Nothing opens while a trace runs.
class SettingsDialogs : public WindowFeature {
public:
    explicit SettingsDialogs(WindowServices& mainWindow);

private:
    WindowServices& mainWindow_;
    colam* colam_ = nullptr;
};

} // namespace kal
