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

#include "plot/forwardingsurface.h"

#include <functional>
#include <vector>

namespace kal {

class AxesOnTopSurface : public ForwardingSurface {
public:
    explicit AxesOnTopSurface(Surface& inner) : ForwardingSurface(inner) {}
    ~AxesOnTopSurface() override = default;

    // Whether the axes are drawn (AxesVisibles); on by default.
    void setShown(bool shown) { shown_ = shown; }
    // Draws the axes kept so far over the curves; the page is done.
    void finish();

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
    void setDrawMode(DrawMode m) override;
    void endPage() override;
    void beginAxes() override;
    void endAxes() override { inAxes_ = false; }
    void polygon(const double* xs, const double* ys, int n, Colour fill) override;
    void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                          std::uint32_t outline) override;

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
    // The styles set since the font was (a new font is plain).
    bool styled_ = false, bold_ = false, italic_ = false, underline_ = false;
    DrawMode mode_ = DrawMode::Copy;
};

class ContrastSurface : public ForwardingSurface {
public:
    ContrastSurface(Surface& inner, Colour background)
        : ForwardingSurface(inner), background_(background)
    {
    }

    Colour visible(Colour c) const;

    void segment(double x1, double y1, double x2, double y2, Colour c) override;
    void polyline(const double* xs, const double* ys, int n, Colour c) override;
    void lines(const double* xs, const double* ys, int n, Colour c) override;
    void rectangle(double x1, double y1, double x2, double y2, Colour c) override;
    void point(double x, double y, Colour c) override;
    void circle(double cx, double cy, double radius, Colour c) override;
    void setTextColour(Colour c) override;
    void setBackgroundColour(Colour c) override;
    // (A fill in the background colour is meant, it hides what lies behind:
    // polygons go over as they are.)
    // A list is handed over whole when none of its colours is the background's.
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override;

private:
    Colour background_;
    Colour textColour_ = 0;
};

} // namespace kal
