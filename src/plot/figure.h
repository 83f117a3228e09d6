#pragma once
// Figure files: the whole current picture as text lines ended by CR LF, no
// pixels. Line 1 the mode, line 2 the list, line 3 the frame, line 4 the
// viewpoint, line 5 the counts and two flags, line 6 the window geometry,
// then 32 lines per remembered curve (its MemCourbes row) and nine lines per
// text label; last, when the surfaces are not drawn in wire frame, a line
// with the surface rendering (1 hidden lines, 2 shaded). Reading a figure
// re-traces each row with its own settings.
//
// The text is parsed and checked whole before anything is applied, so that a
// damaged figure changes nothing. Figures written by earlier versions in any
// locale read back: numbers with "." or ",", booleans as True/False,
// Vrai/Faux or #TRUE#/#FALSE#, texts in Windows-1252 or UTF-8.

#include "plot/plotstate.h"

#include <QByteArray>
#include <QFont>
#include <QString>

#include <optional>
#include <vector>

namespace kal {

// One text label as a figure keeps it.
struct FigureLabel {
    QString font = QStringLiteral("Arial");
    double size = 8;
    bool bold = false;
    bool italic = false;
    bool underline = false;
    Colour colour = 0;
    QString text;
    double left = 0; // twips, from the drawing's left edge
    double top = 0;   // twips, from the drawing's top edge

    bool operator==(const FigureLabel&) const = default;
};

// The main window's position and size, twips.
struct FigureGeometry {
    double left = 0, top = 0, width = 0;
    std::int16_t height = 0;

    bool operator==(const FigureGeometry&) const = default;
};

struct Figure {
    // The settings the figure carries, in a plot state whose other members
    // stay as a new state has them: the mode (line 1), the fields the table
    // of fields places on lines 3 to 5 (plot/plotfields.h), and the surface
    // rendering. Figures without the rendering's line, and lines that cannot
    // be read, are in wire frame.
    PlotState settings;
    QString FichierListe;
    FigureGeometry window;
    std::vector<MemRow> rows;       // one per remembered curve, rows 1..R
    std::vector<FigureLabel> labels; // the user's labels 1..L (not the template)

    // The settings compare by the fields a figure carries.
    bool operator==(const Figure&) const;
};

// The figure of the current state: mode, the fields of lines 3 to 5 (frame,
// viewpoint, flags), the surface rendering and the rows 1..NbRangs of the
// curve memory; the list, geometry and labels are given.
Figure figureOf(const PlotState& s, const QString& listFile, const FigureGeometry& window,
                std::vector<FigureLabel> labels);

// The lines of the file, CR LF ended. A text holding a line break is written
// with each break replaced by a blank (a label text is one line).
QByteArray figureToText(const Figure& f);

// The figure of a file's bytes, or nothing with the French reason naming the
// line in err. Counts that the rest of the file does not hold, a value out of
// the range of its field, or a text that is not a figure are refused. The
// empty lines of unfilled curve-memory cells read as 0.
std::optional<Figure> figureFromText(const QByteArray& bytes, QString* err = nullptr);

// Sets the settings the figure carries into the plot state, and its rows as
// the curve memory (NbRangs = their count). The rows' settings are applied at
// their own trace, as for any re-trace.
void applyFigure(PlotState& s, const Figure& f);

// The most rows and labels a figure may hold (the 16-bit counts of the state).
constexpr int FigureMaxRows = 32767;
constexpr int FigureMaxLabels = 32767;

// Whether name can name a figure in its folder: a simple file name, without
// "/", "\", "..", a control character, or a leading ".". The reason is in err.
bool validFigureName(const QString& name, QString* err = nullptr);

// The text as the "Symbol" font shows it: each Latin letter becomes the Greek
// letter on its key (a → α, b → β, g → γ, p → π, q → θ, w → ω...), anything
// else stays. Labels store what was typed; this is only how they are shown.
QString symbolToGreek(const QString& text);

// The text a label shows: in the "Symbol" font the Greek letters of the
// typed Latin letters, in any other font the text itself.
QString labelShownText(const QString& fontName, const QString& text);

// The font a label is drawn in, the same on every device (the window, PNG,
// SVG, PDF, paper): the five fonts of the labels dialog as families to try
// in order, the first installed one wins ("Arial", then its metric twin
// Liberation Sans, then DejaVu Sans; "Courier New", Liberation Mono, DejaVu
// Sans Mono; "Bookman Old Style" and the Times, then Liberation Serif and
// DejaVu Serif). "Symbol" is drawn in a serif that has the Greek letters
// (the text is then Unicode Greek, see labelShownText), never in a font of
// the symbol encoding; "Algerian", rarely installed, as bold capitals of a
// serif. Any other name is tried as it is. The size is the caller's.
QFont labelFont(const QString& fontName, bool bold, bool italic, bool underline);
// Whether a font name is one the labels dialog gives (case and blanks aside).
bool isLabelFontName(const QString& fontName);

} // namespace kal
