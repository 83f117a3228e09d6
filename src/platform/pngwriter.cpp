#include "platform/pngwriter.h"

#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <cstdint>
#include <cstring>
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
// One byte of a pixel less the same byte of the pixel on its left, four
// bytes at a time without borrows between them.
inline std::uint32_t byteDifferences(std::uint32_t c, std::uint32_t left)
{
    constexpr std::uint32_t high = 0x80808080u;
    return ((c | high) - (left & ~high)) ^ ((c ^ ~left) & high);
}

void filterRow(const QImage& image, int y, std::uint8_t* p)
{
    const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
    const int w = image.width();
    *p++ = 1;
    if (w <= 0)
        return;
    const auto putLast = [](std::uint32_t d, std::uint8_t* q) {
        q[0] = std::uint8_t(d >> 16);
        q[1] = std::uint8_t(d >> 8);
        q[2] = std::uint8_t(d);
    };
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // A pixel 0xAARRGGBB byte-swapped and shifted is red, green, blue and a
    // zero in memory order: one four-byte store, whose zero the next pixel
    // overwrites. The first and last pixels go byte by byte, so that nothing
    // is written past the row.
    const auto put = [](std::uint32_t d, std::uint8_t* q) {
        const std::uint32_t v = qbswap(d) >> 8;
        std::memcpy(q, &v, 4);
    };
    putLast(line[0], p);
    int x = 1;
#ifdef __SSE2__
    for (; x + 4 < w; x += 4) {
        const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x));
        const __m128i left = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + x - 1));
        std::uint32_t d[4];
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_sub_epi8(c, left));
        put(d[0], p + 3 * x);
        put(d[1], p + 3 * x + 3);
        put(d[2], p + 3 * x + 6);
        put(d[3], p + 3 * x + 9);
    }
#endif
    for (; x + 1 < w; ++x)
        put(byteDifferences(line[x], line[x - 1]), p + 3 * x);
    if (w > 1)
        putLast(byteDifferences(line[w - 1], line[w - 2]), p + 3 * (w - 1));
#else
    std::uint32_t left = 0;
    for (int x = 0; x < w; ++x) {
        putLast(byteDifferences(line[x], left), p + 3 * x);
        left = line[x];
    }
#endif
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
