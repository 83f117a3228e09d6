#include "platform/rundeflate.h"

#include <gtest/gtest.h>

#include <zlib.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The bytes a raw deflate stream inflates to; why it does not, or empty.
std::string inflateRaw(const std::vector<std::uint8_t>& stream, std::size_t expected,
                       std::vector<std::uint8_t>& out)
{
    out.assign(expected + 16, 0);
    z_stream zs{};
    if (inflateInit2(&zs, -15) != Z_OK)
        return "inflateInit2";
    zs.next_in = const_cast<Bytef*>(stream.data());
    zs.avail_in = uInt(stream.size());
    zs.next_out = out.data();
    zs.avail_out = uInt(out.size());
    const int r = inflate(&zs, Z_FINISH);
    const std::size_t made = zs.total_out, left = zs.avail_in;
    inflateEnd(&zs);
    out.resize(made);
    if (r != Z_STREAM_END)
        return "does not end: " + std::to_string(r);
    if (left != 0)
        return std::to_string(left) + " bytes after the end";
    return {};
}

constexpr std::size_t Row = 97;

// Bytes of a kind: 0 zeros; 1 rows like the one above with a few bytes
// changed (runs and matches a row back); 2 random; 3 random over four
// values (short matches anywhere); 4 a random stretch of 5000 bytes said
// again and again (matches farther back than a row); 5 runs of random
// lengths and values between random bytes.
std::vector<std::uint8_t> bytesOfKind(int kind, std::size_t n)
{
    std::vector<std::uint8_t> v(n);
    std::uint32_t state = 777u + std::uint32_t(kind) * 31u + std::uint32_t(n);
    const auto next = [&] {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (std::size_t i = 0; i < n; ++i) {
        switch (kind) {
        case 0: v[i] = 0; break;
        case 1: v[i] = i < Row ? std::uint8_t(next()) : next() % 61 == 0 ? std::uint8_t(next()) : v[i - Row]; break;
        case 2: v[i] = std::uint8_t(next()); break;
        case 3: v[i] = std::uint8_t(next() % 4); break;
        case 4: v[i] = i < 5000 ? std::uint8_t(next()) : v[i - 5000]; break;
        default: {
            const std::uint8_t b = std::uint8_t(next());
            const std::size_t run = next() % 300;
            for (std::size_t k = 0; k < run && i < n; ++k)
                v[i++] = b;
            if (i < n)
                v[i] = std::uint8_t(next());
        }
        }
    }
    return v;
}

} // namespace

TEST(RunDeflater, InflatesToTheBytesGiven)
{
    // Every kind of bytes, of sizes from nothing to several blocks and
    // windows, given a byte at a time, in odd pieces or at once, copied in
    // or written in the coder's room.
    for (int kind = 0; kind <= 5; ++kind)
    for (const std::size_t n : {0u, 1u, 2u, 3u, 4u, 5u, 100u, 4096u, 70000u, 300000u})
    for (const std::size_t piece : {std::size_t(1), std::size_t(7), std::size_t(4099), n})
    for (const bool inRoom : {false, true}) {
        if (piece == 0 || (piece == 1 && n > 70000))
            continue;
        const std::vector<std::uint8_t> data = bytesOfKind(kind, n);
        std::vector<std::uint8_t> stream;
        kal::RunDeflater coder(stream, Row);
        for (std::size_t at = 0; at < n; at += piece) {
            const std::size_t m = std::min(piece, n - at);
            if (inRoom) {
                std::copy(data.begin() + at, data.begin() + at + m, coder.room(m));
                coder.added(m);
            } else {
                coder.add(data.data() + at, m);
            }
        }
        coder.finish(true);
        EXPECT_EQ(coder.bytesIn(), n);
        std::vector<std::uint8_t> back;
        ASSERT_EQ(inflateRaw(stream, n, back), "")
            << "kind " << kind << " size " << n << " piece " << piece;
        ASSERT_TRUE(back == data) << "kind " << kind << " size " << n << " piece " << piece;
    }
}

TEST(RunDeflater, StreamsEndedOpenAreFollowedByOthers)
{
    // Streams of each kind ended open, then a last one: joined, they inflate
    // to all their bytes, in order.
    std::vector<std::uint8_t> joined, expected;
    for (int kind = 0; kind <= 5; ++kind) {
        const std::vector<std::uint8_t> data = bytesOfKind(kind, 1000u + 3000u * unsigned(kind));
        kal::RunDeflater coder(joined, Row);
        coder.add(data.data(), data.size());
        coder.finish(kind == 5);
        expected.insert(expected.end(), data.begin(), data.end());
    }
    std::vector<std::uint8_t> back;
    ASSERT_EQ(inflateRaw(joined, expected.size(), back), "");
    EXPECT_TRUE(back == expected);
}

TEST(RunDeflater, TakesTheSmallestKindOfBlock)
{
    // Random bytes are stored (five bytes of header a stored block at most);
    // a few bytes take the fixed codes (no table of codes sent); a plain
    // background is runs; rows like the row above and far repeats are
    // matched, well under what their literals would take.
    struct Case {
        int kind;
        std::size_t n, most;
    };
    const Case cases[] = {
        {2, 200000, 200000 + 5 * (200000 / 16384 + 2)},
        {2, 3, 3 + 5},
        {0, 5, 4},
        {0, 1 << 20, 1 << 12},
        {1, 100000, 100000 / 8},
        {4, 100000, 5000 + 100000 / 50},
    };
    for (const Case& c : cases) {
        const std::vector<std::uint8_t> data = bytesOfKind(c.kind, c.n);
        std::vector<std::uint8_t> stream;
        kal::RunDeflater coder(stream, Row);
        coder.add(data.data(), data.size());
        coder.finish(true);
        EXPECT_LE(stream.size(), c.most) << "kind " << c.kind << " size " << c.n;
    }
}
