#pragma once
// The drawing area of the main window: a widget that shows the backing
// image the plot engine draws on. The image is the surface (in twips through
// PainterSurface); the widget repaints it on expose, so covering and
// uncovering the window loses nothing. Overlays (the magnifier rectangle)
// are painted above the image, never into it.

#include "plot/batchingsurface.h"
#include "platform/paintersurface.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace kal {

struct EvenementSouris;

// The backing image's surface; its width is the drawing area's width, even
// while the image is larger (it only grows, so that a smaller window and a
// larger one again keep the picture).
class BackingSurface : public PainterSurface {
public:
    explicit BackingSurface(QImage* image) : PainterSurface(image) {}
    double surfaceWidth() const override { return width_; }
    void setSurfaceWidth(double twips) { width_ = twips; }

private:
    double width_ = 0;
};

class DrawingArea : public QWidget {
    Q_OBJECT
public:
    explicit DrawingArea(QWidget* parent = nullptr);
    ~DrawingArea() override;

    // The surface the engine draws on (gathers segments into polylines).
    Surface& surface() { return *batching_; }
    const QImage& image() const { return image_; }

    // Twips per pixel of this screen (1440 twips per inch).
    double twipsParPixelX() const;
    double twipsParPixelY() const;
    QPointF versTwips(QPointF pixels) const;
    QPointF versPixels(QPointF twips) const;

    // The main window's outer size, as the engine reads it.
    void setTailleFenetre(TwipSize s);
    TwipSize tailleFenetre() const { return fenetre_; }

    // The window background colour.
    Colour fond() const { return fond_; }
    // Sets the background and clears the picture.
    void setFond(Colour c);

    // Makes the image cover the widget. Refused (false) while the engine is
    // drawing: the surface must not change under a trace.
    bool ajusteImage();
    // Whether the image is smaller than the widget (an adjustment is due).
    bool imageTropPetite() const;

    // Hands what was drawn to the image and shows it now.
    void montre();

    // Mouse events, in twips, go to these handlers; the overlay painter is
    // called after the image with a painter whose window is in twips.
    std::function<void(const EvenementSouris&)> surAppui, surDeplacement, surRelache;
    std::function<void(const EvenementSouris&, int)> surMolette;
    std::function<void(QPainter&)> peintSurcouche;
    // Refuses image changes while it returns true (a trace is running).
    std::function<bool()> occupe;
    // Called after the surface was replaced by a larger one (the old one is
    // gone: whoever pointed at it must take surface() again).
    std::function<void(Surface* ancienne)> surNouvelleSurface;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void creeSurface();
    EvenementSouris evenement(QMouseEvent* e) const;

    QImage image_;
    std::unique_ptr<BackingSurface> painter_;
    std::unique_ptr<BatchingSurface> batching_;
    TwipSize fenetre_{10000, 8000};
    Colour fond_ = 0;
};

} // namespace kal
