/*
 * Keeps a drawing in two images, an opaque picture and a transparent layer for the axes, and shows
 * them in a widget. Drawing enters at the batching surface and passes through the contrast and
 * two-layer surfaces to the painter of one of the images. These surfaces refer to each other and
 * to the images, so they are taken down from the outside in and rebuilt by creeSurface() when the
 * images are replaced. Painting first flushes the batch, then copies the images to the screen.
 * Mouse events are turned from pixels into twips and handed to callbacks.
 */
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
    // paintEvent() covers every pixel it is asked for, with the image or with the background
    // colour, so Qt need not erase first, which would flicker.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    // Moves are reported even with no button held; otherwise surDeplacement would hear only of
    // drags.
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    // A small starting size: ajusteImage() enlarges both images when the widget gets its real
    // size.
    image_ = QImage(QSize(64, 64), QImage::Format_RGB32);
    image_.fill(Qt::black);
    axes_ = QImage(image_.size(), QImage::Format_ARGB32_Premultiplied);
    axes_.fill(Qt::transparent);
    creeSurface();
}

// The surfaces go before the images they paint on, each before the one it was built over. A
// painter must not outlive its image.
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
    // Source mode replaces the pixels. In the usual mode, painting with a transparent colour would
    // change nothing and the old axes would stay.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(QRect(QPoint(0, 0), pixelSize()), Qt::transparent);
    p.setCompositionMode(m);
}

QImage DrawingArea::picture() const
{
    QImage im = image_.copy();
    if (montreAxes()) {
        QPainter p(&im);
        p.drawImage(0, 0, axes_);
    }
    return im;
}

// There are 1440 twips to the inch: at 96 dpi a pixel is 15 twips, at 120 dpi it is 12. A
// resolution of zero or less counts as 96, which avoids dividing by zero.
double DrawingArea::twipsParPixelX() const
{
    const int dpi = logicalDpiX();
    return 1440.0 / (dpi > 0 ? dpi : 96);
}

double DrawingArea::twipsParPixelY() const
{
    const int dpi = logicalDpiY();
    return 1440.0 / (dpi > 0 ? dpi : 96);
}

QPointF DrawingArea::versTwips(QPointF p) const
{
    return {p.x() * twipsParPixelX(), p.y() * twipsParPixelY()};
}

QPointF DrawingArea::versPixels(QPointF t) const
{
    return {t.x() / twipsParPixelX(), t.y() / twipsParPixelY()};
}

void DrawingArea::creeSurface()
{
    batching_.reset();
    contrast_.reset();
    layers_.reset();
    axesPainter_.reset();
    painter_.reset();
    // The image's resolution is the screen's, so that twips map alike on
    // the image and on the widget.
    const double dpm = 1440.0 / twipsParPixelX() / 0.0254;
    image_.setDotsPerMeterX(int(std::lround(dpm)));
    image_.setDotsPerMeterY(int(std::lround(1440.0 / twipsParPixelY() / 0.0254)));
    axes_.setDotsPerMeterX(image_.dotsPerMeterX());
    axes_.setDotsPerMeterY(image_.dotsPerMeterY());
    painter_ = std::make_unique<BackingSurface>(&image_);
    axesPainter_ = std::make_unique<AxesLayerSurface>(&axes_);
    for (BackingSurface* s : {static_cast<BackingSurface*>(painter_.get()),
                              static_cast<BackingSurface*>(axesPainter_.get())}) {
        s->setWindowSize(fenetre_);
        // The width comes from the widget, since the image may be wider after the window has
        // shrunk: 800 pixels at 15 twips give 12000. At least one pixel is counted, so the width
        // is never zero.
        s->setSurfaceWidth(std::max(1, width()) * twipsParPixelX());
        s->setBackgroundColour(fond_);
        s->setAntialiasing(antialias_);
    }
    layers_ = std::make_unique<TwoLayerSurface>(*painter_, *axesPainter_);
    contrast_ = std::make_unique<ContrastSurface>(*layers_, fond_);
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

// The size is also kept in fenetre_, because creeSurface() must give it to the painters it makes
// later.
void DrawingArea::setTailleFenetre(TwipSize s)
{
    fenetre_ = s;
    if (painter_)
        painter_->setWindowSize(s);
    if (axesPainter_)
        axesPainter_->setWindowSize(s);
}

void DrawingArea::setFond(Colour c)
{
    fond_ = c;
    batching_->setBackgroundColour(c);
    batching_->clear();
    batching_->flush();
    update();
}

bool DrawingArea::imageTropPetite() const
{
    return image_.width() < width() || image_.height() < height();
}

// Returns false only when occupe() reports work in progress; the surfaces in use are then left in
// place. True means that the images cover the widget, whether or not they had to grow.
bool DrawingArea::ajusteImage()
{
    if (occupe && occupe())
        return false;
    for (BackingSurface* s : {static_cast<BackingSurface*>(painter_.get()),
                              static_cast<BackingSurface*>(axesPainter_.get())})
        if (s)
            s->setSurfaceWidth(std::max(1, width()) * twipsParPixelX());
    if (!imageTropPetite())
        return true;
    batching_->flush();
    // Each side only grows: an image of 800 by 600 in a widget of 1000 by 500 becomes 1000 by 600.
    // Nothing drawn is lost when the window shrinks and is enlarged again.
    const QSize taille(std::max(image_.width(), width()), std::max(image_.height(), height()));
    QImage nouvelle(taille, QImage::Format_RGB32);
    nouvelle.fill(toQColor(fond_));
    QImage axes(taille, QImage::Format_ARGB32_Premultiplied);
    axes.fill(Qt::transparent);
    painter_->finish();
    axesPainter_->finish();
    {
        QPainter p(&nouvelle);
        p.drawImage(0, 0, image_);
        QPainter q(&axes);
        // Copies the axes with their transparency exactly as it is, instead of blending them into
        // the new layer.
        q.setCompositionMode(QPainter::CompositionMode_Source);
        q.drawImage(0, 0, axes_);
    }
    Surface* ancienne = batching_.get();
    // The surfaces hold the addresses of image_ and axes_, so they are gone before those images
    // are assigned; creeSurface() then builds a new set on the new ones.
    batching_.reset();
    contrast_.reset();
    layers_.reset();
    axesPainter_.reset();
    painter_.reset();
    image_ = nouvelle;
    axes_ = axes;
    creeSurface();
    if (onNewSurface)
        onNewSurface(ancienne);
    update();
    return true;
}

// repaint() draws before it returns, where update() would wait for the event loop, so the picture
// can be shown in the middle of a long computation.
void DrawingArea::montre()
{
    batching_->flush();
    repaint();
}

void DrawingArea::paintEvent(QPaintEvent* e)
{
    batching_->flush();
    QPainter p(this);
    const QRect r = e->rect();
    // The same rectangle is used in the image and on the widget, so one image pixel falls on one
    // widget pixel, without scaling.
    p.drawImage(r.topLeft(), image_, r);
    if (montreAxes())
        p.drawImage(r.topLeft(), axes_, r);
    // Beyond the image (a window grown during a trace): background.
    const QRegion reste = QRegion(r).subtracted(QRegion(image_.rect()));
    for (const QRect& q : reste)
        p.fillRect(q, toQColor(fond_));
    if (peintSurcouche) {
        p.save();
        // The callback draws in twips: at 15 twips per pixel, a widget 800 pixels wide gets a
        // window 12000 wide mapped onto its 800 pixels. What it draws goes to the screen only and
        // does not enter the images.
        p.setWindow(0, 0, int(std::lround(width() * twipsParPixelX())),
                    int(std::lround(height() * twipsParPixelY())));
        p.setViewport(0, 0, width(), height());
        peintSurcouche(p);
        p.restore();
    }
}

// onResized is called even when ajusteImage() declined to grow the images; until a later call
// succeeds, paintEvent() fills the uncovered part.
void DrawingArea::resizeEvent(QResizeEvent*)
{
    ajusteImage();
    if (onResized)
        onResized();
}

// bouton is the button that caused the event and boutons are those held down. During a move Qt
// gives no causing button, so a drag is recognised by boutons.
EvenementSouris DrawingArea::evenement(QMouseEvent* e) const
{
    EvenementSouris ev;
    ev.pos = versTwips(e->position());
    ev.globalPos = e->globalPosition().toPoint();
    ev.bouton = e->button();
    ev.boutons = e->buttons();
    ev.touches = e->modifiers();
    return ev;
}

void DrawingArea::mousePressEvent(QMouseEvent* e)
{
    if (surAppui)
        surAppui(evenement(e));
}

void DrawingArea::mouseMoveEvent(QMouseEvent* e)
{
    if (surDeplacement)
        surDeplacement(evenement(e));
}

void DrawingArea::mouseReleaseEvent(QMouseEvent* e)
{
    if (surRelache)
        surRelache(evenement(e));
}

void DrawingArea::wheelEvent(QWheelEvent* e)
{
    if (!surMolette)
        return;
    EvenementSouris ev;
    ev.pos = versTwips(e->position());
    ev.globalPos = e->globalPosition().toPoint();
    ev.boutons = e->buttons();
    ev.touches = e->modifiers();
    // The vertical turn is passed on as Qt gives it, in eighths of a degree: a usual wheel notch
    // is 120, positive when turned away from the user.
    surMolette(ev, e->angleDelta().y());
    e->accept();
}

} // namespace kal
