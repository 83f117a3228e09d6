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
        if (last.colour == c && xs_.back() == x1 && ys_.back() == y1) {
            xs_.push_back(x2);
            ys_.push_back(y2);
            ++last.count;
            return;
        }
    }
    ops_.push_back({std::uint32_t(xs_.size()), 2, c});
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

void DrawingList::point(double x, double y, Colour c)
{
    ops_.push_back({std::uint32_t(xs_.size()), 1, c});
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

} // namespace kal
