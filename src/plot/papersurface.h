#pragma once
// The drawing surface of a sheet of paper, over another surface (a printer
// page, a PDF page, or a recording surface in the tests).
//
// The plot engine draws on it in the twips of the main window, as on the
// screen; the sheet scales them by one factor so that the window's picture
// and the text below it fit the page. Paper is white: clear() leaves the
// page as it is, a colour equal to white is drawn black, and drawing is
// never inverted.

#include "plot/forwardingsurface.h"

namespace kal {

class PaperSurface : public ForwardingSurface {
public:
    // window: the main window's outer size, what windowSize() reports;
    // scaleFactor: page twips per window twip (1 draws at full size).
    PaperSurface(Surface& page, TwipSize window, double scaleFactor = 1.0);

    double scaleFactor() const { return scale_; }
    // The colour a screen colour is printed in.
    static Colour onPaper(Colour c);

    TwipSize windowSize() const override { return window_; }
    double surfaceWidth() const override;

    void segment(double x1, double y1, double x2, double y2, Colour c) override;
    void polyline(const double* xs, const double* ys, int n, Colour c) override;
    // Drawn as their polylines, scaled like them.
    void lines(const double* xs, const double* ys, int n, Colour c) override
    {
        Surface::lines(xs, ys, n, c);
    }
    void rectangle(double x1, double y1, double x2, double y2, Colour c) override;
    void point(double x, double y, Colour c) override;
    void circle(double cx, double cy, double radius, Colour c) override;
    void setTextColour(Colour c) override { inner_.setTextColour(onPaper(c)); }
    void setCurrentPosition(double x, double y) override;
    void setFont(const QString& name, double size) override;
    void clear() override {}
    // Kept only to know which fills are the background (see polygon).
    void setBackgroundColour(Colour c) override { background_ = c; }
    void setDrawMode(DrawMode) override {}
    // A fill in the screen's background colour is the paper's white.
    void polygon(const double* xs, const double* ys, int n, Colour fill) override;
    // On paper, as a plain polygon.
    void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                          std::uint32_t) override
    {
        polygon(xs, ys, n, fill);
    }
    bool smoothsOutlines() const override { return false; }
    // Drawn as its operations, scaled like them.
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override
    {
        Surface::drawList(list, first, last);
    }

private:
    TwipSize window_;
    double scale_;
    Colour background_ = colours::Black;
};

} // namespace kal
