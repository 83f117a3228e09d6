#pragma once
// A full turn of the space picture drawn frame by frame, for an animation
// file: the viewpoints the window's full turn passes through tick by tick
// at its step pace ("Tour complet" about Oz, Oy or Ox, or the roll about
// the viewing direction), each frame drawn again from the points the
// rotation cache keeps, so that only the first one evaluates the formulas.
//
// The frames of a turn of n steps (72 by default, 5 degrees a step):
//   about an axis, frame 0 is the window's first tick (the start
//   viewpoint, placed as the tick places it), frame k the k-th step
//   further in the turn's sense, and frame n the end of the turn: the
//   start viewpoint restored, as the window draws it when the turn ends;
//   the roll starts from Rotadir = 0 as the window's roll does, adds one
//   step a frame and ends at Rotadir = 0 again.
// With n = 72 the steps are the window's 5-degree steps exactly (the same
// additions in the same order), so frame k is the window's tick k + 1.
//
// Usage:
//   TurnPlan plan = *turnFromName("oz+");
//   MySink sink;  // a FrameSink: gives the surface, takes each frame
//   drawTurn(s, host, list, cache, plan, sink, &err);
// The rows of the curve memory must be traced already (they are what is
// drawn); the viewpoint, the direction and Rotadir are given back after.

#include "plot/plotstate.h"

#include <QString>

#include <optional>

namespace kal {

class DefinitionList;
class Host;
class PointCache;
class Surface;

enum class TurnAxis { Oz, Oy, Ox, Vision };

struct TurnPlan {
    static constexpr int DefaultSteps = 72; // one every 5 degrees
    static constexpr int MaxSteps = 3600;
    TurnAxis axis = TurnAxis::Oz;
    int sens = 1; // +1 or -1, as the "Tour complet" items
    int steps = DefaultSteps;
    // The frames drawn: the start, one per step, the last being the end.
    int frameCount() const { return steps + 1; }
};

// "oz+", "oz-", "oy+", "oy-", "ox+", "ox-", "vision+", "vision-" (any
// case); nothing for another text.
std::optional<TurnPlan> turnFromName(const QString& name);
QString turnName(const TurnPlan& plan);

// The viewpoints of a turn, placed in the plot state one frame after the
// other. Built at the start viewpoint; restore() (or the destructor) puts
// back the viewpoint, the direction and Rotadir as they were.
class TurnViews {
public:
    TurnViews(PlotState& s, const TurnPlan& plan);
    ~TurnViews() { restore(); }
    TurnViews(const TurnViews&) = delete;
    TurnViews& operator=(const TurnViews&) = delete;

    // Places frame k; the frames are placed in order from 0 (each step adds
    // to the angle the previous one reached, as the window's ticks do).
    void place(int k);
    void restore();

private:
    void placeAngle(double angle);

    PlotState& s_;
    TurnPlan plan_;
    double step_;
    double startX_, startY_;
    float startZ_;
    double dirX_, dirY_, dirZ_;
    double rotadir_;
    double radius_ = 0, startAngle_ = 0, angle_ = 0;
    double roll_ = 0;
    int next_ = 0;
    bool restored_ = false;
};

// What receives the frames of a turn.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // The surface every frame is drawn on (the drawing clears it first).
    virtual Surface& frameSurface() = 0;
    // Frame k of count is drawn on frameSurface(). False stops the turn
    // (cancelled, or the frame could not be written).
    virtual bool frameDone(int k, int count) = 0;
};

// Why the turn cannot be drawn from this state (a trace runs, the plane is
// shown, the number of steps is out of range), in French; empty when it can.
QString turnRefusal(const PlotState& s, const TurnPlan& plan);

// Draws every frame of the turn on the sink: for each, the viewpoint of the
// frame, then the picture of every remembered row (redrawRows) with the
// cache. False, with the French reason in err, when a trace runs or was
// cancelled, or when the sink stopped; the viewpoint is given back anyway.
bool drawTurn(PlotState& s, Host& host, DefinitionList& list, PointCache& cache,
                 const TurnPlan& plan, FrameSink& sink, QString* err = nullptr);

} // namespace kal
