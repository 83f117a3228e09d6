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
class PointCache;
struct Figure;
struct FigureLabel;

// Clears target to the background colour, computes the view frame and draws
// the axes of the current mode, then traces every record of records (record
// numbers of the open list) with the current settings, each into a new
// MemCourbes row. Drawing goes through a batching surface (pen-down runs as
// polylines); s.Support points to it during the call and is given back after.
// False, with the French reason in err, at the first record out of range or
// refused (the message also goes to host.message()), when a trace was
// cancelled, or when a trace is already in progress. With a cache, the
// points of the space traces are kept in it (see tracecourbe). traceColours,
// when given, are the trace colours of the first records, in order; the
// others take CouleurTrace, which is as it was after the call.
bool drawAll(PlotState& s, Host& host, DefinitionList& list, Surface& target,
                 const std::vector<std::int32_t>& records, QString* err = nullptr,
                 PointCache* cache = nullptr, const std::vector<Colour>& traceColours = {});

// The same picture of every remembered row (1 to NbRangs, each with its own
// settings) from the current viewpoint: clear, view, axes, the rows, through
// the same layers. With a cache, a row whose points it keeps is drawn from
// them. False, with the French reason in err, when a trace runs or was
// cancelled.
bool redrawRows(PlotState& s, Host& host, DefinitionList& list, Surface& target,
                    PointCache* cache = nullptr, QString* err = nullptr);

// Draws a figure read from a file: its mode, frame, viewpoint and flags go
// into the state, the background is white or black as it says (the axes in
// the complement, or hidden), every row is re-traced with its own settings,
// and the labels are written over the picture. A row that names a record the
// list does not hold is skipped (its row number goes to skipped). False, with
// the French reason in err, when a trace was cancelled or another runs.
bool drawFigure(PlotState& s, Host& host, DefinitionList& list, Surface& target,
                   const Figure& f, std::vector<int>* skipped = nullptr, QString* err = nullptr,
                   PointCache* cache = nullptr);

// Writes one label on a surface in its font, size, style and colour; the
// "Symbol" font shows the Greek letters of the typed Latin letters.
void drawLabel(Surface& target, const FigureLabel& l);

} // namespace kal
