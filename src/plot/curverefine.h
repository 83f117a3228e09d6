#pragma once
// Curves of t (Cartesian and polar) looked at between their samples, in the
// plane and in space, by a trace and by the replay of its recorded samples
// from another viewpoint.
//
// Where two consecutive samples drawn with the pen down are seen far apart,
// the Refiner (refine.h) evaluates the curve between them: poles and jumps
// lift the pen, gaps are drawn up to their edges, steep stretches are made
// smooth. What it finds depends on the projection, so a space trace cannot
// keep the points it added: its recording keeps the parameter of every
// sample and the formulas of the curve (CurveOfTPoint), and the replay looks
// between the samples again from its own viewpoint, with the same
// evaluations a new trace makes there, so that it draws the same picture.
// The added points are not samples: marks, tangents, projection lines,
// pauses and counts stay on the samples.

#include "plot/depth.h"
#include "plot/pipeline.h"
#include "plot/plotters.h"
#include "plot/pointcache.h"
#include "plot/refine.h"
#include "plot/steps.h"

#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

namespace kal {

// How a curve of t computes the space point of a value of t: the formulas
// compiled for its trace and its kind. Kept with a recorded trace, compiled
// once.
struct CurveOfTPoint {
    TraceFormulas f;
    std::int16_t code = 0;
    bool polar = false;

    // The point of the curve being traced in c (its formulas and its code).
    static std::shared_ptr<const CurveOfTPoint> of(const TraceContext& c);
    // The point of t into s.PointX..PointZ, as the curve's plotter computes it.
    void operator()(PlotState& s, double t) const;
};

// The look between one sample of a curve of t and the next, for the samples
// handed one after another to tracepoint.
class BetweenSamples {
public:
    // The sample of parameter u was just computed and projected into s
    // (accepted: acceptedPoint) and goes to tracepoint next. When it and the
    // sample before are drawn with the continuous trace, the pen down, and
    // are seen more than a few pixels apart, draws the points found between
    // them and lifts the pen where the curve breaks. point(s, u) computes
    // the space point of u into s; the state is given back as it was.
    template <typename Point>
    void before(TraceContext& c, double u, bool accepted, Point&& point)
    {
        PlotState& s = c.s;
        if (!accepted || !prev_.drawn || s.NbVisibles <= 0
            || !(std::abs(s.EcranX - prev_.X) + std::abs(s.EcranY - prev_.Y) > RefineLength))
            return;
        const auto at = [&](double v, double& X, double& Y) {
            const double px = s.PointX, py = s.PointY, pz = s.PointZ, pt = s.ParamT;
            s.ParamT = v;
            point(s, v);
            X = Y = 0;
            const bool projected = projette(s, s.PointX, s.PointY, s.PointZ, X, Y);
            const bool ok = acceptedPoint(s, projected, s.PointX, s.PointY, s.PointZ, X, Y);
            s.PointX = px;
            s.PointY = py;
            s.PointZ = pz;
            s.ParamT = pt;
            return ok;
        };
        added_.clear();
        Refiner<decltype(at)> refiner(bandevisible(s), at, added_);
        const bool lift = refiner.run(prev_.u, prev_.X, prev_.Y, u, s.EcranX, s.EcranY);
        for (const AddedPoint& a : added_)
            addedPoint(s, a.X, a.Y, a.lift, s.CouleurCourante, c.support);
        if (lift)
            leveplume(s);
    }

    // The sample of parameter u went to tracepoint: it is the sample before
    // of the next one. A recording keeps its parameter.
    void after(TraceContext& c, double u, bool accepted)
    {
        const PlotState& s = c.s;
        prev_ = {u, s.EcranX, s.EcranY, accepted && looks(s)};
        if (c.capture)
            c.capture->addParameter(u);
    }

    // A new curve starts: nothing before its first sample.
    void restart() { prev_.drawn = false; }

    // Whether the segments of a trace are looked at: drawn continuous and
    // not in depth (there the points go to the scene).
    static bool looks(const PlotState& s) { return s.TraceContinu == 1 && !sceneDeCapture(s); }

private:
    struct Sample {
        double u = 0, X = 0, Y = 0;
        bool drawn = false;
    } prev_;
    std::vector<AddedPoint> added_;
};

} // namespace kal
