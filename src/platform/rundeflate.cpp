#include "platform/rundeflate.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <utility>

namespace kal {

namespace {

// Tokens of a block: at this many the block is written, which bounds the
// memory of a band however little it packs.
constexpr std::size_t BlockTokens = std::size_t(1) << 14;
constexpr int EndOfBlock = 256;
constexpr int LiteralCodes = 286;
constexpr int DistanceCodes = 30;
constexpr int LengthCodes = 19;
// How far back a match may reach, and the longest one.
constexpr std::size_t WindowBytes = std::size_t(1) << 15;
constexpr std::size_t MaxMatch = 258;
// The bytes of a block kept for storing it as it is, at most.
constexpr std::size_t StoredKeep = std::size_t(1) << 16;
// The table of 4-byte sequences: 2^HashBits buckets of the last two places
// each was seen. A match found there is taken from HashMatch bytes (a shorter
// one, at a distance of its own, mostly costs more than the runs and rows
// above it keeps from being found), and the table is searched only where
// neither a run nor the row above gives as much; the places inside a match
// of up to SeenInside bytes go in the table too.
constexpr int HashBits = 15;
constexpr std::size_t HashMatch = 8;
constexpr std::size_t SeenInside = 16;
// A match this long is always worth it; a shorter one is weighed.
constexpr std::size_t LongMatch = 16;
// The cost taken for a symbol the last block's code did not have.
constexpr std::uint8_t UnusedBits = 12;

// The length symbols (257..285): the first length of each and its extra bits.
struct LengthTable {
    std::array<std::uint16_t, 259> symbol{}; // by run length 3..258
    std::array<std::uint16_t, 29> base{};
    std::array<std::uint8_t, 29> extra{};
    LengthTable()
    {
        int length = 3;
        for (int s = 0; s < 28; ++s) {
            extra[std::size_t(s)] = std::uint8_t(s < 8 ? 0 : (s - 4) / 4);
            base[std::size_t(s)] = std::uint16_t(length);
            for (int k = 0; k < (1 << extra[std::size_t(s)]) && length < 258; ++k)
                symbol[std::size_t(length++)] = std::uint16_t(257 + s);
        }
        base[28] = 258;
        extra[28] = 0;
        symbol[258] = 285;
    }
};

const LengthTable& lengths()
{
    static const LengthTable table;
    return table;
}

// The distance symbols (0..29): the first distance of each, its extra bits,
// and the symbol of a distance d: symbol[d - 1] up to 256, else
// symbol[256 + (d - 1) / 128].
struct DistanceTable {
    std::array<std::uint8_t, 512> symbol{};
    std::array<std::uint16_t, DistanceCodes> base{};
    std::array<std::uint8_t, DistanceCodes> extra{};
    DistanceTable()
    {
        int d = 1;
        for (int s = 0; s < DistanceCodes; ++s) {
            extra[std::size_t(s)] = std::uint8_t(s < 4 ? 0 : s / 2 - 1);
            base[std::size_t(s)] = std::uint16_t(d);
            for (int k = 0; k < (1 << extra[std::size_t(s)]); ++k, ++d)
                symbol[std::size_t(d <= 256 ? d - 1 : 256 + ((d - 1) >> 7))] = std::uint8_t(s);
        }
    }
    unsigned of(unsigned d) const { return symbol[d <= 256 ? d - 1 : 256 + ((d - 1) >> 7)]; }
};

const DistanceTable& distances()
{
    static const DistanceTable table;
    return table;
}

// The order in which the lengths of the code-length code are sent.
constexpr std::array<int, LengthCodes> LengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// Lengths of a Huffman code for the frequencies (n at most MaxSymbols), none
// over maxBits: the tree of the frequencies, made by merging the two lightest
// of the leaves (sorted) and of the inner nodes (made in order of weight),
// its depths shortened where they pass maxBits (moving leaves down from the
// shallowest levels until the code is complete again), then given out by
// frequency, the shortest to the most frequent. At least two symbols get a
// length, so that the code is complete.
constexpr int MaxSymbols = 288;

void huffmanLengths(std::uint32_t* freq, int n, int maxBits, std::uint8_t* length)
{
    std::fill(length, length + n, std::uint8_t(0));
    std::array<int, MaxSymbols> used{};
    int leaves = 0;
    for (int i = 0; i < n; ++i)
        if (freq[i] > 0)
            used[std::size_t(leaves++)] = i;
    for (int i = 0; leaves < 2 && i < n; ++i)
        if (freq[i] == 0) {
            freq[i] = 1;
            used[std::size_t(leaves++)] = i;
        }
    std::sort(used.begin(), used.begin() + leaves, [&](int a, int b) {
        return freq[a] != freq[b] ? freq[a] < freq[b] : a < b;
    });
    // Nodes: the leaves first, lightest first, then the inner nodes as they
    // are made; the root is the last.
    std::array<std::uint64_t, 2 * MaxSymbols> weight{};
    std::array<int, 2 * MaxSymbols> parent{};
    for (int i = 0; i < leaves; ++i)
        weight[std::size_t(i)] = freq[used[std::size_t(i)]];
    int leaf = 0, inner = leaves, next = leaves;
    const auto lightest = [&] {
        if (leaf < leaves && (inner == next || weight[std::size_t(leaf)] <= weight[std::size_t(inner)]))
            return leaf++;
        return inner++;
    };
    for (; next < 2 * leaves - 1; ++next) {
        const int a = lightest();
        const int b = lightest();
        weight[std::size_t(next)] = weight[std::size_t(a)] + weight[std::size_t(b)];
        parent[std::size_t(a)] = next;
        parent[std::size_t(b)] = next;
    }
    // Depths, counted by level.
    std::array<int, 2 * MaxSymbols> depth{};
    for (int i = next - 2; i >= 0; --i)
        depth[std::size_t(i)] = depth[std::size_t(parent[std::size_t(i)])] + 1;
    std::array<int, 64> count{};
    for (int i = 0; i < leaves; ++i)
        ++count[std::size_t(std::min(depth[std::size_t(i)], maxBits))];
    // The leaves cut to maxBits overfill the code: move leaves one level
    // deeper, from the deepest level that has one below maxBits, until the
    // code's sum is exactly one again.
    std::uint64_t total = 0;
    for (int b = 1; b <= maxBits; ++b)
        total += std::uint64_t(count[std::size_t(b)]) << (maxBits - b);
    while (total > (std::uint64_t(1) << maxBits)) {
        --count[std::size_t(maxBits)];
        for (int b = maxBits - 1; b > 0; --b)
            if (count[std::size_t(b)] > 0) {
                --count[std::size_t(b)];
                count[std::size_t(b) + 1] += 2;
                break;
            }
        --total;
    }
    // The most frequent (the last sorted) get the shortest lengths.
    int k = leaves - 1;
    for (int b = 1; b <= maxBits; ++b)
        for (int c = 0; c < count[std::size_t(b)]; ++c)
            length[used[std::size_t(k--)]] = std::uint8_t(b);
}

// The canonical codes of the lengths, bit-reversed: deflate sends a Huffman
// code from its first bit, into a stream filled from the low bit up.
void canonicalCodes(const std::uint8_t* length, int n, std::uint16_t* code)
{
    std::array<int, 16> count{};
    for (int i = 0; i < n; ++i)
        ++count[length[i]];
    count[0] = 0;
    std::array<int, 16> next{};
    int c = 0;
    for (int b = 1; b < 16; ++b) {
        c = (c + count[std::size_t(b) - 1]) << 1;
        next[std::size_t(b)] = c;
    }
    for (int i = 0; i < n; ++i) {
        const int len = length[i];
        if (len == 0) {
            code[i] = 0;
            continue;
        }
        int v = next[std::size_t(len)]++;
        int r = 0;
        for (int b = 0; b < len; ++b, v >>= 1)
            r = (r << 1) | (v & 1);
        code[i] = std::uint16_t(r);
    }
}


// The fixed codes: literals 0..143 of 8 bits, 144..255 of 9, 256..279 of 7,
// 280..287 of 8; every distance of 5.
struct FixedCodes {
    std::array<std::uint8_t, 288> litLength{};
    std::array<std::uint16_t, 288> litCode{};
    std::array<std::uint8_t, DistanceCodes> distLength{};
    std::array<std::uint16_t, DistanceCodes> distCode{};
    FixedCodes()
    {
        for (int i = 0; i < 288; ++i)
            litLength[std::size_t(i)] = std::uint8_t(i < 144 ? 8 : i < 256 ? 9 : i < 280 ? 7 : 8);
        canonicalCodes(litLength.data(), 288, litCode.data());
        distLength.fill(5);
        canonicalCodes(distLength.data(), DistanceCodes, distCode.data());
    }
};

const FixedCodes& fixedCodes()
{
    static const FixedCodes codes;
    return codes;
}

// How many bytes from p (at most max) equal b.
inline std::size_t runLength(const std::uint8_t* p, std::size_t max, std::uint8_t b)
{
    std::size_t k = 0;
#ifdef __SSE2__
    const __m128i v = _mm_set1_epi8(char(b));
    for (; k + 16 <= max; k += 16) {
        const int same = _mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)), v));
        if (same != 0xFFFF)
            return k + std::size_t(__builtin_ctz(~unsigned(same)));
    }
#endif
    while (k < max && p[k] == b)
        ++k;
    return k;
}

// How many bytes from p (at most max) equal those from q.
inline std::size_t matchLength(const std::uint8_t* p, const std::uint8_t* q, std::size_t max)
{
    std::size_t k = 0;
#ifdef __SSE2__
    for (; k + 16 <= max; k += 16) {
        const int same = _mm_movemask_epi8(
            _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + k)),
                           _mm_loadu_si128(reinterpret_cast<const __m128i*>(q + k))));
        if (same != 0xFFFF)
            return k + std::size_t(__builtin_ctz(~unsigned(same)));
    }
#endif
    while (k < max && p[k] == q[k])
        ++k;
    return k;
}

inline std::uint32_t load32(const std::uint8_t* p)
{
    std::uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline std::size_t bucketOf(std::uint32_t fourBytes)
{
    return (fourBytes * 0x9E3779B1u) >> (32 - HashBits);
}

// The lengths of a block's two codes as deflate sends them: their runs coded
// with 16 (the previous length 3..6 more times), 17 and 18 (3..10 and
// 11..138 zeros). (symbol, extra value)
std::vector<std::pair<std::uint8_t, std::uint8_t>> codeLengthRuns(
    const std::vector<std::uint8_t>& sequence)
{
    std::vector<std::pair<std::uint8_t, std::uint8_t>> coded;
    for (std::size_t i = 0; i < sequence.size();) {
        const std::uint8_t v = sequence[i];
        std::size_t r = 1;
        while (i + r < sequence.size() && sequence[i + r] == v)
            ++r;
        i += r;
        if (v == 0) {
            while (r >= 11) {
                const std::size_t m = std::min<std::size_t>(r, 138);
                coded.emplace_back(18, std::uint8_t(m - 11));
                r -= m;
            }
            if (r >= 3) {
                coded.emplace_back(17, std::uint8_t(r - 3));
                r = 0;
            }
        } else {
            coded.emplace_back(v, 0);
            --r;
            while (r >= 3) {
                const std::size_t m = std::min<std::size_t>(r, 6);
                coded.emplace_back(16, std::uint8_t(m - 3));
                r -= m;
            }
        }
        for (; r > 0; --r)
            coded.emplace_back(v, 0);
    }
    return coded;
}

} // namespace

RunDeflater::RunDeflater(std::vector<std::uint8_t>& out, std::size_t rowBytes)
    : out_(out), rowBytes_(rowBytes <= WindowBytes ? rowBytes : 0)
{
    tokens_.reserve(BlockTokens);
    // The first block's costs: those of the fixed codes.
    const FixedCodes& fixed = fixedCodes();
    std::copy(fixed.litLength.begin(), fixed.litLength.begin() + LiteralCodes, bits_.begin());
    distanceBits_.fill(5);
}

std::uint8_t* RunDeflater::room(std::size_t n)
{
    if (filled_ + n > window_.size()) {
        // Keep what a match may reach, and the block's bytes while it may
        // still be stored.
        const std::uint64_t blockBytes = windowStart_ + filled_ - blockStart_;
        const std::size_t keep = std::min(
            filled_, blockBytes <= StoredKeep ? std::max(WindowBytes, std::size_t(blockBytes))
                                              : WindowBytes);
        if (keep > 0) // an empty window has no storage yet
            std::memmove(window_.data(), window_.data() + (filled_ - keep), keep);
        windowStart_ += filled_ - keep;
        filled_ = keep;
        if (filled_ + n > window_.size())
            window_.resize(std::max(filled_ + n, 4 * WindowBytes));
    }
    return window_.data() + filled_;
}

void RunDeflater::added(std::size_t n)
{
    const std::size_t from = filled_;
    filled_ += n;
    bytesIn_ += n;
    code(from, filled_);
}

void RunDeflater::add(const std::uint8_t* data, std::size_t n)
{
    if (n == 0)
        return;
    std::memcpy(room(n), data, n);
    added(n);
}

// Whether a short match costs fewer bits than its bytes as literals, by the
// codes of the last block written.
bool RunDeflater::worthMatching(const std::uint8_t* p, std::size_t len, std::size_t dist) const
{
    const LengthTable& t = lengths();
    const DistanceTable& dt = distances();
    const unsigned s = t.symbol[len], ds = dt.of(unsigned(dist));
    const unsigned match = bits_[s] + t.extra[s - 257] + distanceBits_[ds] + dt.extra[ds];
    unsigned literals = 0;
    for (std::size_t k = 0; k < len; ++k)
        literals += bits_[p[k]];
    return match < literals;
}

void RunDeflater::code(std::size_t from, std::size_t to)
{
    const std::uint8_t* w = window_.data();
    std::size_t i = from;
    while (i < to) {
        const std::uint8_t* p = w + i;
        const std::size_t reach = std::min(i, WindowBytes); // bytes behind p
        const std::size_t most = std::min(to - i, MaxMatch);
        std::size_t len = 0, dist = 0;
        // A run of the byte before, then the row above when the run stops
        // short, then the last two places these four bytes were seen; a
        // short match only where it costs less than its literals.
        if (reach > 0 && p[0] == p[-1]) {
            len = runLength(p, most, p[0]);
            dist = 1;
        }
        if (len < most && rowBytes_ > 0 && rowBytes_ <= reach) {
            const std::size_t up = matchLength(p, p - rowBytes_, most);
            if (up > len) {
                len = up;
                dist = rowBytes_;
            }
        }
        if (len < HashMatch && most >= 4) {
            if (lastSeen_.empty())
                lastSeen_.assign(std::size_t(2) << HashBits, 0);
            const std::uint32_t v = load32(p);
            std::uint32_t* bucket = lastSeen_.data() + 2 * bucketOf(v);
            const auto now = std::uint32_t(windowStart_ + i);
            for (int k = 0; k < 2; ++k) {
                const std::uint32_t d = now - bucket[k];
                if (d >= 1 && d <= reach && load32(p - d) == v) {
                    const std::size_t l = 4 + matchLength(p + 4, p + 4 - d, most - 4);
                    if (l > len && l >= HashMatch) {
                        len = l;
                        dist = d;
                    }
                }
            }
            bucket[1] = bucket[0];
            bucket[0] = now;
        }
        if ((len >= 4 || (len == 3 && dist == 1)) &&
            (len >= LongMatch || worthMatching(p, len, dist))) {
            tokens_.push_back(std::uint32_t(len) | std::uint32_t(dist) << 9);
            if (dist != 1 && len <= SeenInside && !lastSeen_.empty()) {
                for (std::size_t j = i + 1; j < i + len && j + 4 <= to; ++j) {
                    std::uint32_t* b = lastSeen_.data() + 2 * bucketOf(load32(w + j));
                    b[1] = b[0];
                    b[0] = std::uint32_t(windowStart_ + j);
                }
            }
            i += len;
        } else {
            tokens_.push_back(p[0]);
            ++literals_;
            ++i;
        }
        if (tokens_.size() >= BlockTokens) {
            codedEnd_ = windowStart_ + i;
            writeBlock(false);
        }
    }
    codedEnd_ = windowStart_ + to;
}

void RunDeflater::finish(bool last)
{
    if (!tokens_.empty()) {
        writeBlock(last);
    } else if (last) {
        // A final block with nothing in it: fixed codes, the end of block alone.
        putBits(1, 1);
        putBits(1, 2);
        putBits(0, 7);
    }
    if (!last) {
        // An empty stored block: its header, up to the byte, then its length
        // and the length's complement.
        putBits(0, 3);
    }
    if (bitCount_ % 8 != 0)
        putBits(0, 8 - bitCount_ % 8);
    flushBytes();
    if (!last) {
        static const std::uint8_t emptyStored[4] = {0x00, 0x00, 0xFF, 0xFF};
        out_.insert(out_.end(), emptyStored, emptyStored + 4);
    }
}

void RunDeflater::putBits(std::uint32_t bits, int count)
{
    bitBuffer_ |= std::uint64_t(bits) << bitCount_;
    bitCount_ += count;
    if (bitCount_ >= 32) {
        const std::size_t at = out_.size();
        out_.resize(at + 4);
        std::uint8_t* b = out_.data() + at;
        for (int i = 0; i < 4; ++i)
            b[i] = std::uint8_t(bitBuffer_ >> (8 * i));
        bitBuffer_ >>= 32;
        bitCount_ -= 32;
    }
}

void RunDeflater::flushBytes()
{
    while (bitCount_ >= 8) {
        out_.push_back(std::uint8_t(bitBuffer_));
        bitBuffer_ >>= 8;
        bitCount_ -= 8;
    }
}

// The block's bytes as they are, in stored blocks of up to 65535 bytes.
void RunDeflater::writeStored(bool final)
{
    const std::uint8_t* p = window_.data() + (blockStart_ - windowStart_);
    std::size_t left = std::size_t(codedEnd_ - blockStart_);
    do {
        const std::size_t n = std::min<std::size_t>(left, 65535);
        left -= n;
        putBits(final && left == 0 ? 1 : 0, 1);
        putBits(0, 2);
        if (bitCount_ % 8 != 0)
            putBits(0, 8 - bitCount_ % 8);
        flushBytes();
        const std::uint8_t header[4] = {std::uint8_t(n), std::uint8_t(n >> 8),
                                        std::uint8_t(~n), std::uint8_t(~n >> 8)};
        out_.insert(out_.end(), header, header + 4);
        out_.insert(out_.end(), p, p + n);
        p += n;
    } while (left > 0);
}

void RunDeflater::writeBlock(bool final)
{
    const LengthTable& t = lengths();
    const DistanceTable& dt = distances();
    std::array<std::uint32_t, LiteralCodes> freq{};
    std::array<std::uint32_t, DistanceCodes> distFreq{};
    std::uint64_t extraBits = 0;
    for (const std::uint32_t k : tokens_) {
        if (k < 256) {
            ++freq[k];
            continue;
        }
        const unsigned len = k & 511, dist = k >> 9;
        const unsigned s = t.symbol[len], ds = dt.of(dist);
        ++freq[s];
        ++distFreq[ds];
        extraBits += t.extra[s - 257] + dt.extra[ds];
    }
    freq[EndOfBlock] = 1;

    // What the fixed codes would take, before the dynamic lengths change the
    // counts (they give unused symbols a count of one when too few are used).
    const FixedCodes& fixed = fixedCodes();
    std::uint64_t fixedBits = 3 + extraBits;
    for (int s = 0; s < LiteralCodes; ++s)
        fixedBits += std::uint64_t(freq[std::size_t(s)]) * fixed.litLength[std::size_t(s)];
    for (int s = 0; s < DistanceCodes; ++s)
        fixedBits += std::uint64_t(distFreq[std::size_t(s)]) * 5;

    std::array<std::uint8_t, LiteralCodes> litLength{};
    huffmanLengths(freq.data(), LiteralCodes, 15, litLength.data());
    std::array<std::uint8_t, DistanceCodes> distLength{};
    huffmanLengths(distFreq.data(), DistanceCodes, 15, distLength.data());

    int hlit = LiteralCodes;
    while (hlit > 257 && litLength[std::size_t(hlit) - 1] == 0)
        --hlit;
    int hdist = DistanceCodes;
    while (hdist > 1 && distLength[std::size_t(hdist) - 1] == 0)
        --hdist;
    std::vector<std::uint8_t> sequence(litLength.begin(), litLength.begin() + hlit);
    sequence.insert(sequence.end(), distLength.begin(), distLength.begin() + hdist);
    const auto coded = codeLengthRuns(sequence);
    std::array<std::uint32_t, LengthCodes> lenFreq{};
    for (const auto& c : coded)
        ++lenFreq[c.first];
    std::array<std::uint8_t, LengthCodes> lenLength{};
    huffmanLengths(lenFreq.data(), LengthCodes, 7, lenLength.data());
    int hclen = LengthCodes;
    while (hclen > 4 && lenLength[std::size_t(LengthOrder[std::size_t(hclen) - 1])] == 0)
        --hclen;
    static constexpr int codedExtra[3] = {2, 3, 7};

    std::uint64_t dynamicBits = 3 + 5 + 5 + 4 + 3 * std::uint64_t(hclen) + extraBits;
    for (const auto& c : coded)
        dynamicBits += lenLength[c.first] + (c.first >= 16 ? codedExtra[c.first - 16] : 0);
    // The counts as coded: those huffmanLengths raised are used nowhere.
    for (const std::uint32_t k : tokens_) {
        if (k < 256) {
            dynamicBits += litLength[k];
        } else {
            dynamicBits += litLength[t.symbol[k & 511]] + distLength[dt.of(k >> 9)];
        }
    }
    dynamicBits += litLength[EndOfBlock];
    fixedBits += fixed.litLength[EndOfBlock];

    // Stored, when the block's bytes are all still here.
    const std::uint64_t span = codedEnd_ - blockStart_;
    std::uint64_t storedBits = ~std::uint64_t(0);
    if (blockStart_ >= windowStart_)
        storedBits = 8 * span + (span / 65535 + 1) * (3 + 7 + 32);

    const bool useFixed = fixedBits < dynamicBits;
    if (storedBits < std::min(fixedBits, dynamicBits)) {
        writeStored(final);
    } else {
        const std::uint8_t* litLen = useFixed ? fixed.litLength.data() : litLength.data();
        const std::uint8_t* distLen = useFixed ? fixed.distLength.data() : distLength.data();
        std::array<std::uint16_t, LiteralCodes> litCodeStore{};
        std::array<std::uint16_t, DistanceCodes> distCodeStore{};
        const std::uint16_t* litCode = fixed.litCode.data();
        const std::uint16_t* distCode = fixed.distCode.data();
        putBits(final ? 1 : 0, 1);
        if (useFixed) {
            putBits(1, 2);
        } else {
            canonicalCodes(litLength.data(), LiteralCodes, litCodeStore.data());
            canonicalCodes(distLength.data(), DistanceCodes, distCodeStore.data());
            litCode = litCodeStore.data();
            distCode = distCodeStore.data();
            std::array<std::uint16_t, LengthCodes> lenCode{};
            canonicalCodes(lenLength.data(), LengthCodes, lenCode.data());
            putBits(2, 2);
            putBits(std::uint32_t(hlit - 257), 5);
            putBits(std::uint32_t(hdist - 1), 5);
            putBits(std::uint32_t(hclen - 4), 4);
            for (int i = 0; i < hclen; ++i)
                putBits(lenLength[std::size_t(LengthOrder[std::size_t(i)])], 3);
            for (const auto& [symbol, value] : coded) {
                putBits(lenCode[symbol], lenLength[symbol]);
                if (symbol >= 16)
                    putBits(value, codedExtra[symbol - 16]);
            }
        }
        out_.reserve(out_.size() + std::min(fixedBits, dynamicBits) / 8 + 16);
        for (const std::uint32_t k : tokens_) {
            if (k < 256) {
                putBits(litCode[k], litLen[k]);
                continue;
            }
            // The length's code and extra bits in one go (at most 20 bits),
            // then the distance's (at most 28).
            const unsigned len = k & 511, dist = k >> 9;
            const unsigned s = t.symbol[len];
            putBits(litCode[s] | (len - t.base[s - 257]) << litLen[s], litLen[s] + t.extra[s - 257]);
            const unsigned ds = dt.of(dist);
            putBits(distCode[ds] | (dist - dt.base[ds]) << distLen[ds], distLen[ds] + dt.extra[ds]);
        }
        putBits(litCode[EndOfBlock], litLen[EndOfBlock]);
    }
    // The next block's costs: the codes of this one, a symbol it did not use
    // taken as long.
    const auto costs = [](const std::uint8_t* lengths, int n, std::uint8_t* bits) {
        for (int i = 0; i < n; ++i)
            bits[i] = lengths[i] > 0 ? lengths[i] : UnusedBits;
    };
    if (storedBits < std::min(fixedBits, dynamicBits)) {
        std::fill(bits_.begin(), bits_.end(), std::uint8_t(8));
        std::fill(distanceBits_.begin(), distanceBits_.end(), std::uint8_t(5));
    } else if (useFixed) {
        costs(fixed.litLength.data(), LiteralCodes, bits_.data());
        costs(fixed.distLength.data(), DistanceCodes, distanceBits_.data());
    } else {
        costs(litLength.data(), LiteralCodes, bits_.data());
        costs(distLength.data(), DistanceCodes, distanceBits_.data());
    }
    tokens_.clear();
    blockStart_ = codedEnd_;
}

} // namespace kal
