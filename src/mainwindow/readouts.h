#pragma once
// The texts of the side-panel readouts and the position under the mouse:
// viewpoint (affviseur), ranges (affou), mouse position (affsouris) with the
// inverse projection onto a section plane in space (solvons), and the section
// list of the space panel (its filling and regle). These procedures compute
// texts and values only; the main window puts them into its labels.

#include "plot/plotstate.h"

#include <QLocale>
#include <QString>
#include <QStringList>

namespace kal {

// Lines of a readout are joined with this character.
constexpr QChar LineEnd = QLatin1Char('\n');

// Viewpoint readout: Xv=, Yv=, Zv=, Xd=, Yd=, Zd=, Rot= ("0.00").
QString viewpointText(const PlotState& st, const QLocale& locale = QLocale());

// Ranges readout: x, y, (z in space), t, pat, a, paa, pause.
QString rangesText(const PlotState& st, const QLocale& locale = QLocale());

// Inverse projection onto the section plane. mode 1, 2, 3: X, Y or Z given.
// X, Y, Z are read and written; a division by zero stops at once, leaving
// the coordinates not yet computed as they came.
void solvons(const PlotState& st, int mode, double sx, double sy, double& X, double& Y,
             double& Z);

struct MouseReadout {
    QString panel; // Label1 (space) or Label5 (plane)
    QString bubble;   // the bubble beside the pointer
    double X = 0, Y = 0, Z = 0;
};

// Space: the point of the section plane under the mouse (x, y, twips).
// section: 0 "X fixe", 1 "Y fixe", anything else "Z fixe"; value: the
// section value.
MouseReadout spaceReadout(const PlotState& st, double x, double y, int section, double value,
                            const QLocale& locale = QLocale());
// Plane: the point under the mouse from the plane scales. Zero scales are
// replaced by 1 in the plot state first.
MouseReadout planeReadout(PlotState& st, double x, double y, const QLocale& locale = QLocale());

// The values offered for the fixed coordinate i (0 x, 1 y, 2 z): from the
// range's lower bound by steps of a thousandth of its span ("00.000", "."),
// and the index selected after filling (count / 2).
QStringList sectionList(const PlotState& st, int i, int* selection = nullptr);

// Numeric value of a section-list entry ("." decimals); 0 when unreadable.
double entryValue(const QString& entry);

// The entry just below v: index of the entry before the first one whose
// value exceeds v; -1 (nothing selected) when that is the first entry;
// actuelle when no entry exceeds v.
int regle(const QStringList& entries, double v, int current);

} // namespace kal
