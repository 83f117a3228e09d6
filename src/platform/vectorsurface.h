#pragma once
// The drawing surface for SVG and PDF pictures, written to the file as it is
// drawn: whatever the number of points, the memory stays that of a few
// buffers. Polylines go out in pieces of bounded length, and points closer
// than a tenth of a pixel to the last one kept are merged, so a dense curve
// costs no more than what can be seen.
//
// Twips map to pixels at 96 dpi (15 twips per pixel) as on PainterSurface;
// a PDF page is the picture in points (a pixel is 0.75 point). The engine's
// own texts, in the system font, use the standard fonts (Helvetica in PDF);
// any other font (the labels') is resolved as on every device, with its
// bold, italic and underline: SVG names its families with fallbacks, PDF
// keeps the text as text in the fonts found, embedded as TrueType subsets
// with a map back to the characters (written at the end, so the memory is
// that of the glyphs used).

#include "plot/surface.h"

#include <QByteArray>
#include <QSize>

#include <memory>

class QIODevice;

namespace kal {

class VectorSurface : public Surface {
public:
    enum class Format { Svg, Pdf };

    // Writes the picture to out, which must stay open until finish().
    VectorSurface(QIODevice* out, QSize pixels, Format format);
    ~VectorSurface() override;

    VectorSurface(const VectorSurface&) = delete;
    VectorSurface& operator=(const VectorSurface&) = delete;

    // Writes the end of the file; later operations are ignored.
    void finish();

    // Points kept in one polyline element before the next one starts.
    static constexpr int ChunkPoints = 512;
    // Points closer than this (pixels) to the last point kept are merged.
    static constexpr double MergeDistance = 0.1;

    // The main window's outer size returned by windowSize(); by default the
    // size of the picture.
    void setWindowSize(TwipSize s);
    TwipSize windowSize() const override;
    double surfaceWidth() const override;

    void segment(double x1, double y1, double x2, double y2, Colour c) override;
    void polyline(const double* xs, const double* ys, int n, Colour c) override;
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
    void setFontStyle(bool bold, bool italic, bool underline) override;
    void clear() override;
    void setBackgroundColour(Colour c) override;
    // Copy only: a vector picture has no pixels to invert.
    void setDrawMode(DrawMode) override {}
    // A new page (PDF); nothing for SVG.
    void endPage() override;
    void flush() override;
    // One layer: the axes are written in place, in order.
    void beginAxes() override {}
    void endAxes() override {}
    // A <polygon> filled and outlined in one colour (SVG), a filled and
    // stroked path (PDF).
    void polygon(const double* xs, const double* ys, int n, Colour fill) override;
    // As a plain polygon: whoever shows the file smooths it.
    void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                          std::uint32_t) override
    {
        polygon(xs, ys, n, fill);
    }
    bool smoothsOutlines() const override { return false; }
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override
    {
        Surface::drawList(list, first, last);
    }

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace kal
