#pragma once
// The trace driver: every drawing of a definition goes through tracecourbe,
// which reads the record, remembers (or recalls) the settings it is traced
// with in MemCourbes, announces the trace, splits and compiles its formulas
// and hands over to the plotter of its kind.

#include "plot/plotstate.h"
#include "plot/surface.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace kal {

class DefinitionList;
class Host;
class PointCache;
struct KindFacts;
struct TraceContext;
struct TraceFormulas;

enum class IssueTrace {
    Trace,      // drawn to the end
    Interrupted, // cancelled by the user; what was drawn stays
    Refused,     // refused with a message (nothing drawn, or the plotter stopped)
    Ignore,     // nothing done: record number out of range, or a trace already running
};

// True when the formula has as many "(" as ")"; an empty formula passes.
bool parentheses(const QString& formula);

// Splits a record text into the three formulas of its kind, each prepared by
// nettoie. False when the text lacks the separators its kind needs (codes 1
// to 4: two "][" in space, one in the plane; objects: ":[" and the closing
// "]", one "][" for codes 5 and 8, two for code 6; clouds: two "<"), or for
// a negative code.
bool splitFields(std::int16_t code, const QString& text, bool inSpace, QString& f1, QString& f2,
             QString& f3);

// A trace's colours taken from the chosen ones: the curve, the tangents and
// objects, the projection lines.
void takeTraceColours(PlotState& s);

// Why a definition of kind with record text text, split by splitFields (its
// result separated and its parts f1 to f3), cannot be traced in this mode, as
// the trace tells it: a missing separator, y = f(x) in space, unbalanced
// parentheses. Empty when it can.
QString splitRefusal(const KindFacts& kind, const QString& text, bool separated, bool inSpace,
                     const QString& f1, const QString& f2, const QString& f3);

// Compiles the parts f1 to f3 of the record text text into formulas (an
// empty part gives an empty formula); the message the trace gives for the
// first wrong one, quoting it as typed, or empty.
QString compileDefinition(const KindFacts& kind, const QString& text, bool inSpace,
                          const QString& f1, const QString& f2, const QString& f3,
                          TraceFormulas& formulas);

// Refills the traced-curve list when refresh is non-zero: one entry per
// record traced since the list was opened, "001]0012>" + record text.
void listetracees(PlotState& s, Host& host, DefinitionList& list, int refresh);

// Runs the plotter of s.CodeCourbe (a cloud is followed by a beep).
void aiguillage(TraceContext& c);

// Traces record number of the open list. mode 0: with the current settings,
// stored into row rang; mode 1: with the settings of row rang, only for this
// trace (number then becomes the row's record number); refresh non-zero
// refills the traced-curve list first. rang >= 1 (new traces pass NbRangs + 1).
// A refusal is shown with host.message(); its text also goes to reason.
// Nothing happens while another trace is in progress (PlotState::traceRunning).
// With a cache, a space curve, family or cloud whose points the cache holds
// for row rang (same record, same settings but the viewpoint) is drawn from
// them (replayBlock) without evaluating its formulas; otherwise its points are
// recorded into the cache as it is traced.
IssueTrace tracecourbe(PlotState& s, Host& host, DefinitionList& list, double& number, int mode,
                       int refresh, int rang, Surface& support, QString* reason = nullptr,
                       PointCache* cache = nullptr);

// Draws the axes on s.Support, then re-traces: choice 0 every row 1 to NbRangs
// with its own settings; choice 1 every record of selection (the record
// numbers of the entries selected in the traced-curve list), each with the
// settings of its own row (the last row that traced it; a record without a
// row is traced with the current settings into a new row). A refused curve
// is skipped; a cancelled one ends the re-trace. Nothing while a trace runs.
// The cache, when given, serves every trace (see tracecourbe) and forgets
// the rows past NbRangs.
void retracer(PlotState& s, Host& host, DefinitionList& list, int choice,
              const std::vector<std::int32_t>& selection = {}, PointCache* cache = nullptr);

// retracer of every row, then record number traced with the current
// settings into a new row (tracecourbe mode 0), all in one picture: in
// depth the new curve takes its place among the others and its points are
// evaluated once. The issue of the new trace.
IssueTrace retraceWith(PlotState& s, Host& host, DefinitionList& list, double& number,
                        PointCache* cache = nullptr);

} // namespace kal
