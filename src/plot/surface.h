#pragma once
// The drawing surface the plot engine draws on, in twips (1/1440 inch),
// origin at the top-left corner, y downwards. Colours are packed RGB.
// Realised on QPainter (screen backing image, PNG, SVG, PDF, printer) and,
// for the tests, by a recording surface that keeps every operation.
//
// Every operation is pure: a device says what it does with each one, and a
// surface between the engine and a device forwards it (ForwardingSurface).
// The operations with a definition here (polyline, lines, polygon,
// polygonInSurface, drawList) give the plain way of drawing them through
// the others, which a device may call as Surface::polyline and so on.

#include "plot/plotstate.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace kal {

class DrawingList;

enum class LineStyle { Solid, Dotted, DashDotDot };
enum class DrawMode { Copy, Invert };
// The picture has two layers: the curves, and the axes with their
// graduations above them.
enum class Layer { Curves, Axes };

struct TwipSize {
    double width = 0;
    double height = 0;
};

class Surface {
public:
    virtual ~Surface() = default;

    // The outer size of the main window (also while printing), in twips.
    virtual TwipSize windowSize() const = 0;
    // Width of the surface itself, in twips.
    virtual double surfaceWidth() const = 0;

    virtual void segment(double x1, double y1, double x2, double y2, Colour c) = 0;
    // A run of joined segments through n points (xs[i], ys[i]), same colour.
    // Equivalent to n-1 calls of segment(); surfaces may draw it faster.
    virtual void polyline(const double* xs, const double* ys, int n, Colour c) = 0;
    // Separate segments, from (xs[2k], ys[2k]) to (xs[2k + 1], ys[2k + 1]),
    // k < n / 2, in one colour. Equivalent to n/2 calls of segment(); those
    // that follow on from the previous one's end go as one polyline.
    virtual void lines(const double* xs, const double* ys, int n, Colour c) = 0;
    virtual void rectangle(double x1, double y1, double x2, double y2, Colour c) = 0;
    virtual void point(double x, double y, Colour c) = 0;
    virtual void circle(double cx, double cy, double radius, Colour c) = 0;

    virtual void setLineStyle(LineStyle s) = 0;
    virtual void setLineWidth(int pixels) = 0;
    virtual void setTextColour(Colour c) = 0;
    virtual void setCurrentPosition(double x, double y) = 0;
    virtual void writeText(const QString& text) = 0;
    virtual void setFont(const QString& name, double size) = 0;
    // Bold, italic and underline of the font set last (the labels' styles);
    // a surface that has no such styles ignores them.
    virtual void setFontStyle(bool bold, bool italic, bool underline) = 0;
    virtual void clear() = 0;
    virtual void setBackgroundColour(Colour c) = 0;
    virtual void setDrawMode(DrawMode m) = 0;
    virtual void endPage() = 0;

    // Pen-down runs are gathered by the caller into polylines; flush() makes
    // sure everything handed over so far is on the device (repaint points).
    virtual void flush() = 0;

    // The axes are drawn anew: from beginAxes() to endAxes() the operations
    // draw the picture's axes, which replace the axes drawn before and stay
    // above the curves (clear() removes both layers). A surface of one layer
    // draws them in place, in order.
    virtual void beginAxes() = 0;
    virtual void endAxes() = 0;

    // A polygon through n points filled with one colour, its border included
    // (adjacent polygons meet without a gap). The fill is drawn as given,
    // even in the background colour: it covers what was drawn before it.
    // A surface that cannot fill draws the closed border.
    virtual void polygon(const double* xs, const double* ys, int n, Colour fill) = 0;
    // The same polygon, one of many drawn together (the faces of a surface):
    // bit i of outline says whether side i, from point i to the next one,
    // lies on the outline of what they cover together (sides 32 and on
    // always do). A surface that smooths the outline of its fills smooths
    // those sides only: across the others lies a neighbour that fills up to
    // the side, and the fills meet without a seam. Any other surface draws
    // it as polygon() (the default).
    virtual void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                                  std::uint32_t outline)
        = 0;
    // Whether polygonInSurface smooths the sides of the outline (when not,
    // whoever draws need not tell them apart).
    virtual bool smoothsOutlines() const = 0;

    // Operations first..last - 1 of a list, as if handed over one by one in
    // order (DrawingList::replay, the default). A surface may draw them
    // otherwise (on several threads at once) for the same picture.
    virtual void drawList(const DrawingList& list, std::size_t first, std::size_t last) = 0;
};

inline void Surface::polyline(const double* xs, const double* ys, int n, Colour c)
{
    for (int i = 1; i < n; ++i)
        segment(xs[i - 1], ys[i - 1], xs[i], ys[i], c);
}

inline void Surface::lines(const double* xs, const double* ys, int n, Colour c)
{
    // Joined segments gathered into polylines of up to BufferSize points; a
    // longer run goes on from the last point handed over.
    constexpr int BufferSize = 64;
    double px[BufferSize], py[BufferSize];
    int m = 0;
    for (int k = 0; k + 1 < n; k += 2) {
        const bool joined = m > 0 && xs[k] == px[m - 1] && ys[k] == py[m - 1];
        if (!joined || m == BufferSize) {
            if (m >= 2)
                polyline(px, py, m, c);
            m = 0;
            px[m] = xs[k];
            py[m++] = ys[k];
        }
        px[m] = xs[k + 1];
        py[m++] = ys[k + 1];
    }
    if (m >= 2)
        polyline(px, py, m, c);
}

inline void Surface::polygon(const double* xs, const double* ys, int n, Colour fill)
{
    if (n < 2)
        return;
    polyline(xs, ys, n, fill);
    segment(xs[n - 1], ys[n - 1], xs[0], ys[0], fill);
}

inline void Surface::polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                                      std::uint32_t)
{
    polygon(xs, ys, n, fill);
}

} // namespace kal
