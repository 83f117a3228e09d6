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

// The band's rows filtered a few at a time, into a buffer that stays in
// cache, each batch handed to sink(bytes, n); false when the sink fails.
template <typename Sink>
bool filterBand(const QImage& image, qsizetype rowBytes, Band& band, Sink&& sink)
{
    const int rows = band.y1 - band.y0;
    const int batch = int(std::clamp<qsizetype>((qsizetype(32) << 10) / rowBytes, 1, rows));
    std::vector<std::uint8_t> filtered(std::size_t(qsizetype(batch) * rowBytes));
    for (int y = band.y0; y < band.y1; y += batch) {
        const int n = std::min(batch, band.y1 - y);
        for (int i = 0; i < n; ++i)
            filterRow(image, y + i, filtered.data() + qsizetype(i) * rowBytes);
        const auto bytes = std::size_t(qsizetype(n) * rowBytes);
        band.adler = std::uint32_t(libdeflate_adler32(band.adler, filtered.data(), bytes));
        if (!sink(filtered.data(), bytes))
            return false;
    }
    return true;
}

// Whether libdeflate's fastest level is worth trying on the band: it packs a
// sample of the band's rows (a few strips of consecutive rows, across the
// band) a tenth smaller than the run coder does, or better. (Below that, the
// bytes saved are not worth the time: libdeflate takes several times as long
// as the run coder on a picture of runs.) The run
// coder's lead or loss does not follow how much of a band its runs cover
// (pictures of runs over 99% of their bytes are 0.85 to 1.5 times libdeflate's
// size), but it holds across the rows of a picture. A band of up to
// SmallBand bytes is tried whole: that costs less than a sample's set-up.
constexpr std::size_t SmallBand = std::size_t(64) << 10;
constexpr int SampleStrips = 4;
constexpr int StripRows = 3;

bool deflateMayWin(const QImage& image, qsizetype rowBytes, const Band& band,
                   libdeflate_compressor* c)
{
    const int rows = band.y1 - band.y0;
    if (qsizetype(rows) * rowBytes <= qsizetype(SmallBand) || rows <= SampleStrips * StripRows)
        return true;
    std::vector<std::uint8_t> sample(std::size_t(qsizetype(SampleStrips * StripRows) * rowBytes));
    std::uint8_t* p = sample.data();
    for (int k = 0; k < SampleStrips; ++k) {
        const int y0 = band.y0 + int(qint64(rows - StripRows) * (2 * k + 1) / (2 * SampleStrips));
        for (int y = y0; y < y0 + StripRows; ++y, p += rowBytes)
            filterRow(image, y, p);
    }
    std::vector<std::uint8_t> runs;
    RunDeflater coder(runs);
    coder.add(sample.data(), sample.size());
    coder.finish(true);
    std::vector<std::uint8_t> other(runs.size());
    const std::size_t n =
        libdeflate_deflate_compress(c, sample.data(), sample.size(), other.data(), other.size());
    return n > 0 && n * 10 < runs.size() * 9;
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

// The band as libdeflate's fastest level packs it, in place of what start
// begins in band.deflated, when that is smaller.
void keepSmallerDeflate(const QImage& image, qsizetype rowBytes, Band& band, std::size_t start,
                        libdeflate_compressor* c)
{
    const std::size_t inBytes = std::size_t(qsizetype(band.y1 - band.y0) * rowBytes);
    std::vector<std::uint8_t> filtered(inBytes);
    for (int y = band.y0; y < band.y1; ++y)
        filterRow(image, y, filtered.data() + qsizetype(y - band.y0) * rowBytes);
    const std::size_t ours = band.deflated.size() - start;
    std::vector<std::uint8_t> other(ours);
    const std::size_t n =
        libdeflate_deflate_compress(c, filtered.data(), inBytes, other.data(), other.size());
    // n == 0: libdeflate's stream would not be smaller than the run coder's.
    if (n == 0)
        return;
    other.resize(n);
    if (!band.last && !openStream(other, 0))
        return;
    if (other.size() < ours) {
        band.deflated.resize(start);
        band.deflated.insert(band.deflated.end(), other.begin(), other.end());
    }
}

// The fast level: the runs of equal bytes that make nearly all of a filtered
// line drawing, found and coded by the run coder; libdeflate's fastest level
// too when a sample says it may pack the band smaller, the smaller kept.
bool deflateRuns(const QImage& image, qsizetype rowBytes, Band& band)
{
    const std::size_t start = band.deflated.size();
    RunDeflater coder(band.deflated);
    filterBand(image, rowBytes, band, [&](const std::uint8_t* bytes, std::size_t n) {
        coder.add(bytes, n);
        return true;
    });
    coder.finish(band.last);
    // One compressor a thread, kept: making one clears its tables.
    struct Compressor {
        libdeflate_compressor* c = libdeflate_alloc_compressor(1);
        ~Compressor() { libdeflate_free_compressor(c); }
    };
    thread_local const Compressor fastest;
    if (fastest.c && deflateMayWin(image, rowBytes, band, fastest.c))
        keepSmallerDeflate(image, rowBytes, band, start, fastest.c);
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
    bool ok = filterBand(image, rowBytes, band, [&](const std::uint8_t* bytes, std::size_t n) {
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
        band.ok = level <= 1 ? deflateRuns(image, rowBytes, band)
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
    // of a chunk), then the Adler-32 of all the filtered rows in one more.
    for (const Band& b : parts)
        appendChunk(out, "IDAT", reinterpret_cast<const char*>(b.deflated.data()),
                    qsizetype(b.deflated.size()));
    char trailer[4];
    qToBigEndian(static_cast<std::uint32_t>(adler), trailer);
    appendChunk(out, "IDAT", trailer, 4);
    appendChunk(out, "IEND", nullptr, 0);
    return out;
}

} // namespace kal
