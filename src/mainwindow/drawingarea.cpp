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
    creeSurface();
}

DrawingArea::~DrawingArea()
{
    batching_.reset();
    painter_.reset();
}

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
    painter_.reset();
    // The image's resolution is the screen's, so that twips map alike on
    // the image and on the widget.
    const double dpm = 1440.0 / twipsParPixelX() / 0.0254;
    image_.setDotsPerMeterX(int(std::lround(dpm)));
    image_.setDotsPerMeterY(int(std::lround(1440.0 / twipsParPixelY() / 0.0254)));
    painter_ = std::make_unique<BackingSurface>(&image_);
    painter_->setWindowSize(fenetre_);
    painter_->setSurfaceWidth(std::max(1, width()) * twipsParPixelX());
    painter_->setBackgroundColour(fond_);
    batching_ = std::make_unique<BatchingSurface>(*painter_);
}

void DrawingArea::setTailleFenetre(TwipSize s)
{
    fenetre_ = s;
    if (painter_)
        painter_->setWindowSize(s);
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

bool DrawingArea::ajusteImage()
{
    if (occupe && occupe())
        return false;
    if (painter_)
        painter_->setSurfaceWidth(std::max(1, width()) * twipsParPixelX());
    if (!imageTropPetite())
        return true;
    batching_->flush();
    const QSize taille(std::max(image_.width(), width()), std::max(image_.height(), height()));
    QImage nouvelle(taille, QImage::Format_RGB32);
    nouvelle.fill(toQColor(fond_));
    painter_->finish();
    {
        QPainter p(&nouvelle);
        p.drawImage(0, 0, image_);
    }
    Surface* ancienne = batching_.get();
    batching_.reset();
    painter_.reset();
    image_ = nouvelle;
    creeSurface();
    if (surNouvelleSurface)
        surNouvelleSurface(ancienne);
    update();
    return true;
}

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
    p.drawImage(r.topLeft(), image_, r);
    // Beyond the image (a window grown during a trace): background.
    const QRegion reste = QRegion(r).subtracted(QRegion(image_.rect()));
    for (const QRect& q : reste)
        p.fillRect(q, toQColor(fond_));
    if (peintSurcouche) {
        p.save();
        p.setWindow(0, 0, int(std::lround(width() * twipsParPixelX())),
                    int(std::lround(height() * twipsParPixelY())));
        p.setViewport(0, 0, width(), height());
        peintSurcouche(p);
        p.restore();
    }
}

void DrawingArea::resizeEvent(QResizeEvent*)
{
    ajusteImage();
}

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
    surMolette(ev, e->angleDelta().y());
    e->accept();
}

} // namespace kal
