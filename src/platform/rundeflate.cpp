#include "platform/rundeflate.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>
#include <utility>

namespace kal {

namespace {

// Tokens of a block: at this many the block is written, which bounds the
// memory of a band however little it packs.
constexpr std::size_t BlockTokens = std::size_t(1) << 15;
constexpr int EndOfBlock = 256;
constexpr int LiteralCodes = 286;
constexpr int LengthCodes = 19;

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

// The order in which the lengths of the code-length code are sent.
constexpr std::array<int, LengthCodes> LengthOrder = {16, 17, 18, 0, 8,  7, 9,  6, 10, 5,
                                                       11, 4,  12, 3, 13, 2, 14, 1, 15};

// Lengths of a Huffman code for the frequencies, none over maxBits: the tree
// of the frequencies, its depths shortened where they pass maxBits (moving
// leaves down from the shallowest levels until the code is complete again),
// then given out by frequency, the shortest to the most frequent. At least two
// symbols get a length, so that the code is complete.
void huffmanLengths(std::uint32_t* freq, int n, int maxBits, std::uint8_t* length)
{
    std::fill(length, length + n, std::uint8_t(0));
    std::vector<int> used;
    for (int i = 0; i < n; ++i)
        if (freq[i] > 0)
            used.push_back(i);
    for (int i = 0; used.size() < 2 && i < n; ++i)
        if (freq[i] == 0) {
            freq[i] = 1;
            used.push_back(i);
        }
    const int leaves = int(used.size());
    // Nodes: the leaves first, then the inner nodes as they are made.
    std::vector<std::uint64_t> weight(std::size_t(2 * leaves));
    std::vector<int> parent(std::size_t(2 * leaves), -1);
    using Item = std::pair<std::uint64_t, int>;
    std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
    for (int i = 0; i < leaves; ++i) {
        weight[std::size_t(i)] = freq[used[std::size_t(i)]];
        queue.emplace(weight[std::size_t(i)], i);
    }
    int next = leaves;
    while (queue.size() > 1) {
        const Item a = queue.top();
        queue.pop();
        const Item b = queue.top();
        queue.pop();
        weight[std::size_t(next)] = a.first + b.first;
        parent[std::size_t(a.second)] = next;
        parent[std::size_t(b.second)] = next;
        queue.emplace(weight[std::size_t(next)], next);
        ++next;
    }
    // Depths (the root is the last node made), counted by level.
    std::vector<int> depth(std::size_t(next), 0);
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
    std::vector<int> order(used);
    std::stable_sort(order.begin(), order.end(),
                     [&](int a, int b) { return freq[a] > freq[b]; });
    std::size_t k = 0;
    for (int b = 1; b <= maxBits; ++b)
        for (int c = 0; c < count[std::size_t(b)]; ++c)
            length[order[k++]] = std::uint8_t(b);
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

} // namespace

RunDeflater::RunDeflater(std::vector<std::uint8_t>& out) : out_(out)
{
    tokens_.reserve(BlockTokens);
}

void RunDeflater::add(const std::uint8_t* data, std::size_t n)
{
    std::size_t i = 0;
    while (i < n) {
        const std::uint8_t b = data[i];
        std::size_t run = 0;
        if (b == previous_)
            run = runLength(data + i, std::min<std::size_t>(n - i, 258), b);
        if (run >= 3) {
            tokens_.push_back(std::uint16_t(256 + run));
            i += run;
        } else {
            tokens_.push_back(b);
            previous_ = b;
            ++i;
        }
        if (tokens_.size() >= BlockTokens)
            writeBlock(false);
    }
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
        std::uint8_t b[4];
        for (int i = 0; i < 4; ++i)
            b[i] = std::uint8_t(bitBuffer_ >> (8 * i));
        out_.insert(out_.end(), b, b + 4);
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

void RunDeflater::writeBlock(bool final)
{
    const LengthTable& t = lengths();
    std::array<std::uint32_t, LiteralCodes> freq{};
    for (const std::uint16_t k : tokens_)
        ++freq[k < 256 ? k : t.symbol[k - 256u]];
    freq[EndOfBlock] = 1;
    std::array<std::uint8_t, LiteralCodes> litLength{};
    huffmanLengths(freq.data(), LiteralCodes, 15, litLength.data());
    std::array<std::uint16_t, LiteralCodes> litCode{};
    canonicalCodes(litLength.data(), LiteralCodes, litCode.data());

    // One distance code, distance 1, of one bit (code 0).
    int hlit = LiteralCodes;
    while (hlit > 257 && litLength[std::size_t(hlit) - 1] == 0)
        --hlit;
    std::vector<std::uint8_t> sequence(litLength.begin(), litLength.begin() + hlit);
    sequence.push_back(1);

    // The lengths, their runs coded: 16 repeats the previous length 3..6
    // times, 17 and 18 give 3..10 and 11..138 zeros. (symbol, extra value)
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
    std::array<std::uint32_t, LengthCodes> lenFreq{};
    for (const auto& c : coded)
        ++lenFreq[c.first];
    std::array<std::uint8_t, LengthCodes> lenLength{};
    huffmanLengths(lenFreq.data(), LengthCodes, 7, lenLength.data());
    std::array<std::uint16_t, LengthCodes> lenCode{};
    canonicalCodes(lenLength.data(), LengthCodes, lenCode.data());
    int hclen = LengthCodes;
    while (hclen > 4 && lenLength[std::size_t(LengthOrder[std::size_t(hclen) - 1])] == 0)
        --hclen;

    putBits(final ? 1 : 0, 1);
    putBits(2, 2); // dynamic Huffman codes
    putBits(std::uint32_t(hlit - 257), 5);
    putBits(0, 5); // one distance code
    putBits(std::uint32_t(hclen - 4), 4);
    for (int i = 0; i < hclen; ++i)
        putBits(lenLength[std::size_t(LengthOrder[std::size_t(i)])], 3);
    static constexpr int extraBits[3] = {2, 3, 7};
    for (const auto& [symbol, value] : coded) {
        putBits(lenCode[symbol], lenLength[symbol]);
        if (symbol >= 16)
            putBits(value, extraBits[symbol - 16]);
    }

    for (const std::uint16_t k : tokens_) {
        if (k < 256) {
            putBits(litCode[k], litLength[k]);
        } else {
            const unsigned run = k - 256u;
            const unsigned s = t.symbol[run];
            putBits(litCode[s], litLength[s]);
            const unsigned e = t.extra[s - 257];
            if (e > 0)
                putBits(run - t.base[s - 257], int(e));
            putBits(0, 1); // distance 1
        }
    }
    putBits(litCode[EndOfBlock], litLength[EndOfBlock]);
    tokens_.clear();
}

} // namespace kal
