#pragma once
// What a curve looks like between two of its samples, where the straight
// segment between them would misdraw it: the points added there.

#include "plot/pipeline.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace kal {

// A point added between two samples of a curve; lift: the pen is lifted
// before it (the segment to it is not drawn).
struct AddedPoint {
    double X, Y;
    bool lift;
};

// Surface units of a pixel on the screen (twips at 96 dots per inch).
constexpr double PixelTwips = 15;
// A segment between two samples seen shorter than this is drawn as it is.
constexpr double RefineLength = 4 * PixelTwips;
// Evaluations spent on the segment between two samples at most, and how many
// times it is halved at most.
constexpr int RefineBudget = 256;
constexpr int MaxHalvings = 12;

// Looks between two samples of a curve, both drawn with the pen down, where
// the straight segment between them would misdraw the picture. A segment
// seen longer than a few pixels has its middle evaluated; when the middle
// point lies more than a pixel off the segment's middle, the segment is
// halved, down to about a pixel. There, a stretch whose length on the
// screen does not shrink as it is halved again is a pole or a jump, and a
// middle that is undefined a gap: the pen is lifted, each side drawn up to
// about a pixel of it. Where the curve is continuous the points found make
// it smooth. eval(u, X, Y) gives the surface point of the parameter u,
// false when it is undefined or not drawn.
template <typename Eval>
class Refiner {
public:
    Refiner(const Band& band, Eval& eval, std::vector<AddedPoint>& out)
        : band_(band), eval_(eval), out_(out)
    {
    }

    // Appends the points to draw between a, where the pen is, and b (b
    // itself not); true when the pen is lifted before b.
    bool run(double ua, double Xa, double Ya, double ub, double Xb, double Yb)
    {
        const P a{ua, Xa, Ya}, b{ub, Xb, Yb};
        const double len = seenLength(a, b);
        if (len <= RefineLength)
            return false;
        start(halvingsFor(len));
        segment(a, b, halvings_);
        const bool lift = out_.back().lift;
        out_.pop_back(); // b
        return lift;
    }

    // Appends the points between a, drawn, and the parameter ub where the
    // curve is undefined, up to about a pixel of where it stops being
    // defined; halvings: how many times the step is halved to come to a
    // pixel.
    void runToGap(double ua, double Xa, double Ya, double ub, int halvings)
    {
        start(halvings);
        const P a{ua, Xa, Ya};
        const P last = lastDefined(a, ub);
        if (last.u != a.u)
            segment(a, last, halvings_);
    }

    // Appends the points between the parameter ua where the curve is
    // undefined and b, drawn: from about a pixel of where it starts being
    // defined, the first of them lifting the pen. False when there are none.
    bool runFromGap(double ua, double ub, double Xb, double Yb, int halvings)
    {
        start(halvings);
        const P b{ub, Xb, Yb};
        const P first = lastDefined(b, ua);
        if (first.u == b.u)
            return false;
        lift_ = true;
        put(first);
        segment(first, b, halvings_);
        out_.pop_back(); // b
        return true;
    }

    // How many halvings bring a step seen over `length` down to a pixel.
    static int halvingsFor(double length)
    {
        if (!(length > PixelTwips))
            return 1;
        return std::clamp(int(std::ceil(std::log2(length / PixelTwips))), 1, MaxHalvings);
    }

private:
    void start(int halvings)
    {
        budget_ = RefineBudget;
        lift_ = false;
        halvings_ = std::clamp(halvings, 1, MaxHalvings);
    }

    struct P {
        double u, X, Y;
    };

    static double distance(const P& a, const P& b) { return std::hypot(b.X - a.X, b.Y - a.Y); }

    double seenLength(const P& a, const P& b) const
    {
        double x0 = a.X, y0 = a.Y, x1 = b.X, y1 = b.Y;
        if (!clipSegment(band_, x0, y0, x1, y1))
            return 0;
        return std::hypot(x1 - x0, y1 - y0);
    }

    bool at(double u, P& p)
    {
        --budget_;
        p.u = u;
        return eval_(u, p.X, p.Y);
    }

    void put(const P& p)
    {
        out_.push_back({p.X, p.Y, lift_});
        lift_ = false;
    }

    // From a (drawn) up to b, b included.
    void segment(const P& a, const P& b, int depth)
    {
        if (budget_ <= 0 || seenLength(a, b) <= RefineLength)
            return put(b);
        P m;
        if (!at(0.5 * (a.u + b.u), m))
            return gap(a, m.u, b, depth);
        const double off = std::hypot(m.X - 0.5 * (a.X + b.X), m.Y - 0.5 * (a.Y + b.Y));
        if (off <= PixelTwips)
            return put(b);
        if (depth <= 0) {
            if (broken(a, m, b)) {
                lift_ = true;
            } else {
                put(m);
            }
            return put(b);
        }
        segment(a, m, depth - 1);
        segment(m, b, depth - 1);
    }

    // Whether the curve breaks between a and b (m their middle): halved a
    // few times more, the longer half stays about as long as the whole.
    bool broken(P a, P m, P b)
    {
        for (int k = 0;; ++k) {
            const double whole = distance(a, b), la = distance(a, m), lb = distance(m, b);
            if (std::max(la, lb) < 0.9 * whole)
                return false;
            if (k == 4 || budget_ <= 0)
                return true;
            if (la >= lb)
                b = m;
            else
                a = m;
            if (!at(0.5 * (a.u + b.u), m))
                return true;
        }
    }

    // The defined point nearest to the parameter undefined found halving from
    // a, defined, toward it.
    P lastDefined(P a, double undefined)
    {
        for (int k = 0; k < halvings_ && budget_ > 0; ++k) {
            P c;
            if (at(0.5 * (a.u + undefined), c))
                a = c;
            else
                undefined = c.u;
        }
        return a;
    }

    // From a (drawn) up to b, b included, with the parameter undefined between
    // them: each side drawn up to the last point found defined.
    void gap(const P& a, double undefined, const P& b, int depth)
    {
        const P last = lastDefined(a, undefined), first = lastDefined(b, undefined);
        if (last.u != a.u)
            segment(a, last, depth - 1);
        lift_ = true;
        if (first.u == b.u)
            return put(b);
        put(first);
        segment(first, b, depth - 1);
    }

    const Band band_;
    Eval& eval_;
    std::vector<AddedPoint>& out_;
    int budget_ = 0, halvings_ = 0;
    bool lift_ = false;
};

} // namespace kal
