#pragma once
// The drawing area of the main window: a widget that shows the backing
// images the plot engine draws on, the curves and, above them, the axes on
// a transparent image of their own (shown or not), so that drawing or
// hiding the axes never modifiers a curve pixel. The images are the surface
// (in twips through PainterSurface); the widget repaints them on expose, so
// covering and uncovering the window loses nothing. Overlays (the magnifier
// rectangle) are painted above the images, never into them.

#include "plot/batchingsurface.h"
#include "plot/layeredsurface.h"
#include "platform/paintersurface.h"

#include <QImage>
#include <QWidget>

#include <functional>
#include <memory>

namespace kal {

struct MouseInput;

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

// The axes image: cleared to transparent. It keeps the rectangle its
// drawings may have touched since it was last cleared (in the painter's
// pixels, the pen and the antialiasing included), so that clearing it and
// showing it over the curves cost only that rectangle: the axes cover a small
// part of the picture, or none of it.
class AxesLayerSurface : public BackingSurface {
public:
    using BackingSurface::BackingSurface;
    void clear() override;
    // The rectangle that may hold something other than transparent pixels.
    QRect drawn() const { return drawn_; }
    // For a surface taking over an image already drawn on.
    void setDrawn(const QRect& r) { drawn_ = r; }

    void segment(double x1, double y1, double x2, double y2, Colour c) override;
    void polyline(const double* xs, const double* ys, int n, Colour c) override;
    void lines(const double* xs, const double* ys, int n, Colour c) override;
    void rectangle(double x1, double y1, double x2, double y2, Colour c) override;
    void point(double x, double y, Colour c) override;
    void circle(double cx, double cy, double radius, Colour c) override;
    void writeText(const QString& text) override;
    void setLineWidth(int pixels) override;
    void polygon(const double* xs, const double* ys, int n, Colour fill) override;
    void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                          std::uint32_t outline) override;
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override;

private:
    // Adds the points (twips) with the reach of the pen around them.
    void touch(const double* xs, const double* ys, int n, double reach = 0);
    void touch(const QRectF& pixels);

    QRect drawn_;
    int lineWidth_ = 1;
};

// Sends the drawings to the curves or to the axes (from beginAxes() to
// endAxes()), and the state changes to both.
class TwoLayerSurface : public Surface {
public:
    TwoLayerSurface(Surface& curves, Surface& axes) : curves_(curves), axes_(axes) {}

    TwipSize windowSize() const override { return curves_.windowSize(); }
    double surfaceWidth() const override { return curves_.surfaceWidth(); }
    void segment(double x1, double y1, double x2, double y2, Colour c) override
    {
        on().segment(x1, y1, x2, y2, c);
    }
    void polyline(const double* xs, const double* ys, int n, Colour c) override
    {
        on().polyline(xs, ys, n, c);
    }
    void lines(const double* xs, const double* ys, int n, Colour c) override
    {
        on().lines(xs, ys, n, c);
    }
    void rectangle(double x1, double y1, double x2, double y2, Colour c) override
    {
        on().rectangle(x1, y1, x2, y2, c);
    }
    void point(double x, double y, Colour c) override { on().point(x, y, c); }
    void circle(double cx, double cy, double r, Colour c) override { on().circle(cx, cy, r, c); }
    void writeText(const QString& text) override { on().writeText(text); }
    void setLineStyle(LineStyle s) override { both([&](Surface& d) { d.setLineStyle(s); }); }
    void setLineWidth(int p) override { both([&](Surface& d) { d.setLineWidth(p); }); }
    void setTextColour(Colour c) override { both([&](Surface& d) { d.setTextColour(c); }); }
    void setCurrentPosition(double x, double y) override
    {
        both([&](Surface& d) { d.setCurrentPosition(x, y); });
    }
    void setFont(const QString& n, double s) override { both([&](Surface& d) { d.setFont(n, s); }); }
    void setFontStyle(bool b, bool i, bool u) override
    {
        both([&](Surface& d) { d.setFontStyle(b, i, u); });
    }
    void clear() override { both([](Surface& d) { d.clear(); }); }
    void setBackgroundColour(Colour c) override
    {
        both([&](Surface& d) { d.setBackgroundColour(c); });
    }
    void setDrawMode(DrawMode m) override { both([&](Surface& d) { d.setDrawMode(m); }); }
    void endPage() override { both([](Surface& d) { d.endPage(); }); }
    void flush() override { both([](Surface& d) { d.flush(); }); }
    void beginAxes() override
    {
        axes_.clear();
        axesOn_ = true;
    }
    void endAxes() override { axesOn_ = false; }
    void polygon(const double* xs, const double* ys, int n, Colour fill) override
    {
        on().polygon(xs, ys, n, fill);
    }
    void polygonInSurface(const double* xs, const double* ys, int n, Colour fill,
                          std::uint32_t outline) override
    {
        on().polygonInSurface(xs, ys, n, fill, outline);
    }
    bool smoothsOutlines() const override { return curves_.smoothsOutlines(); }
    void drawList(const DrawingList& list, std::size_t first, std::size_t last) override
    {
        on().drawList(list, first, last);
    }

private:
    Surface& on() { return axesOn_ ? axes_ : curves_; }
    template <class F> void both(F f)
    {
        f(curves_);
        f(axes_);
    }
    Surface& curves_;
    Surface& axes_;
    bool axesOn_ = false;
};

class DrawingArea : public QWidget {
    Q_OBJECT
public:
    explicit DrawingArea(QWidget* parent = nullptr);
    ~DrawingArea() override;

    // The surface the engine draws on (gathers segments into polylines,
    // never draws in the background colour, keeps the axes apart).
    Surface& surface() { return *batching_; }
    // The curves, and the curves with the axes as shown.
    // The images are in the screen's pixels (devicePixelRatio() of them a
    // pixel of the widget), so that the picture stays sharp on a screen of
    // a high pixel density.
    const QImage& image() const { return image_; }
    QImage picture() const;
    const QImage& axesImage() const { return axes_; }
    // Whether the axes layer is shown (asked at every paint).
    std::function<bool()> axesShown;

    // Twips per pixel of this screen (1440 twips per inch).
    double twipsPerPixelX() const;
    double twipsPerPixelY() const;
    QPointF toTwips(QPointF pixels) const;
    QPointF toPixels(QPointF twips) const;

    // The main window's outer size, as the engine reads it.
    void setWindowTwips(TwipSize s);
    TwipSize windowTwips() const { return window_; }

    // Whether the curves and the axes are drawn antialiased (on by default);
    // off for the pictures of a motion, which are replaced a moment later.
    void setAntialiasing(bool on);
    bool antialiasing() const { return antialias_; }

    // The window background colour.
    Colour background() const { return background_; }
    // Sets the background and clears the picture.
    void setBackground(Colour c);

    // Makes the image cover the widget. Refused (false) while the engine is
    // drawing: the surface must not change under a trace.
    bool fitImage();
    // Whether the image is smaller than the widget (an adjustment is due).
    bool imageTooSmall() const;

    // Hands what was drawn to the image and shows it now.
    void present();

    // Mouse events, in twips, go to these handlers; the overlay painter is
    // called after the image with a painter whose window is in twips.
    std::function<void(const MouseInput&)> onPress, onMove, onRelease;
    std::function<void(const MouseInput&, int)> onWheel;
    std::function<void(QPainter&)> onPaintOverlay;
    // Refuses image changes while it returns true (a trace is running).
    std::function<bool()> isBusy;
    // Called after the surface was replaced by a larger one (the old one is
    // gone: whoever pointed at it must take surface() again).
    std::function<void(Surface* previous)> onNewSurface;
    // Called after the area changed size.
    std::function<void()> onResized;

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;

private:
    void createSurface();
    MouseInput mouseInput(QMouseEvent* e) const;

    bool axesVisible() const { return !axesShown || axesShown(); }
    // Pixels of the images for size (of the widget) at this screen's ratio.
    QSize imagePixels(QSize size) const;
    // Draws the part r (widget coordinates) of image on p, pixel for pixel.
    void drawLayer(QPainter& p, const QRect& r, const QImage& image) const;

    QImage image_;
    QImage axes_;
    std::unique_ptr<BackingSurface> painter_;
    std::unique_ptr<AxesLayerSurface> axesPainter_;
    std::unique_ptr<TwoLayerSurface> layers_;
    std::unique_ptr<ContrastSurface> contrast_;
    std::unique_ptr<BatchingSurface> batching_;
    TwipSize window_{10000, 8000};
    Colour background_ = 0;
    bool antialias_ = true;
};

} // namespace kal
