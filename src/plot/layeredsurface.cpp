/*
 * Sorts drawing calls between curves and axes, and corrects colours, on their way to an inner
 * surface. In the first class a flag set by beginAxes decides the path: outside the axes calls go
 * straight through, inside them drawings are queued as closures while state changes are both
 * applied and queued. finish replays that queue on the inner surface, starting from a snapshot of
 * the state at beginAxes, and empties it; endPage does the same before closing the page. The
 * second class holds no queue and changes only colours equal to its background, just before
 * handing the call on.
 */
#include "plot/layeredsurface.h"

#include "plot/drawinglist.h"

namespace kal {

void AxesOnTopSurface::draw(Op op)
{
    // The closure may run long after the call returns, so the callers below capture values and
    // array copies, not pointers to their arguments.
    if (inAxes_)
        axes_.push_back(std::move(op));
    else
        op(inner_);
}

void AxesOnTopSurface::state(Op op)
{
    // Applied before the queueing below, which moves op away and leaves nothing to call.
    op(inner_);
    if (inAxes_)
        axes_.push_back(std::move(op));
}

void AxesOnTopSurface::beginAxes()
{
    axes_.clear();
    inAxes_ = true;
    // The first entry restores the state of this moment, since curves drawn after the axes may
    // change it before the replay.
    axes_.push_back([s = style_, w = width_, t = textColour_, x = x_, y = y_, f = font_,
                     fs = fontSize_, styled = styled_, b = bold_, i = italic_, u = underline_,
                     m = mode_](Surface& d) {
        d.setLineStyle(s);
        d.setLineWidth(w);
        d.setTextColour(t);
        d.setCurrentPosition(x, y);
        // An empty name means that no font has been recorded, so the inner surface keeps its own.
        if (!f.isEmpty())
            d.setFont(f, fs);
        // Must follow setFont, because a new font discards the styles.
        if (styled)
            d.setFontStyle(b, i, u);
        d.setDrawMode(m);
    });
}

void AxesOnTopSurface::finish()
{
    inAxes_ = false;
    // Hidden axes are dropped without being drawn: the queue is emptied below in either case.
    if (shown_ && !axes_.empty()) {
        inner_.beginAxes();
        for (const Op& op : axes_)
            op(inner_);
        inner_.endAxes();
    }
    axes_.clear();
    inner_.flush();
}

void AxesOnTopSurface::segment(double x1, double y1, double x2, double y2, Colour c)
{
    if (!inAxes_)
        return inner_.segment(x1, y1, x2, y2, c);
    draw([=](Surface& d) { d.segment(x1, y1, x2, y2, c); });
}

void AxesOnTopSurface::polyline(const double* xs, const double* ys, int n, Colour c)
{
    // Tested here rather than left to draw, so that a curve's arrays are not copied only to be
    // drawn at once.
    if (!inAxes_)
        return inner_.polyline(xs, ys, n, c);
    // The caller's arrays may be gone at replay, so the closure owns copies; n must not be
    // negative.
    draw([x = std::vector<double>(xs, xs + n), y = std::vector<double>(ys, ys + n), n,
          c](Surface& d) { d.polyline(x.data(), y.data(), n, c); });
}

void AxesOnTopSurface::lines(const double* xs, const double* ys, int n, Colour c)
{
    if (!inAxes_)
        return inner_.lines(xs, ys, n, c);
    draw([x = std::vector<double>(xs, xs + n), y = std::vector<double>(ys, ys + n), n,
          c](Surface& d) { d.lines(x.data(), y.data(), n, c); });
}

void AxesOnTopSurface::rectangle(double x1, double y1, double x2, double y2, Colour c)
{
    draw([=](Surface& d) { d.rectangle(x1, y1, x2, y2, c); });
}

void AxesOnTopSurface::point(double x, double y, Colour c)
{
    if (!inAxes_)
        return inner_.point(x, y, c);
    draw([=](Surface& d) { d.point(x, y, c); });
}

void AxesOnTopSurface::circle(double cx, double cy, double radius, Colour c)
{
    if (!inAxes_)
        return inner_.circle(cx, cy, radius, c);
    draw([=](Surface& d) { d.circle(cx, cy, radius, c); });
}

void AxesOnTopSurface::writeText(const QString& text)
{
    draw([text](Surface& d) { d.writeText(text); });
}

void AxesOnTopSurface::setLineStyle(LineStyle s)
{
    style_ = s;
    state([s](Surface& d) { d.setLineStyle(s); });
}

void AxesOnTopSurface::setLineWidth(int pixels)
{
    width_ = pixels;
    state([pixels](Surface& d) { d.setLineWidth(pixels); });
}

void AxesOnTopSurface::setTextColour(Colour c)
{
    textColour_ = c;
    state([c](Surface& d) { d.setTextColour(c); });
}

void AxesOnTopSurface::setCurrentPosition(double x, double y)
{
    x_ = x;
    y_ = y;
    state([x, y](Surface& d) { d.setCurrentPosition(x, y); });
}

void AxesOnTopSurface::setFont(const QString& name, double size)
{
    font_ = name;
    fontSize_ = size;
    styled_ = false;
    state([name, size](Surface& d) { d.setFont(name, size); });
}

void AxesOnTopSurface::setFontStyle(bool bold, bool italic, bool underline)
{
    styled_ = true;
    bold_ = bold;
    italic_ = italic;
    underline_ = underline;
    state([=](Surface& d) { d.setFontStyle(bold, italic, underline); });
}

void AxesOnTopSurface::setDrawMode(DrawMode m)
{
    mode_ = m;
    state([m](Surface& d) { d.setDrawMode(m); });
}

void AxesOnTopSurface::clear()
{
    // Queued axes belong to the erased picture, and leaving axes mode makes the next calls count
    // as curves.
    axes_.clear();
    inAxes_ = false;
    inner_.clear();
}

void AxesOnTopSurface::endPage()
{
    // Comes first so that the axes land on the page being closed, not on the next one.
    finish();
    inner_.endPage();
}

void AxesOnTopSurface::drawList(const DrawingList& list, std::size_t first, std::size_t last)
{
    if (!inAxes_)
        return inner_.drawList(list, first, last);
    Surface::drawList(list, first, last);
}

void ContrastSurface::drawList(const DrawingList& list, std::size_t first, std::size_t last)
{
    // Looks at the half-open range: first 3 and last 6 test operations 3, 4 and 5. One match is
    // enough to send the whole range through the base version.
    for (std::size_t i = first; i < last; ++i)
        if (list.operation(i).colour == background_)
            return Surface::drawList(list, first, last);
    inner_.drawList(list, first, last);
}

Colour ContrastSurface::visible(Colour c) const
{
    return c == background_ ? complement(c) : c;
}

void ContrastSurface::segment(double x1, double y1, double x2, double y2, Colour c)
{
    inner_.segment(x1, y1, x2, y2, visible(c));
}

void ContrastSurface::polyline(const double* xs, const double* ys, int n, Colour c)
{
    inner_.polyline(xs, ys, n, visible(c));
}

void ContrastSurface::lines(const double* xs, const double* ys, int n, Colour c)
{
    inner_.lines(xs, ys, n, visible(c));
}

void ContrastSurface::rectangle(double x1, double y1, double x2, double y2, Colour c)
{
    inner_.rectangle(x1, y1, x2, y2, visible(c));
}

void ContrastSurface::point(double x, double y, Colour c)
{
    inner_.point(x, y, visible(c));
}

void ContrastSurface::circle(double cx, double cy, double radius, Colour c)
{
    inner_.circle(cx, cy, radius, visible(c));
}

void ContrastSurface::setTextColour(Colour c)
{
    // The requested colour is kept, not the one shown, so that a later background change can
    // decide afresh.
    textColour_ = c;
    inner_.setTextColour(visible(c));
}

void ContrastSurface::setBackgroundColour(Colour c)
{
    background_ = c;
    inner_.setBackgroundColour(c);
    // Text colour is state held by the inner surface, unlike shape colours, which come with each
    // call, so it must be sent again. Text 0 on background 0 is shown as its complement; moving to
    // another background restores 0.
    inner_.setTextColour(visible(textColour_));
}

void AxesOnTopSurface::polygon(const double* xs, const double* ys, int n, Colour fill)
{
    if (!inAxes_)
        return inner_.polygon(xs, ys, n, fill);
    draw([x = std::vector<double>(xs, xs + n), y = std::vector<double>(ys, ys + n), n,
          fill](Surface& d) { d.polygon(x.data(), y.data(), n, fill); });
}

void AxesOnTopSurface::polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                                        std::uint32_t outline)
{
    if (!inAxes_)
        return inner_.polygonInSurface(xs, ys, n, fill, outline);
    draw([x = std::vector<double>(xs, xs + n), y = std::vector<double>(ys, ys + n), n, fill,
          outline](Surface& d) { d.polygonInSurface(x.data(), y.data(), n, fill, outline); });
}

} // namespace kal
