#pragma once
// Printing: "IMPRIMER" -> "LE GRAPHIQUE" (imprimage: the picture redrawn on
// the page, with a title, one legend line per traced curve and a footer
// with the date and time) and "Copie d'écran" (the image of the window on
// one page). Without any printer installed, the page goes to a PDF file the
// user names.

#include "services/windowservices.h"
#include "plot/figure.h"
#include "plot/plotstate.h"

#include <QDateTime>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QImage;
class QPagedPaintDevice;
class QWidget;

namespace kal {

class DefinitionList;
class Host;
class Surface;

// Where the text block under the picture goes, in window twips: the title
// at Y0 = HauteurDessin + 500, legend line i at Y0 + 400 + 200 i, the footer
// 600 below the last legend line, or 600 below the title when there is none.
struct TextPlaces {
    double Y0 = 0;
    std::vector<double> legends;
    double footer = 0;
};
TextPlaces textPlaces(double HauteurDessin, int lines);

// The legend text of a traced-curves entry ("001]0012>text"): its first
// four characters, three blanks, then the entry from its ninth character
// (the record number is left out).
QString legendText(const QString& entry);
// The colour of the curve of an entry: the trace colour of the last curve
// memory row of its record; black when there is none.
Colour legendColour(const PlotState& s, const QString& entry);
// "c/o VELQUARD **** imprimé  le " + date "dddd dd MMM yyyy" + " à " + time.
QString pageFooter(const QDateTime& when, const QLocale& locale = QLocale());

// Draws the printed page on page (a surface in window twips, usually a
// PaperSurface): every remembered curve with the axes over them (retracer;
// the axes only when AxesVisibles), the labels over the picture where they
// stand on the drawing, then the title, the legend of tracees and the
// footer, then ends the page. s.Support points to the page during the call
// and is given back afterwards.
void imprimage(PlotState& s, Host& host, DefinitionList& list, Surface& page,
               const QStringList& traced, const QDateTime& when,
               const QLocale& locale = QLocale(),
               const std::vector<FigureLabel>& labels = {});

class Printing : public WindowFeature {
public:
    explicit Printing(WindowServices& w);

    // Whether a printer is installed (default: asks the printing system).
    std::function<bool()> printerAvailable;
    // The PDF file to write when there is none; empty when cancelled
    // (default: a file dialog that says no printer was found).
    std::function<QString(QWidget* parent, const QString& suggestion)> askPdfFile;
    // The time printed in the footer (default: now).
    std::function<QDateTime()> now;

    // "LE GRAPHIQUE".
    void printGraph();
    // "Copie d'écran".
    void copyScreen();

private:
    struct Sheet;
    // Opens the printer, or the PDF file; null (the reason told, unless the
    // user cancelled) when there is nowhere to print.
    std::unique_ptr<Sheet> openSheet();
    // Ends the document; false (reason told) when it failed.
    bool finishSheet(Sheet& f);
    // Opens the printer or the PDF file, lets draw paint the page while the
    // window is busy, then ends the document; when draw could not paint
    // (false), the PDF file is left as it was and the user is told.
    void printPage(const std::function<bool(QPagedPaintDevice& device)>& draw);
    bool portrait() const;

    WindowServices& w_;
};

} // namespace kal
