#pragma once
// "Mémorisation" -> "Exporter l'image…": the picture as shown (axes and
// every remembered curve) drawn again into a PNG, SVG or PDF file, at the
// size of the drawing or at a size the user types, through the same
// surfaces as the command-line renderer. Nothing appears at the path before
// the file is complete; a failure is told in French and leaves any old file
// as it was.

#include "plot/surface.h"
#include "services/windowservices.h"

#include <QSize>
#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace kal {

// "LARGEURxHAUTEUR" in pixels ("800x600", "800 x 600", "800X600"); nothing
// when unreadable or outside 16..20000.
std::optional<QSize> parseSize(const QString& text);

// The size in pixels of the window's drawing on the screen.
QSize drawingSize(WindowServices& w);
// The window size, twips, whose drawing is a picture of size pixels: the
// margins between the window and its drawing stay what they are. Exports
// are laid out in it.
TwipSize exportWindow(WindowServices& w, QSize size);

class ExportImage : public WindowFeature {
public:
    explicit ExportImage(WindowServices& w);

    // The file to write, empty when cancelled (default: a file dialog).
    std::function<QString(QWidget* parent, const QString& suggestion)> askFile;

    // Asks the file and the size, then exports.
    void askAndExport();
    // Draws the picture at size (pixels) into path. False, with the French
    // reason in err, when nothing was written.
    bool exportTo(const QString& path, QSize size, QString* err = nullptr);

private:

    WindowServices& w_;
};

} // namespace kal
