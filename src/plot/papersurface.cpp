/*
 * Scales positions, sizes and font heights by one factor and maps colours before handing each
 * drawing call to the wrapped surface. Widths go the other way, so callers keep working in window
 * twips.
 */
#include "plot/papersurface.h"

#include <cmath>
#include <vector>

namespace kal {

PaperSurface::PaperSurface(Surface& page, TwipSize window, double scaleFactor)
    : ForwardingSurface(page), window_(window),
      scale_(std::isfinite(scaleFactor) && scaleFactor > 0 ? scaleFactor : 1.0)
{
}

Colour PaperSurface::onPaper(Colour c)
{
    // Only the low 24 bits are compared, so the top byte cannot hide a white.
    return (c & 0xffffff) == colours::White ? colours::Black : c;
}

double PaperSurface::surfaceWidth() const
{
    // At scale 0.5 a page 10000 twips wide reports 20000.
    return inner_.surfaceWidth() / scale_;
}

void PaperSurface::segment(double x1, double y1, double x2, double y2, Colour c)
{
    const double e = scale_;
    inner_.segment(x1 * e, y1 * e, x2 * e, y2 * e, onPaper(c));
}

void PaperSurface::polyline(const double* xs, const double* ys, int n, Colour c)
{
    if (n < 2)
        return;
    // At full size the caller's arrays are passed on without a copy.
    if (scale_ == 1.0) {
        inner_.polyline(xs, ys, n, onPaper(c));
        return;
    }
    std::vector<double> px(xs, xs + n), py(ys, ys + n);
    for (int i = 0; i < n; ++i) {
        px[std::size_t(i)] *= scale_;
        py[std::size_t(i)] *= scale_;
    }
    inner_.polyline(px.data(), py.data(), n, onPaper(c));
}

void PaperSurface::rectangle(double x1, double y1, double x2, double y2, Colour c)
{
    const double e = scale_;
    inner_.rectangle(x1 * e, y1 * e, x2 * e, y2 * e, onPaper(c));
}

void PaperSurface::point(double x, double y, Colour c)
{
    inner_.point(x * scale_, y * scale_, onPaper(c));
}

void PaperSurface::circle(double cx, double cy, double radius, Colour c)
{
    inner_.circle(cx * scale_, cy * scale_, radius * scale_, onPaper(c));
}

void PaperSurface::setCurrentPosition(double x, double y)
{
    inner_.setCurrentPosition(x * scale_, y * scale_);
}

void PaperSurface::setFont(const QString& name, double size)
{
    inner_.setFont(name, size * scale_);
}

void PaperSurface::polygon(const double* xs, const double* ys, int n, Colour fill)
{
    if (n < 2)
        return;
    std::vector<double> px(xs, xs + n), py(ys, ys + n);
    for (int i = 0; i < n; ++i) {
        px[std::size_t(i)] *= scale_;
        py[std::size_t(i)] *= scale_;
    }
    // Fills bypass onPaper, which would turn white into black: a background fill must become
    // white, and a fill that is already white stays so.
    const Colour c = (fill & 0xffffff) == (background_ & 0xffffff) ? colours::White : fill;
    inner_.polygon(px.data(), py.data(), n, c);
}

} // namespace kal
