/*
 * Records points and line segments into shared coordinate arrays and plays ranges of them back on
 * another surface. An operation is a slice of xs_ and ys_ with a colour and a vertical range,
 * added in drawing order, so neighbouring slices touch. open_ tells segment() whether the last
 * slice may still grow.
 */
#include "plot/drawinglist.h"

namespace kal {

void DrawingList::clearList()
{
    ops_.clear();
    xs_.clear();
    ys_.clear();
    open_ = false;
    unsupported_ = false;
}

void DrawingList::segment(double x1, double y1, double x2, double y2, Colour c)
{
    if (open_) {
        Op& last = ops_.back();
        // The joint is compared exactly. (0,0)-(1,0) then (1,0)-(2,3) in one colour gives one
        // operation with count 3; a NaN joint equals nothing and starts a new one.
        if (last.colour == c && xs_.back() == x1 && ys_.back() == y1) {
            xs_.push_back(x2);
            ys_.push_back(y2);
            ++last.count;
            last.extendRange(y2);
            return;
        }
    }
    ops_.push_back({std::uint32_t(xs_.size()), 2, c, y1, y1});
    ops_.back().extendRange(y2);
    xs_.push_back(x1);
    ys_.push_back(y1);
    xs_.push_back(x2);
    ys_.push_back(y2);
    open_ = true;
}

void DrawingList::polyline(const double* xs, const double* ys, int n, Colour c)
{
    for (int i = 1; i < n; ++i)
        segment(xs[i - 1], ys[i - 1], xs[i], ys[i], c);
}

void DrawingList::addRun(const double* xs, const double* ys, int n, Colour c)
{
    // A single point stored here would have count 1, which replay() draws as a point.
    if (n < 2)
        return;
    ops_.push_back({std::uint32_t(xs_.size()), std::uint32_t(n), c, ys[0], ys[0]});
    for (int i = 1; i < n; ++i)
        ops_.back().extendRange(ys[i]);
    xs_.insert(xs_.end(), xs, xs + n);
    ys_.insert(ys_.end(), ys, ys + n);
    open_ = false;
}

void DrawingList::append(const DrawingList& from, std::size_t first, std::size_t last)
{
    if (first >= last)
        return;
    // The points of consecutive operations follow one another.
    const std::uint32_t begin = from.ops_[first].first;
    const Op& end = from.ops_[last - 1];
    // The shift may wrap below zero and still be right: with begin 10 and 4 points already here, 4
    // - 10 wraps, and adding it to first = 10 gives 4.
    const std::uint32_t shift = std::uint32_t(xs_.size()) - begin;
    xs_.insert(xs_.end(), from.xs_.begin() + begin, from.xs_.begin() + (end.first + end.count));
    ys_.insert(ys_.end(), from.ys_.begin() + begin, from.ys_.begin() + (end.first + end.count));
    for (std::size_t i = first; i < last; ++i) {
        Op op = from.ops_[i];
        op.first += shift;
        ops_.push_back(op);
    }
    open_ = false;
}

void DrawingList::point(double x, double y, Colour c)
{
    ops_.push_back({std::uint32_t(xs_.size()), 1, c, y, y});
    xs_.push_back(x);
    ys_.push_back(y);
    open_ = false;
}

void DrawingList::replay(Surface& target, std::size_t first, std::size_t last) const
{
    for (std::size_t i = first; i < last; ++i) {
        const Op& op = ops_[i];
        if (op.count == 1)
            target.point(xs_[op.first], ys_[op.first], op.colour);
        else
            target.polyline(xs_.data() + op.first, ys_.data() + op.first, int(op.count), op.colour);
    }
}

void Surface::drawList(const DrawingList& list, std::size_t first, std::size_t last)
{
    list.replay(*this, first, last);
}

} // namespace kal
