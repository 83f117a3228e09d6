#pragma once
// A surface that hands every operation, as it is, to an inner surface. The
// surfaces that sit between the plot engine and a device derive from it and
// override only what they change (a colour, a scale, an order); the rest
// reaches the device untouched. Every operation of Surface is pure, so an
// operation added there must be forwarded here (or this class no longer
// compiles as a concrete one) and reaches every device.

#include "plot/surface.h"

#include <type_traits>

namespace kal {

class ForwardingSurface : public Surface {
public:
    explicit ForwardingSurface(Surface& inner) : inner_(inner) {}

    Surface& inner() const { return inner_; }

    TwipSize windowSize() const override { return inner_.windowSize(); }
    double surfaceWidth() const override { return inner_.surfaceWidth(); }

    void segment(double x1, double y1, double x2, double y2, Colour c) override
    {
        inner_.segment(x1, y1, x2, y2, c);
    }
    void polyline(const double* xs, const double* ys, int n, Colour c) override
    {
        inner_.polyline(xs, ys, n, c);
    }
    void lines(const double* xs, const double* ys, int n, Colour c) override
    {
        inner_.lines(xs, ys, n, c);
    }
    void rectangle(double x1, double y1, double x2, double y2, Colour c) override
    {
        inner_.rectangle(x1, y1, x2, y2, c);
    }
    void point(double x, double y, Colour c) override { inner_.point(x, y, c); }
    void circle(double cx, double cy, double radius, Colour c) override
    {
        inner_.circle(cx, cy, radius, c);
    }

    void setLineStyle(LineStyle s) override { inner_.setLineStyle(s); }
    void setLineWidth(int pixels) override { inner_.setLineWidth(pixels); }
    void setTextColour(Colour c) override { inner_.setTextColour(c); }
    void setCurrentPosition(double x, double y) override { inner_.setCurrentPosition(x, y); }
    void writeText(const QString& text) override { inner_.writeText(text); }
    void setFont(const QString& name, double size) override { inner_.setFont(name, size); }
    void setFontStyle(bool bold, bool italic, bool underline) override
    {
        inner_.setFontStyle(bold, italic, underline);
    }
    void clear() override { inner_.clear(); }
    void setBackgroundColour(Colour c) override { inner_.setBackgroundColour(c); }
    void setDrawMode(DrawMode m) override { inner_.setDrawMode(m); }
    void endPage() override { inner_.endPage(); }
    void flush() override { inner_.flush(); }
    void beginAxes() override { inner_.beginAxes(); }
    void endAxes() override { inner_.endAxes(); }
    void polygon(const double* xs, const double* ys, int n, Colour fill) override
    {
        inner_.polygon(xs, ys, n, fill);
    }
    void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                          std::uint32_t outline) override
    {
        inner_.polygonInSurface(xs, ys, n, fill, outline);
    }
    bool smoothsOutlines() const override { return inner_.smoothsOutlines(); }
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override
    {
        inner_.drawList(list, first, last);
    }

protected:
    Surface& inner_;
};

static_assert(!std::is_abstract_v<ForwardingSurface>,
              "every operation of Surface is forwarded to the inner surface");

} // namespace kal
