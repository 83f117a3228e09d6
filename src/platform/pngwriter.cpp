#include "platform/pngwriter.h"

#include <QtEndian>

#include <zlib.h>

#include <cstdint>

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

} // namespace

QByteArray encodePng(const QImage& source, int level)
{
    const QImage image = source.format() == QImage::Format_RGB32 ||
                                 source.format() == QImage::Format_ARGB32 ||
                                 source.format() == QImage::Format_ARGB32_Premultiplied
                             ? source
                             : source.convertToFormat(QImage::Format_RGB32);
    const int w = image.width(), h = image.height();
    if (w <= 0 || h <= 0)
        return {};

    // Scanlines filtered "Sub" (each byte minus the one a pixel to its left),
    // deflated row by row as they are made: plain backgrounds become runs of
    // zeros, which the run-length strategy of deflate packs fast and well.
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK)
        return {};
    QByteArray idat;
    idat.resize(qsizetype(deflateBound(&zs, uLong(1 + qsizetype(w) * 3) * uLong(h))) + 64);
    zs.next_out = reinterpret_cast<Bytef*>(idat.data());
    zs.avail_out = uInt(idat.size());

    const qsizetype rowBytes = 1 + qsizetype(w) * 3;
    QByteArray rowBuffer(rowBytes, Qt::Uninitialized);
    bool ok = true;
    for (int y = 0; y < h && ok; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        auto* p = reinterpret_cast<std::uint8_t*>(rowBuffer.data());
        *p++ = 1;
        std::uint8_t pr = 0, pg = 0, pb = 0;
        for (int x = 0; x < w; ++x) {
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
