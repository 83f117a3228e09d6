/*
 * Prints one page, either the graph redrawn or an image of the window, on the default printer or,
 * when none is available, into a PDF file. Both commands pass a drawing callback to printPage,
 * which opens a Sheet, runs the callback while the window is busy, then finishes or cancels the
 * output. For the graph, the callback wraps the device in a scaled paper surface and imprimage
 * draws on it. textPlaces serves both to choose the scale and to place the text, so the height
 * measured is the height drawn.
 */
#include "mainwindow/printing.h"

#include "definitions/definitionlist.h"
#include "definitions/safefile.h"
#include "services/prompts.h"
#include "platform/paintersurface.h"
#include "plot/host.h"
#include "plot/layeredsurface.h"
#include "plot/papersurface.h"
#include "plot/render.h"
#include "plot/surface.h"
#include "plot/tracedriver.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QWidget>

#include <algorithm>
#include <cmath>
#include <memory>

namespace kal {

namespace {

const QString PrintTitle = QStringLiteral("TRACE DES COURBES");

// Height of a line of the text block, in window twips (10-point text).
constexpr double LineHeight = 400;

} // namespace

TextPlaces textPlaces(double HauteurDessin, int lines)
{
    TextPlaces p;
    // With HauteurDessin 6000 and two lines, Y0 is 6500, the legends are at 6900 and 7100 and the
    // footer at 7700; with no line the footer is at 7100.
    p.Y0 = HauteurDessin + 500;
    for (int i = 0; i < lines; ++i)
        p.legends.push_back(p.Y0 + 400 + 200.0 * i);
    // With no legend line the footer goes 600 below the title, not over the
    // picture.
    p.footer = (p.legends.empty() ? p.Y0 : p.legends.back()) + 600;
    return p;
}

QString legendText(const QString& entry)
{
    // "001]0012>text" becomes "001]   >text": the ">" at index 8 is kept. An entry of eight
    // characters or fewer adds nothing after the blanks.
    return entry.left(4) + QStringLiteral("   ") + entry.mid(8);
}

Colour legendColour(const PlotState& s, const QString& entry)
{
    bool ok = false;
    // The four characters are read in base 10, so "0012" gives 12 despite its zeros.
    const int recordIndex = entry.mid(4, 4).toInt(&ok);
    if (!ok)
        return colours::Black;
    // NbRangs is limited to the rows that exist. With an empty MemCourbes, last is -1 and the loop
    // is skipped; row 0 is not looked at.
    const int last = std::min<int>(s.NbRangs, int(s.MemCourbes.size()) - 1);
    // Going backwards makes the latest row of the record win. A matching row whose colour is not
    // finite is passed over, and an older one may then answer.
    for (int r = last; r >= 1; --r) {
        const MemRow& rang = s.MemCourbes[std::size_t(r)];
        if (std::llround(rang[1]) == recordIndex && std::isfinite(rang[2]))
            return Colour(std::llround(rang[2]));
    }
    return colours::Black;
}

QString pageFooter(const QDateTime& when, const QLocale& locale)
{
    return QStringLiteral("c/o VELQUARD **** imprimé  le ")
           + locale.toString(when.date(), QStringLiteral("dddd dd MMM yyyy"))
           + QStringLiteral(" à ") + locale.toString(when.time(), QStringLiteral("HH:mm:ss"));
}

void imprimage(PlotState& s, Host& host, DefinitionList& list, Surface& page,
               const QStringList& traced, const QDateTime& when, const QLocale& locale,
               const std::vector<FigureLabel>& labels)
{
    // Support goes back to what it was however the drawing ends.
    struct RestoreGuard {
        PlotState& s;
        Surface* previous;
        ~RestoreGuard() { s.Support = previous; }
    } restoreOnExit{s, s.Support};
    {
        // The axes over the curves, as in the window.
        AxesOnTopSurface above(page);
        above.setShown(s.AxesVisibles != 0);
        // retracer takes no surface as argument: it finds its target through s.Support, which must
        // therefore be set before the call.
        s.Support = &above;
        retracer(s, host, list, 0);
        above.finish();
        // above is destroyed at the closing brace, so Support must stop pointing to it first.
        s.Support = &page;
    }
    // The labels over the picture, at their place and scaled as it is.
    for (const FigureLabel& l : labels)
        drawLabel(page, l);
    if (!labels.empty())
        page.setFontStyle(false, false, false); // the title is plain

    // Asked for as many lines as traced has entries, so the loop below can index p.legends with i.
    const TextPlaces p = textPlaces(s.HauteurDessin, int(traced.size()));
    page.setTextColour(colours::Black);
    page.setCurrentPosition(200, p.Y0);
    page.setFont(QStringLiteral("ARIAL"), 10);
    page.writeText(PrintTitle);
    page.setLineWidth(1);
    for (qsizetype i = 0; i < traced.size(); ++i) {
        const double y = p.legends[std::size_t(i)];
        page.setLineWidth(4);
        page.segment(100, y, 1500, y, legendColour(s, traced[i]));
        page.setCurrentPosition(1800, y);
        page.writeText(legendText(traced[i]));
    }
    page.setLineWidth(1);
    page.setCurrentPosition(3000, p.footer);
    page.writeText(pageFooter(when, locale));
    page.endPage();
}

// ---------------------------------------------------------------------------

struct Printing::Sheet {
    // Set only for a printer; finishSheet tests it to tell the two kinds of sheet apart.
    std::unique_ptr<QPrinter> printer;
    // Declared before pdf because members are destroyed in reverse order: the PDF writer, which
    // writes into this file, must go first.
    std::unique_ptr<AtomicWriter> file;
    std::unique_ptr<QPdfWriter> pdf;
    // Not owned: points to printer or to pdf, whichever was made.
    QPagedPaintDevice* device = nullptr;
    QString path;
};

Printing::Printing(WindowServices& w) : w_(w)
{
    // These defaults are public members that a caller can replace, even with an empty function:
    // each use tests for that.
    printerAvailable = [] { return !QPrinterInfo::availablePrinterNames().isEmpty(); };
    askPdfFile = [](QWidget* parent, const QString& suggestion) {
        QString path = QFileDialog::getSaveFileName(
            parent,
            QStringLiteral("Aucune imprimante n'est installée : enregistrer la page dans un "
                           "fichier PDF"),
            suggestion, QStringLiteral("Documents PDF (*.pdf)"));
        // A name without a suffix, such as "courbe", becomes "courbe.pdf". A cancelled dialog must
        // stay an empty path, since openSheet takes that as the cancel.
        if (!path.isEmpty() && QFileInfo(path).suffix().isEmpty())
            path += QStringLiteral(".pdf");
        return path;
    };
    now = [] { return QDateTime::currentDateTime(); };
    w_.setCommand(QStringLiteral("mnuip"), [this] { printGraph(); });
    w_.setCommand(QStringLiteral("mnuipcop"), [this] { copyScreen(); });
}

bool Printing::portrait() const
{
    // Without the menu action the answer is false, and the page is landscape.
    const QAction* a = w_.action(QStringLiteral("mnuipo_0"));
    return a && a->isChecked();
}

std::unique_ptr<Printing::Sheet> Printing::openSheet()
{
    auto f = std::make_unique<Sheet>();
    const QPageLayout::Orientation sens = portrait() ? QPageLayout::Portrait
                                                     : QPageLayout::Landscape;
    if (printerAvailable && printerAvailable()) {
        // The default printer, at the screen's resolution so that line
        // widths in pixels look as they do on the screen.
        f->printer = std::make_unique<QPrinter>(QPrinter::ScreenResolution);
        f->printer->setPageOrientation(sens);
        f->printer->setDocName(QStringLiteral("Kalimbre"));
        f->device = f->printer.get();
        return f;
    }
    const QString suggestion = w_.DossierFig() + QStringLiteral("Kalimbre.pdf");
    f->path = askPdfFile ? askPdfFile(w_.dialogParent(), suggestion) : QString();
    if (f->path.isEmpty())
        return nullptr; // cancelled
    f->file = std::make_unique<AtomicWriter>(f->path);
    QString err;
    // The file has to be open before QPdfWriter is set on it. After a failure the null return
    // makes printPage stop without a second message.
    if (!f->file->open(&err)) {
        w_.prompts().message(w_.dialogParent(), err);
        return nullptr;
    }
    f->pdf = std::make_unique<QPdfWriter>(f->file.get());
    f->pdf->setResolution(96);
    f->pdf->setCreator(QStringLiteral("Kalimbre"));
    f->pdf->setTitle(QStringLiteral("Kalimbre"));
    f->pdf->setPageLayout(QPageLayout(QPageSize(QPageSize::A4), sens,
                                      QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter));
    f->device = f->pdf.get();
    return f;
}

bool Printing::finishSheet(Sheet& f)
{
    if (f.printer) {
        // Looked at after painting: a printer has no file to commit, so only its error state can
        // report a failure here.
        if (f.printer->printerState() == QPrinter::Error) {
            w_.prompts().message(w_.dialogParent(), QStringLiteral("L'impression n'a pas abouti."));
            return false;
        }
        return true;
    }
    f.pdf.reset(); // everything is in the file once painting has ended
    QString err;
    if (!f.file->commit(&err)) {
        w_.prompts().message(w_.dialogParent(), err);
        return false;
    }
    return true;
}

void Printing::printPage(const std::function<bool(QPagedPaintDevice& device)>& draw)
{
    std::unique_ptr<Sheet> f = openSheet();
    if (!f)
        return;
    bool drawn = false;
    {
        // The inner block ends the busy state before a message box opens or the file is committed.
        BusyGuard busyGuard(w_.host());
        // draw must have ended its painting when it returns true, because finishSheet then
        // destroys the PDF writer.
        drawn = draw(*f->device);
    }
    // file is null for a printer, where there is nothing to cancel.
    if (!drawn) {
        if (f->file)
            f->file->cancel();
        w_.prompts().message(w_.dialogParent(),
                               QStringLiteral("L'impression ne peut pas commencer."));
        return;
    }
    finishSheet(*f);
}

void Printing::printGraph()
{
    // A running trace works on the same PlotState, whose Support imprimage replaces for a while.
    if (w_.busy())
        return;
    printPage([this](QPagedPaintDevice& device) {
        PlotState& s = w_.state();
        PainterSurface page(&device);
        if (!page.isActive())
            return false;
        // The picture keeps the window's twips; the whole of it and the
        // text below are scaled down together when the page is smaller.
        const TwipSize window = w_.windowSurface().windowSize();
        const QStringList traced = w_.tracedList();
        const TextPlaces p = textPlaces(s.HauteurDessin, int(traced.size()));
        const double width = page.surfaceWidth();
        // 1440 twips make an inch, so 1000 pixels at 96 dots per inch are 15000 twips.
        const double height = page.pixelSize().height() * 1440.0 / page.dpiY();
        // The tighter direction decides, and 1.0 forbids enlarging. A page of 12000 by 15000
        // twips, a window 16000 wide and a footer at 11600 give 0.75 across and 1.25 down, so 0.75
        // is used. The inner max calls keep the divisors from being zero.
        const double scale
            = std::min({1.0, width / std::max(1.0, window.width),
                        height / std::max(1.0, p.footer + LineHeight)});
        PaperSurface paper(page, window, scale);
        imprimage(s, w_.host(), w_.list(), paper, traced,
                  now ? now() : QDateTime::currentDateTime(), QLocale(),
                  w_.drawingLabels());
        page.finish();
        return true;
    });
}

void Printing::copyScreen()
{
    if (w_.busy())
        return;
    // A dark background is inverted first: the page is not blackened.
    if (w_.state().CouleurFond < 100) {
        if (QAction* invertAction = w_.action(QStringLiteral("mnupara_2")))
            invertAction->trigger();
    }
    // Grabbed after the inversion, so that the image has the light background.
    const QImage image = w_.dialogParent()->grab().toImage();
    printPage([&image](QPagedPaintDevice& device) {
        QPainter p;
        if (image.isNull() || !p.begin(&device))
            return false;
        const QRect page(0, 0, device.width(), device.height());
        // Unlike the graph, a small image is enlarged to fit. One of 600 by 1200 on a page of 800
        // by 1000 becomes 500 by 1000.
        const QSize fitted = image.size().scaled(page.size(), Qt::KeepAspectRatio);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        // Centred across but kept at the top; in the same example x is 150.
        p.drawImage(QRect(QPoint((page.width() - fitted.width()) / 2, 0), fitted), image);
        p.end();
        return true;
    });
}

} // namespace kal
