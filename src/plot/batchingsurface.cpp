#include "plot/batchingsurface.h"

#include <algorithm>

namespace kal {

BatchingSurface::BatchingSurface(Surface& inner, int maxPoints)
    : ForwardingSurface(inner), maxPoints_(std::max(2, maxPoints))
{
    xs_.reserve(maxPoints_);
    ys_.reserve(maxPoints_);
}

BatchingSurface::~BatchingSurface()
{
    // The last run is drawn here, so the inner surface must outlive this object.
    emitRun();
}

void BatchingSurface::emitRun()
{
    const int n = static_cast<int>(xs_.size());
    if (n >= 2) {
        if (into_)
            into_->addRun(xs_.data(), ys_.data(), n, colour_);
        else
            inner_.polyline(xs_.data(), ys_.data(), n, colour_);
    }
    xs_.clear();
    ys_.clear();
}

void BatchingSurface::segment(double x1, double y1, double x2, double y2, Colour c)
{
    if (style_ != LineStyle::Solid || mode_ != DrawMode::Copy) {
        emitRun();
        inner_.segment(x1, y1, x2, y2, c);
        return;
    }
    if (!xs_.empty()) {
        // Exact comparison: a coordinate that is not a number equals nothing, so it never joins.
        const bool joins = c == colour_ && x1 == xs_.back() && y1 == ys_.back();
        if (joins && static_cast<int>(xs_.size()) < maxPoints_) {
            xs_.push_back(x2);
            ys_.push_back(y2);
            return;
        }
        // A run that reached its length goes on from its last point.
        const bool continues = joins;
        // With a bound of 3, points A, B, C are full when C to D arrives: A, B, C go out and the
        // new run starts as C, D.
        emitRun();
        if (continues) {
            xs_.push_back(x1);
            ys_.push_back(y1);
            xs_.push_back(x2);
            ys_.push_back(y2);
            colour_ = c;
            return;
        }
    }
    colour_ = c;
    xs_.push_back(x1);
    ys_.push_back(y1);
    xs_.push_back(x2);
    ys_.push_back(y2);
}

void BatchingSurface::polyline(const double* xs, const double* ys, int n, Colour c)
{
    if (style_ != LineStyle::Solid || mode_ != DrawMode::Copy) {
        emitRun();
        inner_.polyline(xs, ys, n, c);
        return;
    }
    // Joined to the run as its segments would be, so that the inner surface
    // gets the same polylines whether the engine hands points one by one or
    // in arrays. After the first segment each point joins the run (same
    // colour, starting where the run ends) unless the run is full or the
    // point it starts from is not a number: those go through segment().
    if (n < 2)
        return;
    segment(xs[0], ys[0], xs[1], ys[1], c);
    int i = 2;
    while (i < n) {
        // Room left in the run. With a bound of 4, six points and no pending run, segment() stores
        // two, two more fill the run, segment() emits it and restarts from the fourth point with
        // the fifth, and the sixth is appended.
        const int end = std::min(n, i + (maxPoints_ - static_cast<int>(xs_.size())));
        int j = i;
        while (j < end && xs[j - 1] == xs[j - 1] && ys[j - 1] == ys[j - 1])
            ++j;
        xs_.insert(xs_.end(), xs + i, xs + j);
        ys_.insert(ys_.end(), ys + i, ys + j);
        i = j;
        if (i < n) {
            segment(xs[i - 1], ys[i - 1], xs[i], ys[i], c);
            ++i;
        }
    }
}

void BatchingSurface::lines(const double* xs, const double* ys, int n, Colour c)
{
    emitRun();
    if (style_ != LineStyle::Solid || mode_ != DrawMode::Copy) {
        // Coordinates are taken in pairs; an odd last one is ignored.
        for (int k = 0; k + 1 < n; k += 2)
            inner_.segment(xs[k], ys[k], xs[k + 1], ys[k + 1], c);
        return;
    }
    inner_.lines(xs, ys, n, c);
}

void BatchingSurface::rectangle(double x1, double y1, double x2, double y2, Colour c)
{
    emitRun();
    inner_.rectangle(x1, y1, x2, y2, c);
}

void BatchingSurface::point(double x, double y, Colour c)
{
    emitRun();
    out().point(x, y, c);
}

void BatchingSurface::drawList(const DrawingList& list, std::size_t first, std::size_t last)
{
    // In the other modes every segment goes over as it is: replayed here.
    if (style_ != LineStyle::Solid || mode_ != DrawMode::Copy || into_)
        return list.replay(*this, first, last);
    // Points join nothing: a list of points alone goes over as it is, after
    // the pending run.
    bool points = true;
    for (std::size_t i = first; i < last && points; ++i)
        points = list.operation(i).count == 1;
    if (points) {
        emitRun();
        return inner_.drawList(list, first, last);
    }
    if (!forwarded_)
        forwarded_ = std::make_unique<DrawingList>();
    forwarded_->clearList();
    into_ = forwarded_.get();
    struct Back {
        DrawingList*& into;
        ~Back() { into = nullptr; }
    } back{into_};
    // Joined to what is pending as the operations would be; what they leave
    // pending stays so.
    list.replay(*this, first, last);
    into_ = nullptr;
    inner_.drawList(*forwarded_, 0, forwarded_->size());
}

void BatchingSurface::circle(double cx, double cy, double radius, Colour c)
{
    emitRun();
    inner_.circle(cx, cy, radius, c);
}

void BatchingSurface::setLineStyle(LineStyle s)
{
    emitRun();
    // Changed only after the run has gone out, since its points were gathered under the old style.
    style_ = s;
    inner_.setLineStyle(s);
}

void BatchingSurface::setLineWidth(int pixels)
{
    emitRun();
    inner_.setLineWidth(pixels);
}

void BatchingSurface::setTextColour(Colour c)
{
    emitRun();
    inner_.setTextColour(c);
}

void BatchingSurface::setCurrentPosition(double x, double y)
{
    emitRun();
    inner_.setCurrentPosition(x, y);
}

void BatchingSurface::writeText(const QString& text)
{
    emitRun();
    inner_.writeText(text);
}

void BatchingSurface::setFont(const QString& name, double size)
{
    emitRun();
    inner_.setFont(name, size);
}

void BatchingSurface::setFontStyle(bool bold, bool italic, bool underline)
{
    emitRun();
    inner_.setFontStyle(bold, italic, underline);
}

void BatchingSurface::clear()
{
    emitRun();
    inner_.clear();
}

void BatchingSurface::setBackgroundColour(Colour c)
{
    emitRun();
    inner_.setBackgroundColour(c);
}

void BatchingSurface::setDrawMode(DrawMode m)
{
    emitRun();
    mode_ = m;
    inner_.setDrawMode(m);
}

void BatchingSurface::endPage()
{
    emitRun();
    inner_.endPage();
}

void BatchingSurface::flush()
{
    emitRun();
    inner_.flush();
}

void BatchingSurface::beginAxes()
{
    emitRun();
    inner_.beginAxes();
}

void BatchingSurface::endAxes()
{
    emitRun();
    inner_.endAxes();
}

void BatchingSurface::polygon(const double* xs, const double* ys, int n, Colour fill)
{
    emitRun();
    inner_.polygon(xs, ys, n, fill);
}

void BatchingSurface::polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                                       std::uint32_t outline)
{
    emitRun();
    inner_.polygonInSurface(xs, ys, n, fill, outline);
}

} // namespace kal
