#include "platform/pngwriter.h"

#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#include <cstdint>
#include <memory>

namespace kal {

namespace {

void appendU32(QByteArray& out, std::uint32_t v)
{
    char b[4];
    qToBigEndian(v, b);
    out.append(b, 4);
}

void appendChunk(QByteArray& out, const char type[4], const char* data, qsizetype n)
{
    appendU32(out, static_cast<std::uint32_t>(n));
    const qsizetype start = out.size();
    out.append(type, 4);
    out.append(data, n);
    const auto* bytes = reinterpret_cast<const Bytef*>(out.constData() + start);
    appendU32(out, static_cast<std::uint32_t>(::crc32_z(::crc32_z(0, nullptr, 0), bytes,
                                                        static_cast<std::size_t>(n + 4))));
}

// Scanlines filtered "Sub" (each byte minus the one a pixel to its left), with
// the filter byte first: plain backgrounds become runs of zeros, which deflate
// packs fast and well.
void filterRow(const QImage& image, int y, std::uint8_t* p)
{
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    *p++ = 1;
    std::uint8_t pr = 0, pg = 0, pb = 0;
    for (int x = 0, w = image.width(); x < w; ++x) {
        const QRgb c = line[x];
        const auto r = static_cast<std::uint8_t>(qRed(c));
        const auto g = static_cast<std::uint8_t>(qGreen(c));
        const auto b = static_cast<std::uint8_t>(qBlue(c));
        *p++ = static_cast<std::uint8_t>(r - pr);
        *p++ = static_cast<std::uint8_t>(g - pg);
        *p++ = static_cast<std::uint8_t>(b - pb);
        pr = r;
        pg = g;
        pb = b;
    }
}

// The zlib stream of the filtered picture, compressed in one call: the
// fastest way for the pictures of ordinary sizes.
QByteArray deflateWhole(const QImage& image, qsizetype rowBytes, int level)
{
    const std::unique_ptr<libdeflate_compressor, decltype(&libdeflate_free_compressor)> c(
        libdeflate_alloc_compressor(level), &libdeflate_free_compressor);
    if (!c)
        return {};
    const int h = image.height();
    QByteArray filtered(qsizetype(h) * rowBytes, Qt::Uninitialized);
    for (int y = 0; y < h; ++y)
        filterRow(image, y, reinterpret_cast<std::uint8_t*>(filtered.data()) + y * rowBytes);
    QByteArray out(qsizetype(libdeflate_zlib_compress_bound(c.get(), std::size_t(filtered.size()))),
                   Qt::Uninitialized);
    const std::size_t n = libdeflate_zlib_compress(c.get(), filtered.constData(),
                                                   std::size_t(filtered.size()), out.data(),
                                                   std::size_t(out.size()));
    if (n == 0)
        return {};
    out.truncate(qsizetype(n));
    return out;
}

// The same stream made by zlib row by row, for the pictures too large to be
// filtered whole.
QByteArray deflateByRows(const QImage& image, qsizetype rowBytes, int level)
{
    const int h = image.height();
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return {};
    QByteArray idat;
    idat.resize(qsizetype(deflateBound(&zs, uLong(rowBytes) * uLong(h))) + 64);
    zs.next_out = reinterpret_cast<Bytef*>(idat.data());
    zs.avail_out = uInt(idat.size());
    QByteArray rowBuffer(rowBytes, Qt::Uninitialized);
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        filterRow(image, y, reinterpret_cast<std::uint8_t*>(rowBuffer.data()));
        zs.next_in = reinterpret_cast<Bytef*>(rowBuffer.data());
        zs.avail_in = uInt(rowBytes);
        ok = deflate(&zs, Z_NO_FLUSH) == Z_OK && zs.avail_in == 0;
    }
    // The output buffer holds the deflate bound, so one Z_FINISH ends the stream.
    const bool finished = ok && deflate(&zs, Z_FINISH) == Z_STREAM_END;
    const qsizetype zlen = qsizetype(zs.total_out);
    deflateEnd(&zs);
    if (!finished)
        return {};
    idat.truncate(zlen);
    return idat;
}

} // namespace

QByteArray encodePng(const QImage& source, int level, qsizetype wholeImageLimit)
{
    const QImage image = source.format() == QImage::Format_RGB32 ||
                                 source.format() == QImage::Format_ARGB32 ||
                                 source.format() == QImage::Format_ARGB32_Premultiplied
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return {};

    const qsizetype rowBytes = 1 + qsizetype(w) * 3;
    const QByteArray idat = qsizetype(h) * rowBytes <= wholeImageLimit
                                ? deflateWhole(image, rowBytes, level)
                                : deflateByRows(image, rowBytes, level);
    if (idat.isEmpty())
        return {};
    const qsizetype zlen = idat.size();

    QByteArray out;
    out.reserve(zlen + 64);
    out.append("\x89PNG\r\n\x1a\n", 8);
    char ihdr[13];
    qToBigEndian(static_cast<std::uint32_t>(w), ihdr);
    qToBigEndian(static_cast<std::uint32_t>(h), ihdr + 4);
    ihdr[8] = 8;  // bit depth
    ihdr[9] = 2;  // truecolour
    ihdr[10] = 0; // deflate
    ihdr[11] = 0; // adaptive filtering
    ihdr[12] = 0; // no interlace
    appendChunk(out, "IHDR", ihdr, 13);
    appendChunk(out, "IDAT", idat.constData(), zlen);
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace kal
