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
    bands_.reset(); // the lists handed in drawn first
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
    const Band dedans{-ClipMargin, -ClipMargin, pixels_.width() + ClipMargin,
                       pixels_.height() + ClipMargin};
    double t0, t1;
    if (!insidePart(dedans, a.x(), a.y(), b.x(), b.y(), t0, t1))
        return;
    const double dx = b.x() - a.x(), dy = b.y() - a.y();
    const QPointF c(a.x() + t0 * dx, a.y() + t0 * dy);
    const QPointF d(a.x() + t1 * dx, a.y() + t1 * dy);
    t.painter->drawLine(QLineF(c, d));
}

void PainterSurface::segment(double x1, double y1, double x2, double y2, Colour c)
{
    settle();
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
            auto* ligne = reinterpret_cast<QRgb*>(const_cast<uchar*>(image->constScanLine(int(y))));
            const auto u = static_cast<std::uint32_t>(c);
            ligne[int(x)] = qRgb(int(u & 0xff), int((u >> 8) & 0xff), int((u >> 16) & 0xff));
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
    settle();
    if (!painter_.isActive() || n < 2)
        return;
    polylineOn(mainPenTarget(), xs, ys, n, c);
}

void PainterSurface::drawRunOn(const PenTarget& t, const std::vector<QPointF>& run) const
{
    const int n = int(run.size());
    if (!t.image) {
        t.painter->drawPolyline(run.data(), n);
        return;
    }
    // On a band, the part of the run from its first segment that reaches
    // the band's rows (its pen and the antialiasing around it included) to
    // its last one, and one segment more on either side: the rasteriser
    // draws a segment by its ends, its neighbours (whether it starts or
    // ends the polyline: its caps, the shared pixel of a joint) and the
    // clip only, and what lies before and after is drawn on rows of other
    // bands, so the rows of the band get the pixels the whole run gives
    // them. A closed run (its ends joined) is drawn whole.
    if (run.front() == run.back()) {
        t.painter->drawPolyline(run.data(), n);
        return;
    }
    const double marge = std::max(1, lineWidth_) + 3;
    const double top = t.top - marge, bottom = t.bottom + marge;
    const auto reaches = [&](int i) {
        const double a = run[std::size_t(i)].y(), b = run[std::size_t(i) + 1].y();
        return !((a < top && b < top) || (a > bottom && b > bottom));
    };
    int first = 0, last = n - 2;
    while (first <= last && !reaches(first))
        ++first;
    if (first > last)
        return;
    while (!reaches(last))
        --last;
    first = std::max(0, first - 1);
    last = std::min(n - 2, last + 1);
    t.painter->drawPolyline(run.data() + first, last - first + 2);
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
    const double parCarre = tol > 0 ? 1 / tol : 0;
    // The kept point's square, [gx, gx + 1) x [gy, gy + 1) in sides of a
    // square: a point is in it when its coordinates fall between the
    // bounds, the same test as equal floors without taking them.
    double gx = 0, gy = 0, gx1 = 0, gy1 = 0;
    const auto garde = [&](const QPointF& p) {
        gx = floorFast(p.x() * parCarre);
        gy = floorFast(p.y() * parCarre);
        gx1 = gx + 1;
        gy1 = gy + 1;
    };
    const auto dansGarde = [&](const QPointF& p) {
        const double vx = p.x() * parCarre, vy = p.y() * parCarre;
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
                drawRunOn(t, run_);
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
                if (tol > 0 && dansGarde(q)) {
                    pending = true;
                    last = q;
                } else {
                    run_.push_back(q);
                    if (tol > 0)
                        garde(q);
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
                garde(q);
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
void drawStraight(QImage& image, QPointF a, QPointF b, QRgb couleur)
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
    const qsizetype pas = image.bytesPerLine();
    const auto pose = [&](int x, int y) {
        if (unsigned(x) < unsigned(iw) && unsigned(y) < unsigned(ih))
            reinterpret_cast<QRgb*>(bits + pas * y)[x] = couleur;
    };
    int x = x0, y = y0;
    if (ax >= ay) {
        int e = 2 * ay - ax;
        for (int i = 0; i <= ax; ++i) {
            pose(x, y);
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
            pose(x, y);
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
    settle();
    if (!painter_.isActive())
        return;
    QImage* image = !antialias_ && style_ == LineStyle::Solid && lineWidth_ <= 1 ? directImage()
                                                                                : nullptr;
    if (!image)
        return Surface::lines(xs, ys, n, c);
    const auto u = static_cast<std::uint32_t>(c);
    const QRgb couleur = qRgb(int(u & 0xff), int((u >> 8) & 0xff), int((u >> 16) & 0xff));
    for (int k = 0; k + 1 < n; k += 2) {
        const QPointF a = toDevice(xs[k], ys[k]), b = toDevice(xs[k + 1], ys[k + 1]);
        // Far ends are clipped there; NaN and infinite ones draw nothing.
        if (std::isfinite(a.x()) && std::isfinite(a.y()) && std::isfinite(b.x())
            && std::isfinite(b.y()))
            drawStraight(*image, a, b, couleur);
    }
}

void PainterSurface::rectangle(double x1, double y1, double x2, double y2, Colour c)
{
    settle();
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
    settle();
    if (!painter_.isActive())
        return;
    dot(toDevice(x, y), c);
}

void PainterSurface::circle(double cx, double cy, double radius, Colour c)
{
    settle();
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
    settle();
    if (s == style_)
        return;
    style_ = s;
    applyLineState();
}

void PainterSurface::setLineWidth(int pixels)
{
    settle();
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
    settle();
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

QRectF PainterSurface::textBounds(const QString& text) const
{
    const QFontMetricsF m(font_, device_);
    const double margin = m.height();
    return QRectF(curX_ * sx_, curY_ * sy_, m.horizontalAdvance(text), m.height())
        .adjusted(-margin, -margin, margin, margin);
}

void PainterSurface::setFont(const QString& name, double size)
{
    settle();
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
    settle();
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
    settle();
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
    settle();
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
    settle();
    antialias_ = on;
    // In the invert mode lines stay aliased; the setting applies when it ends.
    if (painter_.isActive() && !(raster_ && mode_ == DrawMode::Invert))
        painter_.setRenderHint(QPainter::Antialiasing, on);
}

void PainterSurface::endPage()
{
    settle();
    if (endPage_ && painter_.isActive())
        endPage_();
}

void PainterSurface::flush()
{
    settle();
}

void PainterSurface::polygon(const double* xs, const double* ys, int n, Colour fill)
{
    fillPolygon(xs, ys, n, fill, ~std::uint32_t(0));
}

// (Settled in fillPolygon: a surface has tens of thousands of faces, and
// the call passes on here without saving anything.)
void PainterSurface::polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                                      std::uint32_t outline)
{
    fillPolygon(xs, ys, n, fill, outline);
}

void PainterSurface::fillPolygon(const double* xs, const double* ys, int n, Colour fill,
                                 std::uint32_t outline)
{
    settle();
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
        const QRgb couleur = qRgb(int(u & 0xff), int((u >> 8) & 0xff), int((u >> 16) & 0xff));
        if (antialias_)
            fillFaceSmooth(*image, run_.data(), n, couleur, outline);
        else
            fillFace(*image, run_.data(), n, couleur);
        run_.clear();
        return;
    }
    QPen bord(toQColor(fill));
    bord.setWidth(1);
    painter_.setBrush(toQColor(fill));
    const bool lisse = painter_.testRenderHint(QPainter::Antialiasing);
    const bool tous = n >= 32 || (outline | ~((std::uint32_t(1) << n) - 1)) == ~std::uint32_t(0);
    if (antialias_ && raster_ && tous) {
        // Antialiased on pixels: the face and a smoothed outline of a pixel
        // in its colour, half of it beyond the face, over what lies behind;
        // then its whole pixels, so that nothing behind shows through it.
        painter_.setPen(bord);
        painter_.setRenderHint(QPainter::Antialiasing, true);
        painter_.drawPolygon(run_.data(), int(run_.size()));
        painter_.setPen(Qt::NoPen);
    } else if (antialias_ && raster_) {
        // The sides of the outline alone smoothed so, then the face.
        painter_.setPen(bord);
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
        painter_.setPen(bord);
    }
    painter_.setRenderHint(QPainter::Antialiasing, false);
    painter_.drawPolygon(run_.data(), int(run_.size()));
    painter_.setRenderHint(QPainter::Antialiasing, lisse);
    painter_.setBrush(Qt::NoBrush);
    painter_.setPen(pen_);
    penColour_ = fill;
    penValid_ = false;
    run_.clear();
}

// ---------------------------------------------------------------------------
// Lists drawn on several threads. Each helper thread has a painter on an
// image of its own over the device's pixels; the image is cut into bands of
// rows, four times as many as helpers. A list handed in is copied into a
// turn of a short queue and the calling thread goes on at once. Each band
// draws the turns in the order they came, clipped to its rows, and one
// thread at a time: a helper takes a band that has turns left to draw,
// draws them all, and lets it go. Every pixel is so drawn in order, as on
// one thread, and a helper held up (by a busy machine) holds up its band
// alone. The calling thread waits for the turns to be drawn before anything
// else touches the pixels or the state the helpers draw with (settle()),
// and for a place in the queue when it is full.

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

// Turns handed in and not yet drawn in every band, at most.
constexpr std::uint64_t TurnsQueued = 8;

// Bands a helper: enough for a helper to find another while one is taken.
constexpr int BandsPerHelper = 4;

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
    struct Band {
        std::atomic<std::uint64_t> drawn{0}; // turns drawn in it
        std::atomic<bool> taken{false};      // a helper is drawing it
    };

    PainterSurface& surface;
    QImage& device;
    const uchar* bits;
    const int count; // helpers asked for
    std::vector<std::unique_ptr<Lane>> lanes;

    // The queue: turn t lives in lists[t % TurnsQueued]. The calling thread
    // writes a turn's list, then moves `queued` on; it writes that list
    // again only once every band has drawn it.
    DrawingList lists[TurnsQueued];
    std::atomic<std::uint64_t> queued{0};
    // Cut by the helpers that came (the system may give fewer threads than
    // asked), before the first turn.
    int helpers = 0;
    int bandCount = 0, bandHeight = 0;
    std::unique_ptr<Band[]> bands;

    std::atomic<bool> ending{false};
    std::mutex m;
    std::condition_variable wake, done;
    int sleeping = 0;                     // helpers waiting on wake, under m
    std::atomic<bool> callerSleeps{false}; // the calling thread waits on done
    Watcher callerWatch;                  // the calling thread's

    // The helpers' lives: the turns until the end; their failures (out of
    // memory for a run) only cost their bands that turn's lines. The
    // painters end on the threads that began them.
    const WorkerTeam::Job job = [this](int k) { help(k); };
    // Last: its threads use the rest.
    WorkerTeam team;

    Bands(PainterSurface& s, QImage& image, int threads)
        : surface(s), device(image), bits(image.constBits()), count(threads),
          lanes(makeLanes(threads, image)), team(threads, job)
    {
        helpers = team.helpers();
        bandCount = BandsPerHelper * std::max(helpers, 1);
        bandHeight = (image.height() + bandCount - 1) / bandCount;
        bands = std::make_unique<Band[]>(std::size_t(bandCount));
    }

    ~Bands()
    {
        settle();
        {
            std::lock_guard<std::mutex> l(m);
            ending.store(true, std::memory_order_release);
        }
        wake.notify_all();
        team.wait();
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

    // The thread's painter, begun on the thread that draws with it, in the
    // surface's state (which does not change while turns are queued).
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

    // Band b of a turn's list drawn with the painter of f.
    void drawBand(Lane& f, int b, const DrawingList& list)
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
        const double marge = std::max(1, surface.lineWidth_) + 3;
        const double haut = (f.penTarget.top - 0.5 - marge) / surface.sy_;
        const double bas = (f.penTarget.bottom - 0.5 + marge) / surface.sy_;
        for (std::size_t i = 0, n = list.size(); i < n; ++i) {
            const DrawingList::Operation op = list.operation(i);
            if (op.ymax < haut || op.ymin > bas)
                continue;
            if (op.count == 1)
                surface.dotOn(f.penTarget, surface.toDevice(op.xs[0], op.ys[0]), op.colour);
            else
                surface.polylineOn(f.penTarget, op.xs, op.ys, op.count, op.colour);
        }
    }

    // Turns drawn in every band.
    std::uint64_t drawnByAll() const
    {
        std::uint64_t least = queued.load(std::memory_order_relaxed);
        for (int b = 0; b < bandCount; ++b)
            least = std::min(least, bands[std::size_t(b)].drawn.load(std::memory_order_acquire));
        return least;
    }

    // Waits until every band has drawn the first `turns` turns: watched for
    // a moment, then asleep until a helper's word.
    void waitFor(std::uint64_t turns)
    {
        const auto ready = [&] { return drawnByAll() >= turns; };
        if (callerWatch(ready))
            return;
        std::unique_lock<std::mutex> l(m);
        callerSleeps.store(true);
        done.wait(l, ready);
        callerSleeps.store(false);
    }

    // Every turn handed in is drawn.
    void settle()
    {
        const std::uint64_t q = queued.load(std::memory_order_relaxed);
        if (q > 0)
            waitFor(q);
    }

    // Draws the turns band b has left, if no other helper is at it: false
    // when there was nothing to take.
    bool drawTurns(Lane& f, int b)
    {
        Band& band = bands[std::size_t(b)];
        if (band.drawn.load(std::memory_order_acquire) >= queued.load(std::memory_order_acquire)
            || band.taken.exchange(true, std::memory_order_acquire))
            return false;
        std::uint64_t t = band.drawn.load(std::memory_order_relaxed);
        while (t < queued.load(std::memory_order_acquire)) {
            try {
                drawBand(f, b, lists[t % TurnsQueued]);
            } catch (...) {
            }
            band.drawn.store(++t);
            // (Both orders total: either the caller sees this turn drawn,
            // or this sees it asleep.)
            if (callerSleeps.load()) {
                std::lock_guard<std::mutex> l(m);
                done.notify_one();
            }
        }
        band.taken.store(false, std::memory_order_release);
        return true;
    }

    void help(int k)
    {
        Lane& f = *lanes[std::size_t(k - 1)];
        Watcher watch;
        // Each helper looks at the bands from a place of its own.
        const int start = (k - 1) * BandsPerHelper;
        // The bands are known once the first turn is queued.
        std::uint64_t seen = 0;
        for (;;) {
            // Until a turn comes after those seen (or the end).
            const auto news = [&] {
                return queued.load(std::memory_order_acquire) != seen
                       || ending.load(std::memory_order_acquire);
            };
            if (!watch(news)) {
                std::unique_lock<std::mutex> l(m);
                ++sleeping;
                wake.wait(l, news);
                --sleeping;
            }
            if (queued.load(std::memory_order_acquire) == seen)
                break; // the end: every turn was drawn before it
            // The bands with turns left, until none is left but those
            // other helpers draw.
            for (bool drew = true; drew;) {
                seen = queued.load(std::memory_order_acquire);
                drew = false;
                for (int i = 0; i < bandCount; ++i)
                    drew |= drawTurns(f, (start + i) % bandCount);
            }
        }
        if (f.painter.isActive())
            f.painter.end();
    }

    // Operations a..e - 1 of l handed to the helpers; drawn later.
    void trace(const DrawingList& l, std::size_t a, std::size_t e)
    {
        const std::uint64_t q = queued.load(std::memory_order_relaxed);
        if (q >= TurnsQueued)
            waitFor(q - TurnsQueued + 1);
        DrawingList& turn = lists[q % TurnsQueued];
        turn.clearList();
        turn.append(l, a, e);
        bool wakeThem = false;
        {
            std::lock_guard<std::mutex> lock(m);
            queued.store(q + 1, std::memory_order_release);
            wakeThem = sleeping > 0;
        }
        if (wakeThem)
            wake.notify_all();
    }
};

void PainterSurface::settleBands()
{
    bands_->settle();
}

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
        settle();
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
        settle();
        bands_ = std::make_unique<Bands>(*this, *image, threads);
        if (bands_->helpers == 0) {
            // No thread to draw on: drawn here.
            bands_.reset();
            list.replay(*this, first, last);
            return;
        }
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
