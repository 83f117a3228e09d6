#pragma once
// The parameters file ("mem.log", "memprovi.log"): six comma-separated lines
// ended by CR LF, "." decimals, #TRUE#/#FALSE# for booleans.

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace kal {

struct PlotField;
struct PlotState;

// The file's content for the current state.
QByteArray parametersToText(const PlotState& s);
// Reads lines 1 to 5 and the pause of line 6 into s. Values that cannot be
// read keep what they held; each is described in problems (French).
// Returns true when every value was read.
bool parametersFromText(const QByteArray& text, PlotState& s, QStringList* problems = nullptr);

// A value of field f as the file writes it, which the number reader reads
// back: "0.1", "-6.283184", "1E-05", "250" (empty when not finite).
QString parameterText(const PlotField& f, double v);
// v as field f holds it, in the fewest digits that read back as the same
// value in the field's precision, with an exponent ("E-06", "E+20") for
// the very small and very large: nothing of it is lost, unlike the 15 (or
// 7) digits of the file.
QString shortestText(const PlotField& f, double v);

// Written atomically (temporary file renamed over the old one).
bool writeParameters(const PlotState& s, const QString& path, QString* err = nullptr);
// A missing or unreadable file: false, problems say why, s keeps its values.
bool readParameters(PlotState& s, const QString& path, QStringList* problems = nullptr);

} // namespace kal
