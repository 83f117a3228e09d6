/*
 * Draws the current picture again into an image file and holds the size helpers that the animation
 * export shares. askAndExport() settles the path, then the size, and calls exportTo(). That lays
 * out the frame for the wanted size, points Support of the plot state at a chain of surfaces
 * ending in the file, and retraces the curves. Support is put back when the chain goes, the labels
 * are drawn straight on the file, and the window's own frame is computed again before the commit.
 */
#include "mainwindow/exportimage.h"

#include "definitions/safefile.h"

#include "plot/figure.h"
#include "plot/render.h"

#include "mainwindow/drawingarea.h"
#include "services/prompts.h"
#include "platform/paintersurface.h"
#include "plot/batchingsurface.h"
#include "plot/forwardingsurface.h"
#include "plot/frame.h"
#include "plot/layeredsurface.h"
#include "plot/plotstate.h"
#include "plot/tracedriver.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QMainWindow>
#include <QRegularExpression>
#include <QWidget>

#include <cmath>

namespace kal {

namespace {

// Export files are drawn at 96 dpi: 15 twips per pixel.
constexpr double TwipsPerPixel = 15;

// A surface that draws on another and reports a window size of its own: the
// frame is computed for that size, whatever the picture's.
class OtherWindow : public ForwardingSurface {
public:
    OtherWindow(Surface& inner, TwipSize window) : ForwardingSurface(inner), window_(window) {}
    TwipSize windowSize() const override { return window_; }

private:
    TwipSize window_;
};

} // namespace

std::optional<QSize> parseSize(const QString& text)
{
    // Five digits at most, so toInt() cannot overflow: 99999 matches here and is refused by the
    // range below. Spaces may surround both numbers, and the separator is x, X or ×.
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,5})\\s*[xX×]\\s*(\\d{1,5})\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return std::nullopt;
    const int l = m.captured(1).toInt(), h = m.captured(2).toInt();
    if (l < 16 || h < 16 || l > 20000 || h > 20000)
        return std::nullopt;
    return QSize(l, h);
}

ExportImage::ExportImage(WindowServices& w) : w_(w)
{
    askFile = [](QWidget* parent, const QString& suggestion) {
        QString filePath = QFileDialog::getSaveFileName(
            parent, QStringLiteral("Exporter l'image"), suggestion,
            QStringLiteral("Image PNG (*.png);;Dessin SVG (*.svg);;Document PDF (*.pdf)"));
        // A name without a suffix gets .png, so that it passes the format check of askAndExport();
        // any other suffix is kept and judged there.
        if (!filePath.isEmpty() && QFileInfo(filePath).suffix().isEmpty())
            filePath += QStringLiteral(".png");
        return filePath;
    };
    w_.setCommand(QStringLiteral("mnumemfig_2"), [this] { askAndExport(); });
}

void ExportImage::askAndExport()
{
    if (w_.busy())
        return;
    const QString filePath =
        askFile ? askFile(w_.dialogParent(), w_.DossierFig() + QStringLiteral("image.png"))
                       : QString();
    if (filePath.isEmpty())
        return;
    // Checked before the size is asked for, so that nobody types a size for a file that cannot be
    // written.
    if (!ExportFile::formatOf(filePath)) {
        w_.prompts().message(
            w_.dialogParent(),
            QStringLiteral("Format d'image inconnu : %1\nChoisissez un nom en .png, .svg ou .pdf.")
                .arg(QFileInfo(filePath).fileName()));
        return;
    }
    const QSize screen = drawingSize(w_);
    const QString fallback = QStringLiteral("%1x%2").arg(screen.width()).arg(screen.height());
    std::optional<QSize> size;
    // Left only by a readable size or a cancelled prompt, so size holds a value after the loop.
    for (;;) {
        const std::optional<QString> r = w_.prompts().inputText(
            w_.dialogParent(),
            QStringLiteral("Taille de l'image en pixels, largeur x hauteur (celle du dessin : %1) :")
                .arg(fallback),
            QStringLiteral("Exporter l'image"), fallback);
        if (!r)
            return;
        size = parseSize(*r);
        if (size)
            break;
        w_.prompts().message(w_.dialogParent(),
                               QStringLiteral("Taille illisible : « %1 ». Écrivez par exemple "
                                              "1280x960 (de 16 à 20000 pixels de côté).")
                                   .arg(*r));
    }
    QString err;
    if (!exportTo(filePath, *size, &err))
        w_.prompts().message(w_.dialogParent(), err);
}

// Tries the drawing area, then the central widget, then the parent widget itself, so that a window
// without a DrawingArea still gives a size. The parent must not be null.
QSize drawingSize(WindowServices& w)
{
    if (auto* area = w.dialogParent()->findChild<DrawingArea*>())
        return area->size();
    if (auto* m = qobject_cast<QMainWindow*>(w.dialogParent()); m && m->centralWidget())
        return m->centralWidget()->size();
    return w.dialogParent()->size();
}

// The margins are measured on the screen and added unscaled to the picture. With 15 twips per
// pixel, a drawing of 800x600 in a window of 12600 x 9900 twips has margins of 600 and 900, so a
// picture of 1600x1200 gets a window of 24600 x 18900.
TwipSize exportWindow(WindowServices& w, QSize size)
{
    Surface& screen = w.windowSurface();
    const TwipSize window = screen.windowSize();
    const QSize area = drawingSize(w);
    // The screen's own ratio, which need not be the 15 of the files. It is taken from the width
    // and serves the height too; a drawing of no width falls back on 15 instead of dividing by
    // zero.
    const double perPixel = area.width() > 0 ? screen.surfaceWidth() / area.width() : TwipsPerPixel;
    const double marginX = std::max(0.0, window.width - area.width() * perPixel);
    const double marginY = std::max(0.0, window.height - area.height() * perPixel);
    return {size.width() * TwipsPerPixel + marginX, size.height() * TwipsPerPixel + marginY};
}

bool ExportImage::exportTo(const QString& path, QSize size, QString* err)
{
    if (w_.busy()) {
        if (err)
            *err = QStringLiteral("Un tracé est en cours : l'image n'a pas été exportée.");
        return false;
    }
    // Pictures of exports killed before their end go first (the program's
    // temporary files whose process is gone, nothing else).
    removeLeftoverTemporaries(QFileInfo(path).absolutePath());
    auto file = ExportFile::open(path, size, err);
    if (!file)
        return false;
    PlotState& s = w_.state();
    // Read now, because controlfenetre() needs it to restore the window's frame once the picture
    // is drawn.
    const TwipSize window = w_.windowSurface().windowSize();
    // The picture is laid out as in a window whose drawing has this size.
    const TwipSize wanted = exportWindow(w_, size);
    {
        BusyGuard busyGuard(w_.host());
        // The layers of the window: the axes over the curves (when shown),
        // nothing in the background colour.
        OtherWindow frameBox(file->surface(), wanted);
        // Each surface wraps the one before it, so a drawing sent to batch goes through visible,
        // above and frameBox to the file. They are declared in that order because each needs its
        // inner surface alive.
        AxesOnTopSurface above(frameBox);
        above.setShown(s.AxesVisibles != 0);
        ContrastSurface visible(above, s.CouleurFond);
        BatchingSurface batch(visible);
        // Declared last, so destroyed first: Support leaves batch before batch and the surfaces
        // under it go, on an exception too.
        struct RestoreGuard {
            PlotState& s;
            Surface* previous;
            ~RestoreGuard() { s.Support = previous; }
        } restoreOnExit{s, s.Support};
        // reperevue() and retracer() are not handed a surface; Support is how their drawing
        // reaches the file.
        s.Support = &batch;
        // Set before the clear, so that the clear uses the picture's background.
        batch.setBackgroundColour(s.CouleurFond);
        batch.clear();
        reperevue(s);
        retracer(s, w_.host(), w_.list(), 0);
        // batch gathers segments into polylines and may still hold some: they must reach above
        // before it finishes its layers.
        batch.flush();
        above.finish();
    }
    // The labels over the picture, where they stand on the drawing.
    for (const FigureLabel& l : w_.drawingLabels())
        drawLabel(file->surface(), l);
    // The window's own frame again, for the readouts and the next redraw.
    controlfenetre(s, w_.host(), window);
    reperevue(s);
    return file->commit(err);
}

} // namespace kal
