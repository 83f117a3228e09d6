/*
 * Turns each drawing call into an entry of one ordered list instead of drawing it. Every entry is
 * made by add(), which stamps it with the line style, width, draw mode and layer in force, after
 * which the caller fills in its own arguments. Setters change the held state first and then record
 * themselves, so their entry already shows the new value. The query methods scan the list from the
 * start and leave it unchanged.
 */
#include "plot/recordingsurface.h"

#include <algorithm>
#include <cmath>

namespace kal {

// A negative width means the window's own. It is taken once, so a later setWindowSize does not
// alter it; 0 is kept as given.
RecordingSurface::RecordingSurface(TwipSize window, double surfaceWidth)
    : window_(window), width_(surfaceWidth < 0 ? window.width : surfaceWidth)
{
}

RecordedOp& RecordingSurface::add(RecordedOp::Kind k)
{
    // The reference is good only until the next add(), since the vector may move its elements when
    // it grows.
    RecordedOp& op = ops_.emplace_back();
    op.kind = k;
    op.lineStyle = style_;
    op.drawMode = mode_;
    op.width = lineWidth_;
    op.layer = layer_;
    return op;
}

void RecordingSurface::segment(double x1, double y1, double x2, double y2, Colour c)
{
    RecordedOp& op = add(RecordedOp::Segment);
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.colour = c;
}

void RecordingSurface::polyline(const double* xs, const double* ys, int n, Colour c)
{
    // Four points give three segments; with n of 0 or 1 nothing is recorded.
    for (int i = 1; i < n; ++i)
        segment(xs[i - 1], ys[i - 1], xs[i], ys[i], c);
}

void RecordingSurface::rectangle(double x1, double y1, double x2, double y2, Colour c)
{
    RecordedOp& op = add(RecordedOp::Rectangle);
    op.x1 = x1;
    op.y1 = y1;
    op.x2 = x2;
    op.y2 = y2;
    op.colour = c;
}

void RecordingSurface::point(double x, double y, Colour c)
{
    RecordedOp& op = add(RecordedOp::Point);
    op.x1 = x;
    op.y1 = y;
    op.colour = c;
}

void RecordingSurface::circle(double cx, double cy, double radius, Colour c)
{
    RecordedOp& op = add(RecordedOp::Circle);
    op.x1 = cx;
    op.y1 = cy;
    op.radius = radius;
    op.colour = c;
}

void RecordingSurface::setLineStyle(LineStyle s)
{
    style_ = s;
    add(RecordedOp::LineStyleSet);
}

void RecordingSurface::setLineWidth(int pixels)
{
    lineWidth_ = pixels;
    add(RecordedOp::LineWidthSet);
}

void RecordingSurface::setTextColour(Colour c)
{
    textColour_ = c;
    add(RecordedOp::TextColourSet).colour = c;
}

void RecordingSurface::setCurrentPosition(double x, double y)
{
    curX_ = x;
    curY_ = y;
    RecordedOp& op = add(RecordedOp::PositionSet);
    op.x1 = x;
    op.y1 = y;
}

void RecordingSurface::writeText(const QString& text)
{
    // The position does not advance with the text: two writes in a row are recorded at the same
    // place unless setCurrentPosition comes between them.
    RecordedOp& op = add(RecordedOp::Text);
    op.x1 = curX_;
    op.y1 = curY_;
    op.colour = textColour_;
    op.text = text;
    op.font = font_;
    op.fontSize = fontSize_;
}

void RecordingSurface::setFont(const QString& name, double size)
{
    font_ = name;
    fontSize_ = size;
    RecordedOp& op = add(RecordedOp::FontSet);
    op.font = name;
    op.fontSize = size;
}

void RecordingSurface::clear()
{
    // Earlier operations stay in the list, the clearing being one more entry; reset() is what
    // empties it.
    add(RecordedOp::Clear).colour = background_;
}

void RecordingSurface::setBackgroundColour(Colour c)
{
    // Nothing is repainted here; the colour shows up in the next Clear entry.
    background_ = c;
    add(RecordedOp::BackgroundSet).colour = c;
}

void RecordingSurface::setDrawMode(DrawMode m)
{
    mode_ = m;
    add(RecordedOp::DrawModeSet);
}

void RecordingSurface::endPage()
{
    add(RecordedOp::EndPage);
}

void RecordingSurface::flush()
{
    add(RecordedOp::Flush);
}

std::vector<RecordedOp> RecordingSurface::ofKind(RecordedOp::Kind k) const
{
    std::vector<RecordedOp> out;
    for (const RecordedOp& op : ops_)
        if (op.kind == k)
            out.push_back(op);
    return out;
}

std::vector<RecordedOp> RecordingSurface::segmentsOfColour(Colour c) const
{
    std::vector<RecordedOp> out;
    for (const RecordedOp& op : ops_)
        if (op.kind == RecordedOp::Segment && op.colour == c)
            out.push_back(op);
    return out;
}

// Each recorded segment is tested alone: a polyline through x = 0, 5 and 10 does not match a query
// from 0 to 10. A difference equal to tol still matches.
bool RecordingSurface::hasSegment(double x1, double y1, double x2, double y2, double tol) const
{
    auto near = [tol](double a, double b) { return std::abs(a - b) <= tol; };
    for (const RecordedOp& op : ops_) {
        if (op.kind != RecordedOp::Segment)
            continue;
        if (near(op.x1, x1) && near(op.y1, y1) && near(op.x2, x2) && near(op.y2, y2))
            return true;
        if (near(op.x1, x2) && near(op.y1, y2) && near(op.x2, x1) && near(op.y2, y1))
            return true;
    }
    return false;
}

// The pointer refers into the list, so recording another operation or calling reset() may
// invalidate it.
const RecordedOp* RecordingSurface::findText(const QString& text) const
{
    for (const RecordedOp& op : ops_)
        if (op.kind == RecordedOp::Text && op.text == text)
            return &op;
    return nullptr;
}

int RecordingSurface::count(RecordedOp::Kind k) const
{
    int n = 0;
    for (const RecordedOp& op : ops_)
        if (op.kind == k)
            ++n;
    return n;
}

void RecordingSurface::polygon(const double* xs, const double* ys, int n, Colour fill)
{
    RecordedOp& op = add(RecordedOp::Polygon);
    // A negative n is treated as 0. Unlike a polyline, an empty polygon still leaves an entry, and
    // its edges are not recorded as segments.
    op.xs.assign(xs, xs + std::max(n, 0));
    op.ys.assign(ys, ys + std::max(n, 0));
    op.colour = fill;
}

} // namespace kal
