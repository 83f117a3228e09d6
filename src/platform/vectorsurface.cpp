/*
 * Turns drawing calls in twips into SVG elements or PDF operators, gathered in one buffer and
 * handed to the device in chunks. Segments, rectangles and polylines go through polyline(), which
 * converts to pixels, clips far segments and feeds add(); endRun() sends what remains through
 * emitRun(). Calls that draw something else or change the line end the run first, so that elements
 * keep their order. PDF page content is deflated on its way out; the objects around it go out
 * plain, their offsets noted for the table written by finish(). The output is complete only after
 * finish(), which the destructor also calls.
 */
#include "platform/vectorsurface.h"

#include "definitions/listfile.h"
#include "plot/pipeline.h"

#include <QIODevice>
#include <QPointF>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace kal {

namespace {

constexpr double TwipsPerPixel = 15;   // 96 dpi
constexpr double PointsPerPixel = 0.75; // 72 / 96
// Coordinates farther than this (pixels) are clipped before they are written.
constexpr double SafeLimit = 1.0e6;
// Clipped ends lie this far outside the picture, so that their caps do not show at ordinary line
// widths.
constexpr double ClipMargin = 64;
// Bytes gathered before they go to the device (and through deflate).
constexpr qsizetype OutputChunk = 32 * 1024;

// Writes the shortest form, with a point whatever the locale: 12.5 gives "12.5" and 3 gives "3". A
// value that rounds to zero, such as -0.001, is replaced by 0.0, which avoids "-0".
void appendNumber(QByteArray& out, double v)
{
    // Two decimals: a hundredth of a pixel.
    const double r = std::round(v * 100) / 100;
    char buf[40];
    auto res = std::to_chars(buf, buf + sizeof buf, r == 0 ? 0.0 : r, std::chars_format::fixed, 2);
    char* end = res.ptr;
    // The point stops this loop, so zeros of the whole part survive: "100.00" becomes "100." and
    // then "100".
    while (end > buf && end[-1] == '0')
        --end;
    if (end > buf && end[-1] == '.')
        --end;
    out.append(buf, end - buf);
}

void appendInt(QByteArray& out, long long v)
{
    char buf[24];
    const auto res = std::to_chars(buf, buf + sizeof buf, v);
    out.append(buf, res.ptr - buf);
}

// Red is the lowest byte of a Colour, blue the third: 0xff8000 has red 0, green 128, blue 255 and
// is written "#0080ff".
int red(Colour c) { return int(std::uint32_t(c) & 0xff); }
int green(Colour c) { return int((std::uint32_t(c) >> 8) & 0xff); }
int blue(Colour c) { return int((std::uint32_t(c) >> 16) & 0xff); }

void appendHexColour(QByteArray& out, Colour c)
{
    static const char hex[] = "0123456789abcdef";
    out.append('#');
    for (int v : {red(c), green(c), blue(c)}) {
        out.append(hex[v >> 4]);
        out.append(hex[v & 15]);
    }
}

// The operator op chooses what is coloured: "RG" sets the stroke, "rg" the fill. Components run
// from 0 to 1 with two decimals, so 128 gives 0.5.
void appendPdfColour(QByteArray& out, Colour c, const char* op)
{
    for (int v : {red(c), green(c), blue(c)}) {
        appendNumber(out, v / 255.0);
        out.append(' ');
    }
    out.append(op);
    out.append('\n');
}

// Comparisons with NaN are false, so NaN and infinite coordinates are refused here too.
bool safe(const QPointF& p)
{
    return std::abs(p.x()) < SafeLimit && std::abs(p.y()) < SafeLimit;
}

// The order matters: the value indexes the tables in text(), and value + 1 is the number of the
// PDF font F1 to F3, which the constructor writes in the same order.
enum class Family { Sans, Serif, Mono };

// Case and surrounding spaces are ignored and only the start of the name counts; an unknown name
// falls back to Sans.
Family familyOf(const QString& name)
{
    const QString key = name.trimmed().toUpper();
    if (key.startsWith(QLatin1String("TIMES")))
        return Family::Serif;
    if (key.startsWith(QLatin1String("COURIER")))
        return Family::Mono;
    return Family::Sans;
}

} // namespace

struct VectorSurface::Impl {
    QIODevice* out = nullptr;
    QSize pixels;
    Format format = Format::Svg;
    TwipSize window;
    bool finished = false;

    QByteArray buffer; // what goes to the device next (PDF: through deflate)
    qint64 written = 0; // bytes written to the device

    LineStyle style = LineStyle::Solid;
    int lineWidth = 1;
    Colour textColour = 0;
    // Black until setBackgroundColour() is called; clear() paints with it.
    Colour background = 0;
    double curX = 0, curY = 0;
    Family family = Family::Sans;
    double fontPixels = 8 * 96.0 / 72.0;

    // Points of the stroke being built, in pixels and already merged. It stays below ChunkPoints
    // between calls of add(), which sends it out when it reaches that size.
    std::vector<QPointF> run;

    // PDF
    z_stream zs{};
    // While true, drain() sends the buffer through deflate. It must be false whenever text outside
    // a page's content stream is written.
    bool deflating = false;
    std::vector<qint64> offsets; // by object number (0 unused)
    std::vector<int> pages;
    int contentObject = 0, lengthObject = 0;
    qint64 streamStart = 0;
    // Compressed bytes of the current page, known only once its stream has ended.
    qint64 streamLength = 0;
    bool pageOpen = false;
    // The graphics state of the page, to write only changes.
    Colour stroke = -1, fill = -1;
    int pdfWidth = -1;
    LineStyle pdfStyle = LineStyle::Solid;
    bool pdfStyleSet = false;

    // The added half moves a whole pixel position to the pixel's centre, so that a line one pixel
    // wide covers one row of pixels and not halves of two: 150 twips give 10.5.
    QPointF toDevice(double x, double y) const
    {
        return {x / TwipsPerPixel + 0.5, y / TwipsPerPixel + 0.5};
    }

    // --- output ----------------------------------------------------------

    void raw(const QByteArray& bytes)
    {
        if (out && !bytes.isEmpty()) {
            out->write(bytes);
            written += bytes.size();
        }
    }

    void deflateBuffer(int mode)
    {
        // A full output chunk may mean that more is waiting, so the loop runs again. With Z_FINISH
        // it also goes on while deflate answers Z_OK, until the end of the stream has been
        // written.
        QByteArray chunk(OutputChunk, Qt::Uninitialized);
        zs.next_in = reinterpret_cast<Bytef*>(buffer.data());
        zs.avail_in = uInt(buffer.size());
        int r = Z_OK;
        do {
            zs.next_out = reinterpret_cast<Bytef*>(chunk.data());
            zs.avail_out = uInt(chunk.size());
            r = deflate(&zs, mode);
            const qsizetype n = chunk.size() - qsizetype(zs.avail_out);
            if (n > 0) {
                raw(QByteArray(chunk.constData(), n));
                streamLength += n;
            }
        } while (zs.avail_out == 0 || (mode == Z_FINISH && r == Z_OK));
        buffer.clear();
    }

    void drain(bool force = false)
    {
        // Below the chunk size nothing happens, so drawing methods can call this after each
        // element. Force is for places where the bytes must be out before the next step.
        if (!force && buffer.size() < OutputChunk)
            return;
        if (deflating)
            deflateBuffer(Z_NO_FLUSH);
        else {
            raw(buffer);
            buffer.clear();
        }
    }

    // --- PDF structure ---------------------------------------------------

    int beginObject(int number = 0)
    {
        // The buffer must be empty before the offset is noted: written counts only what has gone
        // to the device, and the cross-reference table needs the exact start of the object.
        drain(true);
        // Zero asks for a new number; another value must have been reserved already.
        if (number == 0) {
            number = int(offsets.size());
            offsets.push_back(0);
        }
        offsets[std::size_t(number)] = written;
        appendInt(buffer, number);
        buffer.append(" 0 obj\n");
        return number;
    }
    // Gives a number that other objects can refer to before the object itself is written; its
    // offset stays 0 until beginObject() gets that number.
    int reserveObject()
    {
        offsets.push_back(0);
        return int(offsets.size() - 1);
    }

    void beginPage()
    {
        // The length of the compressed stream is not known yet, so the dictionary refers to a
        // second object, written after the stream.
        contentObject = reserveObject();
        lengthObject = reserveObject();
        beginObject(contentObject);
        buffer.append("<< /Length ");
        appendInt(buffer, lengthObject);
        buffer.append(" 0 R /Filter /FlateDecode >>\nstream\n");
        // The dictionary must go out before deflating is set, or it would be compressed with the
        // content.
        drain(true);
        // A zeroed structure makes zlib use its own memory functions.
        zs = z_stream{};
        deflateInit(&zs, 1);
        deflating = true;
        streamLength = 0;
        pageOpen = true;
        // A new page starts with PDF's default graphics state, so what the last page had set is
        // forgotten and written again at first use.
        stroke = fill = -1;
        pdfWidth = -1;
        pdfStyleSet = false;
        // Pixels, y downwards, as the engine draws.
        buffer.append("0.75 0 0 -0.75 0 ");
        // The page height in points puts the origin at the top: for 800 pixels it is 600, so y = 0
        // lands at 600 and y = 800 at 0.
        appendNumber(buffer, pixels.height() * PointsPerPixel);
        // Square caps and bevel joins, the same as the attributes of the SVG group.
        buffer.append(" cm 2 J 2 j\n");
    }

    void endPageObjects()
    {
        if (!pageOpen)
            return;
        // Finishing the stream empties the buffer and settles streamLength. Only then may
        // deflating be cleared and "endstream" be added, which must stay uncompressed.
        deflateBuffer(Z_FINISH);
        deflateEnd(&zs);
        deflating = false;
        pageOpen = false;
        buffer.append("\nendstream\nendobj\n");
        // The newline before "endstream" is not part of the length written here.
        beginObject(lengthObject);
        appendInt(buffer, streamLength);
        buffer.append("\nendobj\n");
        const int page = beginObject();
        // The parent is object 2, which finish() writes once the numbers of all pages are known.
        buffer.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
        appendNumber(buffer, pixels.width() * PointsPerPixel);
        buffer.append(' ');
        appendNumber(buffer, pixels.height() * PointsPerPixel);
        buffer.append("] /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R >> >> /Contents ");
        appendInt(buffer, contentObject);
        buffer.append(" 0 R >>\nendobj\n");
        pages.push_back(page);
    }

    void pdfStrokeState(Colour c)
    {
        // Only changes are written, so a dense drawing in one colour and width does not repeat
        // them for each piece.
        if (c != stroke) {
            appendPdfColour(buffer, c, "RG");
            stroke = c;
        }
        if (lineWidth != pdfWidth) {
            appendInt(buffer, std::max(1, lineWidth));
            buffer.append(" w\n");
            pdfWidth = lineWidth;
        }
        // The dash lengths depend on the width, but a new width alone does not rewrite them; they
        // are written when the style changes or is marked as not set.
        if (!pdfStyleSet || style != pdfStyle) {
            // Dashes are multiples of the width: Dotted at width 3 gives "[3 6] 0 d". The square
            // caps add half a width at both ends of a dash, so 6 are seen drawn and 3 empty.
            const int w = std::max(1, lineWidth);
            switch (style) {
            case LineStyle::Dotted:
                buffer.append("[");
                appendInt(buffer, w);
                buffer.append(' ');
                appendInt(buffer, 2 * w);
                buffer.append("] 0 d\n");
                break;
            case LineStyle::DashDotDot:
                buffer.append("[");
                for (int k : {4, 2, 1, 2, 1, 2}) {
                    appendInt(buffer, k * w);
                    buffer.append(' ');
                }
                buffer.append("] 0 d\n");
                break;
            case LineStyle::Solid:
                buffer.append("[] 0 d\n");
                break;
            }
            pdfStyle = style;
            pdfStyleSet = true;
        }
    }
    void pdfFillState(Colour c)
    {
        if (c != fill) {
            appendPdfColour(buffer, c, "rg");
            fill = c;
        }
    }

    // --- SVG attributes --------------------------------------------------

    void svgStroke(Colour c)
    {
        // No state is kept between SVG elements, so each one carries its full stroke. A width of 1
        // is the SVG default and is left out.
        buffer.append(" stroke=\"");
        appendHexColour(buffer, c);
        buffer.append('"');
        if (lineWidth > 1) {
            buffer.append(" stroke-width=\"");
            appendInt(buffer, lineWidth);
            buffer.append('"');
        }
        const int w = std::max(1, lineWidth);
        if (style == LineStyle::Dotted) {
            buffer.append(" stroke-dasharray=\"");
            appendInt(buffer, w);
            buffer.append(',');
            appendInt(buffer, 2 * w);
            buffer.append('"');
        } else if (style == LineStyle::DashDotDot) {
            buffer.append(" stroke-dasharray=\"");
            bool first = true;
            for (int k : {4, 2, 1, 2, 1, 2}) {
                if (!first)
                    buffer.append(',');
                first = false;
                appendInt(buffer, k * w);
            }
            buffer.append('"');
        }
    }

    // --- drawing ---------------------------------------------------------

    // One stroked run of device points (at least two), in pieces.
    void emitRun(const std::vector<QPointF>& pts, Colour c)
    {
        // Neighbouring pieces share a point so that the line has no gap: 1000 points go out as 0
        // to 511 and 511 to 999. The test on start + 1 prevents a last piece of a single point.
        for (std::size_t start = 0; start + 1 < pts.size(); start += ChunkPoints - 1) {
            const std::size_t end = std::min(pts.size(), start + ChunkPoints);
            if (format == Format::Svg) {
                buffer.append("<polyline");
                svgStroke(c);
                buffer.append(" points=\"");
                for (std::size_t i = start; i < end; ++i) {
                    if (i > start)
                        buffer.append(' ');
                    appendNumber(buffer, pts[i].x());
                    buffer.append(',');
                    appendNumber(buffer, pts[i].y());
                }
                buffer.append("\"/>\n");
            } else {
                // The state goes before the path, since PDF allows no colour, width or dash
                // operators between the first "m" and the "S".
                pdfStrokeState(c);
                for (std::size_t i = start; i < end; ++i) {
                    appendNumber(buffer, pts[i].x());
                    buffer.append(' ');
                    appendNumber(buffer, pts[i].y());
                    buffer.append(i == start ? " m\n" : " l\n");
                }
                buffer.append("S\n");
            }
            drain();
        }
    }

    void dot(const QPointF& p, Colour c)
    {
        if (!safe(p))
            return;
        // Rounding down undoes the half pixel of toDevice(): 10.5 gives 10, and the unit square
        // covers exactly that pixel.
        const double x = std::floor(p.x()), y = std::floor(p.y());
        if (format == Format::Svg) {
            buffer.append("<rect x=\"");
            appendNumber(buffer, x);
            buffer.append("\" y=\"");
            appendNumber(buffer, y);
            buffer.append("\" width=\"1\" height=\"1\" fill=\"");
            appendHexColour(buffer, c);
            buffer.append("\"/>\n");
        } else {
            pdfFillState(c);
            appendNumber(buffer, x);
            buffer.append(' ');
            appendNumber(buffer, y);
            buffer.append(" 1 1 re f\n");
        }
        drain();
    }

    // The part of a-b inside the picture (with a margin).
    bool clip(QPointF& a, QPointF& b) const
    {
        // The arithmetic below would carry NaN or infinity into the file, so such a segment has no
        // visible part.
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x())
            || !std::isfinite(b.y()))
            return false;
        const Bande dedans{-ClipMargin, -ClipMargin, pixels.width() + ClipMargin,
                           pixels.height() + ClipMargin};
        double t0, t1;
        if (!partdedans(dedans, a.x(), a.y(), b.x(), b.y(), t0, t1))
            return false;
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
        // Both new ends are computed before a and b change, as each needs the original a. t0 and
        // t1 are fractions of the way from a to b.
        const QPointF c(a.x() + t0 * dx, a.y() + t0 * dy), d(a.x() + t1 * dx, a.y() + t1 * dy);
        a = c;
        b = d;
        return true;
    }

    // Adds q to the current run, merging it into the last point kept when
    // closer than MergeDistance; pending is the last merged point, kept so
    // that a run ends exactly where it should.
    QPointF pending;
    bool hasPending = false;
    void add(const QPointF& q)
    {
        // The distance is taken from the last point kept, not the last one seen, so small steps
        // add up. After 10 is kept, 10.05 and 10.09 are merged, but 10.12 is kept.
        if (!run.empty()) {
            const QPointF& last = run.back();
            if (std::abs(q.x() - last.x()) < MergeDistance
                && std::abs(q.y() - last.y()) < MergeDistance) {
                pending = q;
                hasPending = true;
                return;
            }
        }
        run.push_back(q);
        // A kept point replaces the pending one, which is then dropped from the line.
        hasPending = false;
        // A long run goes out as it grows; its last point starts the rest.
        if (int(run.size()) >= ChunkPoints) {
            emitRun(run, stroke_);
            const QPointF keep = run.back();
            run.clear();
            run.push_back(keep);
            moved = true;
        }
    }
    // Colour of the current run; it must be set before the first add(), which may already send
    // points out.
    Colour stroke_ = 0;
    bool moved = false; // the run has gone out in part already
    void endRun()
    {
        // Without this the line would stop at the last point kept, up to a tenth of a pixel short
        // in each direction.
        if (hasPending && !run.empty() && pending != run.back())
            run.push_back(pending);
        hasPending = false;
        // A run reduced to one point, such as a segment of no length, is drawn as a dot. After a
        // part has gone out, a single point left is the end of that part and needs nothing more.
        if (run.size() >= 2)
            emitRun(run, stroke_);
        else if (run.size() == 1 && !moved)
            dot(run.front(), stroke_);
        run.clear();
        moved = false;
    }

    void text(const QString& t)
    {
        const QPointF p(curX / TwipsPerPixel, curY / TwipsPerPixel);
        if (!safe(p) || t.isEmpty())
            return;
        // The current position is the top of the text, but both formats place the baseline. These
        // fractions of the font size, by Family, give the way down: 8 points of Sans are 10.67
        // pixels, so 9.65.
        static const double ascents[] = {0.905, 0.891, 0.833};
        const double baseline = p.y() + ascents[int(family)] * fontPixels;
        if (format == Format::Svg) {
            static const char* families[] = {"Arial, Helvetica, sans-serif",
                                             "Times New Roman, Times, serif",
                                             "Courier New, Courier, monospace"};
            // Without xml:space, runs of spaces would be collapsed.
            buffer.append("<text xml:space=\"preserve\" x=\"");
            appendNumber(buffer, p.x());
            buffer.append("\" y=\"");
            appendNumber(buffer, baseline);
            buffer.append("\" font-family=\"");
            buffer.append(families[int(family)]);
            buffer.append("\" font-size=\"");
            appendNumber(buffer, fontPixels);
            buffer.append("\" fill=\"");
            appendHexColour(buffer, textColour);
            buffer.append("\">");
            QString safeText;
            // Each half of a surrogate pair is replaced by itself, so a character outside the
            // basic plane gives two replacement signs. Tabs and line breaks are replaced as well.
            for (QChar ch : t) {
                const char16_t u = ch.unicode();
                if (u < 0x20 || (u >= 0x7f && u < 0xa0) || ch.isSurrogate() || u == 0xFFFE
                    || u == 0xFFFF)
                    safeText += QChar(0xFFFD); // not allowed in XML
                else
                    safeText += ch;
            }
            // Escaping turns markup characters such as < and & into entities, so that the text
            // cannot end the element.
            safeText = safeText.toHtmlEscaped();
            buffer.append(safeText.toUtf8());
            buffer.append("</text>\n");
        } else {
            QByteArray bytes;
            // Characters are encoded one at a time, so that one without a code becomes "?" and
            // leaves the others intact. The fonts are declared with the matching WinAnsiEncoding.
            for (QChar ch : t) {
                const auto b = encodeCp1252(QString(ch));
                const char c = b && !b->isEmpty() ? b->at(0) : '?';
                // Parentheses delimit a PDF string and the backslash escapes, so these three need
                // a backslash before them.
                if (c == '(' || c == ')' || c == '\\')
                    bytes.append('\\');
                // The cast keeps codes from 0x80 up from counting as negative where char is
                // signed.
                if (static_cast<unsigned char>(c) < 0x20)
                    bytes.append('?');
                else
                    bytes.append(c);
            }
            pdfFillState(textColour);
            buffer.append("BT /F");
            appendInt(buffer, int(family) + 1);
            buffer.append(' ');
            appendNumber(buffer, fontPixels);
            // The -1 turns the letters upright again, as the page's own matrix flips y.
            buffer.append(" Tf 1 0 0 -1 ");
            appendNumber(buffer, p.x());
            buffer.append(' ');
            appendNumber(buffer, baseline);
            buffer.append(" Tm (");
            buffer.append(bytes);
            buffer.append(") Tj ET\n");
        }
        drain();
    }
};

VectorSurface::VectorSurface(QIODevice* out, QSize pixels, Format format)
    : d(std::make_unique<Impl>())
{
    d->out = out;
    d->pixels = pixels;
    d->format = format;
    d->window = {pixels.width() * TwipsPerPixel, pixels.height() * TwipsPerPixel};
    d->buffer.reserve(OutputChunk + 4096);
    d->run.reserve(ChunkPoints + 1);
    if (format == Format::Svg) {
        QByteArray& b = d->buffer;
        b.append("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n"
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" version=\"1.1\" width=\"");
        appendInt(b, pixels.width());
        b.append("\" height=\"");
        appendInt(b, pixels.height());
        b.append("\" viewBox=\"0 0 ");
        appendInt(b, pixels.width());
        b.append(' ');
        appendInt(b, pixels.height());
        // The group's fill="none" is inherited, so polylines and circles are outlines unless an
        // element sets its own fill.
        b.append("\">\n<title>Kalimbre</title>\n"
                 "<g fill=\"none\" stroke-linecap=\"square\" stroke-linejoin=\"bevel\">\n");
    } else {
        // Numbers 1 to 5 are fixed and new objects start at 6: the first page takes 6 for its
        // content, 7 for the length and 8 for the page itself.
        d->offsets.assign(6, 0); // 1 catalogue, 2 pages, 3 to 5 fonts
        d->buffer.append("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        d->beginObject(1);
        d->buffer.append("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        const char* fonts[] = {"Helvetica", "Times-Roman", "Courier"};
        for (int i = 0; i < 3; ++i) {
            d->beginObject(3 + i);
            d->buffer.append("<< /Type /Font /Subtype /Type1 /BaseFont /");
            d->buffer.append(fonts[i]);
            d->buffer.append(" /Encoding /WinAnsiEncoding >>\nendobj\n");
        }
        // A page is open from the start, so a PDF on which nothing is drawn still has one blank
        // page.
        d->beginPage();
    }
}

VectorSurface::~VectorSurface()
{
    // The device must still exist and be open here, unless finish() has been called before.
    finish();
}

void VectorSurface::finish()
{
    if (d->finished)
        return;
    // The last run and the open page must end before the closing parts are written.
    d->endRun();
    d->finished = true;
    if (d->format == Format::Svg) {
        d->buffer.append("</g>\n</svg>\n");
        d->drain(true);
        return;
    }
    d->endPageObjects();
    d->beginObject(2);
    d->buffer.append("<< /Type /Pages /Kids [");
    for (int p : d->pages) {
        appendInt(d->buffer, p);
        d->buffer.append(" 0 R ");
    }
    d->buffer.append("] /Count ");
    appendInt(d->buffer, qsizetype(d->pages.size()));
    d->buffer.append(" >>\nendobj\n");
    // The buffer is emptied so that written is the exact position of the table, which "startxref"
    // gives below.
    d->drain(true);
    const qint64 xref = d->written;
    QByteArray& b = d->buffer;
    b.append("xref\n0 ");
    appendInt(b, qsizetype(d->offsets.size()));
    b.append("\n0000000000 65535 f \n");
    for (std::size_t i = 1; i < d->offsets.size(); ++i) {
        char line[24];
        // PDF demands entries of exactly 20 bytes: ten digits, five digits, a letter, the spaces
        // and a two-character ending. Offset 1234 starts with "0000001234".
        std::snprintf(line, sizeof line, "%010lld 00000 n \n", static_cast<long long>(d->offsets[i]));
        b.append(line, 20);
        d->drain();
    }
    b.append("trailer\n<< /Size ");
    appendInt(b, qsizetype(d->offsets.size()));
    b.append(" /Root 1 0 R >>\nstartxref\n");
    appendInt(b, xref);
    b.append("\n%%EOF\n");
    d->drain(true);
}

// Changes only what windowSize() returns; the picture and surfaceWidth() keep the size given to
// the constructor.
void VectorSurface::setWindowSize(TwipSize s)
{
    d->window = s;
}

TwipSize VectorSurface::windowSize() const
{
    return d->window;
}

double VectorSurface::surfaceWidth() const
{
    return d->pixels.width() * TwipsPerPixel;
}

void VectorSurface::segment(double x1, double y1, double x2, double y2, Colour c)
{
    const double xs[2] = {x1, x2}, ys[2] = {y1, y2};
    polyline(xs, ys, 2, c);
}

void VectorSurface::polyline(const double* xs, const double* ys, int n, Colour c)
{
    if (d->finished || n < 2)
        return;
    // The run must end before stroke_ changes, as its points are drawn in the colour held there at
    // that time.
    d->endRun();
    d->stroke_ = c;
    QPointF prev = d->toDevice(xs[0], ys[0]);
    bool prevOk = safe(prev);
    if (prevOk)
        d->add(prev);
    for (int i = 1; i < n; ++i) {
        const QPointF q = d->toDevice(xs[i], ys[i]);
        const bool ok = safe(q); // false for NaN as well
        // With both ends in range the run goes on. Otherwise it is cut, and the segment from prev
        // to q is clipped: from x = 10 to x = 2000000 on a picture 800 wide, it stops at 864.
        if (ok && prevOk) {
            d->add(q);
        } else {
            // Out of range at one end: the visible part alone, as its own run.
            d->endRun();
            QPointF a = prev, b = q;
            // Fails for NaN, so a NaN point leaves a gap: neither segment touching it is drawn.
            if (d->clip(a, b)) {
                d->add(a);
                d->add(b);
                d->endRun();
            }
            // A point back in range starts the next run.
            if (ok)
                d->add(q);
        }
        prev = q;
        prevOk = ok;
    }
    d->endRun();
}

void VectorSurface::rectangle(double x1, double y1, double x2, double y2, Colour c)
{
    // The first corner is repeated to close the outline.
    const double xs[5] = {x1, x2, x2, x1, x1}, ys[5] = {y1, y1, y2, y2, y1};
    polyline(xs, ys, 5, c);
}

void VectorSurface::point(double x, double y, Colour c)
{
    if (d->finished)
        return;
    d->endRun();
    d->dot(d->toDevice(x, y), c);
}

void VectorSurface::circle(double cx, double cy, double radius, Colour c)
{
    if (d->finished)
        return;
    d->endRun();
    const QPointF p = d->toDevice(cx, cy);
    const double r = std::abs(radius) / TwipsPerPixel;
    // Written as a negation so that a NaN radius is refused too. A circle out of range is left out
    // whole, not clipped.
    if (!safe(p) || !(r < SafeLimit))
        return;
    QByteArray& b = d->buffer;
    if (d->format == Format::Svg) {
        b.append("<circle cx=\"");
        appendNumber(b, p.x());
        b.append("\" cy=\"");
        appendNumber(b, p.y());
        b.append("\" r=\"");
        appendNumber(b, r);
        b.append('"');
        d->svgStroke(c);
        b.append("/>\n");
    } else {
        // Four Bezier quarters.
        d->pdfStrokeState(c);
        // Control points at 0.5523 of the radius along the tangents make a cubic curve follow a
        // quarter circle closely: 55.23 for a radius of 100.
        const double k = 0.5523 * r, x = p.x(), y = p.y();
        const auto pt = [&](double px, double py) {
            appendNumber(b, px);
            b.append(' ');
            appendNumber(b, py);
            b.append(' ');
        };
        pt(x + r, y);
        b.append("m\n");
        pt(x + r, y + k), pt(x + k, y + r), pt(x, y + r);
        b.append("c\n");
        pt(x - k, y + r), pt(x - r, y + k), pt(x - r, y);
        b.append("c\n");
        pt(x - r, y - k), pt(x - k, y - r), pt(x, y - r);
        b.append("c\n");
        pt(x + k, y - r), pt(x + r, y - k), pt(x + r, y);
        b.append("c\nS\n");
    }
    d->drain();
}

void VectorSurface::setLineStyle(LineStyle s)
{
    // Points already gathered must go out in the old style, since emitRun() reads the current one.
    d->endRun();
    d->style = s;
}

void VectorSurface::setLineWidth(int pixels)
{
    d->endRun();
    d->lineWidth = pixels;
}

void VectorSurface::setTextColour(Colour c)
{
    d->textColour = c;
}

// Kept in twips and converted when text is written; writeText() does not move it.
void VectorSurface::setCurrentPosition(double x, double y)
{
    d->curX = x;
    d->curY = y;
}

void VectorSurface::writeText(const QString& text)
{
    if (d->finished)
        return;
    d->endRun();
    d->text(text);
}

void VectorSurface::setFont(const QString& name, double size)
{
    // A size that is not a positive number becomes 8 points, and 1000 is the upper limit. 12
    // points give 16 pixels.
    if (!std::isfinite(size) || size <= 0)
        size = 8;
    size = std::min(size, 1000.0);
    d->family = familyOf(name);
    d->fontPixels = size * 96.0 / 72.0;
}

void VectorSurface::clear()
{
    if (d->finished)
        return;
    d->endRun();
    // Painted over: what was drawn before is hidden, as on a cleared page.
    QByteArray& b = d->buffer;
    if (d->format == Format::Svg) {
        b.append("<rect x=\"0\" y=\"0\" width=\"");
        appendInt(b, d->pixels.width());
        b.append("\" height=\"");
        appendInt(b, d->pixels.height());
        b.append("\" fill=\"");
        appendHexColour(b, d->background);
        b.append("\"/>\n");
    } else {
        d->pdfFillState(d->background);
        b.append("0 0 ");
        appendInt(b, d->pixels.width());
        b.append(' ');
        appendInt(b, d->pixels.height());
        b.append(" re f\n");
    }
    d->drain();
}

void VectorSurface::setBackgroundColour(Colour c)
{
    d->background = c;
}

void VectorSurface::endPage()
{
    if (d->finished || d->format != Format::Pdf)
        return;
    // The run belongs to the page being closed. The next page is opened at once, so the file has
    // one page more than there were calls.
    d->endRun();
    d->endPageObjects();
    d->beginPage();
}

// Nothing to do: output leaves by size through drain(), and finish() sends the rest.
void VectorSurface::flush()
{
}

void VectorSurface::polygon(const double* xs, const double* ys, int n, Colour fill)
{
    if (d->finished || n < 3)
        return;
    d->endRun();
    std::vector<QPointF> pts;
    pts.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const QPointF q = d->toDevice(xs[i], ys[i]);
        // One vertex out of range drops the whole polygon. Nothing has been written yet, so no
        // partial element is left.
        if (!safe(q))
            return;
        pts.push_back(q);
    }
    QByteArray& b = d->buffer;
    if (d->format == Format::Svg) {
        b.append("<polygon fill=\"");
        appendHexColour(b, fill);
        b.append("\" stroke=\"");
        appendHexColour(b, fill);
        b.append("\" stroke-width=\"0.5\" points=\"");
        for (std::size_t i = 0; i < pts.size(); ++i) {
            if (i)
                b.append(' ');
            appendNumber(b, pts[i].x());
            b.append(',');
            appendNumber(b, pts[i].y());
        }
        b.append("\"/>\n");
    } else {
        d->pdfFillState(fill);
        if (d->stroke != fill) {
            appendPdfColour(b, fill, "RG");
            d->stroke = fill;
        }
        b.append("0.5 w [] 0 d\n");
        // The width and dash just written are not those of the line settings, so both are marked
        // unknown and the next stroke writes its own.
        d->pdfWidth = -1;
        d->pdfStyleSet = false;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            appendNumber(b, pts[i].x());
            b.append(' ');
            appendNumber(b, pts[i].y());
            b.append(i == 0 ? " m\n" : " l\n");
        }
        // This operator closes the path before filling and stroking it, so the first vertex need
        // not be repeated.
        b.append("b\n");
    }
    d->drain();
}

} // namespace kal
