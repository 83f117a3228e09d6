// Animated GIF through giflib. Each frame gets a palette of its own (a local
// colour map) made of the colours it shows: exact when they are at most 255,
// else its most frequent colours (a line drawing) or the median cut of
// giflib's quantizer (shaded faces). Only the rectangle that changed since the previous
// frame is written, and inside it the pixels that stayed the same are
// transparent, so that the unchanged background costs almost nothing.

#include "platform/animationencoder.h"

#include <gif_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

namespace kal {

namespace {

// giflib's output callback. UserData holds the QIODevice that start() gave to EGifOpen. Returning
// 0 on a short write makes giflib see a failure instead of a truncated block.
int writeToDevice(GifFileType* gif, const GifByteType* data, int n)
{
    auto* out = static_cast<QIODevice*>(gif->UserData);
    return out->write(reinterpret_cast<const char*>(data), n) == n ? n : 0;
}

// GifErrorString returns null for a code it doesn't know, and the number itself is then shown.
QString gifError(int code)
{
    const char* text = GifErrorString(code);
    return QStringLiteral("erreur de l'écriture GIF (%1)")
        .arg(text ? QString::fromLatin1(text) : QString::number(code));
}

// The colours of a frame, at most 255 of them, each with its index.
class ColourTable {
public:
    // One less than the 256 entries of a GIF palette, which leaves room for the transparent one.
    // Indices run from 0 to 254, so addFrame can use 255 as a provisional mark for transparent
    // pixels.
    static constexpr int Max = 255;
    ColourTable() : keys_(Slots, 0), values_(Slots, 0) {}
    // The values need no reset, as a value is read only where its key has been set again.
    void clear()
    {
        std::fill(keys_.begin(), keys_.end(), 0u);
        colours_.clear();
    }
    // The index of colour c (0xFFRRGGBB), added when new; -1 when full.
    int index(std::uint32_t c)
    {
        // Multiplicative hash: the top Bits bits of the product give a slot from 0 to 1023. At
        // most 255 of the 1024 slots are ever taken, so the probing below always meets the colour
        // or an empty slot.
        std::uint32_t h = (c * 2654435761u) >> (32 - Bits);
        for (;;) {
            if (keys_[h] == c)
                return values_[h];
            // Zero marks an empty slot. No colour can equal it, since callers force the top byte
            // to FF.
            if (keys_[h] == 0) {
                if (int(colours_.size()) >= Max)
                    return -1;
                keys_[h] = c;
                values_[h] = std::uint8_t(colours_.size());
                colours_.push_back(c);
                return values_[h];
            }
            h = (h + 1) & (Slots - 1);
        }
    }
    const std::vector<std::uint32_t>& colours() const { return colours_; }

private:
    static constexpr int Bits = 10;
    static constexpr std::uint32_t Slots = 1u << Bits;
    // Slots entries, parallel to values_: the colour held by each slot, and its index.
    std::vector<std::uint32_t> keys_;
    std::vector<std::uint8_t> values_;
    std::vector<std::uint32_t> colours_;
};

// Writes to out through giflib, opening the stream lazily at the first addFrame, or in finish when
// there was no frame. Frames come in playing order, since each is coded as the difference from the
// one before, and finish comes last. The err pointers must not be null: they are written to
// unchecked on failure.
class GifEncoder : public AnimationEncoder {
public:
    GifEncoder(QIODevice& out, QSize size, int fps) : out_(out), size_(size), fps_(fps) {}
    // Reached with gif_ still set when finish was not called. Closing frees giflib's state but
    // also writes the end mark, so the device must outlive the encoder.
    ~GifEncoder() override
    {
        if (gif_) {
            int e = 0;
            EGifCloseFile(gif_, &e);
        }
    }

    // Takes a 32-bit image of size_. The steps are: find the changed rectangle, index its pixels,
    // write the control block, descriptor and rows, then remember the image for the next
    // comparison.
    bool addFrame(const QImage& image, QString* err) override
    {
        if (!gif_ && !start(err))
            return false;
        const int w = size_.width(), h = size_.height();
        // The rectangle that changed.
        int x0 = 0, y0 = 0, x1 = w - 1, y1 = h - 1;
        const bool first = previous_.empty();
        // A frame identical to the last one still has to be written, for its delay. Pixel (0, 0)
        // equals its previous value, so it becomes transparent: the palette is then that one
        // entry, padded to 2.
        if (!first && !changed(image, x0, y0, x1, y1)) {
            x0 = y0 = x1 = y1 = 0; // a single transparent pixel
        }
        const int rw = x1 - x0 + 1, rh = y1 - y0 + 1;
        indices_.resize(std::size_t(rw) * std::size_t(rh));

        // Exact palette: the colours of the pixels that changed, plus the
        // transparent one.
        table_.clear();
        // The first frame has nothing beneath it to show through, so it has no transparent index.
        const int transparent = first ? -1 : ColourTable::Max;
        bool exact = true;
        for (int y = y0; y <= y1 && exact; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            const std::uint32_t* prev = first ? nullptr : &previous_[std::size_t(y) * w];
            GifByteType* o = &indices_[std::size_t(y - y0) * rw];
            std::uint32_t lastColour = 0;
            int lastIndex = -1;
            for (int x = x0; x <= x1; ++x) {
                // The top byte is forced to FF because only the colour counts; the comparison with
                // previous_ and the table's keys both rely on it.
                const std::uint32_t c = row[x] | 0xFF000000u;
                if (prev && prev[x] == c) {
                    *o++ = GifByteType(transparent);
                    continue;
                }
                // Neighbouring pixels are often equal, so a run of one colour looks up the table
                // once.
                if (c != lastColour || lastIndex < 0) {
                    lastIndex = table_.index(c);
                    lastColour = c;
                    // The 256th colour doesn't fit. Both loops stop, and quantize refills indices_
                    // from the start.
                    if (lastIndex < 0) {
                        exact = false;
                        break;
                    }
                }
                *o++ = GifByteType(lastIndex);
            }
        }
        std::vector<GifColorType> palette;
        int transparentIndex = NO_TRANSPARENT_COLOR;
        if (exact) {
            for (std::uint32_t c : table_.colours())
                palette.push_back({GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)});
            if (transparent >= 0) {
                // The transparent index follows the colours.
                const int t = int(palette.size());
                palette.push_back({0, 0, 0});
                // Moves the provisional 255 to the entry just added. With 5 colours (indices 0 to
                // 4), the transparent pixels become 5 and the palette has 6 entries, padded to 8
                // below.
                for (GifByteType& i : indices_)
                    if (i == ColourTable::Max)
                        i = GifByteType(t);
                transparentIndex = t;
            }
        } else if (!quantize(image, x0, y0, rw, rh, palette, err)) {
            return false;
        }
        // giflib accepts only colour maps whose size is a power of two, and GIF's smallest is 2.
        std::size_t mapSize = 2;
        while (mapSize < palette.size())
            mapSize *= 2;
        palette.resize(mapSize, GifColorType{0, 0, 0});
        ColorMapObject* map = GifMakeMapObject(int(mapSize), palette.data());
        if (!map) {
            *err = QStringLiteral("mémoire insuffisante pour l'écriture GIF");
            return false;
        }

        GraphicsControlBlock gcb;
        // The frame stays on screen under the next one, which is what lets transparent pixels show
        // the earlier picture.
        gcb.DisposalMode = DISPOSE_DO_NOT;
        gcb.UserInputFlag = false;
        // Delays are in hundredths of a second. Each is the gap between two frame starts counted
        // from the beginning, not a fixed rounded length.
        const long long start = frameStart(k_, fps_, 100), end = frameStart(k_ + 1, fps_, 100);
        // Viewers take a shorter delay than 2 hundredths for a long one.
        gcb.DelayTime = int(std::max(2LL, end - start));
        gcb.TransparentColor = transparentIndex;
        GifByteType ext[4];
        EGifGCBToExtension(&gcb, ext);
        // The control extension applies to the image that follows it, so it must come before the
        // descriptor.
        bool ok = EGifPutExtension(gif_, GRAPHICS_EXT_FUNC_CODE, 4, ext) == GIF_OK
                  && EGifPutImageDesc(gif_, x0, y0, rw, rh, false, map) == GIF_OK;
        // giflib has made its own copy of the map in the descriptor call, so it is freed here on
        // success and failure alike.
        GifFreeMapObject(map);
        for (int y = 0; ok && y < rh; ++y)
            ok = EGifPutLine(gif_, &indices_[std::size_t(y) * rw], rw) == GIF_OK;
        if (!ok) {
            *err = gifError(gif_->Error);
            return false;
        }
        // What the viewer shows now.
        previous_.resize(std::size_t(w) * std::size_t(h));
        // Only the rectangle needs copying, as the rest already matches; the first frame's
        // rectangle is the whole image. The image's own colours are kept, even after a quantized
        // frame, so a pixel the drawing left alone compares equal next time.
        for (int y = y0; y <= y1; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            std::uint32_t* p = &previous_[std::size_t(y) * w];
            for (int x = x0; x <= x1; ++x)
                p[x] = row[x] | 0xFF000000u;
        }
        ++k_;
        return true;
    }

    // Ends the stream; call it once, after the last frame. With no frame added, it still writes
    // the header and the end mark.
    bool finish(QString* err) override
    {
        if (!gif_ && !start(err))
            return false;
        int e = 0;
        const int r = EGifCloseFile(gif_, &e);
        // Cleared before the result is checked, so that the destructor doesn't close the same
        // stream again.
        gif_ = nullptr;
        if (r != GIF_OK) {
            *err = gifError(e);
            return false;
        }
        return true;
    }

private:
    bool start(QString* err)
    {
        int e = 0;
        gif_ = EGifOpen(&out_, writeToDevice, &e);
        if (!gif_) {
            *err = gifError(e);
            return false;
        }
        // Selects GIF89a, the version that has extensions. It must be set before the screen
        // descriptor, which writes the header.
        EGifSetGifVersion(gif_, true);
        // Played in a loop, forever.
        static const GifByteType netscape[] = "NETSCAPE2.0";
        // Sub-block 1 of the loop extension, then the repeat count as 16 bits, low byte first; 0
        // means without end.
        static const GifByteType loop[] = {1, 0, 0};
        // No global colour map is given, because each frame brings its own.
        const bool ok = EGifPutScreenDesc(gif_, size_.width(), size_.height(), 8, 0, nullptr) == GIF_OK
                        && EGifPutExtensionLeader(gif_, APPLICATION_EXT_FUNC_CODE) == GIF_OK
                        && EGifPutExtensionBlock(gif_, 11, netscape) == GIF_OK
                        && EGifPutExtensionBlock(gif_, 3, loop) == GIF_OK
                        && EGifPutExtensionTrailer(gif_) == GIF_OK;
        if (!ok)
            *err = gifError(gif_->Error);
        return ok;
    }

    // The bounds of the pixels that differ from what is shown; false when
    // none does.
    bool changed(const QImage& image, int& x0, int& y0, int& x1, int& y1) const
    {
        const int w = size_.width(), h = size_.height();
        // Starts from an empty rectangle that any differing pixel widens. When none differs, the
        // bounds are left in this state and the caller must replace them.
        x0 = w;
        x1 = -1;
        y0 = h;
        y1 = -1;
        for (int y = 0; y < h; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            const std::uint32_t* prev = &previous_[std::size_t(y) * w];
            int a = 0;
            while (a < w && (row[a] | 0xFF000000u) == prev[a])
                ++a;
            if (a == w)
                continue;
            int b = w - 1;
            // Needs no lower bound: pixel a differs, so the scan stops there at the latest.
            while ((row[b] | 0xFF000000u) == prev[b])
                --b;
            x0 = std::min(x0, a);
            x1 = std::max(x1, b);
            y0 = std::min(y0, y);
            y1 = y;
        }
        return x1 >= 0;
    }

    // More than 255 colours: the rectangle whole, in 256 colours. A line
    // drawing has few colours that matter (the curves', the background's)
    // and many rare shades along its antialiased edges: its most frequent
    // colours are kept exactly and the others take the nearest of them.
    // Shaded faces have colours by the thousand: median cut.
    bool quantize(const QImage& image, int x0, int y0, int rw, int rh,
                  std::vector<GifColorType>& palette, QString* err)
    {
        std::unordered_map<std::uint32_t, std::uint32_t> counts;
        // The limit is tested once per row, so counting stops early on shaded pictures. If the
        // total stays within it, every row has been counted, and frequent relies on finding each
        // pixel's colour in counts.
        for (int y = y0; y < y0 + rh && counts.size() <= ManyColours; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            for (int x = x0; x < x0 + rw; ++x)
                ++counts[row[x] | 0xFF000000u];
        }
        if (counts.size() <= ManyColours)
            return frequent(image, x0, y0, rw, rh, counts, palette);
        const std::size_t n = std::size_t(rw) * std::size_t(rh);
        std::vector<GifByteType> r(n), g(n), b(n);
        std::size_t i = 0;
        for (int y = y0; y < y0 + rh; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            for (int x = x0; x < x0 + rw; ++x, ++i) {
                r[i] = GifByteType(row[x] >> 16);
                g[i] = GifByteType(row[x] >> 8);
                b[i] = GifByteType(row[x]);
            }
        }
        // In: the most colours allowed. Out: the number giflib really used, to which the palette
        // is then cut.
        int size = 256;
        palette.assign(256, GifColorType{0, 0, 0});
        if (GifQuantizeBuffer(unsigned(rw), unsigned(rh), &size, r.data(), g.data(), b.data(),
                              indices_.data(), palette.data())
            != GIF_OK) {
            *err = QStringLiteral("mémoire insuffisante pour les couleurs de l'image GIF");
            return false;
        }
        palette.resize(std::size_t(std::max(size, 2)));
        return true;
    }

    static constexpr std::size_t ManyColours = 4096;

    bool frequent(const QImage& image, int x0, int y0, int rw, int rh,
                  const std::unordered_map<std::uint32_t, std::uint32_t>& counts,
                  std::vector<GifColorType>& palette)
    {
        std::vector<std::pair<std::uint32_t, std::uint32_t>> byCount(counts.begin(), counts.end());
        // Ties are broken by colour value, because the map's order is unspecified and the same
        // picture should give the same palette.
        std::sort(byCount.begin(), byCount.end(), [](const auto& a, const auto& b) {
            return a.second != b.second ? a.second > b.second : a.first < b.first;
        });
        // The table overflowed on its 256th colour, so there are at least that many here. With
        // exactly 256, all are kept and the result is exact.
        byCount.resize(std::min<std::size_t>(byCount.size(), 256));
        palette.clear();
        for (const auto& [c, count] : byCount)
            palette.push_back({GifByteType(c >> 16), GifByteType(c >> 8), GifByteType(c)});
        std::unordered_map<std::uint32_t, GifByteType> nearest;
        nearest.reserve(counts.size());
        // The nearest entry is found once per distinct colour, not per pixel: at most 4096 times
        // 256 comparisons. A colour in the palette has distance 0 and so keeps itself.
        for (const auto& [c, count] : counts) {
            const int r = int((c >> 16) & 255), g = int((c >> 8) & 255), b = int(c & 255);
            int best = 0, bestDistance = 1 << 30;
            for (std::size_t k = 0; k < palette.size(); ++k) {
                const int dr = r - palette[k].Red, dg = g - palette[k].Green,
                          db = b - palette[k].Blue;
                const int d = dr * dr + dg * dg + db * db;
                if (d < bestDistance) {
                    bestDistance = d;
                    best = int(k);
                }
            }
            nearest.emplace(c, GifByteType(best));
        }
        GifByteType* o = indices_.data();
        for (int y = y0; y < y0 + rh; ++y) {
            const auto* row = reinterpret_cast<const std::uint32_t*>(image.constScanLine(y));
            for (int x = x0; x < x0 + rw; ++x)
                *o++ = nearest.find(row[x] | 0xFF000000u)->second;
        }
        return true;
    }

    QIODevice& out_;
    QSize size_;
    int fps_;
    GifFileType* gif_ = nullptr;
    // Frames written so far, which is also the number of the next one for the delays.
    int k_ = 0;
    // The last frame row by row, as 0xFFRRGGBB. Empty until the first frame is written, which is
    // how addFrame recognises that one.
    std::vector<std::uint32_t> previous_;
    // Palette indices of the current rectangle, rw to a row without padding; kept between frames
    // to reuse its memory.
    std::vector<GifByteType> indices_;
    ColourTable table_;
};

} // namespace

std::unique_ptr<AnimationEncoder> makeGifEncoder(QIODevice& out, QSize size, int fps)
{
    return std::make_unique<GifEncoder>(out, size, fps);
}

} // namespace kal
