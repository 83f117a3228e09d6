#pragma once
// A surface that forwards every operation to another one, but gathers
// consecutive segments that join end to start, in the same colour, solid
// style, copy mode, into one polyline on the inner surface. The engine keeps
// drawing point by point; the device gets the faster polylines. The picture
// is the same: a run is flushed before any other operation, at flush(), and
// when it reaches its bounded length. Segments in invert mode or a non-solid
// style pass straight through (overlapping ends would differ). The inner
// surface is taken to be in solid style and copy mode when wrapped; style and
// mode changes must go through this surface. Polylines handed in join the
// run exactly as their segments would.

#include "plot/drawinglist.h"
#include "plot/forwardingsurface.h"

#include <memory>
#include <vector>

namespace kal {

class BatchingSurface : public ForwardingSurface {
public:
    explicit BatchingSurface(Surface& inner, int maxPoints = 4096);
    ~BatchingSurface() override;

    void segment(double x1, double y1, double x2, double y2, Colour c) override;
    void polyline(const double* xs, const double* ys, int n, Colour c) override;
    // Handed over as they are, after the pending run.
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
    // Hands the pending run to the inner surface, then flushes it.
    void flush() override;
    void beginAxes() override;
    void endAxes() override;
    void polygon(const double* xs, const double* ys, int n, Colour fill) override;
    void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                          std::uint32_t outline) override;
    // The list joined into runs as its operations one by one would be, and
    // those runs handed to the inner surface as a list of their own; the
    // last run stays pending, as it would.
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override;

private:
    void emitRun();
    // Where the runs go: the inner surface, or the list being handed over.
    Surface& out() { return into_ ? static_cast<Surface&>(*into_) : inner_; }

    DrawingList* into_ = nullptr;
    std::unique_ptr<DrawingList> forwarded_;
    int maxPoints_;
    std::vector<double> xs_, ys_;
    Colour colour_ = 0;
    LineStyle style_ = LineStyle::Solid;
    DrawMode mode_ = DrawMode::Copy;
};

} // namespace kal
