#pragma once
// The drawing surface on QPainter, for every device: the off-screen image
// behind the main window and PNG export (QImage), SVG (QSvgGenerator), PDF
// (QPdfWriter) and paper (QPrinter).
//
// Twips map to device pixels by the device's resolution (1440 twips per
// inch; 15 twips per pixel at 96 dpi). The mapping is done here in floating
// point, so fractional twips stay exact; twip (0, 0) falls on the centre of
// the first pixel, so that lines drawn on whole pixels stay sharp with
// antialiasing on. Lines are antialiased.

#include "plot/surface.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPen>
#include <QPointF>
#include <QSize>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QPaintDevice;

namespace kal {

QColor toQColor(Colour c);

// std::floor by a conversion to an integer where the value fits, several
// times cheaper than the library call on the baseline instruction set: the
// same value, the sign of zero aside (NaN and infinities as std::floor).
double floorFast(double t);

class PainterSurface : public Surface {
public:
    // The default merging distance of polyline points on images, in pixels.
    static constexpr double DefaultDecimation = 0.5;

    // Begins painting on device, which must outlive the surface (or finish()).
    explicit PainterSurface(QPaintDevice* device);
    ~PainterSurface() override;

    PainterSurface(const PainterSurface&) = delete;
    PainterSurface& operator=(const PainterSurface&) = delete;

    bool isActive() const;
    // Ends painting; further operations are ignored.
    void finish();

    // The main window's outer size returned by windowSize(); by default the
    // size of the device.
    void setWindowSize(TwipSize s) { window_ = s; }
    // What endPage() does (QPdfWriter::newPage, QPrinter::newPage).
    void setEndPageHandler(std::function<void()> f) { endPage_ = std::move(f); }

    // Device size in pixels and the resolution used for the mapping.
    QSize pixelSize() const { return pixels_; }
    double dpiX() const { return dpiX_; }
    double dpiY() const { return dpiY_; }
    // Twips to device pixel coordinates.
    QPointF toDevice(double x, double y) const { return {x * sx_ + 0.5, y * sy_ + 0.5}; }
    // (Once the lists handed in are drawn: see drawList.)
    QPainter& painter()
    {
        settle();
        return painter_;
    }
    // Whether lines and circles are antialiased (on by default). Off, they
    // are drawn several times faster, for pictures that are replaced a
    // moment later (the steps of a rotation).
    void setAntialiasing(bool on);
    bool antialiasing() const { return antialias_; }
    // On an image, the points of a polyline that fall in the same square of
    // this side (in pixels, squares fixed on the image) as the last point
    // kept are merged into it; 0 keeps every point. Other devices keep every
    // point.
    void setDecimation(double pixels)
    {
        settle();
        decimation_ = pixels;
    }
    double decimation() const { return decimation_; }
    // Threads a large list is drawn on (drawList), the calling one included:
    // 0 (the default) chooses by the cores this process may run on.
    void setListThreads(int threads) { listThreads_ = threads; }

    TwipSize windowSize() const override { return window_; }
    double surfaceWidth() const override;

    void segment(double x1, double y1, double x2, double y2, Colour c) override;
    void polyline(const double* xs, const double* ys, int n, Colour c) override;
    // Without antialiasing, on a 32-bit image in copy mode, solid lines of
    // one pixel without clip or transform: set straight into its pixels (a
    // shaded surface has tens of thousands of short edges). Otherwise as
    // the joined polylines.
    void lines(const double* xs, const double* ys, int n, Colour c) override;
    void rectangle(double x1, double y1, double x2, double y2, Colour c) override;
    void point(double x, double y, Colour c) override;
    void circle(double cx, double cy, double radius, Colour c) override;
    void setLineStyle(LineStyle s) override;
    void setLineWidth(int pixels) override;
    void setTextColour(Colour c) override;
    // The next text's top-left corner. Writing text leaves it where it is.
    void setCurrentPosition(double x, double y) override;
    void writeText(const QString& text) override;
    // The device pixels that writing text now would touch at most (its box
    // from the current position, widened by the height of a line for the
    // overhang of italics and the underline).
    QRectF textBounds(const QString& text) const;
    // "ARIAL", "MS SANS SERIF", "TIMES NEW ROMAN", "COURIER NEW" or any
    // installed family; size in points.
    void setFont(const QString& name, double size) override;
    void setFontStyle(bool bold, bool italic, bool underline) override;
    void clear() override;
    void setBackgroundColour(Colour c) override;
    // Invert (each pixel's complement, so drawing twice restores it) on
    // raster devices; copy elsewhere.
    void setDrawMode(DrawMode m) override;
    void endPage() override;
    void flush() override;
    // One layer: the axes are drawn in place, in order.
    void beginAxes() override {}
    void endAxes() override {}
    void polygon(const double* xs, const double* ys, int n, Colour fill) override;
    // Antialiased, smoothed along the sides of the outline only.
    void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                          std::uint32_t outline) override;
    // Antialiased on pixels (a page or a file keeps its polygons whole).
    bool smoothsOutlines() const override { return antialias_ && raster_; }
    // A large list on an image in copy mode with solid lines is drawn on
    // several threads at once, each with a painter of its own clipped to
    // its bands of rows of the same pixels: the rasteriser sets inside a
    // clip exactly the pixels it sets there without one, so the picture is
    // the one drawn in order on one thread. The list is copied and drawn
    // while the calling thread goes on; every other operation, flush() and
    // finish() first wait until it is drawn.
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override;

private:
    // What one thread draws lines with: its painter, pen and run of points,
    // and for a thread drawing a band of the image, the band's rows.
    struct PenTarget {
        QPainter* painter = nullptr;
        QPen* pen = nullptr;
        Colour* penColour = nullptr;
        bool* penValid = nullptr;
        std::vector<QPointF>* run = nullptr;
        QImage* image = nullptr; // the image of the band, or null
        int top = 0, bottom = 0;
        bool owns(int y) const { return !image || (y >= top && y < bottom); }
    };
    struct Bands;
    // Waits until the lists handed to the bands are drawn (a test of a
    // pointer for every operation when there are none).
    void settle()
    {
        if (bands_)
            settleBands();
    }
    void settleBands();
    PenTarget mainPenTarget() { return {&painter_, &pen_, &penColour_, &penValid_, &run_}; }
    void usePen(Colour c);
    static void usePenOn(const PenTarget& t, Colour c);
    void applyLineState();
    bool safe(const QPointF& p) const;
    void clippedLine(QPointF a, QPointF b);
    void clippedLineOn(const PenTarget& t, QPointF a, QPointF b) const;
    void dot(const QPointF& p, Colour c);
    void dotOn(const PenTarget& t, const QPointF& p, Colour c) const;
    void polylineOn(const PenTarget& t, const double* xs, const double* ys, int n, Colour c) const;
    // A run of device points drawn as one polyline with t's painter.
    void drawRunOn(const PenTarget& t, const std::vector<QPointF>& run) const;
    // The image whose pixels may be set directly, or null.
    QImage* directImage() const;

    QPaintDevice* device_;
    QPainter painter_;
    bool raster_ = false;
    QSize pixels_;
    double dpiX_ = 96, dpiY_ = 96;
    double sx_ = 1.0 / 15, sy_ = 1.0 / 15;
    TwipSize window_;

    QPen pen_;
    Colour penColour_ = 0;
    bool penValid_ = false;
    LineStyle style_ = LineStyle::Solid;
    int lineWidth_ = 1;
    DrawMode mode_ = DrawMode::Copy;
    bool antialias_ = true;
    // A polygon, smoothed (when antialiased) along the sides of outline.
    void fillPolygon(const double* xs, const double* ys, int n, Colour fill, std::uint32_t outline);

    Colour textColour_ = 0;
    Colour background_ = 0;
    double curX_ = 0, curY_ = 0;
    QFont font_;
    QString fontName_; // as the engine named it
    int fontPixels_ = 11;
    double ascent_ = -1; // measured on the first text, negative until then

    std::vector<QPointF> run_;
    double decimation_ = DefaultDecimation;
    std::function<void()> endPage_;
    int lineVersion_ = 0; // changes with the pen's width and style
    int listThreads_ = 0;
    std::unique_ptr<Bands> bands_;
};

// Writes image to path in format ("PNG", ...) through a temporary file
// renamed over path once complete. False with a French reason otherwise.
bool saveImageAtomically(const QImage& image, const QString& path, const char* format,
                         QString* err = nullptr);

// A picture file being drawn: PNG, SVG or PDF of a given pixel size (PDF and
// SVG at 96 dpi). Nothing appears at the path before commit(); an export
// dropped without commit() leaves nothing behind.
class ExportFile {
public:
    enum class Format { Png, Svg, Pdf };
    // By the file name's suffix (.png, .svg, .pdf, any case).
    static std::optional<Format> formatOf(const QString& path);

    // Null with a French reason when the format is unknown or the file
    // cannot be created.
    static std::unique_ptr<ExportFile> open(const QString& path, QSize pixels,
                                            QString* err = nullptr);
    ~ExportFile();

    // The picture's surface: QPainter on an image for PNG, the streaming
    // vector surface for SVG and PDF.
    Surface& surface();
    // The main window's outer size the picture's surface reports.
    void setWindowSize(TwipSize s);
    Format format() const { return format_; }
    // Finishes the drawing and puts the file in place.
    bool commit(QString* err = nullptr);

private:
    ExportFile() = default;
    struct Impl;
    std::unique_ptr<Impl> d;
    std::unique_ptr<PainterSurface> surface_;
    Format format_ = Format::Png;
    QString path_;
};

} // namespace kal
