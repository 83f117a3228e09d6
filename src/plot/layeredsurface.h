#pragma once
// Two surfaces that sit between the plot engine and a device.
//
// AxesOnTopSurface gives a device of one layer (an image file, SVG, PDF,
// paper) the axes layer: the curves are drawn as they come, the axes are
// kept aside and drawn over them at the end of the page (endPage() or
// finish()), the latest set only, and only while shown.
//
// ContrastSurface keeps every drawing visible: a colour equal to the
// background is drawn in its complement.

#include "plot/surface.h"

#include <functional>
#include <vector>

namespace kal {

class AxesOnTopSurface : public Surface {
public:
    explicit AxesOnTopSurface(Surface& inner) : inner_(inner) {}
    ~AxesOnTopSurface() override = default;

    // Whether the axes are drawn (AxesVisibles); on by default.
    void setShown(bool shown) { shown_ = shown; }
    // Draws the axes kept so far over the curves; the page is done.
    void finish();

    TwipSize windowSize() const override { return inner_.windowSize(); }
    double surfaceWidth() const override { return inner_.surfaceWidth(); }

    void segment(double x1, double y1, double x2, double y2, Colour c) override;
    void polyline(const double* xs, const double* ys, int n, Colour c) override;
    void lines(const double* xs, const double* ys, int n, Colour c) override;
    void rectangle(double x1, double y1, double x2, double y2, Colour c) override;
    void point(double x, double y, Colour c) override;
    void circle(double cx, double cy, double radius, Colour c) override;
    void setLineStyle(LineStyle s) override;
    void setLineWidth(int pixels) override;
    void setTextColour(Colour c) override;
    void setCurrentPosition(double x, double y) override;
    void writeText(const QString& text) override;
    void setFont(const QString& name, double size) override;
    void setFontStyle(bool bold, bool italic, bool underline) override;
    void clear() override;
    void setBackgroundColour(Colour c) override;
    void setDrawMode(DrawMode m) override;
    void endPage() override;
    void flush() override { inner_.flush(); }
    void beginAxes() override;
    void endAxes() override { inAxes_ = false; }
    void polygon(const double* xs, const double* ys, int n, Colour fill) override;

    // The curves' lists go to the inner surface whole; in the axes, as
    // their operations.
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override;

private:
    using Op = std::function<void(Surface&)>;
    // A drawing: kept with the axes while they are drawn, else drawn now.
    void draw(Op op);
    // A state change: applied now (later drawings rely on it) and kept with
    // the axes while they are drawn.
    void state(Op op);

    Surface& inner_;
    bool shown_ = true;
    bool inAxes_ = false;
    std::vector<Op> axes_;
    // The state in force, so that the axes are drawn over in the state they
    // were drawn in.
    LineStyle style_ = LineStyle::Solid;
    int width_ = 1;
    Colour textColour_ = 0;
    double x_ = 0, y_ = 0;
    QString font_;
    double fontSize_ = 0;
    DrawMode mode_ = DrawMode::Copy;
};

class ContrastSurface : public Surface {
public:
    ContrastSurface(Surface& inner, Colour background) : inner_(inner), background_(background) {}

    Colour visible(Colour c) const;

    TwipSize windowSize() const override { return inner_.windowSize(); }
    double surfaceWidth() const override { return inner_.surfaceWidth(); }

    void segment(double x1, double y1, double x2, double y2, Colour c) override;
    void polyline(const double* xs, const double* ys, int n, Colour c) override;
    void lines(const double* xs, const double* ys, int n, Colour c) override;
    void rectangle(double x1, double y1, double x2, double y2, Colour c) override;
    void point(double x, double y, Colour c) override;
    void circle(double cx, double cy, double radius, Colour c) override;
    void setLineStyle(LineStyle s) override { inner_.setLineStyle(s); }
    void setLineWidth(int pixels) override { inner_.setLineWidth(pixels); }
    void setTextColour(Colour c) override;
    void setCurrentPosition(double x, double y) override { inner_.setCurrentPosition(x, y); }
    void writeText(const QString& text) override { inner_.writeText(text); }
    void setFont(const QString& name, double size) override { inner_.setFont(name, size); }
    void setFontStyle(bool bold, bool italic, bool underline) override
    {
        inner_.setFontStyle(bold, italic, underline);
    }
    void clear() override { inner_.clear(); }
    void setBackgroundColour(Colour c) override;
    void setDrawMode(DrawMode m) override { inner_.setDrawMode(m); }
    void endPage() override { inner_.endPage(); }
    void flush() override { inner_.flush(); }
    void beginAxes() override { inner_.beginAxes(); }
    void endAxes() override { inner_.endAxes(); }
    // A fill in the background colour is meant: it hides what lies behind.
    void polygon(const double* xs, const double* ys, int n, Colour fill) override
    {
        inner_.polygon(xs, ys, n, fill);
    }
    // Handed over whole when none of its colours is the background's.
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override;

private:
    Surface& inner_;
    Colour background_;
    Colour textColour_ = 0;
};

} // namespace kal
