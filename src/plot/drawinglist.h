#pragma once
// A surface that keeps the joined segments and the points handed to it, as
// polylines and points, to hand them to another surface later: a block of
// a trace can be drawn on a worker thread into one and drawn for real, in
// order, on the thread that owns the surface. Consecutive segments that
// join end to start in one colour are kept as one polyline (a polyline is
// its segments, for every surface); mark() ends the polyline being kept, so
// that the part kept before the mark can be drawn alone.
//
// It takes only what the point pipeline draws without decorations:
// segments, polylines and points. Any other operation is not kept and sets
// unsupported(): the caller then draws that block the usual way.

#include "plot/surface.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kal {

class DrawingList : public Surface {
public:
    explicit DrawingList(TwipSize window = {}, double width = 0) : window_(window), width_(width) {}

    void clearList();
    // The operations kept so far; the next segment starts a polyline of its own.
    std::size_t mark()
    {
        open_ = false;
        return ops_.size();
    }
    std::size_t size() const { return ops_.size(); }
    bool unsupported() const { return unsupported_; }
    // Draws operations first..last - 1 on target, in order.
    void replay(Surface& target, std::size_t first, std::size_t last) const;
    // Operations first..last - 1 of from added as they are, each one of its own.
    void append(const DrawingList& from, std::size_t first, std::size_t last);
    // One polyline of n points (n >= 2) kept as it is, an operation of its own.
    void addRun(const double* xs, const double* ys, int n, Colour c);
    // Operation i: a point (count 1) or a polyline through count points.
    // ymin and ymax bound its ordinates (NaN ones aside).
    struct Operation {
        const double* xs;
        const double* ys;
        int count;
        Colour colour;
        double ymin, ymax;
    };
    Operation operation(std::size_t i) const
    {
        const Op& op = ops_[i];
        return {xs_.data() + op.first, ys_.data() + op.first, int(op.count), op.colour,
                op.ymin, op.ymax};
    }

    TwipSize windowSize() const override { return window_; }
    double surfaceWidth() const override { return width_; }
    void segment(double x1, double y1, double x2, double y2, Colour c) override;
    void polyline(const double* xs, const double* ys, int n, Colour c) override;
    void point(double x, double y, Colour c) override;

    void lines(const double*, const double*, int, Colour) override { unsupported_ = true; }
    void rectangle(double, double, double, double, Colour) override { unsupported_ = true; }
    void circle(double, double, double, Colour) override { unsupported_ = true; }
    void setLineStyle(LineStyle) override { unsupported_ = true; }
    void setLineWidth(int) override { unsupported_ = true; }
    void setTextColour(Colour) override { unsupported_ = true; }
    void setCurrentPosition(double, double) override { unsupported_ = true; }
    void writeText(const QString&) override { unsupported_ = true; }
    void setFont(const QString&, double) override { unsupported_ = true; }
    void setFontStyle(bool, bool, bool) override { unsupported_ = true; }
    void clear() override { unsupported_ = true; }
    void setBackgroundColour(Colour) override { unsupported_ = true; }
    void setDrawMode(DrawMode) override { unsupported_ = true; }
    void endPage() override { unsupported_ = true; }
    void flush() override { unsupported_ = true; }
    void beginAxes() override { unsupported_ = true; }
    void endAxes() override { unsupported_ = true; }
    void polygon(const double*, const double*, int, Colour) override { unsupported_ = true; }
    void polygonInSurface(const double*, const double*, int, Colour, std::uint32_t) override
    {
        unsupported_ = true;
    }
    bool smoothsOutlines() const override { return false; }
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override
    {
        list.replay(*this, first, last);
    }

private:
    struct Op {
        std::uint32_t first = 0; // index of its first point in xs_, ys_
        std::uint32_t count = 0; // 1: a point; 2 and more: a polyline
        Colour colour = 0;
        double ymin = 0, ymax = 0;
        void extendRange(double y)
        {
            ymin = std::min(ymin, y);
            ymax = std::max(ymax, y);
        }
    };
    std::vector<Op> ops_;
    std::vector<double> xs_, ys_;
    bool open_ = false; // the last operation is a polyline that may go on
    bool unsupported_ = false;
    TwipSize window_;
    double width_ = 0;
};

} // namespace kal
