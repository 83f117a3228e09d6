#include "platform/paintersurface.h"
#include "platform/facefill.h"
#include "platform/pngwriter.h"
#include "platform/vectorsurface.h"

#include "definitions/safefile.h"
#include "plot/drawinglist.h"
#include "plot/figure.h"
#include "plot/pipeline.h"
#include "plot/workers.h"

#include <QBuffer>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QLineF>
#include <QPaintDevice>
#include <QRectF>
#include <QRegion>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace kal {

namespace {

// Points farther than this from the device (in pixels) are clipped here
// before they reach the painter, whose fixed-point rasteriser cannot take
// arbitrary coordinates (a value of Infini is 67 million pixels away).
constexpr double SafeLimit = 1.0e6;
constexpr double ClipMargin = 64;

Qt::PenStyle qtStyle(LineStyle s)
{
    switch (s) {
    case LineStyle::Dotted:
        return Qt::DotLine;
    case LineStyle::DashDotDot:
        return Qt::DashDotDotLine;
    case LineStyle::Solid:
        break;
    }
    return Qt::SolidLine;
}

QFont fontFor(const QString& name, double pixelSize)
{
    const QString key = name.trimmed().toUpper();
    QFont f;
    if (key == QLatin1String("ARIAL") || key.isEmpty()) {
        f.setFamily(QStringLiteral("Arial"));
        f.setStyleHint(QFont::SansSerif);
    } else if (key == QLatin1String("MS SANS SERIF") || key == QLatin1String("SANS SERIF")) {
        f.setFamily(QStringLiteral("Sans Serif"));
        f.setStyleHint(QFont::SansSerif);
    } else if (key == QLatin1String("TIMES NEW ROMAN") || key == QLatin1String("TIMES")) {
        f.setFamily(QStringLiteral("Times New Roman"));
        f.setStyleHint(QFont::Serif);
    } else if (key == QLatin1String("COURIER NEW") || key == QLatin1String("COURIER")) {
        f.setFamily(QStringLiteral("Courier New"));
        f.setStyleHint(QFont::TypeWriter);
    } else {
        f.setFamily(name.trimmed());
    }
    f.setPixelSize(std::max(1, int(std::lround(pixelSize))));
    return f;
}

} // namespace

QColor toQColor(Colour c)
{
    const auto u = static_cast<std::uint32_t>(c);
    return QColor(int(u & 0xff), int((u >> 8) & 0xff), int((u >> 16) & 0xff));
}

PainterSurface::PainterSurface(QPaintDevice* device) : device_(device)
{
    if (!device_)
        return;
    raster_ = device_->devType() == QInternal::Image;
    pixels_ = QSize(device_->width(), device_->height());
    dpiX_ = device_->logicalDpiX() > 0 ? device_->logicalDpiX() : 96;
    dpiY_ = device_->logicalDpiY() > 0 ? device_->logicalDpiY() : 96;
    sx_ = dpiX_ / 1440.0;
    sy_ = dpiY_ / 1440.0;
    window_ = {pixels_.width() / sx_, pixels_.height() / sy_};

    painter_.begin(device_);
    painter_.setRenderHint(QPainter::Antialiasing, true);
    painter_.setRenderHint(QPainter::TextAntialiasing, true);
    painter_.setBrush(Qt::NoBrush);
    pen_.setCapStyle(Qt::SquareCap);
    pen_.setJoinStyle(Qt::BevelJoin);
    pen_.setWidth(1);
    setFont(QStringLiteral("MS Sans Serif"), 8);
    run_.reserve(1024);
}

PainterSurface::~PainterSurface()
{
    finish();
}

bool PainterSurface::isActive() const
{
    return painter_.isActive();
}

void PainterSurface::finish()
{
    bands_.reset();
    if (painter_.isActive())
        painter_.end();
}

double PainterSurface::surfaceWidth() const
{
    return pixels_.width() / sx_;
}

void PainterSurface::applyLineState()
{
    pen_.setStyle(qtStyle(style_));
    pen_.setWidth(std::max(1, lineWidth_));
    penValid_ = false;
    ++lineVersion_;
}

void PainterSurface::usePen(Colour c)
{
    usePenOn(mainPenTarget(), c);
}

void PainterSurface::usePenOn(const PenTarget& t, Colour c)
{
    if (*t.penValid && c == *t.penColour)
        return;
    t.pen->setColor(toQColor(c));
    t.painter->setPen(*t.pen);
    *t.penColour = c;
    *t.penValid = true;
}

// Coordinates the rasteriser takes without overflow (false for NaN).
static inline bool withinSafeLimit(const QPointF& p)
{
    return std::abs(p.x()) < SafeLimit && std::abs(p.y()) < SafeLimit;
}

double floorFast(double t)
{
    if (std::abs(t) < 4.0e15) {
        const auto i = static_cast<long long>(t);
        return static_cast<double>(i - (t < static_cast<double>(i) ? 1 : 0));
    }
    return std::floor(t);
}

bool PainterSurface::safe(const QPointF& p) const
{
    return withinSafeLimit(p);
}

// The part of a-b inside the device (with a margin).
void PainterSurface::clippedLine(QPointF a, QPointF b)
{
    clippedLineOn(mainPenTarget(), a, b);
}

void PainterSurface::clippedLineOn(const PenTarget& t, QPointF a, QPointF b) const
{
    if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x())
        || !std::isfinite(b.y()))
        return;
    const Bande inside{-ClipMargin, -ClipMargin, pixels_.width() + ClipMargin,
                       pixels_.height() + ClipMargin};
    double t0, t1;
    if (!insidePart(inside, a.x(), a.y(), b.x(), b.y(), t0, t1))
        return;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const QPointF c(a.x() + t0 * dx, a.y() + t0 * dy);
    const QPointF d(a.x() + t1 * dx, a.y() + t1 * dy);
    t.painter->drawLine(QLineF(c, d));
}

void PainterSurface::segment(double x1, double y1, double x2, double y2, Colour c)
{
    if (!painter_.isActive())
        return;
    usePen(c);
    const QPointF a = toDevice(x1, y1), b = toDevice(x2, y2);
    if (a == b) {
        dot(a, c); // both ends included: a segment of no length is its pixel
        return;
    }
    if (safe(a) && safe(b))
        painter_.drawLine(QLineF(a, b));
    else
        clippedLine(a, b);
}

void PainterSurface::dot(const QPointF& p, Colour c)
{
    dotOn(mainPenTarget(), p, c);
}

void PainterSurface::dotOn(const PenTarget& t, const QPointF& p, Colour c) const
{
    if (!safe(p))
        return;
    const double x = std::floor(p.x()), y = std::floor(p.y());
    // On a 32-bit image painted in copy mode without clip, transform or
    // opacity, the pixel fillRect would set is set here: a cloud is a few
    // hundred thousand dots, and fillRect costs many times more.
    QImage* image = t.image ? t.image : directImage();
    if (image) {
        if (x >= 0 && y >= 0 && x < image->width() && y < image->height() && t.owns(int(y))) {
            auto* row = reinterpret_cast<QRgb*>(const_cast<uchar*>(image->constScanLine(int(y))));
            const auto u = static_cast<std::uint32_t>(c);
            row[int(x)] = qRgb(int(u & 0xff), int((u >> 8) & 0xff), int((u >> 16) & 0xff));
        }
        return;
    }
    t.painter->fillRect(QRectF(x, y, 1, 1), toQColor(c));
}

namespace {

// Which sides of the device, widened by ClipMargin, a point lies beyond.
int outcode(const QPointF& p, double w, double h)
{
    return (p.x() < -ClipMargin ? 1 : 0) | (p.x() > w + ClipMargin ? 2 : 0)
           | (p.y() < -ClipMargin ? 4 : 0) | (p.y() > h + ClipMargin ? 8 : 0);
}

} // namespace

void PainterSurface::polyline(const double* xs, const double* ys, int n, Colour c)
{
    if (!painter_.isActive() || n < 2)
        return;
    polylineOn(mainPenTarget(), xs, ys, n, c);
}

void PainterSurface::polylineOn(const PenTarget& t, const double* xs, const double* ys, int n,
                                Colour c) const
{
    usePenOn(t, c);
    std::vector<QPointF>& run_ = *t.run;
    run_.clear();
    bool moves = false; // whether the run goes anywhere from its first point
    // On an image, a point in the same square of decimation_ pixels (squares
    // fixed on the image) as the run's last kept point is left out, unless
    // it ends the run: a curve of a million samples is otherwise a million
    // sub-pixel segments for the rasteriser, for the same picture to within
    // faint shades. Fixed squares make the choice independent of where a run
    // was cut: after a cut the same points are kept again from the next
    // square on.
    // A run's first and last points are always kept: a polyline of two
    // points has nothing to merge.
    const double tol = raster_ && n > 2 ? decimation_ : 0;
    const double perCell = tol > 0 ? 1 / tol : 0;
    // The kept point's square, [gx, gx + 1) x [gy, gy + 1) in sides of a
    // square: a point is in it when its coordinates fall between the
    // bounds, the same test as equal floors without taking them.
    double gx = 0, gy = 0, gx1 = 0, gy1 = 0;
    const auto keepCell = [&](const QPointF& p) {
        gx = floorFast(p.x() * perCell);
        gy = floorFast(p.y() * perCell);
        gx1 = gx + 1;
        gy1 = gy + 1;
    };
    const auto inKeptCell = [&](const QPointF& p) {
        const double vx = p.x() * perCell, vy = p.y() * perCell;
        return vx >= gx && vx < gx1 && vy >= gy && vy < gy1;
    };
    bool pending = false; // the last point was left out
    QPointF last;
    const double w = pixels_.width(), h = pixels_.height();
    auto flushRun = [&] {
        if (pending)
            run_.push_back(last);
        pending = false;
        if (run_.size() >= 2) {
            if (moves)
                t.painter->drawPolyline(run_.data(), int(run_.size()));
            else
                dotOn(t, run_.front(), c);
        }
        run_.clear();
        moves = false;
    };
    QPointF prev;
    bool prevOk = false;
    int prevCode = 0;
    for (int i = 0; i < n; ++i) {
        const QPointF q = toDevice(xs[i], ys[i]);
        const bool ok = withinSafeLimit(q); // false for NaN as well
        const int code = ok && raster_ ? outcode(q, w, h) : 0;
        if (i > 0) {
            if (ok && prevOk && (prevCode & code) != 0) {
                // Wholly beyond one side of the image: the run ends off the
                // image (its cap with it) and starts again from q.
                flushRun();
            } else if (ok && prevOk) {
                moves = moves || q != prev;
                if (tol > 0 && inKeptCell(q)) {
                    pending = true;
                    last = q;
                } else {
                    run_.push_back(q);
                    if (tol > 0)
                        keepCell(q);
                    pending = false;
                }
            } else {
                flushRun();
                clippedLineOn(t, prev, q);
            }
        }
        if (ok && run_.empty()) {
            run_.push_back(q);
            if (tol > 0)
                keepCell(q);
        }
        prev = q;
        prevOk = ok;
        prevCode = code;
    }
    flushRun();
}

QImage* PainterSurface::directImage() const
{
    auto* image = raster_ ? static_cast<QImage*>(device_) : nullptr;
    if (image && mode_ == DrawMode::Copy && !painter_.hasClipping()
        && painter_.worldTransform().isIdentity() && painter_.opacity() == 1
        && image->devicePixelRatio() == 1
        && (image->format() == QImage::Format_RGB32
            || image->format() == QImage::Format_ARGB32_Premultiplied
            || image->format() == QImage::Format_ARGB32))
        return image;
    return nullptr;
}

namespace {

// The pixels of the line from a to b (device pixels, the pixel of a point
// is the one it falls in), both ends included, that lie on image.
void drawStraight(QImage& image, QPointF a, QPointF b, QRgb colour)
{
    const double w = image.width(), h = image.height();
    // Clipped first to the image widened by a pixel.
    double t0, t1;
    if (!insidePart({-1, -1, w + 1, h + 1}, a.x(), a.y(), b.x(), b.y(), t0, t1))
        return;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    // Kept within the widened image even where rounding of far ends errs.
    const auto px = [&](double t) { return int(std::floor(std::clamp(a.x() + t * dx, -2.0, w + 2))); };
    const auto py = [&](double t) { return int(std::floor(std::clamp(a.y() + t * dy, -2.0, h + 2))); };
    const int x0 = px(t0), y0 = py(t0), x1 = px(t1), y1 = py(t1);
    const int ax = std::abs(x1 - x0), ay = std::abs(y1 - y0);
    const int sx = x1 > x0 ? 1 : -1, sy = y1 > y0 ? 1 : -1;
    const int iw = image.width(), ih = image.height();
    uchar* bits = const_cast<uchar*>(image.constBits());
    const qsizetype stride = image.bytesPerLine();
    const auto put = [&](int x, int y) {
        if (unsigned(x) < unsigned(iw) && unsigned(y) < unsigned(ih))
            reinterpret_cast<QRgb*>(bits + stride * y)[x] = colour;
    };
    int x = x0, y = y0;
    if (ax >= ay) {
        int e = 2 * ay - ax;
        for (int i = 0; i <= ax; ++i) {
            put(x, y);
            if (e > 0) {
                y += sy;
                e -= 2 * ax;
            }
            e += 2 * ay;
            x += sx;
        }
    } else {
        int e = 2 * ax - ay;
        for (int i = 0; i <= ay; ++i) {
            put(x, y);
            if (e > 0) {
                x += sx;
                e -= 2 * ay;
            }
            e += 2 * ax;
            y += sy;
        }
    }
}

} // namespace

void PainterSurface::lines(const double* xs, const double* ys, int n, Colour c)
{
    if (!painter_.isActive())
        return;
    QImage* image = !antialias_ && style_ == LineStyle::Solid && lineWidth_ <= 1 ? directImage()
                                                                                : nullptr;
    if (!image)
        return Surface::lines(xs, ys, n, c);
    const auto u = static_cast<std::uint32_t>(c);
    const QRgb colour = qRgb(int(u & 0xff), int((u >> 8) & 0xff), int((u >> 16) & 0xff));
    for (int k = 0; k + 1 < n; k += 2) {
        const QPointF a = toDevice(xs[k], ys[k]), b = toDevice(xs[k + 1], ys[k + 1]);
        // Far ends are clipped there; NaN and infinite ones draw nothing.
        if (std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.x())
            && std::isfinite(b.y()))
            drawStraight(*image, a, b, colour);
    }
}

void PainterSurface::rectangle(double x1, double y1, double x2, double y2, Colour c)
{
    if (!painter_.isActive())
        return;
    const QPointF a = toDevice(x1, y1), b = toDevice(x2, y2);
    if (!safe(a) || !safe(b)) {
        // Four sides, each clipped.
        segment(x1, y1, x2, y1, c);
        segment(x2, y1, x2, y2, c);
        segment(x2, y2, x1, y2, c);
        segment(x1, y2, x1, y1, c);
        return;
    }
    usePen(c);
    painter_.drawRect(QRectF(a, b).normalized());
}

void PainterSurface::point(double x, double y, Colour c)
{
    if (!painter_.isActive())
        return;
    dot(toDevice(x, y), c);
}

void PainterSurface::circle(double cx, double cy, double radius, Colour c)
{
    if (!painter_.isActive())
        return;
    const QPointF p = toDevice(cx, cy);
    const double rx = std::abs(radius) * sx_, ry = std::abs(radius) * sy_;
    if (!safe(p) || !(rx < SafeLimit) || !(ry < SafeLimit))
        return;
    usePen(c);
    painter_.drawEllipse(p, rx, ry);
}

void PainterSurface::setLineStyle(LineStyle s)
{
    if (s == style_)
        return;
    style_ = s;
    applyLineState();
}

void PainterSurface::setLineWidth(int pixels)
{
    if (pixels == lineWidth_)
        return;
    lineWidth_ = pixels;
    applyLineState();
}

void PainterSurface::setTextColour(Colour c)
{
    textColour_ = c;
}

void PainterSurface::setCurrentPosition(double x, double y)
{
    curX_ = x;
    curY_ = y;
}

void PainterSurface::writeText(const QString& text)
{
    if (!painter_.isActive() || text.isEmpty())
        return;
    const QPointF p(curX_ * sx_, curY_ * sy_);
    if (!safe(p))
        return;
    QPen textPen(toQColor(textColour_));
    painter_.setPen(textPen);
    penValid_ = false;
    // The font is measured on the first text only: a picture without any
    // text never loads the font database, the larger part of a start-up.
    if (ascent_ < 0)
        ascent_ = QFontMetricsF(font_, device_).ascent();
    painter_.drawText(QPointF(p.x(), p.y() + ascent_), text);
}

void PainterSurface::setFont(const QString& name, double size)
{
    if (!std::isfinite(size) || size <= 0)
        size = 8;
    size = std::min(size, 1000.0);
    fontName_ = name;
    fontPixels_ = std::max(1, int(std::lround(size * dpiY_ / 72.0)));
    if (isLabelFontName(name)) {
        font_ = labelFont(name, false, false, false);
        font_.setPixelSize(fontPixels_);
    } else {
        font_ = fontFor(name, size * dpiY_ / 72.0);
    }
    if (painter_.isActive())
        painter_.setFont(font_);
    ascent_ = -1;
}

void PainterSurface::setFontStyle(bool bold, bool italic, bool underline)
{
    // A font of the labels resolves with its style (the capitals of
    // "Algerian" are bold whatever the style).
    if (isLabelFontName(fontName_)) {
        font_ = labelFont(fontName_, bold, italic, underline);
        font_.setPixelSize(fontPixels_);
    } else {
        font_.setBold(bold);
        font_.setItalic(italic);
        font_.setUnderline(underline);
    }
    if (painter_.isActive())
        painter_.setFont(font_);
    ascent_ = -1;
}

void PainterSurface::clear()
{
    if (!painter_.isActive())
        return;
    const QPainter::CompositionMode m = painter_.compositionMode();
    painter_.setCompositionMode(QPainter::CompositionMode_Source);
    painter_.fillRect(QRect(QPoint(0, 0), pixels_), toQColor(background_));
    painter_.setCompositionMode(m);
}

void PainterSurface::setBackgroundColour(Colour c)
{
    background_ = c;
}

void PainterSurface::setDrawMode(DrawMode m)
{
    if (m == mode_ || !painter_.isActive())
        return;
    mode_ = m;
    if (!raster_)
        return;
    if (m == DrawMode::Invert) {
        // Exact complements only: partial coverage would not undo itself.
        painter_.setRenderHint(QPainter::Antialiasing, false);
        painter_.setCompositionMode(QPainter::RasterOp_NotDestination);
    } else {
        painter_.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter_.setRenderHint(QPainter::Antialiasing, antialias_);
    }
}

void PainterSurface::setAntialiasing(bool on)
{
    antialias_ = on;
    // In the invert mode lines stay aliased; the setting applies when it ends.
    if (painter_.isActive() && !(raster_ && mode_ == DrawMode::Invert))
        painter_.setRenderHint(QPainter::Antialiasing, on);
}

void PainterSurface::endPage()
{
    if (endPage_ && painter_.isActive())
        endPage_();
}

void PainterSurface::flush()
{
}

void PainterSurface::polygon(const double* xs, const double* ys, int n, Colour fill)
{
    fillPolygon(xs, ys, n, fill, ~std::uint32_t(0));
}

void PainterSurface::polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                                      std::uint32_t outline)
{
    fillPolygon(xs, ys, n, fill, outline);
}

void PainterSurface::fillPolygon(const double* xs, const double* ys, int n, Colour fill,
                                 std::uint32_t outline)
{
    if (!painter_.isActive() || n < 3)
        return;
    run_.clear();
    for (int i = 0; i < n; ++i) {
        const QPointF q = toDevice(xs[i], ys[i]);
        if (!safe(q))
            return; // so far off the device that nothing of it would show
        run_.push_back(q);
    }
    // An image of 32-bit pixels, painted without clip or transform: filled
    // here, pixel by pixel (a face of a surface is a few pixels, and a
    // picture has many thousands of them).
    if (QImage* image = directImage()) {
        const auto u = static_cast<std::uint32_t>(fill);
        const QRgb colour = qRgb(int(u & 0xff), int((u >> 8) & 0xff), int((u >> 16) & 0xff));
        if (antialias_)
            fillFaceSmooth(*image, run_.data(), n, colour, outline);
        else
            fillFace(*image, run_.data(), n, colour);
        run_.clear();
        return;
    }
    QPen outlinePen(toQColor(fill));
    outlinePen.setWidth(1);
    painter_.setBrush(toQColor(fill));
    const bool smooth = painter_.testRenderHint(QPainter::Antialiasing);
    const bool allSides = n >= 32 || (outline | ~((std::uint32_t(1) << n) - 1)) == ~std::uint32_t(0);
    if (antialias_ && raster_ && allSides) {
        // Antialiased on pixels: the face and a smoothed outline of a pixel
        // in its colour, half of it beyond the face, over what lies behind;
        // then its whole pixels, so that nothing behind shows through it.
        painter_.setPen(outlinePen);
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.drawPolygon(run_.data(), int(run_.size()));
        painter_.setPen(Qt::NoPen);
    } else if (antialias_ && raster_) {
        // The sides of the outline alone smoothed so, then the face.
        painter_.setPen(outlinePen);
        painter_.setRenderHint(QPainter::Antialiasing, true);
        for (int i = 0; i < n; ++i)
            if (outline >> i & 1u)
                painter_.drawLine(run_[std::size_t(i)], run_[std::size_t(i + 1 < n ? i + 1 : 0)]);
        painter_.setPen(Qt::NoPen);
    } else {
        // Elsewhere outlined in its own colour, a hairline of whole pixels
        // (a page or a vector file keeps its polygons: whoever draws them
        // smooths them): neighbours leave no seam, and a face covers what
        // lies behind it entirely.
        painter_.setPen(outlinePen);
    }
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.drawPolygon(run_.data(), int(run_.size()));
    painter_.setRenderHint(QPainter::Antialiasing, smooth);
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(pen_);
    penColour_ = fill;
    penValid_ = false;
    run_.clear();
}

// ---------------------------------------------------------------------------
// Lists drawn on several threads. Each thread has a painter on an image of
// its own over the device's pixels; the image is cut into bands of rows,
// twice as many as threads, which the threads take one after the other and
// draw the whole list into, clipped to the band. The calling thread draws
// bands too, with the helpers of a WorkerTeam.

namespace {

// Lists with fewer points are drawn at once on the calling thread.
constexpr std::size_t SharedListMinPoints = 128;

// Threads drawing bands: half the cores (the others evaluate the points
// the lists come from), at most 8; none below 4 cores.
int bandThreads()
{
    const unsigned cores = availableCores();
    return cores < 4 ? 1 : int(std::min(8u, cores / 2));
}

} // namespace

struct PainterSurface::Bands {
    struct Lane {
        QImage image;
        QPainter painter;
        QPen pen;
        Colour penColour = 0;
        bool penValid = false;
        bool antialias = true;
        int version = -1;
        std::vector<QPointF> run;
        PenTarget penTarget;
    };

    PainterSurface& surface;
    QImage& device;
    const uchar* bits;
    const int count;      // threads, the calling one included
    const int bandCount;     // bands of rows
    const int bandHeight;    // rows of a band
    std::vector<std::unique_ptr<Lane>> lanes;

    // The turn: written by the calling thread before it hands the bands
    // out, and left alone until every band is drawn.
    const DrawingList* list = nullptr;
    std::size_t first = 0, last = 0;
    // The turn's number (high half) and its next band to take (low half):
    // a band is taken by moving it on for the turn one knows, so that a
    // helper that comes late, once every band of its turn was taken, takes
    // nothing, whatever turn is on by then. A turn ends when its bands are
    // drawn, not when every helper came: a helper without a core of its own
    // (a loaded machine) holds nobody up.
    std::atomic<std::uint64_t> work{0};
    std::atomic<int> drawn{0};  // bands of the turn drawn
    std::uint32_t turn = 0;     // the calling thread's
    std::atomic<bool> ending{false};
    std::mutex m;
    std::condition_variable wake, done;
    int sleeping = 0;           // helpers waiting on wake, under m
    bool callerSleeps = false;  // the calling thread waits on done, under m
    Watcher callerWatch;        // the calling thread's

    // The helpers' lives: bands of every turn until the end; their failures
    // (out of memory for a run) only cost their bands the turn's lines. The
    // painters end on the threads that began them.
    const WorkerTeam::Job helpers = [this](int k) { help(k); };
    // Last: its threads use the rest.
    WorkerTeam team;

    Bands(PainterSurface& s, QImage& image, int threads)
        : surface(s), device(image), bits(image.constBits()), count(threads),
          bandCount(2 * threads), bandHeight((image.height() + bandCount - 1) / bandCount),
          lanes(makeLanes(threads, image)), team(threads - 1, helpers)
    {
    }

    ~Bands()
    {
        {
            std::lock_guard<std::mutex> l(m);
            ending.store(true, std::memory_order_release);
        }
        wake.notify_all();
        team.wait();
        Lane& f = *lanes[0];
        if (f.painter.isActive())
            f.painter.end();
    }

    static std::vector<std::unique_ptr<Lane>> makeLanes(int count, QImage& device)
    {
        std::vector<std::unique_ptr<Lane>> lanes;
        for (int k = 0; k < count; ++k) {
            auto f = std::make_unique<Lane>();
            f->run.reserve(1024);
            f->penTarget = {&f->painter, &f->pen, &f->penColour, &f->penValid, &f->run, &device};
            lanes.push_back(std::move(f));
        }
        return lanes;
    }

    // The thread's painter, begun on the thread that draws with it.
    void prepare(Lane& f)
    {
        if (!f.painter.isActive()) {
            f.image = QImage(const_cast<uchar*>(bits), device.width(), device.height(),
                             device.bytesPerLine(), device.format());
            f.painter.begin(&f.image);
            f.painter.setBrush(Qt::NoBrush);
            f.painter.setRenderHint(QPainter::Antialiasing, f.antialias);
        }
        if (f.antialias != surface.antialias_) {
            f.antialias = surface.antialias_;
            f.painter.setRenderHint(QPainter::Antialiasing, f.antialias);
        }
        if (f.version != surface.lineVersion_) {
            f.pen = surface.pen_;
            f.penValid = false;
            f.version = surface.lineVersion_;
        }
    }

    // Band b of the turn drawn with the painter of f.
    void drawBand(Lane& f, int b)
    {
        prepare(f);
        f.penTarget.top = b * bandHeight;
        f.penTarget.bottom = std::min(device.height(), f.penTarget.top + bandHeight);
        if (f.penTarget.top >= f.penTarget.bottom)
            return;
        f.painter.setClipRect(QRect(0, f.penTarget.top, device.width(), f.penTarget.bottom - f.penTarget.top));
        // What lies wholly above or below the band (its pen and the
        // antialiasing around it included) is left to the other bands;
        // bounds that are not numbers leave nothing out.
        const double margin = std::max(1, surface.lineWidth_) + 3;
        const double topY = (f.penTarget.top - 0.5 - margin) / surface.sy_;
        const double bottomY = (f.penTarget.bottom - 0.5 + margin) / surface.sy_;
        for (std::size_t i = first; i < last; ++i) {
            const DrawingList::Operation op = list->operation(i);
            if (op.ymax < topY || op.ymin > bottomY)
                continue;
            if (op.count == 1)
                surface.dotOn(f.penTarget, surface.toDevice(op.xs[0], op.ys[0]), op.colour);
            else
                surface.polylineOn(f.penTarget, op.xs, op.ys, op.count, op.colour);
        }
    }

    // Takes the next band of turn t: false once they are all taken (or
    // another turn is on).
    bool take(std::uint32_t t, int& b)
    {
        std::uint64_t v = work.load(std::memory_order_acquire);
        for (;;) {
            if (std::uint32_t(v >> 32) != t || int(v & 0xffffffffu) >= bandCount)
                return false;
            if (work.compare_exchange_weak(v, v + 1, std::memory_order_acq_rel,
                                              std::memory_order_acquire)) {
                b = int(v & 0xffffffffu);
                return true;
            }
        }
    }

    // One band more drawn; the last one of the turn wakes the calling
    // thread if it sleeps.
    void bandDrawn()
    {
        if (drawn.fetch_add(1, std::memory_order_acq_rel) + 1 == bandCount) {
            std::lock_guard<std::mutex> l(m);
            if (callerSleeps)
                done.notify_one();
        }
    }

    void help(int k)
    {
        Lane& f = *lanes[std::size_t(k)];
        std::uint32_t seen = 0;
        Watcher watch;
        const auto news = [&] {
            return std::uint32_t(work.load(std::memory_order_acquire) >> 32) != seen
                   || ending.load(std::memory_order_acquire);
        };
        for (;;) {
            if (!watch(news)) {
                std::unique_lock<std::mutex> l(m);
                ++sleeping;
                wake.wait(l, news);
                --sleeping;
            }
            if (ending.load(std::memory_order_acquire))
                break;
            seen = std::uint32_t(work.load(std::memory_order_acquire) >> 32);
            for (int b = 0; take(seen, b);) {
                try {
                    drawBand(f, b);
                } catch (...) {
                }
                bandDrawn();
            }
        }
        if (f.painter.isActive())
            f.painter.end();
    }

    void trace(const DrawingList& l, std::size_t a, std::size_t e)
    {
        list = &l;
        first = a;
        last = e;
        drawn.store(0, std::memory_order_relaxed);
        ++turn;
        work.store(std::uint64_t(turn) << 32, std::memory_order_release);
        bool wakeThem = false;
        {
            std::lock_guard<std::mutex> lock(m);
            wakeThem = sleeping > 0;
        }
        if (wakeThem)
            wake.notify_all();
        // The helpers read the list: the bands they took are waited for
        // even when this thread's part fails.
        std::exception_ptr error;
        try {
            for (int b = 0; take(turn, b);) {
                drawBand(*lanes[0], b);
                bandDrawn();
            }
        } catch (...) {
            error = std::current_exception();
            // The bands left are taken so that none is drawn any more.
            for (int b = 0; take(turn, b);)
                bandDrawn();
            bandDrawn(); // the band that failed
        }
        const auto allDrawn = [&] { return drawn.load(std::memory_order_acquire) == bandCount; };
        if (!callerWatch(allDrawn)) {
            std::unique_lock<std::mutex> lock(m);
            callerSleeps = true;
            done.wait(lock, allDrawn);
            callerSleeps = false;
        }
        if (error)
            std::rethrow_exception(error);
    }
};

void PainterSurface::drawList(const DrawingList& list, std::size_t first, std::size_t last)
{
    if (!painter_.isActive())
        return;
    QImage* image = style_ == LineStyle::Solid ? directImage() : nullptr;
    // Points in polylines: the drawing the bands share. Single points (the
    // dots of a cloud) cost no more to set here, in order, than every band
    // would spend only looking at them.
    std::size_t points = 0;
    for (std::size_t i = first; i < last && points < SharedListMinPoints; ++i) {
        const int n = list.operation(i).count;
        if (n > 1)
            points += std::size_t(n);
    }
    if (!image || points < SharedListMinPoints) {
        if (!image)
            return list.replay(*this, first, last);
        // The pixels of the dots set as dotOn sets them: a point of the
        // device (x, y) sets pixel (floor x, floor y) when that one is on the
        // image, which for x, y >= 0 is their integer part (and leaves out
        // what is not a number or beyond the safe limit, far off the image).
        const PenTarget t = mainPenTarget();
        uchar* const bits = const_cast<uchar*>(image->constBits());
        const qsizetype stride = image->bytesPerLine();
        const double w = image->width(), h = image->height();
        Colour colour = 0;
        QRgb pixel = 0;
        bool known = false;
        for (std::size_t i = first; i < last; ++i) {
            const DrawingList::Operation op = list.operation(i);
            if (op.count != 1) {
                polylineOn(t, op.xs, op.ys, op.count, op.colour);
                continue;
            }
            const QPointF p = toDevice(op.xs[0], op.ys[0]);
            if (!(p.x() >= 0 && p.x() < w && p.y() >= 0 && p.y() < h))
                continue;
            if (!known || op.colour != colour) {
                colour = op.colour;
                const auto u = static_cast<std::uint32_t>(colour);
                pixel = qRgb(int(u & 0xff), int((u >> 8) & 0xff), int((u >> 16) & 0xff));
                known = true;
            }
            reinterpret_cast<QRgb*>(bits + stride * qsizetype(p.y()))[int(p.x())] = pixel;
        }
        return;
    }
    const int threads = listThreads_ > 0 ? std::min(listThreads_, 64) : bandThreads();
    if (bands_ && (bands_->bits != image->constBits() || bands_->count != threads))
        bands_.reset();
    if (!bands_) {
        if (threads < 2) {
            list.replay(*this, first, last);
            return;
        }
        bands_ = std::make_unique<Bands>(*this, *image, threads);
    }
    bands_->trace(list, first, last);
}

// ---------------------------------------------------------------------------

namespace {

bool writeImage(AtomicWriter& file, const QImage& image, const char* format)
{
    if (qstrcmp(format, "PNG") == 0) {
        const QByteArray png = encodePng(image);
        return !png.isEmpty() && file.write(png) == png.size();
    }
    return image.save(&file, format);
}

} // namespace

bool saveImageAtomically(const QImage& image, const QString& path, const char* format,
                         QString* err)
{
    AtomicWriter file(path);
    if (!file.open(err))
        return false;
    if (!writeImage(file, image, format) && !file.failed()) {
        file.cancel();
        if (err)
            *err = QStringLiteral("Impossible d'écrire l'image %1").arg(path);
        return false;
    }
    return file.commit(err);
}

struct ExportFile::Impl {
    QImage image;
    std::unique_ptr<AtomicWriter> file;
    std::unique_ptr<VectorSurface> vector;
    bool done = false;
};

std::optional<ExportFile::Format> ExportFile::formatOf(const QString& path)
{
    const QString suffix = QFileInfo(path).suffix().toLower();
    if (suffix == QLatin1String("png"))
        return Format::Png;
    if (suffix == QLatin1String("svg"))
        return Format::Svg;
    if (suffix == QLatin1String("pdf"))
        return Format::Pdf;
    return std::nullopt;
}

std::unique_ptr<ExportFile> ExportFile::open(const QString& path, QSize pixels, QString* err)
{
    const auto fmt = formatOf(path);
    if (!fmt) {
        if (err)
            *err = QStringLiteral("Format de fichier inconnu : %1 (PNG, SVG ou PDF attendu)")
                       .arg(path);
        return nullptr;
    }
    if (pixels.width() < 1 || pixels.height() < 1 || pixels.width() > 20000
        || pixels.height() > 20000) {
        if (err)
            *err = QStringLiteral("Taille d'image impossible : %1x%2")
                       .arg(pixels.width())
                       .arg(pixels.height());
        return nullptr;
    }
    std::unique_ptr<ExportFile> e(new ExportFile);
    e->d = std::make_unique<Impl>();
    e->format_ = *fmt;
    e->path_ = path;
    Impl& d = *e->d;

    // Opened before anything is drawn, so that a path that cannot take the
    // picture (a directory, a FIFO, a device) is refused at once.
    d.file = std::make_unique<AtomicWriter>(path);
    if (!d.file->open(err))
        return nullptr;

    if (*fmt != Format::Png) {
        // Written to the file as it is drawn: the memory stays flat whatever
        // the number of points.
        d.vector = std::make_unique<VectorSurface>(
            d.file.get(), pixels,
            *fmt == Format::Svg ? VectorSurface::Format::Svg : VectorSurface::Format::Pdf);
        return e;
    }
    d.image = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    if (d.image.isNull()) {
        if (err)
            *err = QStringLiteral("Mémoire insuffisante pour une image de %1x%2")
                       .arg(pixels.width())
                       .arg(pixels.height());
        return nullptr;
    }
    d.image.setDotsPerMeterX(3780); // 96 dpi
    d.image.setDotsPerMeterY(3780);
    d.image.fill(Qt::black);
    e->surface_ = std::make_unique<PainterSurface>(&d.image);
    if (!e->surface_->isActive()) {
        if (err)
            *err = QStringLiteral("Impossible de dessiner dans le fichier %1").arg(path);
        e->surface_.reset();
        d.file->cancel();
        d.done = true;
        return nullptr;
    }
    return e;
}

void ExportFile::setWindowSize(TwipSize s)
{
    if (d->vector)
        d->vector->setWindowSize(s);
    else if (surface_)
        surface_->setWindowSize(s);
}

Surface& ExportFile::surface()
{
    if (d->vector)
        return *d->vector;
    return *surface_;
}

ExportFile::~ExportFile()
{
    if (surface_)
        surface_->finish();
    if (d)
        d->vector.reset(); // before its file
    if (d && !d->done && d->file)
        d->file->cancel();
}

bool ExportFile::commit(QString* err)
{
    if (!d || d->done) {
        if (err)
            *err = QStringLiteral("Fichier %1 déjà terminé").arg(path_);
        return false;
    }
    if (surface_)
        surface_->finish();
    if (d->vector)
        d->vector->finish();
    d->done = true;
    if (format_ == Format::Png && !writeImage(*d->file, d->image, "PNG") // alpha is not written
        && !d->file->failed()) {
        d->file->cancel();
        if (err)
            *err = QStringLiteral("Impossible d'écrire l'image %1").arg(path_);
        return false;
    }
    // Everything is in the file now; a write that failed on the way fails
    // the commit.
    return d->file->commit(err);
}

} // namespace kal
