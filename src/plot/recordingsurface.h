#pragma once
// A surface that draws nothing and keeps every operation with its exact
// arguments, so that tests can check what the plot engine drew.
//
// A polyline is recorded as its individual segments (one Segment operation
// per joined pair of points), exactly as the equivalent segment() calls
// would be: tests see the same thing whether the engine batched a pen-down
// run or not.

#include "plot/surface.h"

#include <QString>

#include <vector>

namespace kal {

struct RecordedOp {
    enum Kind {
        Segment,        // x1, y1, x2, y2, colour
        Rectangle,      // x1, y1, x2, y2, colour
        Point,          // x1, y1, colour
        Circle,         // x1, y1 (centre), radius, colour
        LineStyleSet,   // lineStyle
        LineWidthSet,   // width
        TextColourSet,  // colour
        PositionSet,    // x1, y1
        Text,           // text at (x1, y1) in colour, font, fontSize
        FontSet,        // font, fontSize
        Clear,          // colour (the background)
        BackgroundSet,  // colour
        DrawModeSet,    // drawMode
        EndPage,
        Flush,
        Polygon,        // xs, ys (the corners), colour (the fill)
    };
    Kind kind = Segment;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    double radius = 0;
    Colour colour = 0;
    QString text;
    QString font;
    double fontSize = 0;
    int width = 1;
    // The state in force when the operation was recorded.
    LineStyle lineStyle = LineStyle::Solid;
    DrawMode drawMode = DrawMode::Copy;
    Layer layer = Layer::Curves;
    std::vector<double> xs, ys;
};

class RecordingSurface : public Surface {
public:
    explicit RecordingSurface(TwipSize window = {10000, 8000}, double surfaceWidth = -1);

    void setWindowSize(TwipSize s) { window_ = s; }
    void setSurfaceWidth(double w) { width_ = w; }

    TwipSize windowSize() const override { return window_; }
    double surfaceWidth() const override { return width_; }

    void segment(double x1, double y1, double x2, double y2, Colour c) override;
    void polyline(const double* xs, const double* ys, int n, Colour c) override;
    // Recorded as their segments, like polylines.
    void lines(const double* xs, const double* ys, int n, Colour c) override
    {
        Surface::lines(xs, ys, n, c);
    }
    void rectangle(double x1, double y1, double x2, double y2, Colour c) override;
    void point(double x, double y, Colour c) override;
    void circle(double cx, double cy, double radius, Colour c) override;
    void setLineStyle(LineStyle s) override;
    void setLineWidth(int pixels) override;
    void setTextColour(Colour c) override;
    void setCurrentPosition(double x, double y) override;
    void writeText(const QString& text) override;
    void setFont(const QString& name, double size) override;
    // Not recorded: the recorded texts carry the font's name and size only.
    void setFontStyle(bool, bool, bool) override {}
    void clear() override;
    void setBackgroundColour(Colour c) override;
    void setDrawMode(DrawMode m) override;
    void endPage() override;
    void flush() override;
    void beginAxes() override { layer_ = Layer::Axes; }
    void endAxes() override { layer_ = Layer::Curves; }
    void polygon(const double* xs, const double* ys, int n, Colour fill) override;
    // Kept as a Polygon.
    void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                          std::uint32_t) override
    {
        polygon(xs, ys, n, fill);
    }
    bool smoothsOutlines() const override { return false; }
    // Recorded as its operations one by one.
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override
    {
        Surface::drawList(list, first, last);
    }

    // Everything recorded, in order.
    const std::vector<RecordedOp>& ops() const { return ops_; }
    void reset() { ops_.clear(); }

    // Helpers for tests.
    std::vector<RecordedOp> ofKind(RecordedOp::Kind k) const;
    std::vector<RecordedOp> segments() const { return ofKind(RecordedOp::Segment); }
    std::vector<RecordedOp> segmentsOfColour(Colour c) const;
    std::vector<RecordedOp> circles() const { return ofKind(RecordedOp::Circle); }
    std::vector<RecordedOp> texts() const { return ofKind(RecordedOp::Text); }
    // Whether a segment joins (x1, y1) and (x2, y2), in either direction,
    // each coordinate within tol.
    bool hasSegment(double x1, double y1, double x2, double y2, double tol = 1e-6) const;
    // The first text operation with this text, or null.
    const RecordedOp* findText(const QString& text) const;
    int count(RecordedOp::Kind k) const;

    // Current state (as a device would hold it).
    LineStyle lineStyle() const { return style_; }
    DrawMode drawMode() const { return mode_; }
    int lineWidth() const { return lineWidth_; }
    Colour textColour() const { return textColour_; }
    Colour backgroundColour() const { return background_; }
    double currentX() const { return curX_; }
    double currentY() const { return curY_; }

private:
    RecordedOp& add(RecordedOp::Kind k);

    std::vector<RecordedOp> ops_;
    TwipSize window_;
    double width_;
    LineStyle style_ = LineStyle::Solid;
    DrawMode mode_ = DrawMode::Copy;
    Layer layer_ = Layer::Curves;
    int lineWidth_ = 1;
    Colour textColour_ = 0;
    Colour background_ = 0;
    double curX_ = 0, curY_ = 0;
    QString font_ = QStringLiteral("MS Sans Serif");
    double fontSize_ = 8;
};

} // namespace kal
