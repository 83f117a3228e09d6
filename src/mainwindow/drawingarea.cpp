/*
 * Keeps the drawing in two off-screen images, opaque curves and transparent axes, and copies them
 * to the widget when it is painted. Drawing calls enter at batching_ and pass through contrast_
 * and layers_ to painter_ and axesPainter_, one for each image. The axes surface records the
 * rectangle it has touched, so that clearing and painting deal with that part only. paintEvent()
 * flushes the batch before copying; fitImage() replaces images and surfaces together when the
 * widget outgrows them. Mouse positions go out in twips through callbacks.
 */
#include "mainwindow/drawingarea.h"

#include "mainwindow/gestures.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>
#include <limits>

namespace kal {

DrawingArea::DrawingArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Dessin"));
    // With WA_OpaquePaintEvent Qt does not clear the background, so paintEvent() has to cover
    // every exposed pixel. WA_StaticContents limits the repaint after a growth to the newly
    // exposed part.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // A small first image, so that the surfaces exist before the first resize; fitImage() makes a
    // larger one when the widget needs it.
    image_ = QImage(imagePixels(QSize(64, 64)), QImage::Format_RGB32);
    image_.setDevicePixelRatio(devicePixelRatioF());
    image_.fill(Qt::black);
    axes_ = QImage(image_.size(), QImage::Format_ARGB32_Premultiplied);
    axes_.setDevicePixelRatio(image_.devicePixelRatio());
    axes_.fill(Qt::transparent);
    createSurface();
}

DrawingArea::~DrawingArea()
{
    // Outermost first: each surface is built on the next one, and the last two paint on images
    // that must still exist.
    batching_.reset();
    contrast_.reset();
    layers_.reset();
    axesPainter_.reset();
    painter_.reset();
}

void AxesLayerSurface::clear()
{
    if (!isActive() || drawn_.isEmpty())
        return;
    QPainter& p = painter();
    const QPainter::CompositionMode m = p.compositionMode();
    // Transparent paint in the usual blending mode would change nothing; Source writes it over the
    // old pixels. The former mode is put back for later drawing.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(drawn_, Qt::transparent);
    p.setCompositionMode(m);
    drawn_ = QRect();
}

void AxesLayerSurface::touch(const QRectF& r)
{
    // Kept within the image: a line towards a point far off stops at its edge.
    const double right = pixelSize().width(), bottom = pixelSize().height();
    const double x0 = std::max(0.0, r.left()), y0 = std::max(0.0, r.top());
    const double x1 = std::min(right, r.right()), y1 = std::min(bottom, r.bottom());
    if (!(x0 < x1 && y0 < y1))
        return;
    // toAlignedRect() rounds outwards, so 2.3 to 5.1 becomes 2 to 6 and no partly covered pixel is
    // missed.
    drawn_ |= QRectF(QPointF(x0, y0), QPointF(x1, y1)).toAlignedRect();
}

void AxesLayerSurface::touch(const double* xs, const double* ys, int n, double reach)
{
    constexpr double inf = std::numeric_limits<double>::infinity();
    double x0 = inf, y0 = inf, x1 = -inf, y1 = -inf;
    // (Points that are not numbers draw nothing: the comparisons leave them out.)
    for (int i = 0; i < n; ++i) {
        const QPointF p = toDevice(xs[i], ys[i]);
        if (p.x() < x0)
            x0 = p.x();
        if (p.x() > x1)
            x1 = p.x();
        if (p.y() < y0)
            y0 = p.y();
        if (p.y() > y1)
            y1 = p.y();
    }
    // Bounds that are still infinite, from n = 0 or from points that are all NaN, end here.
    if (!(x0 <= x1 && y0 <= y1))
        return;
    // The pen's width, its square caps and the antialiasing around it.
    const double pad = std::max(1, lineWidth_) + 3 + reach;
    // With a pen of 1 and no reach, pad is 4: device points (10, 10) and (50, 10) mark x from 6 to
    // 54 and y from 6 to 14.
    touch(QRectF(QPointF(x0 - pad, y0 - pad), QPointF(x1 + pad, y1 + pad)));
}

void AxesLayerSurface::segment(double x1, double y1, double x2, double y2, Colour c)
{
    const double xs[] = {x1, x2}, ys[] = {y1, y2};
    // Marked in drawn_ along with the drawing, as in the drawing methods below: an unmarked stroke
    // would be left out by paintEvent() and survive clear().
    touch(xs, ys, 2);
    BackingSurface::segment(x1, y1, x2, y2, c);
}

void AxesLayerSurface::polyline(const double* xs, const double* ys, int n, Colour c)
{
    touch(xs, ys, n);
    BackingSurface::polyline(xs, ys, n, c);
}

void AxesLayerSurface::lines(const double* xs, const double* ys, int n, Colour c)
{
    touch(xs, ys, n);
    BackingSurface::lines(xs, ys, n, c);
}

void AxesLayerSurface::rectangle(double x1, double y1, double x2, double y2, Colour c)
{
    const double xs[] = {x1, x2}, ys[] = {y1, y2};
    touch(xs, ys, 2);
    BackingSurface::rectangle(x1, y1, x2, y2, c);
}

void AxesLayerSurface::point(double x, double y, Colour c)
{
    touch(&x, &y, 1);
    BackingSurface::point(x, y, c);
}

void AxesLayerSurface::circle(double cx, double cy, double radius, Colour c)
{
    const double r = std::abs(radius);
    const double xs[] = {cx - r, cx + r}, ys[] = {cy - r, cy + r};
    touch(xs, ys, 2);
    BackingSurface::circle(cx, cy, radius, c);
}

void AxesLayerSurface::writeText(const QString& text)
{
    if (isActive() && !text.isEmpty())
        touch(textBounds(text));
    BackingSurface::writeText(text);
}

void AxesLayerSurface::setLineWidth(int pixels)
{
    // Kept here as well because touch() widens its box by it.
    lineWidth_ = pixels;
    BackingSurface::setLineWidth(pixels);
}

void AxesLayerSurface::polygon(const double* xs, const double* ys, int n, Colour fill)
{
    touch(xs, ys, n);
    BackingSurface::polygon(xs, ys, n, fill);
}

void AxesLayerSurface::polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                                        std::uint32_t outline)
{
    touch(xs, ys, n);
    BackingSurface::polygonInSurface(xs, ys, n, fill, outline);
}

void AxesLayerSurface::drawList(const DrawingList& list, std::size_t first, std::size_t last)
{
    for (std::size_t i = first; i < last; ++i) {
        const DrawingList::Operation op = list.operation(i);
        touch(op.xs, op.ys, op.count);
    }
    BackingSurface::drawList(list, first, last);
}

QImage DrawingArea::picture() const
{
    // A deep copy, so the axes blended in below do not get into the curves' image.
    QImage im = image_.copy();
    if (axesVisible()) {
        QPainter p(&im);
        drawLayer(p, axesPainter_ ? axesPainter_->drawn() : QRect(), axes_);
    }
    return im;
}

QSize DrawingArea::imagePixels(QSize size) const
{
    const double ratio = devicePixelRatioF();
    // Rounded up so the image does not fall short: 101 pixels at a ratio of 1.5 make 152, not 151.
    return {int(std::ceil(size.width() * ratio)), int(std::ceil(size.height() * ratio))};
}

void DrawingArea::drawLayer(QPainter& p, const QRect& r, const QImage& image) const
{
    const double ratio = image.devicePixelRatio();
    if (ratio == 1) {
        p.drawImage(r.topLeft(), image, r);
        return;
    }
    // The widget's rectangle r covers r scaled by the ratio on the image.
    const QSizeF size = image.deviceIndependentSize();
    const QRect part = r & QRect(0, 0, int(size.width()), int(size.height()));
    if (part.isEmpty())
        return;
    // At a ratio of 1.5, x = 10 and width = 20 on the widget are read from x = 15 and width = 30
    // on the image.
    p.drawImage(QRectF(part), image,
                QRectF(part.x() * ratio, part.y() * ratio, part.width() * ratio,
                       part.height() * ratio));
}

double DrawingArea::twipsPerPixelX() const
{
    const int dpi = logicalDpiX();
    // A twip is 1/1440 inch: 96 dpi gives 15 twips a pixel. 96 also stands in for a resolution of
    // 0 or less, which would spoil the division.
    return 1440.0 / (dpi > 0 ? dpi : 96);
}

double DrawingArea::twipsPerPixelY() const
{
    const int dpi = logicalDpiY();
    return 1440.0 / (dpi > 0 ? dpi : 96);
}

QPointF DrawingArea::toTwips(QPointF p) const
{
    return {p.x() * twipsPerPixelX(), p.y() * twipsPerPixelY()};
}

QPointF DrawingArea::toPixels(QPointF t) const
{
    return {t.x() / twipsPerPixelX(), t.y() / twipsPerPixelY()};
}

void DrawingArea::createSurface()
{
    batching_.reset();
    contrast_.reset();
    layers_.reset();
    axesPainter_.reset();
    painter_.reset();
    // The image's resolution is the screen's, so that twips map alike on
    // the image and on the widget.
    const double dpm = 1440.0 / twipsPerPixelX() / 0.0254;
    // At 96 dpi this is 96 / 0.0254 = 3779.5, rounded to 3780 dots per metre.
    image_.setDotsPerMeterX(int(std::lround(dpm)));
    image_.setDotsPerMeterY(int(std::lround(1440.0 / twipsPerPixelY() / 0.0254)));
    axes_.setDotsPerMeterX(image_.dotsPerMeterX());
    axes_.setDotsPerMeterY(image_.dotsPerMeterY());
    painter_ = std::make_unique<BackingSurface>(&image_);
    axesPainter_ = std::make_unique<AxesLayerSurface>(&axes_);
    for (BackingSurface* s : {static_cast<BackingSurface*>(painter_.get()),
                              static_cast<BackingSurface*>(axesPainter_.get())}) {
        s->setWindowSize(window_);
        s->setSurfaceWidth(std::max(1, width()) * twipsPerPixelX());
        s->setBackgroundColour(background_);
        s->setAntialiasing(antialias_);
    }
    layers_ = std::make_unique<TwoLayerSurface>(*painter_, *axesPainter_);
    contrast_ = std::make_unique<ContrastSurface>(*layers_, background_);
    batching_ = std::make_unique<BatchingSurface>(*contrast_);
}

void DrawingArea::setAntialiasing(bool on)
{
    if (on == antialias_)
        return;
    // What was gathered so far is drawn as it was meant to be.
    if (batching_)
        batching_->flush();
    antialias_ = on;
    for (BackingSurface* s : {static_cast<BackingSurface*>(painter_.get()),
                              static_cast<BackingSurface*>(axesPainter_.get())})
        if (s)
            s->setAntialiasing(on);
}

void DrawingArea::setWindowTwips(TwipSize s)
{
    window_ = s;
    if (painter_)
        painter_->setWindowSize(s);
    if (axesPainter_)
        axesPainter_->setWindowSize(s);
}

void DrawingArea::setBackground(Colour c)
{
    background_ = c;
    batching_->setBackgroundColour(c);
    batching_->clear();
    batching_->flush();
    update();
}

bool DrawingArea::imageTooSmall() const
{
    // (An image of another screen's ratio is made anew at this one's.)
    const QSizeF size = image_.deviceIndependentSize();
    // Only a lack of size counts, so shrinking the window keeps the larger image and what is on
    // it.
    return size.width() < width() || size.height() < height()
           || image_.devicePixelRatio() != devicePixelRatioF();
}

bool DrawingArea::fitImage()
{
    // While busy, images and surfaces stay as they are, since a running trace may be drawing
    // through them; false tells the caller nothing was fitted.
    if (isBusy && isBusy())
        return false;
    for (BackingSurface* s : {static_cast<BackingSurface*>(painter_.get()),
                              static_cast<BackingSurface*>(axesPainter_.get())})
        if (s)
            s->setSurfaceWidth(std::max(1, width()) * twipsPerPixelX());
    if (!imageTooSmall())
        return true;
    batching_->flush();
    const QSizeF had = image_.deviceIndependentSize();
    // Each dimension keeps the larger value: an image of 800 by 600 in a window of 640 by 700
    // becomes 800 by 700.
    const QSize pixels = imagePixels(QSize(std::max(int(had.width()), width()),
                                           std::max(int(had.height()), height())));
    QImage fresh(pixels, QImage::Format_RGB32);
    fresh.setDevicePixelRatio(devicePixelRatioF());
    fresh.fill(toQColor(background_));
    QImage axes(pixels, QImage::Format_ARGB32_Premultiplied);
    axes.setDevicePixelRatio(fresh.devicePixelRatio());
    axes.fill(Qt::transparent);
    // Read before axesPainter_ is destroyed and given to its successor below; without it the
    // copied axes would not be shown.
    const QRect axesDrawn = axesPainter_->drawn();
    painter_->finish();
    axesPainter_->finish();
    {
        QPainter p(&fresh);
        p.drawImage(0, 0, image_);
        QPainter q(&axes);
        q.setCompositionMode(QPainter::CompositionMode_Source);
        q.drawImage(0, 0, axes_);
    }
    // Only an address for onNewSurface() to compare with: the surface is gone by the time of that
    // call and must not be used through it.
    Surface* previous = batching_.get();
    batching_.reset();
    contrast_.reset();
    layers_.reset();
    axesPainter_.reset();
    painter_.reset();
    image_ = fresh;
    axes_ = axes;
    createSurface();
    axesPainter_->setDrawn(axesDrawn);
    if (onNewSurface)
        onNewSurface(previous);
    update();
    return true;
}

void DrawingArea::present()
{
    // repaint() paints at once where update() would wait for the event loop. The flush also counts
    // when the widget is hidden and nothing is painted.
    batching_->flush();
    repaint();
}

void DrawingArea::paintEvent(QPaintEvent* e)
{
    batching_->flush();
    QPainter p(this);
    // The curves, then the axes over them where they were drawn: every pixel
    // of the widget is set once from the curves, and the axes blended over
    // their own rectangle only.
    const QRect r = e->rect();
    drawLayer(p, r, image_);
    if (axesVisible()) {
        const QRect axes = r & axesPainter_->drawn();
        if (!axes.isEmpty())
            drawLayer(p, axes, axes_);
    }
    // Beyond the image (a window grown during a trace): background.
    const QSizeF size = image_.deviceIndependentSize();
    const QRegion rest =
        QRegion(r).subtracted(QRegion(0, 0, int(size.width()), int(size.height())));
    for (const QRect& q : rest)
        p.fillRect(q, toQColor(background_));
    if (onPaintOverlay) {
        p.save();
        // The overlay draws in twips: at 96 dpi a widget 800 pixels wide gets a logical width of
        // 12000.
        p.setWindow(0, 0, int(std::lround(width() * twipsPerPixelX())),
                    int(std::lround(height() * twipsPerPixelY())));
        p.setViewport(0, 0, width(), height());
        onPaintOverlay(p);
        p.restore();
    }
}

void DrawingArea::resizeEvent(QResizeEvent*)
{
    fitImage();
    // Called even when fitImage() declined because of a running trace.
    if (onResized)
        onResized();
}

MouseInput DrawingArea::mouseInput(QMouseEvent* e) const
{
    MouseInput ev;
    // In twips from the widget's corner, while globalPos stays in screen pixels.
    ev.pos = toTwips(e->position());
    ev.globalPos = e->globalPosition().toPoint();
    ev.button = e->button();
    ev.buttons = e->buttons();
    ev.modifiers = e->modifiers();
    return ev;
}

void DrawingArea::mousePressEvent(QMouseEvent* e)
{
    if (onPress)
        onPress(mouseInput(e));
}

void DrawingArea::mouseMoveEvent(QMouseEvent* e)
{
    if (onMove)
        onMove(mouseInput(e));
}

void DrawingArea::mouseReleaseEvent(QMouseEvent* e)
{
    if (onRelease)
        onRelease(mouseInput(e));
}

void DrawingArea::wheelEvent(QWheelEvent* e)
{
    if (!onWheel)
        return;
    MouseInput ev;
    ev.pos = toTwips(e->position());
    ev.globalPos = e->globalPosition().toPoint();
    ev.buttons = e->buttons();
    ev.modifiers = e->modifiers();
    // button keeps its default, as a wheel turn has none. Qt counts in eighths of a degree, so a
    // usual notch of 15 degrees gives 120; a purely sideways turn is passed as 0.
    onWheel(ev, e->angleDelta().y());
    e->accept();
}

} // namespace kal
