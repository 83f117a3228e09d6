#include "mainwindow/drawingarea.h"

#include "mainwindow/gestures.h"

#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace kal {

DrawingArea::DrawingArea(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Dessin"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    image_ = QImage(QSize(64, 64), QImage::Format_RGB32);
    image_.fill(Qt::black);
    axes_ = QImage(image_.size(), QImage::Format_ARGB32_Premultiplied);
    axes_.fill(Qt::transparent);
    createSurface();
}

DrawingArea::~DrawingArea()
{
    batching_.reset();
    contrast_.reset();
    layers_.reset();
    axesPainter_.reset();
    painter_.reset();
}

void AxesLayerSurface::clear()
{
    if (!isActive())
        return;
    QPainter& p = painter();
    const QPainter::CompositionMode m = p.compositionMode();
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(QPoint(0, 0), pixelSize()), Qt::transparent);
    p.setCompositionMode(m);
}

QImage DrawingArea::picture() const
{
    QImage im = image_.copy();
    if (axesVisible()) {
        QPainter p(&im);
        p.drawImage(0, 0, axes_);
    }
    return im;
}

double DrawingArea::twipsPerPixelX() const
{
    const int dpi = logicalDpiX();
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
    return image_.width() < width() || image_.height() < height();
}

bool DrawingArea::fitImage()
{
    if (isBusy && isBusy())
        return false;
    for (BackingSurface* s : {static_cast<BackingSurface*>(painter_.get()),
                              static_cast<BackingSurface*>(axesPainter_.get())})
        if (s)
            s->setSurfaceWidth(std::max(1, width()) * twipsPerPixelX());
    if (!imageTooSmall())
        return true;
    batching_->flush();
    const QSize imageSize(std::max(image_.width(), width()), std::max(image_.height(), height()));
    QImage fresh(imageSize, QImage::Format_RGB32);
    fresh.fill(toQColor(background_));
    QImage axes(imageSize, QImage::Format_ARGB32_Premultiplied);
    axes.fill(Qt::transparent);
    painter_->finish();
    axesPainter_->finish();
    {
        QPainter p(&fresh);
        p.drawImage(0, 0, image_);
        QPainter q(&axes);
        q.setCompositionMode(QPainter::CompositionMode_Source);
        q.drawImage(0, 0, axes_);
    }
    Surface* previous = batching_.get();
    batching_.reset();
    contrast_.reset();
    layers_.reset();
    axesPainter_.reset();
    painter_.reset();
    image_ = fresh;
    axes_ = axes;
    createSurface();
    if (onNewSurface)
        onNewSurface(previous);
    update();
    return true;
}

void DrawingArea::present()
{
    batching_->flush();
    repaint();
}

void DrawingArea::paintEvent(QPaintEvent* e)
{
    batching_->flush();
    QPainter p(this);
    const QRect r = e->rect();
    p.drawImage(r.topLeft(), image_, r);
    if (axesVisible())
        p.drawImage(r.topLeft(), axes_, r);
    // Beyond the image (a window grown during a trace): background.
    const QRegion rest = QRegion(r).subtracted(QRegion(image_.rect()));
    for (const QRect& q : rest)
        p.fillRect(q, toQColor(background_));
    if (onPaintOverlay) {
        p.save();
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
    if (onResized)
        onResized();
}

MouseInput DrawingArea::mouseInput(QMouseEvent* e) const
{
    MouseInput ev;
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
    onWheel(ev, e->angleDelta().y());
    e->accept();
}

} // namespace kal
