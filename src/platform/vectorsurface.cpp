/*
 * Turns drawing calls into an SVG or PDF document that is written to a QIODevice as it grows.
 * Coordinates come in twips and leave as pixels. Line points gather in a run, which becomes text
 * in one buffer, and drain passes that buffer on, through deflate while a PDF page is open. The
 * PDF side notes the byte offset at which each object begins, so an object may only begin while
 * deflate is off. finish closes the page, then writes the embedded fonts, the page tree and the
 * offset table; the destructor calls it as well.
 */
#include "platform/vectorsurface.h"

#include "definitions/definitionlist.h"
#include "plot/figure.h"
#include "plot/pipeline.h"

#include <QFontMetricsF>
#include <QIODevice>
#include <QPointF>
#include <QRawFont>
#include <QtEndian>

#include <zlib.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>
#include <set>
#include <vector>

namespace kal {

namespace {

// A twip is 1/1440 inch, so at 96 dpi a pixel is 1440 / 96 = 15 of them.
constexpr double TwipsPerPixel = 15;   // 96 dpi
constexpr double PointsPerPixel = 0.75; // 72 / 96
// Coordinates farther than this (pixels) are clipped before they are written.
constexpr double SafeLimit = 1.0e6;
// Pixels kept around the picture when a line is clipped, so that the cut ends and their square
// caps fall outside the visible part.
constexpr double ClipMargin = 64;
// Bytes gathered before they go to the device (and through deflate).
constexpr qsizetype OutputChunk = 32 * 1024;

// Fixed notation always leaves a decimal point here, so cutting trailing zeros stops at it and
// cannot eat into the whole part: 12.50 gives 12.5, and 100.00 gives 100. An exponent would not
// do, since PDF numbers do not allow one.
void appendNumber(QByteArray& out, double v)
{
    // Two decimals: a hundredth of a pixel.
    const double r = std::round(v * 100) / 100;
    char buf[40];
    // A small negative such as -0.001 rounds to minus zero, which would print with a sign; the
    // test replaces it with plain 0.
    auto res = std::to_chars(buf, buf + sizeof buf, r == 0 ? 0.0 : r, std::chars_format::fixed, 2);
    char* end = res.ptr;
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

// Red sits in the lowest byte, then green, then blue: 0x0000ff is pure red and 0xff0000 pure blue.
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

// PDF wants components from 0 to 1, so 255 becomes 1 and 128 becomes 0.5 after rounding. op
// selects what is coloured: RG for strokes, rg for fills.
void appendPdfColour(QByteArray& out, Colour c, const char* op)
{
    for (int v : {red(c), green(c), blue(c)}) {
        appendNumber(out, v / 255.0);
        out.append(' ');
    }
    out.append(op);
    out.append('\n');
}

// Comparisons with NaN are false, so a NaN or infinite coordinate fails here just like one that is
// too far away.
bool safe(const QPointF& p)
{
    return std::abs(p.x()) < SafeLimit && std::abs(p.y()) < SafeLimit;
}

// The values serve as indexes: into the ascents and family lists of the text methods, and, plus
// one, as the number of the PDF font resource (/F1 to /F3). Their order must stay that of the
// standard fonts written by the constructor.
enum class Family { Sans, Serif, Mono };

// Only the start of the name counts, without regard to case or outer spaces, so "Times New Roman"
// gives Serif. An empty or unknown name gives Sans.
Family familyOf(const QString& name)
{
    const QString key = name.trimmed().toUpper();
    if (key.startsWith(QLatin1String("TIMES")))
        return Family::Serif;
    if (key.startsWith(QLatin1String("COURIER")))
        return Family::Mono;
    return Family::Sans;
}

// --- TrueType subsets for PDF --------------------------------------------

quint16 be16(const QByteArray& b, qsizetype at)
{
    return at + 2 <= b.size() ? qFromBigEndian<quint16>(b.constData() + at) : 0;
}

// Like be16, reads 0 when the bytes run past the end, so a truncated font table yields zeros
// instead of a read out of bounds.
quint32 be32(const QByteArray& b, qsizetype at)
{
    return at + 4 <= b.size() ? qFromBigEndian<quint32>(b.constData() + at) : 0;
}

void put16(QByteArray& b, quint16 v)
{
    b.append(char(v >> 8));
    b.append(char(v & 0xff));
}

void put32(QByteArray& b, quint32 v)
{
    put16(b, quint16(v >> 16));
    put16(b, quint16(v & 0xffff));
}

// Sum of the table's big-endian 32-bit words modulo 2^32, as the TrueType directory requires. A
// last word that is cut short counts as if padded with zeros, which matches the padding written
// after each table.
quint32 tableChecksum(const QByteArray& t)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < t.size(); i += 4) {
        quint32 v = 0;
        for (int k = 0; k < 4; ++k)
            v = (v << 8) | (i + k < t.size() ? quint8(t[i + k]) : 0);
        sum += v;
    }
    return sum;
}

// The font program of raw with the outlines of the glyphs of used alone
// (and of the glyphs they are made of); every other glyph keeps its number
// with an empty outline, so that glyph numbers stay the character codes of
// an Identity encoding. Empty when the font has no TrueType outlines.
QByteArray trueTypeSubset(const QRawFont& raw, std::set<quint32> used)
{
    // The sizes tested below cover the fixed fields used later: bytes 50 and 51 of head give the
    // form of the offsets, bytes 4 and 5 of maxp the number of glyphs.
    QByteArray head = raw.fontTable("head"), maxp = raw.fontTable("maxp");
    const QByteArray loca = raw.fontTable("loca"), glyf = raw.fontTable("glyf");
    if (head.size() < 54 || maxp.size() < 6 || loca.isEmpty() || glyf.isEmpty())
        return {};
    const int glyphs = be16(maxp, 4);
    const bool longOffsets = qint16(be16(head, 50)) == 1;
    // Where glyph g starts in glyf. Short offsets are stored halved, hence the doubling. The
    // outline of g ends where that of g + 1 starts, so the table has one entry more than there are
    // glyphs.
    const auto offset = [&](quint32 g) -> quint32 {
        return longOffsets ? be32(loca, qsizetype(g) * 4) : quint32(be16(loca, qsizetype(g) * 2)) * 2;
    };
    // Glyph 0 is what a TrueType font shows for a missing character, so it stays in every subset.
    used.insert(0);
    // Composite glyphs bring the glyphs they are made of.
    std::vector<quint32> todo(used.begin(), used.end());
    while (!todo.empty()) {
        const quint32 g = todo.back();
        todo.pop_back();
        if (g >= quint32(glyphs))
            continue;
        const quint32 start = offset(g), end = offset(g + 1);
        // Skips glyphs that are empty, lie outside the table, or are simple: a negative contour
        // count is what marks a composite.
        if (end <= start || end > quint32(glyf.size()) || qint16(be16(glyf, start)) >= 0)
            continue;
        // The parts of a composite follow its 10-byte header of contour count and bounding box.
        qsizetype at = qsizetype(start) + 10;
        for (;;) {
            const quint16 flags = be16(glyf, at);
            const quint16 part = be16(glyf, at + 2);
            // Only a glyph not seen before is queued, so parts shared by several glyphs, or glyphs
            // that refer to each other, cannot keep the loop going.
            if (used.insert(part).second)
                todo.push_back(part);
            // Steps over one part's record: flags and glyph number take 4 bytes, the two offsets 4
            // or 2, and a scale 2, 4 or 8 more. With flags 0x21 (wide offsets, more parts follow)
            // the next record is 8 bytes on.
            at += 4 + ((flags & 1) ? 4 : 2);
            if (flags & 8)
                at += 2;
            else if (flags & 0x40)
                at += 4;
            else if (flags & 0x80)
                at += 8;
            if (!(flags & 0x20) || at >= qsizetype(end))
                break;
        }
    }
    QByteArray newGlyf, newLoca;
    // Each glyph gets an offset whether it is kept or not. A dropped one adds no bytes, so its
    // start equals the next start, which is how the format marks an empty outline, and the
    // numbering does not shift.
    for (int g = 0; g < glyphs; ++g) {
        put32(newLoca, quint32(newGlyf.size()));
        if (used.count(quint32(g))) {
            const quint32 start = offset(quint32(g)), end = offset(quint32(g) + 1);
            if (end > start && end <= quint32(glyf.size()))
                newGlyf.append(glyf.constData() + start, end - start);
            while (newGlyf.size() % 4)
                newGlyf.append('\0');
        }
    }
    // The closing entry, which gives the last glyph its end.
    put32(newLoca, quint32(newGlyf.size()));
    // Long offsets, no checksum adjustment.
    head[50] = 0;
    head[51] = 1;
    for (int k = 8; k < 12; ++k)
        head[k] = 0;

    std::vector<std::pair<QByteArray, QByteArray>> tables;
    // Tags are in ascending order, as the table directory demands, so a tag added here must go in
    // its sorted place. Tables the font lacks, often the hinting ones, are left out.
    for (const char* tag : {"cvt ", "fpgm", "glyf", "head", "hhea", "hmtx", "loca", "maxp", "prep"}) {
        QByteArray t = tag == QByteArray("glyf")   ? newGlyf
                       : tag == QByteArray("loca") ? newLoca
                       : tag == QByteArray("head") ? head
                                                   : raw.fontTable(tag);
        if (!t.isEmpty())
            tables.emplace_back(QByteArray(tag), t);
    }
    QByteArray out;
    const quint16 n = quint16(tables.size());
    quint16 power = 1, log2 = 0;
    // Finds the largest power of two not above n for the directory's search fields. With 9 tables
    // power is 8 and log2 is 3, so the fields written below are 128, 3 and 16.
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    put32(out, 0x00010000);
    put16(out, n);
    put16(out, quint16(power * 16));
    put16(out, log2);
    put16(out, quint16(n * 16 - power * 16));
    // The first table follows the 12-byte header and the 16-byte directory entries: at 156 for 9
    // tables. Each later offset moves on by the size rounded up to 4, and the padding in the loop
    // that writes the data must agree with it.
    quint32 at = 12 + 16 * n;
    for (const auto& [tag, t] : tables) {
        out.append(tag);
        put32(out, tableChecksum(t));
        put32(out, at);
        put32(out, quint32(t.size()));
        at += quint32((t.size() + 3) / 4 * 4);
    }
    for (const auto& t : tables) {
        out.append(t.second);
        while (out.size() % 4)
            out.append('\0');
    }
    return out;
}

// compressBound gives the largest size the result can take, so compress2 cannot run out of room;
// size then comes back as the real length and the array is cut to it.
QByteArray deflated(const QByteArray& in)
{
    uLongf size = compressBound(uLong(in.size()));
    QByteArray out(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(out.data()), &size,
                  reinterpret_cast<const Bytef*>(in.constData()), uLong(in.size()), 6) != Z_OK)
        return {};
    out.resize(qsizetype(size));
    return out;
}

// Always four digits, as two-byte codes need: 0x41 gives 0041. Only the low 16 bits are written.
void appendHex16(QByteArray& out, quint32 v)
{
    static const char hex[] = "0123456789ABCDEF";
    for (int s = 12; s >= 0; s -= 4)
        out.append(hex[(v >> s) & 15]);
}

// A font name as PDF names allow it: letters and digits.
QByteArray pdfName(const QString& s)
{
    QByteArray out;
    for (QChar c : s)
        if (c.unicode() < 128 && c.isLetterOrNumber())
            out.append(char(c.unicode()));
    return out.isEmpty() ? QByteArray("Font") : out;
}

// A font embedded in a PDF: the glyphs used and the text each stands for.
struct EmbeddedFont {
    QRawFont raw;
    int object = 0; // the Type0 font
    QByteArray resource; // its name in the pages' resources
    // Ordered by glyph number, with the text of the first character that used the glyph. It grows
    // while pages are drawn and is read when finish writes the font.
    std::map<quint32, QString> glyphs;
};

} // namespace

// All the state behind the surface: the pending output, the line and font settings, the run being
// gathered, and the PDF objects and graphics state.
struct VectorSurface::Impl {
    QIODevice* out = nullptr;
    QSize pixels;
    Format format = Format::Svg;
    TwipSize window;
    bool finished = false;

    QByteArray buffer; // what goes to the device next (PDF: through deflate)
    // The PDF offset table is built from this count, so whatever reaches the device has to go
    // through raw.
    qint64 written = 0; // bytes written to the device

    LineStyle style = LineStyle::Solid;
    int lineWidth = 1;
    Colour textColour = 0;
    Colour background = 0;
    double curX = 0, curY = 0;
    Family family = Family::Sans;
    double fontPixels = 8 * 96.0 / 72.0;
    QString fontName; // as the engine named it; empty: the system font
    bool bold = false, italic = false, underline = false;
    // PDF: the fonts embedded so far, and those the font in force draws
    // with (its own face, then faces for the characters it lacks).
    std::vector<EmbeddedFont> embedded;
    std::vector<QRawFont> faces;
    bool facesKnown = false;

    // Device points of the line being gathered, filled by add and emptied by endRun. They are
    // drawn in stroke_, which must be set before the first point is added.
    std::vector<QPointF> run;

    // PDF
    z_stream zs{};
    // True from beginPage until endPageObjects has ended the stream; drain uses it to choose
    // between deflate and plain output.
    bool deflating = false;
    std::vector<qint64> offsets; // by object number (0 unused)
    std::vector<int> pages;
    // Numbers reserved for the open page: its content stream, and the separate object that will
    // hold the length of that stream.
    int contentObject = 0, lengthObject = 0;
    qint64 streamStart = 0;
    qint64 streamLength = 0;
    bool pageOpen = false;
    // The graphics state of the page, to write only changes.
    Colour stroke = -1, fill = -1;
    // -1 matches no width that has been written, so the next stroke writes one.
    int pdfWidth = -1;
    LineStyle pdfStyle = LineStyle::Solid;
    bool pdfStyleSet = false;

    // The half pixel puts whole pixels on their centres, so a one-pixel line fills one row of
    // pixels: 150 twips become 10.5.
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

    // Feeds the whole buffer to deflate and writes what comes out, counting it for the stream's
    // /Length. A chunk filled to the brim may mean more output is waiting, so the loop repeats
    // until room is left; with Z_FINISH it also repeats until zlib stops answering Z_OK. The
    // buffer is cleared only afterwards, since zlib reads straight from it.
    void deflateBuffer(int mode)
    {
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

    // Called after each piece of drawing. Below OutputChunk bytes it does nothing unless forced,
    // so many small shapes share one write.
    void drain(bool force = false)
    {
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
        drain(true);
        if (number == 0) {
            number = int(offsets.size());
            offsets.push_back(0);
        }
        offsets[std::size_t(number)] = written;
        appendInt(buffer, number);
        buffer.append(" 0 obj\n");
        return number;
    }
    // Hands out a number that other objects can refer to before the object exists. Its offset
    // stays 0 until beginObject is called with it, which has to happen before finish writes the
    // offset table.
    int reserveObject()
    {
        offsets.push_back(0);
        return int(offsets.size() - 1);
    }

    // Opens a page's content stream. /Length refers to another object because the compressed size
    // is known only when the page ends, by which time this header has already gone out.
    void beginPage()
    {
        contentObject = reserveObject();
        lengthObject = reserveObject();
        beginObject(contentObject);
        buffer.append("<< /Length ");
        appendInt(buffer, lengthObject);
        buffer.append(" 0 R /Filter /FlateDecode >>\nstream\n");
        // The header must leave uncompressed, so it is forced out before deflating is switched on.
        drain(true);
        zs = z_stream{};
        deflateInit(&zs, 1);
        deflating = true;
        streamLength = 0;
        pageOpen = true;
        // Each PDF page starts with the default graphics state, so what was remembered of the
        // previous page is dropped.
        stroke = fill = -1;
        pdfWidth = -1;
        pdfStyleSet = false;
        // Pixels, y downwards, as the engine draws.
        buffer.append("0.75 0 0 -0.75 0 ");
        // Pixels are scaled to points and y is flipped by moving the origin to the top. With 400
        // pixels of height this writes 300: y = 0 lands at 300 points, the top, and y = 400 at 0.
        // The caps and joins set next match those of the SVG group.
        appendNumber(buffer, pixels.height() * PointsPerPixel);
        buffer.append(" cm 2 J 2 j\n");
    }

    void endPageObjects()
    {
        if (!pageOpen)
            return;
        // The rest of the page goes through deflate while the stream is still live; deflating is
        // then cleared so that the endstream line goes out as plain text.
        deflateBuffer(Z_FINISH);
        deflateEnd(&zs);
        deflating = false;
        pageOpen = false;
        buffer.append("\nendstream\nendobj\n");
        beginObject(lengthObject);
        // Counts the compressed bytes alone, without the line break before endstream.
        appendInt(buffer, streamLength);
        buffer.append("\nendobj\n");
        const int page = beginObject();
        buffer.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 ");
        appendNumber(buffer, pixels.width() * PointsPerPixel);
        buffer.append(' ');
        appendNumber(buffer, pixels.height() * PointsPerPixel);
        buffer.append("] /Resources << /Font << /F1 3 0 R /F2 4 0 R /F3 5 0 R");
        // Lists the fonts embedded so far, including those used only on earlier pages. Their
        // objects are merely reserved at this point; writeEmbeddedFonts fills them in later.
        for (const EmbeddedFont& f : embedded) {
            buffer.append(' ');
            buffer.append(f.resource);
            buffer.append(' ');
            appendInt(buffer, f.object);
            buffer.append(" 0 R");
        }
        buffer.append(" >> >> /Contents ");
        appendInt(buffer, contentObject);
        buffer.append(" 0 R >>\nendobj\n");
        pages.push_back(page);
    }

    // Brings the stroke settings of the page up to date, writing only what differs. It has to run
    // before a path is begun, because PDF allows no such operators between the start of a path and
    // its painting.
    void pdfStrokeState(Colour c)
    {
        if (c != stroke) {
            appendPdfColour(buffer, c, "RG");
            stroke = c;
        }
        if (lineWidth != pdfWidth) {
            appendInt(buffer, std::max(1, lineWidth));
            buffer.append(" w\n");
            pdfWidth = lineWidth;
        }
        if (!pdfStyleSet || style != pdfStyle) {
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
    // As for strokes, writes the fill colour only when it changes. Text is painted with it too.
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
        // Neighbouring pieces share a point so that the line has no gap. If ChunkPoints were 100,
        // a run of 250 points would go out as points 0 to 99, 99 to 198 and 198 to 249.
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

    // Fills the whole pixel the point falls in. Flooring undoes the half pixel of toDevice: 10.5
    // gives a square from 10 to 11.
    void dot(const QPointF& p, Colour c)
    {
        if (!safe(p))
            return;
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
        if (!std::isfinite(a.x()) || !std::isfinite(a.y()) || !std::isfinite(b.x())
            || !std::isfinite(b.y()))
            return false;
        const Band inside{-ClipMargin, -ClipMargin, pixels.width() + ClipMargin,
                           pixels.height() + ClipMargin};
        double t0, t1;
        if (!insidePart(inside, a.x(), a.y(), b.x(), b.y(), t0, t1))
            return false;
        const double dx = b.x() - a.x(), dy = b.y() - a.y();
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
        if (!run.empty()) {
            const QPointF& last = run.back();
            if (std::abs(q.x() - last.x()) < MergeDistance
                && std::abs(q.y() - last.y()) < MergeDistance) {
                // Only the newest merged point is kept. It is dropped once a point far enough away
                // joins the run, and endRun adds it when none does.
                pending = q;
                hasPending = true;
                return;
            }
        }
        run.push_back(q);
        hasPending = false;
        // A long run goes out as it grows; its last point starts the rest.
        if (int(run.size()) >= ChunkPoints) {
            // Sends the full run out and starts again from its last point, so the rest of the line
            // joins on.
            emitRun(run, stroke_);
            const QPointF keep = run.back();
            run.clear();
            run.push_back(keep);
            moved = true;
        }
    }
    Colour stroke_ = 0;
    bool moved = false; // the run has gone out in part already
    // Draws what is left of the run and empties it. The calls that draw or change the line
    // settings run it first, so points are stroked with the settings they were added under. A line
    // whose points all coincide leaves a single point and becomes a dot; after a partial output
    // that single point has already been drawn, which moved records.
    void endRun()
    {
        if (hasPending && !run.empty() && pending != run.back())
            run.push_back(pending);
        hasPending = false;
        if (run.size() >= 2)
            emitRun(run, stroke_);
        else if (run.size() == 1 && !moved)
            dot(run.front(), stroke_);
        run.clear();
        moved = false;
    }

    // The system font without style, in which the engine writes its own
    // texts (graduations, names of points), goes out as before: SVG's
    // generic families, PDF's standard fonts for what Windows-1252 holds.
    // Every other text is drawn in the font it names, resolved as on every
    // device (labelFont), with its style, and embedded in a PDF.
    bool standardText(const QString& t) const
    {
        if (bold || italic || underline)
            return false;
        const QString key = fontName.trimmed().toUpper();
        if (!(key.isEmpty() || key == QLatin1String("MS SANS SERIF")
              || key == QLatin1String("SANS SERIF")))
            return false;
        // An SVG leaves the choice of glyphs to its viewer. In a PDF, one character outside
        // Windows-1252, an arrow for instance, sends the whole string to an embedded font.
        return format == Format::Svg || encodeCp1252(t).has_value();
    }
    QFont resolvedFont() const
    {
        QFont f = labelFont(fontName, bold, italic, underline);
        // Whole pixels, at least 1: 8 points are 10.67 pixels and become 11 here, whereas standard
        // text keeps 10.67.
        f.setPixelSize(std::max(1, int(std::lround(fontPixels))));
        return f;
    }
    // The embedded font of raw (a face with TrueType outlines), added when new.
    int embeddedOf(const QRawFont& raw)
    {
        for (std::size_t i = 0; i < embedded.size(); ++i)
            if (embedded[i].raw.familyName() == raw.familyName()
                && embedded[i].raw.styleName() == raw.styleName())
                return int(i);
        EmbeddedFont e;
        e.raw = raw;
        e.object = reserveObject();
        e.resource = "/K" + QByteArray::number(qsizetype(embedded.size()) + 1);
        embedded.push_back(std::move(e));
        return int(embedded.size()) - 1;
    }
    // Builds the list of faces once for each font in force; setFont and setFontStyle clear
    // facesKnown to have it rebuilt. The order is the order of preference when a character is
    // looked up.
    void findFaces(const QFont& f)
    {
        if (facesKnown)
            return;
        facesKnown = true;
        faces.clear();
        const auto add = [&](const QFont& c) {
            const QRawFont raw = QRawFont::fromFont(c);
            // Faces without a glyf table are passed over, since trueTypeSubset could not embed
            // them.
            if (!raw.isValid() || raw.fontTable("glyf").isEmpty())
                return;
            // Qt answers a request for a family that is not installed with some other face, so the
            // same face may turn up more than once; it is kept once.
            for (const QRawFont& known : faces)
                if (known.familyName() == raw.familyName() && known.styleName() == raw.styleName())
                    return;
            faces.push_back(raw);
        };
        add(f);
        QStringList others = f.families();
        others << QStringLiteral("DejaVu Sans") << QStringLiteral("DejaVu Serif")
               << QStringLiteral("Liberation Sans") << QStringLiteral("Droid Sans Fallback");
        for (const QString& family : others) {
            QFont c = f;
            c.setFamilies({family});
            add(c);
        }
    }
    // The advance of glyph g in thousandths of the font size.
    static double advance(const EmbeddedFont& e, quint32 g)
    {
        const QByteArray hhea = e.raw.fontTable("hhea"), hmtx = e.raw.fontTable("hmtx");
        const double em = e.raw.unitsPerEm() > 0 ? e.raw.unitsPerEm() : 1000;
        const quint16 metrics = be16(hhea, 34);
        if (metrics == 0)
            return 0;
        return be16(hmtx, qsizetype(std::min<quint32>(g, metrics - 1u)) * 4) * 1000.0 / em;
    }
    // Writes text whose upper left corner is p in the resolved font. For SVG one element naming
    // the font is enough. For PDF each character is mapped to a glyph of the first face that has
    // it, and neighbouring glyphs of the same face are written together.
    void styledText(const QString& given, const QPointF& p)
    {
        const QFont f = resolvedFont();
        // Capitals are applied to the string itself, because neither output carries the font's
        // capitalization setting.
        const QString t = f.capitalization() == QFont::AllUppercase ? given.toUpper() : given;
        const QFontMetricsF metrics(f);
        const double size = f.pixelSize();
        const double baseline = p.y() + metrics.ascent();
        if (format == Format::Svg) {
            buffer.append("<text xml:space=\"preserve\" x=\"");
            appendNumber(buffer, p.x());
            buffer.append("\" y=\"");
            appendNumber(buffer, baseline);
            buffer.append("\" font-family=\"");
            QStringList names;
            // Names with spaces are put in single quotes; the double quote is already used by the
            // attribute. A generic family ends the list for viewers that lack the named ones.
            for (const QString& family : f.families())
                names << (family.contains(QLatin1Char(' ')) ? QLatin1Char('\'') + family + QLatin1Char('\'')
                                                             : family);
            names << QLatin1String(f.styleHint() == QFont::TypeWriter ? "monospace"
                                   : f.styleHint() == QFont::SansSerif ? "sans-serif"
                                                                       : "serif");
            buffer.append(names.join(QStringLiteral(", ")).toHtmlEscaped().toUtf8());
            buffer.append("\" font-size=\"");
            appendNumber(buffer, size);
            buffer.append('"');
            if (f.bold())
                buffer.append(" font-weight=\"bold\"");
            if (f.italic())
                buffer.append(" font-style=\"italic\"");
            if (f.underline())
                buffer.append(" text-decoration=\"underline\"");
            buffer.append(" fill=\"");
            appendHexColour(buffer, textColour);
            buffer.append("\">");
            appendSvgText(t);
            buffer.append("</text>\n");
            return;
        }
        findFaces(f);
        // With no TrueType face to embed, the text falls back to a standard font, where characters
        // outside Windows-1252 become question marks.
        if (faces.empty())
            return standardPdfText(t, p);
        pdfFillState(textColour);
        double x = p.x(), runX = x;
        int current = -1;
        QByteArray hex;
        // Writes the glyphs collected for one face as a text object starting at runX. The -1 in
        // the text matrix turns the letters upright again, since the page matrix has y pointing
        // down.
        const auto endRunOfGlyphs = [&] {
            if (current < 0 || hex.isEmpty())
                return;
            buffer.append("BT ");
            buffer.append(embedded[std::size_t(current)].resource);
            buffer.append(' ');
            appendNumber(buffer, size);
            buffer.append(" Tf 1 0 0 -1 ");
            appendNumber(buffer, runX);
            buffer.append(' ');
            appendNumber(buffer, baseline);
            buffer.append(" Tm <");
            buffer.append(hex);
            buffer.append("> Tj ET\n");
            hex.clear();
        };
        for (qsizetype i = 0; i < t.size(); ++i) {
            QString ch(t[i]);
            // Joins a surrogate pair, so that a character beyond U+FFFF is looked up as one and
            // not as two halves.
            if (t[i].isHighSurrogate() && i + 1 < t.size() && t[i + 1].isLowSurrogate())
                ch += t[++i];
            const char32_t u = ch.toUcs4().value(0);
            if (u < 0x20)
                continue;
            // The first face stays in use when no face supports the character.
            const QRawFont* raw = &faces.front();
            for (const QRawFont& candidate : faces)
                if (candidate.supportsCharacter(u)) {
                    raw = &candidate;
                    break;
                }
            const int face = embeddedOf(*raw);
            // Taken after embeddedOf, which may move the elements of embedded; the reference is
            // good only for this character.
            EmbeddedFont& e = embedded[std::size_t(face)];
            const QList<quint32> g = e.raw.glyphIndexesForString(ch);
            if (g.isEmpty())
                continue;
            if (face != current) {
                // The glyphs of the previous face go out before current and runX change, because
                // the lambda reads both.
                endRunOfGlyphs();
                current = face;
                runX = x;
            }
            appendHex16(hex, g[0]);
            // emplace keeps the first text given to a glyph. If a space and a no-break space share
            // one, copied text shows whichever was drawn first.
            e.glyphs.emplace(g[0], ch);
            // The viewer moves on by the widths in the font's /W list. They come from advance as
            // well, so the next face starts where the viewer left off.
            x += advance(e, g[0]) * size / 1000.0;
        }
        endRunOfGlyphs();
        // Drawn as a filled rectangle in the text colour, from the start to the final x and at
        // least one pixel thick.
        if (f.underline()) {
            appendNumber(buffer, p.x());
            buffer.append(' ');
            appendNumber(buffer, baseline + metrics.underlinePos());
            buffer.append(' ');
            appendNumber(buffer, x - p.x());
            buffer.append(' ');
            appendNumber(buffer, std::max(1.0, metrics.lineWidth()));
            buffer.append(" re f\n");
        }
    }
    void appendSvgText(const QString& t)
    {
        QString safeText;
        for (QChar ch : t) {
            const char16_t u = ch.unicode();
            if (u < 0x20 || (u >= 0x7f && u < 0xa0) || ch.isSurrogate() || u == 0xFFFE
                || u == 0xFFFF)
                safeText += QChar(0xFFFD); // not allowed in XML
            else
                safeText += ch;
        }
        safeText = safeText.toHtmlEscaped();
        buffer.append(safeText.toUtf8());
    }
    // Writes text in one of the three standard fonts, one byte for each UTF-16 unit. Units that
    // Windows-1252 cannot hold and control characters become question marks.
    void standardPdfText(const QString& t, const QPointF& p)
    {
        static const double ascents[] = {0.905, 0.891, 0.833};
        // PDF places text by its baseline, while p is the top of the line, so the font's ascent is
        // added: for Sans at 10.67 pixels that is 0.905 * 10.67 = 9.65.
        const double baseline = p.y() + ascents[int(family)] * fontPixels;
        QByteArray bytes;
        for (QChar ch : t) {
            const auto b = encodeCp1252(QString(ch));
            const char c = b && !b->isEmpty() ? b->at(0) : '?';
            // Parentheses delimit a PDF string and the backslash escapes, so all three need a
            // backslash before them.
            if (c == '(' || c == ')' || c == '\\')
                bytes.append('\\');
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
        buffer.append(" Tf 1 0 0 -1 ");
        appendNumber(buffer, p.x());
        buffer.append(' ');
        appendNumber(buffer, baseline);
        buffer.append(" Tm (");
        buffer.append(bytes);
        buffer.append(") Tj ET\n");
    }
    // Each embedded font: the Type0 font over a CIDFontType2 with glyph
    // numbers as codes (Identity-H), its widths, descriptor, the subset of
    // its TrueType program and the map of its glyphs to their text.
    void stream(int object, const QByteArray& data, const QByteArray& extra = {})
    {
        const QByteArray packed = deflated(data);
        beginObject(object);
        buffer.append("<< /Length ");
        appendInt(buffer, packed.size());
        buffer.append(" /Filter /FlateDecode");
        buffer.append(extra);
        buffer.append(" >>\nstream\n");
        buffer.append(packed);
        buffer.append("\nendstream\nendobj\n");
        drain(true);
    }
    // Runs after the last page is closed, because only then is each font's set of glyphs complete
    // and deflate off.
    void writeEmbeddedFonts()
    {
        for (EmbeddedFont& e : embedded) {
            std::set<quint32> used;
            for (const auto& g : e.glyphs)
                used.insert(g.first);
            const QByteArray program = trueTypeSubset(e.raw, used);
            const QByteArray head = e.raw.fontTable("head"), hhea = e.raw.fontTable("hhea");
            const double em = e.raw.unitsPerEm() > 0 ? e.raw.unitsPerEm() : 1000;
            const auto scaled = [&](qint16 v) { return qint64(std::lround(v * 1000.0 / em)); };
            // A subset's name starts with a tag of six capitals of its own.
            QByteArray name;
            // Mixing the glyph numbers into the hash makes different subsets of one face likely to
            // get different tags.
            std::size_t h = qHash(e.raw.familyName() + e.raw.styleName());
            for (quint32 g : used)
                h = h * 31 + g;
            // Takes six base-26 digits, lowest first: a hash of 27 would give BBAAAA.
            for (int k = 0; k < 6; ++k, h /= 26)
                name.append(char('A' + h % 26));
            name += '+' + pdfName(e.raw.familyName() + e.raw.styleName());

            // Reserved together because these objects refer to one another before they are
            // written. Each is begun below.
            const int cid = reserveObject(), descriptor = reserveObject(),
                      file = reserveObject(), unicode = reserveObject();
            beginObject(e.object);
            buffer.append("<< /Type /Font /Subtype /Type0 /BaseFont /" + name
                          + " /Encoding /Identity-H /DescendantFonts [");
            appendInt(buffer, cid);
            buffer.append(" 0 R] /ToUnicode ");
            appendInt(buffer, unicode);
            buffer.append(" 0 R >>\nendobj\n");

            beginObject(cid);
            buffer.append("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /" + name
                          + " /CIDSystemInfo << /Registry (Adobe) /Ordering (Identity) "
                            "/Supplement 0 >> /FontDescriptor ");
            appendInt(buffer, descriptor);
            buffer.append(" 0 R /CIDToGIDMap /Identity /W [");
            // Each entry is a glyph number followed by its width in brackets, in thousandths of
            // the font size.
            for (quint32 g : used) {
                appendInt(buffer, g);
                buffer.append(" [");
                appendNumber(buffer, advance(e, g));
                buffer.append("] ");
            }
            buffer.append("] >>\nendobj\n");

            beginObject(descriptor);
            buffer.append("<< /Type /FontDescriptor /FontName /" + name + " /Flags ");
            // In a PDF font descriptor 32 marks a nonsymbolic font and 64 an italic one.
            appendInt(buffer, 32 + (e.raw.style() != QFont::StyleNormal ? 64 : 0));
            buffer.append(" /FontBBox [");
            // The four signed values of the font's bounding box: left, bottom, right, top. In an
            // em of 2048 units, -1361 becomes -665.
            for (int at : {36, 38, 40, 42}) {
                appendInt(buffer, scaled(qint16(be16(head, at))));
                buffer.append(' ');
            }
            buffer.append("] /ItalicAngle 0 /Ascent ");
            appendInt(buffer, scaled(qint16(be16(hhea, 4))));
            buffer.append(" /Descent ");
            appendInt(buffer, scaled(qint16(be16(hhea, 6))));
            buffer.append(" /CapHeight ");
            appendInt(buffer, scaled(qint16(be16(hhea, 4))));
            buffer.append(" /StemV 80 /FontFile2 ");
            appendInt(buffer, file);
            buffer.append(" 0 R >>\nendobj\n");

            // /Length1 is the size of the font program before compression, which PDF asks for with
            // TrueType data.
            stream(file, program, " /Length1 " + QByteArray::number(program.size()));

            QByteArray cmap = "/CIDInit /ProcSet findresource begin\n12 dict begin\nbegincmap\n"
                              "/CIDSystemInfo << /Registry (Adobe) /Ordering (UCS) /Supplement 0 >> def\n"
                              "/CMapName /Adobe-Identity-UCS def\n/CMapType 2 def\n"
                              "1 begincodespacerange\n<0000> <FFFF>\nendcodespacerange\n";
            std::vector<std::pair<quint32, QString>> pairs(e.glyphs.begin(), e.glyphs.end());
            // A CMap block may hold at most 100 entries, so 250 glyphs make blocks of 100, 100 and
            // 50.
            for (std::size_t start = 0; start < pairs.size(); start += 100) {
                const std::size_t end = std::min(pairs.size(), start + 100);
                cmap += QByteArray::number(qsizetype(end - start)) + " beginbfchar\n";
                for (std::size_t i = start; i < end; ++i) {
                    cmap += '<';
                    appendHex16(cmap, pairs[i].first);
                    cmap += "> <";
                    // The text is written as UTF-16, so a character beyond U+FFFF takes two
                    // groups: U+1F600 gives D83DDE00.
                    for (QChar c : pairs[i].second)
                        appendHex16(cmap, c.unicode());
                    cmap += ">\n";
                }
                cmap += "endbfchar\n";
            }
            cmap += "endcmap\nCMapName currentdict /CMap defineresource pop\nend\nend\n";
            stream(unicode, cmap);
        }
    }
    void text(const QString& t)
    {
        // Unlike toDevice, no half pixel is added: this is the corner of the text, not the centre
        // of a line.
        const QPointF p(curX / TwipsPerPixel, curY / TwipsPerPixel);
        if (!safe(p) || t.isEmpty())
            return;
        if (!standardText(t)) {
            styledText(t, p);
            drain();
            return;
        }
        // The same figures as in standardPdfText; change both together, or SVG and PDF text will
        // sit at different heights.
        static const double ascents[] = {0.905, 0.891, 0.833};
        const double baseline = p.y() + ascents[int(family)] * fontPixels;
        if (format == Format::Svg) {
            static const char* families[] = {"Arial, Helvetica, sans-serif",
                                             "Times New Roman, Times, serif",
                                             "Courier New, Courier, monospace"};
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
            appendSvgText(t);
            buffer.append("</text>\n");
        } else {
            standardPdfText(t, p);
        }
        drain();
    }
};

// Writes the opening of the document at once, so out must be ready for writing here. A PDF gets
// its catalogue, the three standard fonts and a first open page; object 2, the page tree, waits
// for finish, when the pages are known.
VectorSurface::VectorSurface(QIODevice* out, QSize pixels, Format format)
    : d(std::make_unique<Impl>())
{
    d->out = out;
    d->pixels = pixels;
    d->format = format;
    d->window = {pixels.width() * TwipsPerPixel, pixels.height() * TwipsPerPixel};
    // Drawing code checks the size only after appending, so the buffer regularly grows somewhat
    // past OutputChunk; the extra room saves reallocating.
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
        b.append("\">\n<title>Kalimbre</title>\n"
                 "<g fill=\"none\" stroke-linecap=\"square\" stroke-linejoin=\"bevel\">\n");
    } else {
        d->offsets.assign(6, 0); // 1 catalogue, 2 pages, 3 to 5 fonts
        d->buffer.append("%PDF-1.4\n%\xe2\xe3\xcf\xd3\n");
        d->beginObject(1);
        d->buffer.append("<< /Type /Catalog /Pages 2 0 R >>\nendobj\n");
        const char* fonts[] = {"Helvetica", "Times-Roman", "Courier"};
        for (int i = 0; i < 3; ++i) {
            // Objects 3 to 5 are what each page's resources call /F1 to /F3, so both the numbers
            // and the order are fixed.
            d->beginObject(3 + i);
            d->buffer.append("<< /Type /Font /Subtype /Type1 /BaseFont /");
            d->buffer.append(fonts[i]);
            d->buffer.append(" /Encoding /WinAnsiEncoding >>\nendobj\n");
        }
        d->beginPage();
    }
}

// Writes the end of the document if that has not been done, so the device must still exist at this
// point.
VectorSurface::~VectorSurface()
{
    finish();
}

// Completes the document; a second call does nothing. In a PDF the order matters: closing the last
// page settles the page list and the glyphs used, the fonts come next, and the offset table
// follows once every object has been begun.
void VectorSurface::finish()
{
    if (d->finished)
        return;
    d->endRun();
    d->finished = true;
    if (d->format == Format::Svg) {
        d->buffer.append("</g>\n</svg>\n");
        d->drain(true);
        return;
    }
    d->endPageObjects();
    d->writeEmbeddedFonts();
    d->beginObject(2);
    d->buffer.append("<< /Type /Pages /Kids [");
    for (int p : d->pages) {
        appendInt(d->buffer, p);
        d->buffer.append(" 0 R ");
    }
    d->buffer.append("] /Count ");
    appendInt(d->buffer, qsizetype(d->pages.size()));
    d->buffer.append(" >>\nendobj\n");
    // Empties the buffer so that written is the position of the offset table, which startxref must
    // give.
    d->drain(true);
    const qint64 xref = d->written;
    QByteArray& b = d->buffer;
    b.append("xref\n0 ");
    appendInt(b, qsizetype(d->offsets.size()));
    b.append("\n0000000000 65535 f \n");
    for (std::size_t i = 1; i < d->offsets.size(); ++i) {
        char line[24];
        // Each entry must be exactly 20 bytes, since readers find them by multiplication: 10
        // digits, a space, 5 digits, a space, n, a space and a line feed. An offset of 1234 is
        // written as 0000001234.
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

// Only stored for windowSize. The scale of the drawing stays at 15 twips per pixel.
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

// Draws consecutive points as one run as long as they are within SafeLimit. A segment with an end
// beyond it is clipped and goes out alone: for A, B, C with only B too far away, the visible parts
// of A-B and B-C are separate runs. Fewer than two points draw nothing.
void VectorSurface::polyline(const double* xs, const double* ys, int n, Colour c)
{
    if (d->finished || n < 2)
        return;
    d->endRun();
    d->stroke_ = c;
    QPointF prev = d->toDevice(xs[0], ys[0]);
    bool prevOk = safe(prev);
    if (prevOk)
        d->add(prev);
    for (int i = 1; i < n; ++i) {
        const QPointF q = d->toDevice(xs[i], ys[i]);
        const bool ok = safe(q); // false for NaN as well
        if (ok && prevOk) {
            d->add(q);
        } else {
            // Out of range at one end: the visible part alone, as its own run.
            d->endRun();
            QPointF a = prev, b = q;
            if (d->clip(a, b)) {
                d->add(a);
                d->add(b);
                d->endRun();
            }
            // A usable end after a clipped segment starts the run that the next point continues.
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
    // The first corner is repeated to close the outline. If all four corners coincide, the points
    // merge into one and a dot is drawn.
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
    // Written as a negated comparison so that a NaN radius is refused as well.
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
        // The control points lie 0.5523 of the radius from the ends of each quarter, which brings
        // a cubic curve very close to a circle: for r = 100 the distance is 55.23.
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
    // Ends the run before the style changes, as the run reads the style only when it is written.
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

// In twips, for the upper left corner of the next text. writeText does not move it, so a second
// text would start at the same place.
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

// A size that is not finite or not positive becomes 8, and 1000 is the upper limit. Points are
// turned into pixels: 8 gives 10.67. The style is reset, so setFontStyle has to be called after
// this and not before.
void VectorSurface::setFont(const QString& name, double size)
{
    if (!std::isfinite(size) || size <= 0)
        size = 8;
    size = std::min(size, 1000.0);
    d->family = familyOf(name);
    d->fontPixels = size * 96.0 / 72.0;
    d->fontName = name;
    d->bold = d->italic = d->underline = false;
    d->facesKnown = false;
}

void VectorSurface::setFontStyle(bool bold, bool italic, bool underline)
{
    d->bold = bold;
    d->italic = italic;
    d->underline = underline;
    d->facesKnown = false;
}

// Earlier output may already be on the device and cannot be taken back, so a rectangle in the
// background colour covers the picture. That colour is 0, black, until setBackgroundColour is
// called.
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

// PDF only; an SVG goes on as a single picture. The next page is opened at once, so a page is open
// until finish, and a call after the last drawing leaves an empty page at the end. Font, colour
// and line settings carry over.
void VectorSurface::endPage()
{
    if (d->finished || d->format != Format::Pdf)
        return;
    d->endRun();
    d->endPageObjects();
    d->beginPage();
}

// Does nothing: the buffer goes out through drain as it fills, and the rest in finish.
void VectorSurface::flush()
{
}

// Fills the polygon and outlines it in the same colour. The half-pixel outline reaches a quarter
// of a pixel beyond the edge, so polygons that share an edge overlap slightly. One vertex beyond
// SafeLimit drops the whole polygon, since clip handles only single segments.
void VectorSurface::polygon(const double* xs, const double* ys, int n, Colour fill)
{
    if (d->finished || n < 3)
        return;
    d->endRun();
    std::vector<QPointF> pts;
    pts.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        const QPointF q = d->toDevice(xs[i], ys[i]);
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
        // The width and dash were written past pdfStrokeState, so the remembered values are
        // dropped and the next line writes its own again.
        d->pdfWidth = -1;
        d->pdfStyleSet = false;
        for (std::size_t i = 0; i < pts.size(); ++i) {
            appendNumber(b, pts[i].x());
            b.append(' ');
            appendNumber(b, pts[i].y());
            b.append(i == 0 ? " m\n" : " l\n");
        }
        // The operator b closes the path, fills it and strokes it in one step, so the first point
        // need not be repeated.
        b.append("b\n");
    }
    d->drain();
}

} // namespace kal
