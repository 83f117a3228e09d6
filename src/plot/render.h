#pragma once
// Drawing a whole picture in one call: clear, the axes of the current mode,
// then the chosen definitions, each as a new trace. Used by the command-line
// renderer and by the main window's redraws.

#include "plot/plotstate.h"
#include "plot/surface.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kal {

class DefinitionList;
class Host;

// Clears cible to the background colour, computes the view frame and draws
// the axes of the current mode, then traces every record of fiches (record
// numbers of the open list) with the current settings, each into a new
// MemCourbes row. Drawing goes through a batching surface (pen-down runs as
// polylines); s.Support points to it during the call and is given back after.
// False, with the French reason in err, at the first record out of range or
// refused (the message also goes to host.message()), when a trace was
// cancelled, or when a trace is already in progress.
bool dessineTout(PlotState& s, Host& host, DefinitionList& liste, Surface& cible,
                 const std::vector<std::int32_t>& fiches, QString* err = nullptr);

} // namespace kal
