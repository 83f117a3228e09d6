#include "platform/pngwriter.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

QImage sample(int w, int h, QColor background = Qt::black)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(255, 0, 0), 1.3));
    p.drawLine(QPointF(0, 0), QPointF(w - 1, h - 1));
    p.setPen(QColor(12, 200, 77));
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), w / 3.0, h / 4.0);
    p.end();
    img.setPixel(w - 1, 0, qRgb(1, 2, 3));
    return img;
}

// A line drawing on white: a family of antialiased curves in a few colours,
// whose edges repeat from row to row (matches farther back than a run).
QImage whiteDrawing(int w, int h)
{
    QImage img = sample(w, h, Qt::white);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        p.setPen(QPen(QColor::fromHsv((i * 37) % 360, 255, 200), 1.0 + (i % 3) * 0.4));
        p.drawEllipse(QPointF(w * (0.2 + 0.015 * i), h * 0.5), w * (0.05 + 0.01 * i),
                      h * (0.1 + 0.008 * i));
    }
    p.end();
    return img;
}

// Every byte of every pixel random: each difference from the left
// neighbour, borrows across bytes included, shows in the decoded pixels.
QImage noisy(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    // Seeded from the size alone, so a failing case repeats exactly: 1x1 starts from 20265.
    std::uint32_t state = 12345u + std::uint32_t(w) * 7919u + std::uint32_t(h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            state = state * 1664525u + 1013904223u;
            // The shift drops the generator's low bits, which repeat with short periods.
            img.setPixel(x, y, 0xff000000u | (state >> 8));
        }
    return img;
}

// A dense wire frame: a grid of antialiased sine lines a few pixels apart,
// in shades of one hue.
QImage denseMesh(int w, int h, QColor background)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(background);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 120; ++i) {
        p.setPen(QPen(QColor::fromHsv(10 + (i % 7) * 3, 220, 255 - (i % 5) * 20), 1.0));
        QPolygonF line;
        for (int x = 0; x <= w; x += 3)
            line << QPointF(x, h * (0.05 + 0.0075 * i) + h * 0.04 * std::sin(x * 0.02 + i * 0.1));
        p.drawPolyline(line);
    }
    return img;
}

// A lit surface: smooth shading over the middle of a white picture.
QImage litSurface(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(Qt::white);
    for (int y = h / 8; y < h * 7 / 8; ++y)
        for (int x = w / 8; x < w * 7 / 8; ++x) {
            const double s = 0.5 + 0.5 * std::sin(x * 0.013) * std::cos(y * 0.017 + x * 0.002);
            img.setPixel(x, y, qRgb(int(40 + 200 * s), int(60 + 150 * s), int(200 * s * s)));
        }
    return img;
}

// The picture's rows, each filtered "Sub" with its filter byte first.
std::vector<std::uint8_t> subFiltered(const QImage& img, int y0, int y1)
{
    const qsizetype rowBytes = 1 + 3 * qsizetype(img.width());
    std::vector<std::uint8_t> filtered(std::size_t(rowBytes * (y1 - y0)));
    for (int y = y0; y < y1; ++y) {
        std::uint8_t* row = filtered.data() + rowBytes * (y - y0);
        row[0] = 1;
        QRgb left = 0;
        for (int x = 0; x < img.width(); ++x) {
            const QRgb c = img.pixel(x, y);
            row[1 + 3 * x] = std::uint8_t(qRed(c) - qRed(left));
            row[2 + 3 * x] = std::uint8_t(qGreen(c) - qGreen(left));
            row[3 + 3 * x] = std::uint8_t(qBlue(c) - qBlue(left));
            left = c;
        }
    }
    return filtered;
}

// The zlib stream libdeflate's fastest level makes of rows y0..y1 of the
// picture, filtered "Sub".
qsizetype libdeflateStreamSize(const QImage& img, int y0, int y1)
{
    const std::vector<std::uint8_t> filtered = subFiltered(img, y0, y1);
    libdeflate_compressor* c = libdeflate_alloc_compressor(1);
    std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(c, filtered.size()));
    const std::size_t n =
        libdeflate_zlib_compress(c, filtered.data(), filtered.size(), out.data(), out.size());
    libdeflate_free_compressor(c);
    return qsizetype(n);
}

// A PNG file's bytes beside its zlib stream in one IDAT chunk: signature,
// IHDR, the IDAT's length, type and CRC, IEND.
constexpr qsizetype PngOverhead = 8 + 25 + 12 + 12;

// The zlib stream of a PNG file, checked strictly: every chunk's CRC right,
// the IDAT chunks joined inflate to exactly rows * (1 + 3 * width) bytes, the
// stream ends with its last chunk and its Adler-32 is right. The reason it
// is not so, or empty.
std::string checkStream(const QByteArray& png, int width, int rows)
{
    if (!png.startsWith("\x89PNG\r\n\x1a\n"))
        return "no signature";
    QByteArray stream;
    qsizetype at = 8;
    bool ended = false;
    while (at + 12 <= png.size() && !ended) {
        const auto n = qsizetype(qFromBigEndian<std::uint32_t>(png.constData() + at));
        if (at + 12 + n > png.size())
            return "chunk past the end";
        const QByteArray type = png.mid(at + 4, 4);
        const auto* typed = reinterpret_cast<const Bytef*>(png.constData() + at + 4);
        const auto crc = qFromBigEndian<std::uint32_t>(png.constData() + at + 8 + n);
        if (crc32_z(crc32_z(0, nullptr, 0), typed, std::size_t(n + 4)) != crc)
            return "bad CRC in " + type.toStdString();
        if (type == "IDAT")
            stream += png.mid(at + 8, n);
        ended = type == "IEND";
        at += 12 + n;
    }
    if (!ended || at != png.size())
        return "no IEND at the end";
    const qsizetype expected = qsizetype(rows) * (1 + 3 * qsizetype(width));
    QByteArray raw(expected + 1, Qt::Uninitialized);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK)
        return "inflateInit";
    zs.next_in = reinterpret_cast<Bytef*>(stream.data());
    zs.avail_in = uInt(stream.size());
    zs.next_out = reinterpret_cast<Bytef*>(raw.data());
    zs.avail_out = uInt(raw.size());
    const int r = inflate(&zs, Z_FINISH);
    const auto out = qsizetype(zs.total_out);
    const auto left = zs.avail_in;
    inflateEnd(&zs);
    if (r != Z_STREAM_END)
        return "stream does not end well: " + std::to_string(r);
    if (left != 0)
        return "bytes after the end of the stream";
    if (out != expected)
        return "inflated to " + std::to_string(out) + " bytes";
    return {};
}

} // namespace

TEST(PngWriter, DecodesToTheSamePixels)
{
    // In one band, a band a row, bands of uneven heights, more bands asked
    // for than there are rows, and the automatic cut; at the fast and the
    // best levels; sizes of one row, one column, odd, and far wider than tall.
    for (const int bands : {1, 2, 3, 7, 1000, 0})
    for (const int level : {1, 9})
    for (const int kind : {0, 1, 2}) // black, white, random
    for (const QSize size : {QSize(1, 1), QSize(2, 3), QSize(3, 7), QSize(5, 2), QSize(6, 3),
                             QSize(9, 4), QSize(700, 1), QSize(1, 33), QSize(257, 64),
                             QSize(20000, 3), QSize(1280, 960)}) {
        if (level == 9 && size.width() * size.height() > 300000)
            continue; // the best level is slow, and the large sizes are seen at the fast one
        const QImage img = kind == 0   ? sample(size.width(), size.height())
                           : kind == 1 ? whiteDrawing(size.width(), size.height())
                                       : noisy(size.width(), size.height());
        const QByteArray png = kal::encodePng(img, level, bands);
        ASSERT_FALSE(png.isEmpty());
        const std::string bad = checkStream(png, size.width(), size.height());
        ASSERT_EQ(bad, "") << size.width() << "x" << size.height() << " kind " << kind
                           << " level " << level << " bands " << bands;
        QImage back;
        ASSERT_TRUE(back.loadFromData(png, "PNG"))
            << size.width() << "x" << size.height() << " kind " << kind << " level " << level << " bands " << bands;
        ASSERT_EQ(back.size(), img.size());
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                ASSERT_EQ(back.pixel(x, y) & 0xFFFFFF, img.pixel(x, y) & 0xFFFFFF)
                    << "pixel " << x << "," << y;
    }
}

TEST(PngWriter, ADrawingOnWhiteIsNoLargerThanLibdeflatesFastest)
{
    // The zlib stream of the IDAT chunks beside libdeflate's level 1 over the
    // same filtered rows, for curves on white (where runs alone pack a
    // quarter worse), of a few sizes, in one band.
    for (const QSize size : {QSize(64, 64), QSize(640, 480), QSize(1280, 960)}) {
        const QImage img = whiteDrawing(size.width(), size.height());
        const QByteArray png = kal::encodePng(img, 1, 1);
        qsizetype idat = 0;
        for (qsizetype at = 8; at + 12 <= png.size();) {
            const auto n = qsizetype(qFromBigEndian<std::uint32_t>(png.constData() + at));
            if (png.mid(at + 4, 4) == "IDAT")
                idat += n;
            at += 12 + n;
        }
        const std::vector<std::uint8_t> filtered = subFiltered(img, 0, img.height());
        libdeflate_compressor* c = libdeflate_alloc_compressor(1);
        ASSERT_NE(c, nullptr);
        std::vector<std::uint8_t> out(libdeflate_zlib_compress_bound(c, filtered.size()));
        const std::size_t theirs =
            libdeflate_zlib_compress(c, filtered.data(), filtered.size(), out.data(), out.size());
        libdeflate_free_compressor(c);
        EXPECT_LE(idat, qsizetype(theirs)) << size.width() << "x" << size.height();
    }
}

// Pictures of each kind: line drawings on white and on black, dense wire
// frames, a lit surface and noise.
struct PictureKind {
    const char* name;
    QImage (*make)(int, int);
};
const PictureKind pictureKinds[] = {
    {"white curves", [](int w, int h) { return whiteDrawing(w, h); }},
    {"black drawing", [](int w, int h) { return sample(w, h); }},
    {"dense on white", [](int w, int h) { return denseMesh(w, h, Qt::white); }},
    {"dense on black", [](int w, int h) { return denseMesh(w, h, Qt::black); }},
    {"lit surface", [](int w, int h) { return litSurface(w, h); }},
    {"noise", [](int w, int h) { return noisy(w, h); }},
};

TEST(PngWriter, NoFileIsLargerThanLibdeflatesFastest)
{
    // Whole files, in one band, beside the file of libdeflate's level 1 over
    // the same filtered rows, from a pixel to a full render.
    for (const PictureKind& kind : pictureKinds)
    for (const QSize size : {QSize(1, 1), QSize(5, 2), QSize(257, 64), QSize(640, 480),
                             QSize(1280, 960)}) {
        const QImage img = kind.make(size.width(), size.height());
        const QByteArray png = kal::encodePng(img, 1, 1);
        ASSERT_FALSE(png.isEmpty());
        EXPECT_LE(png.size(), libdeflateStreamSize(img, 0, img.height()) + PngOverhead)
            << kind.name << " " << size.width() << "x" << size.height();
    }
}

TEST(PngWriter, NoBandIsLargerThanLibdeflatesFastest)
{
    // In bands, each band's part beside libdeflate's level 1 over that
    // band's rows: the file no larger than the sum of the band streams (less
    // their zlib headers and trailers but one), an IDAT chunk a band and
    // five bytes a joint, with the signature, IHDR and IEND.
    for (const int bands : {2, 3, 5})
    for (const PictureKind& kind : pictureKinds) {
        const QImage img = kind.make(1280, 960);
        const QByteArray png = kal::encodePng(img, 1, bands);
        ASSERT_FALSE(png.isEmpty());
        qsizetype bound = PngOverhead + 6;
        for (int i = 0; i < bands; ++i) {
            const int y0 = img.height() * i / bands, y1 = img.height() * (i + 1) / bands;
            bound += libdeflateStreamSize(img, y0, y1) - 6 + (i > 0 ? 12 + 5 : 0);
        }
        EXPECT_LE(png.size(), bound) << kind.name << " in " << bands << " bands";
    }
}

TEST(PngWriter, EmptyImageGivesNothing)
{
    EXPECT_TRUE(kal::encodePng(QImage()).isEmpty());
}
