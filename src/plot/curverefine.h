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
    // For a trace with the settings of s, which stay as they are while it runs.
    explicit BetweenSamples(const PlotState& s) : looks_(looks(s)) {}

    // The sample of parameter u was just computed and projected into s
    // (accepted: acceptedPoint) and goes to tracepoint next. When it and the
    // sample before are drawn with the continuous trace, the pen down, and
    // are seen more than a few pixels apart, draws the points found between
    // them and lifts the pen where the curve breaks. point(s, u) computes
    // the space point of u into s; the state is given back as it was.
    //
    // A run passing behind the eye between the two samples is drawn up to,
    // or from, the point of their chord just in front of the eye
    // (tracepoint). When the curve breaks between them instead (a pole
    // behind the eye), the chord is not the curve: the pen is lifted there
    // and the side in front of the eye is drawn up to about a pixel of
    // where it leaves the view.
    template <typename Point>
    void before(TraceContext& c, double u, bool accepted, Point&& point)
    {
        PlotState& s = c.s;
        if (accepted && prev_.drawn && s.NbVisibles > 0) {
            // Most often: the pen down from the sample before, seen close.
            if (std::abs(s.EcranX - prev_.X) + std::abs(s.EcranY - prev_.Y) > RefineLength)
                look(c, u, Between, point);
            return;
        }
        if (!prev_.known || !looks_ || !s.ModeEspace || !c.last.defined)
            return;
        if (accepted && c.last.behindEye && s.NbVisibles <= 0)
            look(c, u, FromBehind, point);
        else if (!accepted && prev_.drawn && s.NbVisibles > 0 && !c.last.behindEye
                 && isDefined(s.PointX, s.PointY, s.PointZ)
                 && eyeDepth(s, s.PointX, s.PointY, s.PointZ) < MinimumDistance)
            look(c, u, ToBehind, point);
    }

    // The sample of parameter u went to tracepoint: it is the sample before
    // of the next one. A recording keeps its parameter.
    void after(TraceContext& c, double u, bool accepted)
    {
        const PlotState& s = c.s;
        prev_ = {u, s.EcranX, s.EcranY, accepted && looks_, true};
        if (c.capture)
            c.capture->addParameter(u);
    }

    // A new curve starts: nothing before its first sample.
    void restart() { prev_ = {}; }

    // Whether the segments of a trace are looked at: drawn continuous and
    // not in depth (there the points go to the scene).
    static bool looks(const PlotState& s) { return s.TraceContinu == 1 && !recordingScene(s); }

private:
    // Between: both samples drawn, seen far apart; FromBehind: the sample
    // before is behind the eye, this one drawn; ToBehind: the reverse.
    enum Case { Between, FromBehind, ToBehind };

    template <typename Point>
    [[gnu::noinline]] void look(TraceContext& c, double u, Case which, Point&& point)
    {
        PlotState& s = c.s;
        const bool fromBehind = which == FromBehind, toBehind = which == ToBehind;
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
        Refiner<decltype(at)> refiner(visibleBand(s), at, added_);
        bool lift = false;
        if (fromBehind || toBehind) {
            const double dPrev = eyeDepth(s, c.last.x, c.last.y, c.last.z);
            const double dHere = eyeDepth(s, s.PointX, s.PointY, s.PointZ);
            const bool broken = fromBehind
                ? breaksBehindEye(s, prev_.u, dPrev, u, dHere, point)
                : breaksBehindEye(s, u, dHere, prev_.u, dPrev, point);
            if (!broken)
                return;
            if (fromBehind) {
                // Nothing from the chord: the run starts on the curve.
                if (!refiner.runFromGap(prev_.u, u, s.EcranX, s.EcranY, MaxHalvings))
                    c.last.defined = false;
            } else {
                refiner.runToGap(prev_.u, prev_.X, prev_.Y, u, MaxHalvings);
                lift = true;
            }
        } else {
            lift = refiner.run(prev_.u, prev_.X, prev_.Y, u, s.EcranX, s.EcranY);
        }
        for (const AddedPoint& a : added_)
            addedPoint(s, a.X, a.Y, a.lift, s.CouleurCourante, c.surface);
        if (lift)
            penUp(s);
    }

    // Whether the curve breaks between the parameters behind, where it is
    // behind the eye at the depth depthBehind, and inFront, where it is in
    // front at depthInFront: halved toward where it crosses the plane just
    // in front of the eye, it comes to no point of that plane (its depth
    // jumps there, or it is undefined).
    template <typename Point>
    static bool breaksBehindEye(PlotState& s, double behind, double depthBehind, double inFront,
                                double depthInFront, Point&& point)
    {
        const double px = s.PointX, py = s.PointY, pz = s.PointZ;
        const double target = 2 * MinimumDistance;
        bool broken = false;
        for (int k = 0; k < 48 && !(depthInFront - depthBehind <= MinimumDistance); ++k) {
            const double m = 0.5 * (behind + inFront);
            if (m == behind || m == inFront)
                break;
            point(s, m);
            if (!isDefined(s.PointX, s.PointY, s.PointZ)) {
                broken = true;
                break;
            }
            const double d = eyeDepth(s, s.PointX, s.PointY, s.PointZ);
            if (d < target) {
                behind = m;
                depthBehind = d;
            } else {
                inFront = m;
                depthInFront = d;
            }
        }
        s.PointX = px;
        s.PointY = py;
        s.PointZ = pz;
        return broken || !(depthInFront - depthBehind <= MinimumDistance);
    }

    struct Sample {
        double u = 0, X = 0, Y = 0;
        bool drawn = false;
        bool known = false; // there was a sample before
    } prev_;
    std::vector<AddedPoint> added_;
    bool looks_;
};

} // namespace kal
