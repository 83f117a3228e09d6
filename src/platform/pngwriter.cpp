#include "platform/pngwriter.h"

#include "platform/rundeflate.h"
#include "plot/workers.h"

#include <QtEndian>

#include <libdeflate.h>
#include <zlib.h>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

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

// A band of rows compressed on its own: raw deflate blocks of its filtered
// rows, ended by an empty stored block (so that the next band's blocks start
// on a byte) or, for the last band, by the final block; with the Adler-32 of
// its filtered bytes, which the zlib trailer combines.
struct Band {
    int y0 = 0, y1 = 0;
    bool last = false;
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    bool ok = false;
};

// The band's rows filtered a few at a time, each batch into room(n) then
// handed to sink(bytes, n); false when the sink fails. A batch is about
// BatchBytes, which stays in cache.
constexpr qsizetype BatchBytes = qsizetype(128) << 10;

template <typename Room, typename Sink>
bool filterBand(const QImage& image, qsizetype rowBytes, Band& band, Room&& room, Sink&& sink)
{
    const int rows = band.y1 - band.y0;
    const int batch = int(std::clamp<qsizetype>(BatchBytes / rowBytes, 1, rows));
    for (int y = band.y0; y < band.y1; y += batch) {
        const int n = std::min(batch, band.y1 - y);
        const auto bytes = std::size_t(qsizetype(n) * rowBytes);
        std::uint8_t* filtered = room(bytes);
        for (int i = 0; i < n; ++i)
            filterRow(image, y + i, filtered + qsizetype(i) * rowBytes);
        band.adler = std::uint32_t(libdeflate_adler32(band.adler, filtered, bytes));
        if (!sink(filtered, bytes))
            return false;
    }
    return true;
}

// Which coder packs a band is told by a sample of its rows (a few strips of
// consecutive rows, across the band): the run coder's lead or loss holds
// across the rows of a picture, though the sample understates its lead (the
// first row of a strip has no row above to match). On pictures of runs it
// is several times as fast as libdeflate, elsewhere slower. A band of up to
// SmallBand bytes is packed whole by both: that costs less than a sample's
// set-up.
constexpr std::size_t SmallBand = std::size_t(64) << 10;
constexpr int SampleStrips = 6;
constexpr int StripRows = 4;

bool isSmallBand(qsizetype rowBytes, const Band& band)
{
    const int rows = band.y1 - band.y0;
    return qsizetype(rows) * rowBytes <= qsizetype(SmallBand) || rows <= SampleStrips * StripRows;
}

// Whether the run coder packs the sample a margin smaller than libdeflate:
// a band whose sample is near even goes to libdeflate, whose size is the one
// not to pass.
constexpr int MarginPercent = 1;

bool runCoderWinsSample(const QImage& image, qsizetype rowBytes, const Band& band,
                        libdeflate_compressor* c)
{
    const int rows = band.y1 - band.y0;
    std::vector<std::uint8_t> sample(std::size_t(qsizetype(SampleStrips * StripRows) * rowBytes));
    std::uint8_t* p = sample.data();
    for (int k = 0; k < SampleStrips; ++k) {
        const int y0 = band.y0 + int(qint64(rows - StripRows) * (2 * k + 1) / (2 * SampleStrips));
        for (int y = y0; y < y0 + StripRows; ++y, p += rowBytes)
            filterRow(image, y, p);
    }
    // libdeflate first: rows it cannot pack to half (noise) are few runs,
    // where the run coder is slowest and never far ahead.
    std::vector<std::uint8_t> other(libdeflate_deflate_compress_bound(c, sample.size()));
    const std::size_t n =
        libdeflate_deflate_compress(c, sample.data(), sample.size(), other.data(), other.size());
    if (n == 0 || 2 * n > sample.size())
        return false;
    std::vector<std::uint8_t> runs;
    RunDeflater coder(runs, std::size_t(rowBytes));
    coder.add(sample.data(), sample.size());
    coder.finish(true);
    return runs.size() * (100 + MarginPercent) < n * 100;
}

// Makes a complete raw deflate stream (its last block final, padded to a
// byte) one that the next band's blocks may follow: the final bit of its last
// block cleared, and an empty stored block after that block's end, which
// ends on a byte. The block boundaries are found by inflating the stream a
// block at a time; false when the stream does not inflate.
bool openStream(std::vector<std::uint8_t>& stream, std::size_t start)
{
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return false;
    std::vector<std::uint8_t> scratch(std::size_t(1) << 16);
    zs.next_in = stream.data() + start;
    zs.avail_in = uInt(stream.size() - start);
    std::uint64_t lastHeader = 0; // bit position of the last block's header
    int unused = -1;              // the padding bits after the last block's end
    int r = Z_OK;
    while (r == Z_OK) {
        zs.next_out = scratch.data();
        zs.avail_out = uInt(scratch.size());
        r = inflate(&zs, Z_BLOCK);
        // Stopped at the end of a block: data_type has the bits of the bytes
        // taken not yet used, and whether that block was the last.
        if (r == Z_OK && (zs.data_type & 128)) {
            const int bits = zs.data_type & 63;
            if (zs.data_type & 64)
                unused = bits;
            else
                lastHeader = std::uint64_t(zs.total_in) * 8 - std::uint64_t(bits);
        }
    }
    const bool ended = r == Z_STREAM_END && zs.avail_in == 0 && unused >= 0 && unused < 8;
    inflateEnd(&zs);
    if (!ended)
        return false;
    stream[start + std::size_t(lastHeader / 8)] &= std::uint8_t(~(1u << (lastHeader % 8)));
    // The stored block's header (three zero bits) in the padding when it fits,
    // else in a byte of its own; then its length and the complement.
    if (unused < 3)
        stream.push_back(0x00);
    static const std::uint8_t emptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
    stream.insert(stream.end(), emptyStored, emptyStored + 4);
    return true;
}

// The band's filtered rows whole (not set to zero first: every byte is
// written), with their Adler-32.
std::unique_ptr<std::uint8_t[]> filteredBand(const QImage& image, qsizetype rowBytes, Band& band)
{
    const std::size_t n = std::size_t(qsizetype(band.y1 - band.y0) * rowBytes);
    std::unique_ptr<std::uint8_t[]> filtered(new std::uint8_t[n]);
    for (int y = band.y0; y < band.y1; ++y)
        filterRow(image, y, filtered.get() + qsizetype(y - band.y0) * rowBytes);
    band.adler = std::uint32_t(libdeflate_adler32(1, filtered.get(), n));
    return filtered;
}

// The band's rows packed by libdeflate's fastest level, after what
// band.deflated holds; no larger than limit bytes when limit is not 0. False
// (band.deflated as it was) when it does not fit, or cannot be made one that
// the next band follows.
bool appendLibdeflate(const std::uint8_t* filtered, std::size_t n, Band& band, std::size_t limit,
                      libdeflate_compressor* c)
{
    const std::size_t start = band.deflated.size();
    const std::size_t room = limit > 0 ? limit : libdeflate_deflate_compress_bound(c, n);
    band.deflated.resize(start + room);
    // 0: libdeflate's stream would not fit in limit.
    const std::size_t made =
        libdeflate_deflate_compress(c, filtered, n, band.deflated.data() + start, room);
    band.deflated.resize(start + made);
    if (made == 0 || (!band.last && !openStream(band.deflated, start))) {
        band.deflated.resize(start);
        return false;
    }
    return true;
}

// One compressor a thread, kept: making one clears its tables.
libdeflate_compressor* fastestCompressor()
{
    struct Compressor {
        libdeflate_compressor* c = libdeflate_alloc_compressor(1);
        ~Compressor() { libdeflate_free_compressor(c); }
    };
    thread_local const Compressor fastest;
    return fastest.c;
}

// The fast level. Filtered line drawings are nearly all runs of equal bytes
// and rows like the row above, which the run coder finds and codes at little
// more than the cost of reading them; other pictures go to libdeflate's
// fastest level unless a sample of the band says the run coder packs them
// clearly smaller. A small band is packed by both, the smaller kept.
bool deflateFast(const QImage& image, qsizetype rowBytes, Band& band)
{
    libdeflate_compressor* c = fastestCompressor();
    const std::size_t start = band.deflated.size();
    const bool small = isSmallBand(rowBytes, band);
    if (c && !small && !runCoderWinsSample(image, rowBytes, band, c)) {
        const auto filtered = filteredBand(image, rowBytes, band);
        const std::size_t n = std::size_t(qsizetype(band.y1 - band.y0) * rowBytes);
        if (appendLibdeflate(filtered.get(), n, band, 0, c))
            return true;
        band.adler = 1; // the run coder's pass counts it again
    }
    {
        RunDeflater coder(band.deflated, std::size_t(rowBytes));
        filterBand(
            image, rowBytes, band, [&](std::size_t n) { return coder.room(n); },
            [&](const std::uint8_t*, std::size_t n) {
                coder.added(n);
                return true;
            });
        coder.finish(band.last);
    }
    if (c && small) {
        Band other = band;
        other.deflated.resize(start);
        const auto filtered = filteredBand(image, rowBytes, other);
        const std::size_t n = std::size_t(qsizetype(band.y1 - band.y0) * rowBytes);
        // Smaller than the run coder's stream, the joint to the next band
        // included.
        const std::size_t ours = band.deflated.size() - start;
        if (appendLibdeflate(filtered.get(), n, other, ours, c) &&
            other.deflated.size() - start < ours)
            band.deflated = std::move(other.deflated);
    }
    return true;
}

// The other levels: zlib's search at that level, the band ended by a sync
// flush (the same empty stored block) or the final block.
bool deflateZlib(const QImage& image, qsizetype rowBytes, int level, Band& band)
{
    z_stream zs{};
    if (deflateInit2(&zs, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return false;
    std::vector<std::uint8_t>& out = band.deflated;
    const std::size_t start = out.size();
    out.resize(start + std::max<std::size_t>(4096, std::size_t(band.y1 - band.y0) * 64));
    std::size_t produced = start;
    std::vector<std::uint8_t> filtered;
    const auto pump = [&](int flush) {
        do {
            if (produced == out.size())
                out.resize(out.size() * 2);
            zs.next_out = out.data() + produced;
            const std::size_t room = std::min<std::size_t>(out.size() - produced, 1u << 30);
            zs.avail_out = uInt(room);
            const int r = deflate(&zs, flush);
            produced += room - std::size_t(zs.avail_out);
            if (r == Z_STREAM_END)
                return true;
            if (r != Z_OK && r != Z_BUF_ERROR)
                return false;
        } while (zs.avail_out == 0 || zs.avail_in > 0);
        return flush != Z_FINISH;
    };
    bool ok = filterBand(
        image, rowBytes, band,
        [&](std::size_t n) {
            filtered.resize(n);
            return filtered.data();
        },
        [&](const std::uint8_t* bytes, std::size_t n) {
            zs.next_in = const_cast<Bytef*>(bytes);
            zs.avail_in = uInt(n);
            return pump(Z_NO_FLUSH);
        });
    ok = ok && pump(band.last ? Z_FINISH : Z_SYNC_FLUSH);
    deflateEnd(&zs);
    out.resize(produced);
    return ok;
}

void deflateBand(const QImage& image, qsizetype rowBytes, int level, Band& band)
{
    try {
        // The first band begins with the zlib header: deflate, a 32 KiB
        // window, the fastest level.
        if (band.y0 == 0)
            band.deflated = {0x78, 0x01};
        band.ok = level <= 1 ? deflateFast(image, rowBytes, band)
                             : deflateZlib(image, rowBytes, level, band);
    } catch (const std::bad_alloc&) {
        band.ok = false; // the picture is not written; the caller says so
    }
}

// Bands of at least this many filtered bytes are worth a thread of their own.
constexpr qsizetype MinBandBytes = qsizetype(384) << 10;

int automaticBands(qsizetype filteredBytes)
{
    const int cores = int(availableCores());
    return int(std::clamp<qsizetype>(filteredBytes / MinBandBytes, 1, std::min(cores, 16)));
}

} // namespace

QByteArray encodePng(const QImage& source, int level, int bands)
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
    level = std::clamp(level, 1, 9);
    const int count = std::clamp(bands > 0 ? bands : automaticBands(qsizetype(h) * rowBytes), 1, h);
    std::vector<Band> parts(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Band& b = parts[std::size_t(i)];
        b.y0 = int(qint64(h) * i / count);
        b.y1 = int(qint64(h) * (i + 1) / count);
        b.last = i + 1 == count;
    }
    {
        // The first band on this thread, the others each on a helper of its
        // own (or here too, when no thread can be started); all done before
        // the stream is assembled.
        const WorkerTeam::Job deflate = [&](int k) {
            deflateBand(image, rowBytes, level, parts[std::size_t(k)]);
        };
        WorkerTeam team(count - 1, deflate);
        for (std::size_t i = std::size_t(team.helpers()) + 1; i < parts.size(); ++i)
            deflateBand(image, rowBytes, level, parts[i]);
        deflate(0);
        team.wait();
    }
    uLong adler = 1;
    for (const Band& b : parts) {
        if (!b.ok)
            return {};
        adler = adler32_combine(adler, b.adler, z_off_t(qsizetype(b.y1 - b.y0) * rowBytes));
    }
    // The Adler-32 of all the filtered rows ends the last band's stream.
    char trailer[4];
    qToBigEndian(static_cast<std::uint32_t>(adler), trailer);
    parts.back().deflated.insert(parts.back().deflated.end(), trailer, trailer + 4);
    qsizetype zlen = 0;
    for (const Band& b : parts)
        zlen += qsizetype(b.deflated.size()) + 12;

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
    // The zlib stream in IDAT chunks, one a band (each well under the 2 GiB
    // of a chunk).
    for (const Band& b : parts)
        appendChunk(out, "IDAT", reinterpret_cast<const char*>(b.deflated.data()),
                    qsizetype(b.deflated.size()));
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace kal
