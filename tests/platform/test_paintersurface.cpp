/*
 * Draws on small images whose pixels can be worked out by hand and reads them back, to pin what
 * the drawing surfaces put on an image, in an SVG or in a PDF. Coordinates are in twips, 15 to a
 * pixel on these images, so 150 twips is column or row 10. Several tests draw one thing in two
 * ways, such as a list on many threads and its operations in order, and ask for equal pixels. A
 * surface is destroyed or finished before its final picture is judged, and an export reaches its
 * path through commit.
 */
#include "platform/paintersurface.h"
#include "platform/vectorsurface.h"
#include "plot/batchingsurface.h"
#include "plot/drawinglist.h"

#include "fullfs.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QBuffer>
#include <QPainter>
#include <QPicture>
#include <QSvgRenderer>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

using namespace kal;
using namespace kal::colours;

namespace {

// A 100 x 80 pixel image at 96 dpi: 15 twips per pixel, 1500 x 1200 twips.
QImage blankImage()
{
    QImage img(100, 80, QImage::Format_ARGB32_Premultiplied);
    // 3780 dots per metre are 96.012 per inch, which Qt rounds to 96. An inch has 1440 twips,
    // hence 1440 / 96 = 15 twips to a pixel.
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    img.fill(Qt::black);
    return img;
}

// Drops the alpha byte: pixel() gives opaque black as 0xff000000, which would not equal the plain
// colour constants used in the checks.
QRgb rgb(const QImage& img, int x, int y)
{
    return img.pixel(x, y) & 0xffffff;
}

constexpr QRgb red = 0xff0000, black = 0x000000;

// Counts with both borders of r included, as QRect::right() is left + width - 1: a rectangle 71
// wide from column 10 ends at column 80. r must lie inside the image.
int countNonBlack(const QImage& img, QRect r)
{
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (rgb(img, x, y) != black)
                ++n;
    return n;
}

} // namespace

TEST(PainterSurface, TwipsMapToPixelsAtTheDeviceResolution)
{
    QImage img = blankImage();
    PainterSurface s(&img);
    EXPECT_DOUBLE_EQ(s.dpiX(), 96);
    EXPECT_DOUBLE_EQ(s.surfaceWidth(), 1500);
    EXPECT_DOUBLE_EQ(s.windowSize().width, 1500);
    EXPECT_DOUBLE_EQ(s.windowSize().height, 1200);
    EXPECT_EQ(s.pixelSize(), QSize(100, 80));
    // A window size set by hand changes what windowSize reports and leaves the width of the device
    // alone.
    s.setWindowSize({10000, 8000});
    EXPECT_DOUBLE_EQ(s.windowSize().width, 10000);
    EXPECT_DOUBLE_EQ(s.surfaceWidth(), 1500);
}

TEST(PainterSurface, SegmentIsDrawnWhereItMustBeAndNowhereElse)
{
    QImage img = blankImage();
    {
        PainterSurface s(&img);
        s.segment(150, 300, 1200, 300, Red); // pixels (10, 20) to (80, 20)
    }
    EXPECT_EQ(rgb(img, 45, 20), red);
    EXPECT_EQ(rgb(img, 10, 20), red); // both ends included
    EXPECT_EQ(rgb(img, 80, 20), red);
    EXPECT_EQ(rgb(img, 45, 19), black);
    EXPECT_EQ(rgb(img, 45, 21), black);
    EXPECT_EQ(rgb(img, 8, 20), black);
    EXPECT_EQ(rgb(img, 82, 20), black);
    // Columns 10 to 80, both included, are 80 - 10 + 1 = 71 pixels. Any stray pixel elsewhere,
    // even a faint one, would raise the count.
    EXPECT_EQ(countNonBlack(img, img.rect()), 71);
}

TEST(PainterSurface, PolylineDrawsTheSameAsItsSegments)
{
    // In pixels the run is (10, 10), (40, 10), (40, 50), (80, 50), (80, 70). Its sides follow
    // whole rows and columns, which lets the pixels away from the corners be compared exactly.
    const double xs[] = {150, 600, 600, 1200, 1200};
    const double ys[] = {150, 150, 750, 750, 1050};
    QImage a = blankImage(), b = blankImage();
    {
        PainterSurface s(&a);
        s.polyline(xs, ys, 5, Green);
    }
    {
        PainterSurface s(&b);
        for (int i = 1; i < 5; ++i)
            s.segment(xs[i - 1], ys[i - 1], xs[i], ys[i], Green);
    }
    EXPECT_EQ(rgb(a, 40, 30), 0x00ff00u);
    // The same pixels; only the inner corners may be a little lighter where
    // the joined run does not draw them twice.
    const QList<QPoint> corners{{40, 10}, {40, 50}, {80, 50}};
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            if (corners.contains(QPoint(x, y)))
                EXPECT_GT(qGreen(a.pixel(x, y)), 128);
            else
                EXPECT_EQ(rgb(a, x, y), rgb(b, x, y)) << x << "," << y;
        }
}

TEST(PainterSurface, FarAwayAndInvalidCoordinatesDrawTheVisiblePart)
{
    QImage img = blankImage();
    {
        PainterSurface s(&img);
        s.segment(150, 600, 1e9, 600, Red);        // row 40, to the right edge
        const double nan = std::numeric_limits<double>::quiet_NaN();
        // In pixels: (10, 60), (50, 60), far to the right, back to (50, 70), then a NaN and a lone
        // (10, 70). Drawing on across the NaN would light row 70 between columns 10 and 50, which
        // is why (30, 70) is tested below.
        const double xs[] = {150, 750, 1e9, 750, nan, 150};
        const double ys[] = {900, 900, 900, 1050, 0, 1050};
        s.polyline(xs, ys, 6, Red);
        s.point(1e300, -1e300, Red);
        s.circle(750, 600, std::numeric_limits<double>::infinity(), Red);
    }
    EXPECT_EQ(rgb(img, 99, 40), red);
    EXPECT_EQ(rgb(img, 30, 60), red);
    EXPECT_EQ(rgb(img, 99, 60), red);  // from (50, 60) towards Infini
    // The way back drops 10 pixels over some 6.7e7, so at column 70 it has all but reached row 70.
    EXPECT_GT(qRed(img.pixel(70, 70)), 200); // back from Infini to (50, 70)
    EXPECT_EQ(rgb(img, 30, 70), black); // the run is broken at the NaN
}

TEST(PainterSurface, PointIsOnePixel)
{
    QImage img = blankImage();
    {
        PainterSurface s(&img);
        s.point(300, 450, Red);
    }
    EXPECT_EQ(rgb(img, 20, 30), red);
    EXPECT_EQ(countNonBlack(img, img.rect()), 1);
}

TEST(PainterSurface, PointsSetTheSamePixelsOnEveryImageFormat)
{
    // Points set straight into the pixels of a 32-bit image, and through the
    // painter on a 24-bit one: fractional positions, the image's edges and
    // beyond, over a line, in several colours; then in the invert mode.
    const auto draw = [](QImage::Format format) {
        QImage img(100, 80, format);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        img.fill(Qt::black);
        {
            PainterSurface s(&img);
            s.segment(0, 450, 1500, 450, Blue);
            const Colour colours[] = {Red, Green, White, 0x123456};
            int k = 0;
            // Steps of 37.3 and 41.9 twips are not multiples of 15, so the points fall at many
            // different fractions of a pixel, and the first ones lie outside the image.
            for (double x = -20; x < 1540; x += 37.3)
                for (double y = -20; y < 1240; y += 41.9)
                    s.point(x, y, colours[k++ % 4]);
            // 1485 and 1185 are the last column and row, 99 x 15 and 79 x 15; 1500 and 1200 are
            // one past them. 14.99 and 1499.99 lie just short of the next pixel.
            for (const double x : {0.0, 14.99, 1485.0, 1499.99, 1500.0})
                for (const double y : {0.0, 1185.0, 1199.99, 1200.0})
                    s.point(x, y, Red);
            s.setDrawMode(DrawMode::Invert);
            s.point(300, 450, Red);
            // 301 / 15 is 20.07 and 451 / 15 is 30.07, so this point meets the one before it in
            // pixel (20, 30).
            s.point(301, 451, Red); // the same pixel twice: restored
            s.point(600, 600, Red);
            s.setDrawMode(DrawMode::Copy);
        }
        // QImage's == takes the format into account too, so pictures made in different formats are
        // brought to one before they are compared.
        return img.convertToFormat(QImage::Format_RGB32);
    };
    const QImage direct = draw(QImage::Format_ARGB32_Premultiplied);
    EXPECT_EQ(rgb(direct, 99, 79), red);
    EXPECT_EQ(rgb(direct, 40, 40), 0xffffffu); // inverted black
    EXPECT_TRUE(direct == draw(QImage::Format_RGB888));
    EXPECT_TRUE(direct == draw(QImage::Format_RGB32));
}

TEST(PainterSurface, CircleOutlineAroundItsCentre)
{
    QImage img = blankImage();
    {
        PainterSurface s(&img);
        s.circle(750, 600, 300, Green); // centre (50, 40), radius 20 pixels
    }
    // The ends of the two diameters, 300 / 15 = 20 pixels from the centre. The centre itself must
    // stay black, which tells an outline from a filled disc.
    for (QPoint p : {QPoint(70, 40), QPoint(30, 40), QPoint(50, 20), QPoint(50, 60)})
        EXPECT_GT(qGreen(img.pixel(p)), 128) << p.x() << "," << p.y();
    EXPECT_EQ(rgb(img, 50, 40), black);
    EXPECT_EQ(rgb(img, 5, 5), black);
}

TEST(PainterSurface, ClearFillsWithTheBackgroundColour)
{
    QImage img = blankImage();
    {
        PainterSurface s(&img);
        s.segment(0, 0, 1500, 1200, Red);
        s.setBackgroundColour(Blue);
        s.clear();
    }
    // These pixels lie along the red diagonal, so they show that the clear covers what was drawn
    // before as well as the empty background.
    for (QPoint p : {QPoint(0, 0), QPoint(50, 40), QPoint(99, 79)})
        EXPECT_EQ(rgb(img, p.x(), p.y()), 0x0000ffu);
}

TEST(PainterSurface, DottedLineHasGaps)
{
    QImage img = blankImage();
    {
        PainterSurface s(&img);
        s.setLineStyle(LineStyle::Dotted);
        s.segment(150, 300, 1200, 300, Red);
        s.setLineStyle(LineStyle::Solid);
        s.segment(150, 600, 1200, 600, Red);
    }
    // Three rows are counted in case the dots spread beyond row 20. A solid line lights 71 pixels,
    // as the second one does, so fewer than 60 means gaps, and more than 10 means that the line is
    // there at all.
    const int dotted = countNonBlack(img, QRect(10, 19, 71, 3));
    EXPECT_GT(dotted, 10);
    EXPECT_LT(dotted, 60);
    EXPECT_EQ(countNonBlack(img, QRect(10, 40, 71, 1)), 71);
}

// Inverting a colour twice gives it back, so the same rectangle drawn again must leave no trace,
// even where it crosses the line. The surface stays open throughout, and the image is read between
// the two passes.
TEST(PainterSurface, InvertModeDrawnTwiceRestoresThePicture)
{
    QImage img = blankImage();
    PainterSurface s(&img);
    s.segment(0, 300, 1500, 300, Red);
    s.circle(750, 600, 250, Green);
    // copy() gives this picture its own pixels, so the drawing that follows on img cannot change
    // it.
    const QImage before = img.copy();

    s.setDrawMode(DrawMode::Invert);
    s.rectangle(150, 150, 1200, 900, Red);
    EXPECT_EQ(rgb(img, 10, 30), 0xffffffu);  // black side inverted
    EXPECT_EQ(rgb(img, 10, 20), 0x00ffffu);  // red crossing inverted
    EXPECT_EQ(rgb(img, 40, 40), black);      // inside untouched
    s.rectangle(150, 150, 1200, 900, Red);
    s.setDrawMode(DrawMode::Copy);
    s.finish();
    EXPECT_TRUE(img == before);
}

TEST(PainterSurface, TextIsWrittenBelowAndRightOfTheCurrentPosition)
{
    QImage img = blankImage();
    {
        PainterSurface s(&img);
        s.setFont(QStringLiteral("ARIAL"), 10);
        s.setTextColour(White);
        s.setCurrentPosition(300, 300); // pixel (20, 20)
        s.writeText(QStringLiteral("10,0"));
    }
    EXPECT_GT(countNonBlack(img, QRect(20, 20, 40, 20)), 10);
    // These two rectangles end at row 18 and column 18. Row 19 and column 19 are left unchecked,
    // which tolerates a glyph edge smoothed across the boundary.
    EXPECT_EQ(countNonBlack(img, QRect(0, 0, 100, 19)), 0);
    EXPECT_EQ(countNonBlack(img, QRect(0, 0, 19, 80)), 0);
}

// --- Files -----------------------------------------------------------------

namespace {

// The picture shared by the export tests. In pixels, a red run goes (10, 10), (40, 30), (60, 20),
// (80, 60), a white line crosses the whole of row 40, and text starts at (20, 60). The tests rely
// on two of its pixels: (50, 40) is on the white line, and (90, 10) is bare background. The text
// holds a letter outside ASCII on purpose for the vector formats, where it has to be encoded.
void drawSample(Surface& s)
{
    s.setBackgroundColour(Black);
    s.clear();
    const double xs[] = {150, 600, 900, 1200};
    const double ys[] = {150, 450, 300, 900};
    s.polyline(xs, ys, 4, Red);
    s.segment(0, 600, 1500, 600, White);
    s.setCurrentPosition(300, 900);
    s.setTextColour(Yellow);
    s.writeText(QStringLiteral("é 2,00E+03"));
}

// Gives an empty array when the file cannot be opened, so a missing file shows up as a failed
// check on the content.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

TEST(ExportFile, PngHasThePixelsAndTheSize)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("courbe.png"));
    QString err;
    auto e = ExportFile::open(path, QSize(100, 80), &err);
    ASSERT_TRUE(e) << err.toStdString();
    EXPECT_FALSE(QFileInfo::exists(path)); // nothing before commit
    drawSample(e->surface());
    ASSERT_TRUE(e->commit(&err)) << err.toStdString();
    QImage img(path);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(100, 80));
    EXPECT_EQ(rgb(img, 50, 40), 0xffffffu);
    EXPECT_EQ(rgb(img, 90, 10), black);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("courbe.png")});
}

TEST(ExportFile, SvgIsWellFormedAndHoldsTheLines)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("courbe.svg"));
    QString err;
    auto e = ExportFile::open(path, QSize(100, 80), &err);
    ASSERT_TRUE(e) << err.toStdString();
    drawSample(e->surface());
    ASSERT_TRUE(e->commit(&err)) << err.toStdString();
    const QByteArray svg = readAll(path);
    ASSERT_FALSE(svg.isEmpty());
    EXPECT_TRUE(svg.contains("<polyline") || svg.contains("<path"));
    QXmlStreamReader xml(svg);
    int elements = 0;
    // Reading to the end is the check of the form: the reader also reports its end at the first
    // error, and hasError then tells the two apart.
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement)
            ++elements;
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    EXPECT_GT(elements, 3);
}

TEST(ExportFile, PdfIsAComplete)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("courbe.pdf"));
    QString err;
    auto e = ExportFile::open(path, QSize(100, 80), &err);
    ASSERT_TRUE(e) << err.toStdString();
    // The tolerance of 15 twips is one pixel of the requested size.
    EXPECT_NEAR(e->surface().surfaceWidth(), 1500, 15);
    drawSample(e->surface());
    // Starts a second page, which the page tree of the PDF must then count: hence "/Count 2"
    // below.
    e->surface().endPage();
    drawSample(e->surface());
    ASSERT_TRUE(e->commit(&err)) << err.toStdString();
    const QByteArray pdf = readAll(path);
    EXPECT_TRUE(pdf.startsWith("%PDF-"));
    EXPECT_TRUE(pdf.trimmed().endsWith("%%EOF"));
    EXPECT_TRUE(pdf.contains("/Count 2"));
}

TEST(ExportFile, DroppedOrFailedExportLeavesNothingBehind)
{
    QTemporaryDir dir;
    for (const char* name : {"a.png", "a.svg", "a.pdf"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        // e dies at the end of each turn without a commit, which is what drops the export. The
        // listing after the loop asks for hidden files too, so that a hidden working file left
        // behind would be seen.
        auto e = ExportFile::open(path, QSize(50, 40));
        ASSERT_TRUE(e);
        drawSample(e->surface());
    }
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

    QString err;
    // Three refusals at opening: an extension with no format, a folder that does not exist, and a
    // width of zero. err is cleared between them so that the message of one cannot pass for that
    // of the next.
    EXPECT_FALSE(ExportFile::open(dir.filePath(QStringLiteral("a.bmp")), QSize(50, 40), &err));
    EXPECT_TRUE(err.contains(QStringLiteral("Format")));
    err.clear();
    EXPECT_FALSE(ExportFile::open(dir.filePath(QStringLiteral("absent/a.svg")), QSize(50, 40), &err));
    EXPECT_FALSE(err.isEmpty());
    err.clear();
    EXPECT_FALSE(ExportFile::open(dir.filePath(QStringLiteral("a.png")), QSize(0, 40), &err));
    EXPECT_FALSE(err.isEmpty());
    // An existing file is replaced only by a complete new one.
    const QString keep = dir.filePath(QStringLiteral("garde.png"));
    {
        QFile f(keep);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ancien");
    }
    {
        // This export is drawn in full but never committed, so the old content must still be there
        // when the block ends.
        auto e = ExportFile::open(keep, QSize(50, 40));
        ASSERT_TRUE(e);
        drawSample(e->surface());
    }
    EXPECT_EQ(readAll(keep), QByteArray("ancien"));
}

TEST(ExportFile, SvgDrawsLikeThePng)
{
    QTemporaryDir dir;
    QImage pictures[2];
    for (const char* name : {"a.png", "a.svg"}) {
        const QString path = dir.filePath(QString::fromLatin1(name));
        auto e = ExportFile::open(path, QSize(100, 80));
        ASSERT_TRUE(e);
        drawSample(e->surface());
        ASSERT_TRUE(e->commit());
    }
    pictures[0] = QImage(dir.filePath(QStringLiteral("a.png"))).convertToFormat(QImage::Format_RGB32);
    QSvgRenderer svg(dir.filePath(QStringLiteral("a.svg")));
    ASSERT_TRUE(svg.isValid());
    EXPECT_EQ(svg.defaultSize(), QSize(100, 80));
    pictures[1] = QImage(100, 80, QImage::Format_RGB32);
    // Green appears nowhere in the sample, so a background that the SVG failed to paint itself
    // would show as green at (90, 10), where black is expected.
    pictures[1].fill(Qt::green);
    {
        QPainter p(&pictures[1]);
        svg.render(&p);
    }
    // Same background, same lines: every clearly lit pixel of one picture
    // has a lit pixel next to it in the other.
    for (int k = 0; k < 2; ++k) {
        // Each picture is compared with the other in turn: one direction alone would miss lines
        // that exist only in the second picture.
        const QImage& a = pictures[k];
        const QImage& b = pictures[1 - k];
        int lit = 0, unmatched = 0;
        // The outermost pixels are left out so that the search of the 3 x 3 neighbours stays
        // inside the image.
        for (int y = 1; y < 79; ++y)
            for (int x = 1; x < 99; ++x) {
                // Pure red and pure yellow have a lightness of 127 and white 255, so 90 keeps well
                // covered pixels of every line. The neighbour needs just 30, which allows for two
                // renderers that share a line's coverage differently between adjacent pixels.
                if (QColor(a.pixel(x, y)).lightness() < 90)
                    continue;
                ++lit;
                bool near = false;
                for (int dy = -1; dy <= 1 && !near; ++dy)
                    for (int dx = -1; dx <= 1 && !near; ++dx)
                        near = QColor(b.pixel(x + dx, y + dy)).lightness() > 30;
                unmatched += !near;
            }
        EXPECT_GT(lit, 100) << k;
        // Up to one lit pixel in twenty may be without a partner, mostly room for the text.
        EXPECT_LT(unmatched, lit / 20) << k;
    }
    EXPECT_EQ(rgb(pictures[1], 90, 10), black);
    EXPECT_EQ(rgb(pictures[1], 50, 40), 0xffffffu);
}

TEST(VectorSurface, DenseRunsAreMergedAndLongRunsCutIntoBoundedPieces)
{
    for (const auto format : {VectorSurface::Format::Svg, VectorSurface::Format::Pdf}) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            VectorSurface v(&out, QSize(1000, 800), format);
            // 200000 points within 0.2 pixel (3 twips): a handful survive.
            std::vector<double> xs(200000), ys(200000);
            for (std::size_t i = 0; i < xs.size(); ++i) {
                xs[i] = 1500 + 3.0 * double(i) / double(xs.size());
                ys[i] = 1500 + (i % 2 ? 0.5 : 0);
            }
            v.polyline(xs.data(), ys.data(), int(xs.size()), Red);
            v.finish();
        }
        // Written out uncompressed at even three bytes a point, the run would take 600000 bytes,
        // so less than 2000 shows that its points were merged.
        EXPECT_LT(out.data().size(), 2000) << int(format);
    }

    // A run of 5000 distinct points: pieces of at most ChunkPoints points,
    // each starting where the one before ended.
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    {
        VectorSurface v(&out, QSize(1000, 800), VectorSurface::Format::Svg);
        std::vector<double> xs(5000), ys(5000);
        for (int i = 0; i < 5000; ++i) {
            // Neighbours are a whole pixel apart, so they are distinct points. After 900 of them
            // the run returns to the left edge 10 pixels lower, which keeps it inside the 1000 x
            // 800 picture.
            xs[std::size_t(i)] = 15.0 * (i % 900);
            ys[std::size_t(i)] = 15.0 * (i / 900) * 10;
        }
        v.polyline(xs.data(), ys.data(), 5000, Red);
    }
    const QByteArray svg = out.data();
    QXmlStreamReader xml(svg);
    QStringList pieces;
    while (!xml.atEnd())
        if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("polyline"))
            pieces << xml.attributes().value(QLatin1String("points")).toString();
    ASSERT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    // Pieces overlap by one point, so a piece of ChunkPoints points brings ChunkPoints - 1 new
    // steps, and the 4999 steps are divided by that, rounded up. With a bound of 1000, for
    // example, it would be (4999 + 998) / 999 = 6 pieces.
    ASSERT_EQ(pieces.size(), (5000 - 1 + VectorSurface::ChunkPoints - 2) / (VectorSurface::ChunkPoints - 1));
    int total = 0;
    for (int i = 0; i < pieces.size(); ++i) {
        const QStringList pts = pieces[i].split(QLatin1Char(' '));
        EXPECT_LE(pts.size(), VectorSurface::ChunkPoints);
        // The first point of a later piece repeats the last one of the piece before, so it is not
        // counted again. The sum is then exactly the 5000 points, none lost and none added.
        total += int(pts.size()) - (i > 0);
        if (i > 0) {
            EXPECT_EQ(pts.front(), pieces[i - 1].split(QLatin1Char(' ')).back());
        }
    }
    EXPECT_EQ(total, 5000);
    // Twips 0 and 15 are written as 0.5 and 1.5, the centres of pixels 0 and 1.
    EXPECT_TRUE(pieces.front().startsWith(QStringLiteral("0.5,0.5 1.5,0.5")));
}

TEST(ExportFile, AFullDiskKeepsTheOldPictureAndSaysWhy)
{
    kaltest::FullDisk disk;
    for (const char* name : {"a.png", "a.svg", "a.pdf"}) {
        const QString path = disk.filePath(QString::fromLatin1(name));
        {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("ancienne image");
        }
    }
    // The disk is filled after the old pictures are written, as they need room themselves.
    disk.fill();
    for (const char* name : {"a.png", "a.svg", "a.pdf"}) {
        const QString path = disk.filePath(QString::fromLatin1(name));
        QString err;
        auto e = ExportFile::open(path, QSize(300, 200), &err);
        // Opening still works on the full disk; the failure is expected from commit, which must
        // return false, leave the old content alone and give the reason in err.
        ASSERT_TRUE(e) << err.toStdString();
        drawSample(e->surface());
        EXPECT_FALSE(e->commit(&err)) << name;
        EXPECT_EQ(kaltest::contentOf(path), "ancienne image") << name;
        EXPECT_TRUE(err.contains(QStringLiteral("n'a pas pu être écrit"))) << err.toStdString();
        // The precise reason is asked for only when the helper reports a tmpfs; elsewhere the
        // general message is enough.
        if (disk.tmpfs()) {
            EXPECT_TRUE(err.contains(QStringLiteral("le disque est plein"))) << err.toStdString();
        }
    }
    // The failed exports must not leave working files either: names with this part in them are
    // looked for, hidden ones included.
    EXPECT_EQ(QDir(disk.path()).entryList(QDir::Files | QDir::Hidden).filter(".kalimbre-"), QStringList{});
    // With room again, the same path must accept a new export: the failures before must not have
    // left anything that blocks it.
    disk.release();
    auto e = ExportFile::open(disk.filePath(QStringLiteral("a.pdf")), QSize(300, 200));
    ASSERT_TRUE(e);
    drawSample(e->surface());
    EXPECT_TRUE(e->commit());
    EXPECT_TRUE(kaltest::contentOf(disk.filePath(QStringLiteral("a.pdf"))).startsWith("%PDF"));
}

TEST(ExportFile, APathThatIsNotARegularFileIsRefusedBeforeDrawing)
{
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("tube.png"));
    // Opening a FIFO for writing blocks until something reads it, so an export that simply opened
    // its path could hang here. The refusal has to come from looking at what the path is.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const QString folder = dir.filePath(QStringLiteral("dossier.svg"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString toNull = dir.filePath(QStringLiteral("nul.pdf"));
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/null"), toNull));
    for (const QString& path : {fifo, folder, toNull}) {
        QString err;
        EXPECT_FALSE(ExportFile::open(path, QSize(50, 40), &err)) << path.toStdString();
        EXPECT_TRUE(err.contains(QStringLiteral("n'est pas un fichier ordinaire"))) << err.toStdString();
    }
    // The refused paths must be untouched: replacing the link by a new file would have made it an
    // ordinary file that is no longer a link.
    EXPECT_TRUE(QFileInfo(toNull).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());

    // A link to a picture replaces the picture it names.
    const QString real = dir.filePath(QStringLiteral("vraie.png"));
    const QString link = dir.filePath(QStringLiteral("lien.png"));
    {
        QFile f(real);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ancienne");
    }
    ASSERT_TRUE(QFile::link(real, link));
    auto e = ExportFile::open(link, QSize(50, 40));
    ASSERT_TRUE(e);
    drawSample(e->surface());
    ASSERT_TRUE(e->commit());
    // Renaming a new file onto the link would leave the old picture in place and destroy the link.
    // Both are checked: the link is still one, and the file it names has the new size.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(QImage(real).size(), QSize(50, 40));
}

// A segment and a run whose two points coincide have no length to draw, yet each must light its
// pixel, (20, 30) and (40, 40).
TEST(PainterSurface, ZeroLengthSegmentLightsItsPixel)
{
    QImage img = blankImage();
    {
        PainterSurface s(&img);
        s.segment(300, 450, 300, 450, Red);
        const double xs[] = {600, 600};
        const double ys[] = {600, 600};
        s.polyline(xs, ys, 2, Red);
    }
    EXPECT_GT(qRed(img.pixel(20, 30)), 128);
    EXPECT_GT(qRed(img.pixel(40, 40)), 128);
}

TEST(PainterSurfacePolygon, NeighbouringFacesCoverTheirWholeAreaWithoutSeams)
{
    // A 6 x 5 grid of skewed quads over the image, alternately red and
    // green: every pixel inside the grid belongs to a face, none is left
    // black between two of them, on an image as on any other device.
    for (const QImage::Format format : {QImage::Format_ARGB32_Premultiplied, QImage::Format_RGB32,
                                        QImage::Format_RGB888}) {
        SCOPED_TRACE(int(format));
        QImage img(100, 80, format);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        img.fill(Qt::black);
        // Corners of odd rows move right by 37.3 twips, and those of every third column stay while
        // the others move down by 21.7 or 43.4. Neighbouring faces compute a common corner from
        // the same i and j, so they share exactly the same coordinates.
        const auto corner = [](int i, int j, double& x, double& y) {
            x = 150 + i * 200 + (j % 2) * 37.3;
            y = 150 + j * 180 + (i % 3) * 21.7;
        };
        {
            PainterSurface s(&img);
            for (int j = 0; j < 5; ++j)
                for (int i = 0; i < 6; ++i) {
                    double xs[4], ys[4];
                    corner(i, j, xs[0], ys[0]);
                    corner(i + 1, j, xs[1], ys[1]);
                    corner(i + 1, j + 1, xs[2], ys[2]);
                    corner(i, j + 1, xs[3], ys[3]);
                    s.polygon(xs, ys, 4, (i + j) % 2 ? Red : Green);
                }
        }
        // Inside the grid, away from its outer border.
        int blacks = 0, reds = 0, greens = 0;
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x) {
                // The margin of 60 twips is 4 pixels, more than the largest shift of a corner,
                // 43.4 twips, so each pixel counted as inside is well within the grid.
                const double tx = x * 15.0, ty = y * 15.0;
                const bool inside = tx > 150 + 60 && tx < 150 + 1200 - 60 && ty > 150 + 60
                                    && ty < 150 + 900 - 60;
                const QRgb p = rgb(img, x, y);
                if (inside) {
                    // Just pure colours count as red or green, while black between two faces is
                    // the seam looked for.
                    blacks += p == 0;
                    reds += p == 0xff0000;
                    greens += p == 0x00ff00;
                }
            }
        EXPECT_EQ(blacks, 0);
        EXPECT_GT(reds, 500);
        EXPECT_GT(greens, 500);
    }
}

TEST(PainterSurfacePolygon, AnAntialiasedFaceSmoothsItsOutlineOnly)
{
    // A slanted quad in white on black, on an image filled pixel by pixel
    // (32 bits) and on one the painter fills (24 bits), smoothed or not:
    // smoothed, its slanted sides have grey pixels; either way the pixels
    // well inside are white and those well outside black.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_RGB888})
        for (const bool smooth : {true, false}) {
            SCOPED_TRACE(testing::Message() << int(format) << " " << smooth);
            QImage img(100, 80, format);
            img.setDotsPerMeterX(3780);
            img.setDotsPerMeterY(3780);
            img.fill(Qt::black);
            {
                PainterSurface s(&img);
                s.setAntialiasing(smooth);
                // In pixels roughly (21, 11), (81, 20), (73, 67) and (11, 57). None of the sides
                // follows a row or a column, so all four have partly covered pixels to smooth.
                const double xs[4] = {310, 1210, 1100, 160}, ys[4] = {160, 300, 1010, 860};
                s.polygon(xs, ys, 4, White);
            }
            int grey = 0;
            for (int y = 0; y < 80; ++y)
                for (int x = 0; x < 100; ++x) {
                    const int v = qRed(img.pixel(x, y));
                    grey += v > 0 && v < 255;
                }
            EXPECT_EQ(rgb(img, 50, 40), 0xffffffu);
            EXPECT_EQ(rgb(img, 3, 3), 0u);
            EXPECT_EQ(rgb(img, 95, 75), 0u);
            if (smooth)
                EXPECT_GT(grey, 60);
            else
                EXPECT_EQ(grey, 0);
        }
}

TEST(PainterSurfacePolygon, AFaceInTheBackgroundColourCoversWhatLiesBehind)
{
    QImage img = blankImage();
    {
        PainterSurface s(&img);
        s.segment(0, 600, 1500, 600, White);
        const double xs[4] = {300, 1200, 1200, 300}, ys[4] = {300, 300, 900, 900};
        // The face is drawn after the line and has the background's colour. Skipping it as
        // invisible would leave the line showing through at (50, 40).
        s.polygon(xs, ys, 4, Black);
    }
    EXPECT_EQ(rgb(img, 5, 40), 0xffffffu);  // the line left of the face
    EXPECT_EQ(rgb(img, 50, 40), 0u);        // hidden behind it
    EXPECT_EQ(rgb(img, 95, 40), 0xffffffu); // right of it
}

namespace {

// Pixels that differ between two pictures of the same size, and the largest
// difference of one colour channel.
std::pair<int, int> difference(const QImage& a, const QImage& b)
{
    int n = 0, most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            if (p == q)
                continue;
            ++n;
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    return {n, most};
}

// The curve y = 40 + 25 sin(x / 12) pixels across the image in n points.
void sineRun(Surface& s, int n, double fromX = 2, double toX = 97)
{
    std::vector<double> xs(static_cast<std::size_t>(n)), ys(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) {
        const double x = fromX + (toX - fromX) * i / (n - 1);
        xs[std::size_t(i)] = 15 * x;
        ys[std::size_t(i)] = 15 * (40 + 25 * std::sin(x / 12));
    }
    s.polyline(xs.data(), ys.data(), n, Red);
}

} // namespace

TEST(PainterSurface, DenseRunsDrawLikeRunsOfWholePixelSteps)
{
    // 200000 samples of a curve 95 pixels wide: the points closer than the
    // merging distance are left out. The curve lies where the same curve
    // drawn in steps of about a pixel lies, and where it lies with every
    // point drawn, with as much ink to within a few hundredths.
    QImage steps = blankImage(), dense = blankImage(), every = blankImage();
    {
        PainterSurface s(&steps);
        sineRun(s, 96);
    }
    {
        PainterSurface s(&dense);
        EXPECT_EQ(s.decimation(), PainterSurface::DefaultDecimation);
        sineRun(s, 200000);
    }
    {
        PainterSurface s(&every);
        // A merging distance of zero keeps every point, which makes this picture the reference for
        // the merged one.
        s.setDecimation(0);
        sineRun(s, 200000);
    }
    const auto ink = [](const QImage& img) {
        long n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += qRed(img.pixel(x, y));
        return n;
    };
    // Pixels well lit in one picture and dark in the other.
    const auto misplaced = [](const QImage& a, const QImage& b) {
        int n = 0;
        for (int y = 0; y < a.height(); ++y)
            for (int x = 0; x < a.width(); ++x)
                n += std::max(qRed(a.pixel(x, y)), qRed(b.pixel(x, y))) > 128
                     && std::min(qRed(a.pixel(x, y)), qRed(b.pixel(x, y))) == 0;
        return n;
    };
    EXPECT_EQ(misplaced(steps, dense), 0);
    EXPECT_EQ(misplaced(every, dense), 0);
    // The total light may differ by 5 percent: leaving out points changes how often their pixels
    // are blended, not where the curve lies.
    EXPECT_NEAR(double(ink(dense)), double(ink(every)), 0.05 * double(ink(every)));
    // Rows 44 and 64. Merging must not swallow the ends of the run, so both are looked for by
    // themselves.
    EXPECT_GT(qRed(dense.pixel(2, std::lround(40 + 25 * std::sin(2.0 / 12)))), 100); // the first
    EXPECT_GT(qRed(dense.pixel(97, std::lround(40 + 25 * std::sin(97.0 / 12)))), 100); // the last
}

TEST(PainterSurface, RunsBeyondTheImageAreCutWithoutChangingWhatShows)
{
    // A zigzag that leaves the image far on every side and comes back: what
    // shows is what the painter draws of the whole run.
    std::vector<double> xs, ys;
    for (int i = 0; i < 40; ++i) {
        const double t = i * 0.7;
        // Points alternate between an ellipse-like path that stays inside the image, columns 2 to
        // 98 and rows 2 to 78, and one ten times larger. Most strokes therefore cross the image's
        // border, in many directions.
        xs.push_back(15 * (50 + 48 * std::cos(t)));
        ys.push_back(15 * (40 + 38 * std::sin(1.3 * t)));
        xs.push_back(15 * (50 + 500 * std::cos(t + 0.3)));
        ys.push_back(15 * (40 + 400 * std::sin(1.3 * t + 0.3)));
    }
    QImage ours = blankImage(), painter = blankImage();
    {
        PainterSurface s(&ours);
        s.polyline(xs.data(), ys.data(), int(xs.size()), Red);
    }
    {
        QPainter p(&painter);
        p.setRenderHint(QPainter::Antialiasing, true);
        QPen pen(QColor(255, 0, 0));
        // The reference is drawn with a bare QPainter. Equality to the last pixel depends on its
        // caps, joins and antialiasing being those the surface uses, so a change of pen there has
        // to be made here as well.
        pen.setCapStyle(Qt::SquareCap);
        pen.setJoinStyle(Qt::BevelJoin);
        p.setPen(pen);
        std::vector<QPointF> pts;
        for (std::size_t i = 0; i < xs.size(); ++i)
            pts.emplace_back(xs[i] / 15 + 0.5, ys[i] / 15 + 0.5);
        p.drawPolyline(pts.data(), int(pts.size()));
    }
    EXPECT_EQ(difference(ours, painter), std::make_pair(0, 0));
    EXPECT_GT(countNonBlack(ours, ours.rect()), 1000);
}

TEST(PainterSurface, OnlyImagesMergePointsAndRunsKeepTheirEnds)
{
    // A run that never goes farther than the merging distance from its
    // first point still shows; one that creeps on in sub-pixel steps ends
    // at its last point.
    QImage img = blankImage();
    {
        PainterSurface s(&img);
        std::vector<double> xs, ys;
        for (int i = 0; i < 50; ++i) {
            // The 50 points cover 4.9 twips in all, a third of a pixel. If each were dropped for
            // being close to the first, nothing would be left to draw.
            xs.push_back(150 + 0.1 * i); // pixel 10, row 20
            ys.push_back(300);
        }
        s.polyline(xs.data(), ys.data(), int(xs.size()), Red);
        xs.clear();
        ys.clear();
        for (int i = 0; i <= 3000; ++i) {
            // Steps of 0.3 twip are a fiftieth of a pixel, but 3000 of them make 900 twips, 60
            // pixels. Closeness must therefore be judged so that small steps add up.
            xs.push_back(300 + 0.3 * i); // pixels 20 to 80, row 40
            ys.push_back(600);
        }
        s.polyline(xs.data(), ys.data(), int(xs.size()), Red);
    }
    EXPECT_GT(qRed(img.pixel(10, 20)), 128);
    EXPECT_EQ(rgb(img, 20, 40), red);
    EXPECT_EQ(rgb(img, 80, 40), red);
    EXPECT_EQ(rgb(img, 82, 40), black);

    // On other devices (here a recorded picture) every point goes through.
    const auto recorded = [](int n) {
        QPicture picture;
        {
            PainterSurface s(&picture);
            std::vector<double> xs, ys;
            for (int i = 0; i < n; ++i) {
                // However large n is, the points cover less than 3 twips, so on an image they
                // would be merged. The size of the recording tells whether they were here.
                xs.push_back(150 + 3.0 * i / n);
                ys.push_back(300);
            }
            s.polyline(xs.data(), ys.data(), n, Red);
        }
        return picture.size();
    };
    // There are 1980 points more in the longer run. Asking for at least 8000 bytes more fails if
    // most of them were left out.
    EXPECT_GT(recorded(2000), recorded(20) + 1000 * 8);
}

TEST(PainterSurface, AliasedLinesAreSetStraightIntoThePixelsAlongEachLine)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        double x1, y1, x2, y2;
        int pixels; // lit on the image, -1 when not checked
    };
    // The expected count is the longer of the two extents in pixels, plus one. The steep line goes
    // from (90, 10) to (80, 70): 10 columns, 60 rows, 61 pixels. Only the visible part counts: the
    // line towards the far right lights columns 10 to 99, which is 90, and the one from far off
    // lights the diagonal from (0, 0) to (40, 40), which is 41.
    const Case cases[] = {
        {"horizontal", 150, 300, 1200, 300, 71},
        {"vertical", 300, 150, 300, 1050, 61},
        {"diagonal", 150, 150, 900, 900, 51},
        {"steep", 1350, 150, 1200, 1050, 61},
        {"backwards", 1200, 600, 150, 450, 71},
        {"one pixel", 750, 750, 750, 750, 1},
        {"towards Infini", 150, 600, 1e9, 600, 90},
        {"from far off to the image", -1e7, -1e7, 600, 600, 41},
        {"wholly off the image", -3000, 150, -1500, 900, 0},
        {"undefined end", nan, 300, 600, 300, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        QImage direct = blankImage(), painted = blankImage();
        const double xs[] = {c.x1, c.x2}, ys[] = {c.y1, c.y2};
        {
            PainterSurface s(&direct);
            s.setAntialiasing(false);
            // lines takes its points in pairs, so these two make one separate segment. It is
            // compared with segment, which draws the same ends by another path.
            s.lines(xs, ys, 2, Red);
        }
        {
            PainterSurface s(&painted);
            s.setAntialiasing(false);
            s.segment(c.x1, c.y1, c.x2, c.y2, Red);
        }
        const int n = countNonBlack(direct, direct.rect());
        EXPECT_EQ(n, c.pixels);
        // Where the painter's own aliased line differs, it is by a pixel
        // across the line at most.
        for (int y = 0; y < direct.height(); ++y)
            for (int x = 0; x < direct.width(); ++x) {
                if (rgb(direct, x, y) == black)
                    continue;
                EXPECT_EQ(rgb(direct, x, y), red);
                // The neighbourhood is cut to the image, since countNonBlack would otherwise read
                // outside it for a pixel on the border.
                EXPECT_GT(countNonBlack(painted, QRect(x - 1, y - 1, 3, 3)
                                                   .intersected(painted.rect())),
                          0)
                    << x << "," << y;
            }
    }
}

TEST(PainterSurface, AntialiasedLinesDrawAsTheirJoinedRuns)
{
    // Two joined sides, then a side apart: the first two make one run.
    const double xs[] = {150, 600, 600, 600, 1200, 150};
    // Points 2 and 3 are the same, (600, 150), which is what joins the first two sides. The third
    // side starts at (1200, 900), away from (600, 750), so it begins a new run.
    const double ys[] = {150, 150, 150, 750, 900, 1050};
    QImage a = blankImage(), b = blankImage();
    {
        PainterSurface s(&a);
        s.lines(xs, ys, 6, Green);
    }
    {
        PainterSurface s(&b);
        const double px[] = {150, 600, 600}, py[] = {150, 150, 750};
        // The joined sides are drawn here as one run on purpose. As two segments they would blend
        // the corner pixel (40, 10) twice, and the pictures could differ there.
        s.polyline(px, py, 3, Green);
        s.segment(1200, 900, 150, 1050, Green);
    }
    EXPECT_EQ(a, b);
    EXPECT_EQ(rgb(a, 40, 30), 0x00ff00u);
}

TEST(PainterSurface, FastFloorIsTheFloor)
{
    // The squares that merge sub-pixel points are found with it: either side
    // of zero and of integers, at the edge of the exact conversion, beyond it.
    const double values[] = {0.0, -0.0, 0.25, -0.25, 1.0, -1.0, 2.999999, -2.000001,
                             1e6 + 0.5, -1e6 - 0.5, 3.9e15 + 0.5, -3.9e15 - 0.5, 4.5e15, -4.5e15,
                             1e300, -1e300, 1e-300, -1e-300, std::nextafter(1.0, 0.0),
                             std::nextafter(-1.0, 0.0)};
    // Near 3.9e15 doubles are still half a unit apart, so 3.9e15 + 0.5 keeps its fraction and its
    // floor differs from it. The nextafter values are the ones where a rounding error would show:
    // the double just below 1 must give 0, and the one just above -1 must give -1.
    for (const double v : values)
        EXPECT_EQ(kal::floorFast(v), std::floor(v)) << v;
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(kal::floorFast(inf), inf);
    EXPECT_EQ(kal::floorFast(-inf), -inf);
    // NaN is not equal to itself, so it cannot go through the comparison in the loop.
    EXPECT_TRUE(std::isnan(kal::floorFast(std::numeric_limits<double>::quiet_NaN())));
}

TEST(PainterSurface, AListDrawnOnSeveralThreadsSetsThePixelsDrawnInOrder)
{
    // Short and long runs, steep and flat ones, runs crossing the image's
    // edges and leaving it far away, points, undefined ordinates, in many
    // colours: drawn in bands of rows on several threads at once, the same
    // pixels as the operations drawn one after the other.
    DrawingList list;
    std::uint32_t seed = 12345;
    // A small generator with a fixed start, so that every run of the test draws the same picture.
    // Unsigned overflow wraps, as it is meant to. The upper 24 bits divided by 2^24 give a
    // fraction from 0 up to but not including 1.
    const auto uniform = [&seed](double a, double b) {
        seed = seed * 1664525u + 1013904223u;
        return a + (b - a) * double(seed >> 8) / double(1u << 24);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    for (int k = 0; k < 400; ++k) {
        // The three parts stay within a byte each: red up to 6 x 36 = 216, green up to 4 x 50 =
        // 200, blue from 95 to 255. Blue is never zero, so no run is drawn in black on the black
        // image.
        const Colour c = Colour(0x10000 * (k % 7 * 36) + 0x100 * (k % 5 * 50) + 255 - k % 3 * 80);
        if (k % 9 == 0) {
            list.point(uniform(-100, 6100), uniform(-100, 4600), c);
            continue;
        }
        std::vector<double> xs, ys;
        double x = uniform(-600, 6600), y = uniform(-600, 5100);
        const int n = 2 + int(uniform(0, 40));
        for (int i = 0; i < n; ++i) {
            xs.push_back(x);
            // One run in 31 has an undefined ordinate halfway, and it has to break at the same
            // place whichever way it is drawn.
            ys.push_back(k % 31 == 0 && i == n / 2 ? nan : y);
            x += uniform(-60, 60);
            // In one run out of four the vertical steps reach 1200 twips, 80 pixels, so that a
            // single step passes through many rows and can fall to several bands.
            y += uniform(-60, 60) * (k % 4 == 0 ? 20 : 1);
        }
        if (k % 50 == 1)
            ys.back() = 1e12;
        list.addRun(xs.data(), ys.data(), n, c);
    }
    for (const bool antialias : {true, false}) {
        // A line three pixels wide also covers rows beside its own path, so at a border between
        // bands it must be drawn by both sides. The image shows it if one of them leaves its part
        // out.
        for (const int width : {1, 3}) {
            const auto picture = [&](int threads) {
                QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
                img.setDotsPerMeterX(3780);
                img.setDotsPerMeterY(3780);
                img.fill(Qt::black);
                PainterSurface s(&img);
                s.setAntialiasing(antialias);
                s.setLineWidth(width);
                s.setListThreads(threads);
                // Zero stands here for the reference: replay sends the operations to the surface
                // one by one, while drawList hands it the whole list to share out.
                if (threads == 0)
                    list.replay(s, 0, list.size());
                else
                    s.drawList(list, 0, list.size());
                // Lists may still be in progress on other threads, so the surface is finished
                // before the image is handed back.
                s.finish();
                return img;
            };
            const QImage inOrder = picture(0);
            // One thread is tried as well: it still goes through drawList, so a difference there
            // would come from the list path itself and not from sharing it out.
            for (const int threads : {1, 2, 3, 8}) {
                EXPECT_TRUE(picture(threads) == inOrder)
                    << threads << " threads, antialiasing " << antialias << ", width " << width;
            }
        }
    }
}

TEST(PainterSurface, ListsDrawnWhileTheCallerGoesOnKeepTheirOrderWithEverythingElse)
{
    // Many lists handed over one after the other (more than are ever kept
    // waiting), steep runs crossing many bands, with segments, points, a
    // clear, pen widths and antialiasing changed between them: the lists
    // are drawn on the bands' threads while the caller goes on, and the
    // picture is still the one of every operation drawn in order.
    std::uint32_t seed = 4242;
    const auto uniform = [&seed](double a, double b) {
        seed = seed * 1664525u + 1013904223u;
        return a + (b - a) * double(seed >> 8) / double(1u << 24);
    };
    std::vector<DrawingList> lists(30);
    for (std::size_t k = 0; k < lists.size(); ++k) {
        for (int r = 0; r < 12; ++r) {
            std::vector<double> xs, ys;
            double x = uniform(0, 6000), y = uniform(0, 4500);
            const int n = 2 + int(uniform(0, 60));
            for (int i = 0; i < n; ++i) {
                xs.push_back(x);
                ys.push_back(y);
                x += uniform(-40, 40);
                // Every third run has vertical steps of up to 320 twips, about 21 pixels, the
                // others of under 3.
                y += uniform(-40, 40) * (r % 3 == 0 ? 8 : 1);
            }
            lists[k].addRun(xs.data(), ys.data(), n, Colour(0x30405 * (k + 1) + 0x1000 * r));
        }
        lists[k].point(uniform(0, 6000), uniform(0, 4500), Green);
    }
    const auto picture = [&](int threads) {
        QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        img.fill(Qt::black);
        PainterSurface s(&img);
        s.setListThreads(threads);
        // The operations below come at different intervals, so a list is followed now by one, now
        // by several, now by none. Each of them acts on the picture at its own place in the order:
        // drawn before the list that precedes it, a segment would end up beneath it.
        for (std::size_t k = 0; k < lists.size(); ++k) {
            if (threads == 0)
                lists[k].replay(s, 0, lists[k].size());
            else
                s.drawList(lists[k], 0, lists[k].size());
            if (k % 3 == 0)
                s.segment(0, double(k) * 150, 6000, 4500 - double(k) * 150, Red);
            if (k % 4 == 1)
                s.point(double(k) * 200, 2000, Green);
            // Widths change after lists 2, 7, 12, 17, 22 and 27, to 3, 2, 1, 3, 2 and 1. A list
            // must be drawn with the width in force when it was handed over, even if the change
            // comes while it is still waiting.
            if (k % 5 == 2)
                s.setLineWidth(1 + int(k % 3));
            // Antialiasing goes off after list 3, on after 10, off after 17 and on after 24, and
            // the same rule holds for it.
            if (k % 7 == 3)
                s.setAntialiasing(k % 2 == 0);
            // Everything up to list 17 must vanish here. A list drawn late, after the clear, would
            // leave its runs visible, while lists 18 to 29 have to remain.
            if (k == 17)
                s.clear();
        }
        s.finish();
        return img;
    };
    const QImage inOrder = picture(0);
    for (const int threads : {2, 3, 8})
        EXPECT_TRUE(picture(threads) == inOrder) << threads << " threads";
}

TEST(PainterSurface, AListOfPointsAloneSetsThePixelsTheyWouldOneByOne)
{
    // Many points in a few colours (the dots of a cloud), on the image, on
    // its last row and column, just off it, far off, undefined: handed over
    // as a list, directly and behind a batching surface with a run pending,
    // the pixels of the same points drawn one after the other.
    DrawingList list;
    std::uint32_t seed = 777;
    const auto uniform = [&seed](double a, double b) {
        seed = seed * 1664525u + 1013904223u;
        return a + (b - a) * double(seed >> 8) / double(1u << 24);
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The image ends at 6000 x 4500 twips, and its last column and row are 5985 and 4485. 5992.5
    // is 399.5 pixels, halfway between the last column and the one beyond, and 5993 is just past
    // that. -7.6 and -7.4 lie either side of half a pixel left of column 0.
    const double edges[][2] = {{0, 0},       {5999, 4499}, {5992.5, 4492.5}, {5993, 0},
                               {-7.6, 10},   {-7.4, 10},   {10, 4493},       {nan, 10},
                               {10, 1e300},  {-1e12, 10},  {6000, 100},      {100, 4485}};
    for (const auto& e : edges)
        list.point(e[0], e[1], Red);
    // The 3000 points range 300 twips, 20 pixels, beyond the image on every side. One in five is
    // green, so the list keeps changing colour and points of different colours may meet in a
    // pixel, where the later must win.
    for (int k = 0; k < 3000; ++k)
        list.point(uniform(-300, 6300), uniform(-300, 4800), k % 5 == 0 ? Green : Red);
    // Ways 0 and 1 draw on the surface itself, by replay and as a list; ways 3 and 2 do the same
    // behind a BatchingSurface. The two green segments come first in all four, so the points have
    // something to be drawn over.
    const auto picture = [&](int way) {
        QImage img(400, 300, QImage::Format_ARGB32_Premultiplied);
        img.setDotsPerMeterX(3780);
        img.setDotsPerMeterY(3780);
        img.fill(Qt::black);
        PainterSurface s(&img);
        s.setListThreads(3);
        if (way == 0) {
            s.segment(0, 0, 3000, 2000, Green);
            s.segment(3000, 2000, 6000, 0, Green);
            list.replay(s, 0, list.size());
        } else if (way == 1) {
            s.segment(0, 0, 3000, 2000, Green);
            s.segment(3000, 2000, 6000, 0, Green);
            s.drawList(list, 0, list.size());
        } else {
            BatchingSurface b(s);
            // These two segments share an end and a colour, so they can still be waiting as one
            // run when the list arrives. The points must not overtake them, or green would cover
            // the red ones along the lines.
            b.segment(0, 0, 3000, 2000, Green);
            b.segment(3000, 2000, 6000, 0, Green);
            if (way == 2)
                b.drawList(list, 0, list.size());
            else
                list.replay(b, 0, list.size());
            // What the batching surface still holds has to reach s before s is finished.
            b.flush();
        }
        s.finish();
        return img;
    };
    // Pictures are compared in pairs that differ only in how the points are handed over. The
    // segments are drawn the same way within a pair, so a difference can come only from the
    // points.
    EXPECT_TRUE(picture(1) == picture(0));
    EXPECT_TRUE(picture(2) == picture(3));
}
