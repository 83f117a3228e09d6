#pragma once
// Deflate for filtered pictures, whose bytes are nearly all runs and rows
// like the row above: every byte is a literal, part of a run repeating the
// byte before it (a match at distance 1), part of a match with the bytes one
// row above, or part of a match found through a table of the last place each
// 4-byte sequence was seen (tried only where neither of the others holds).
// Runs and matches are measured sixteen bytes at a time, so that a plain
// background costs little more than reading it. Each block gets the smallest
// of its own Huffman codes, the fixed codes or stored bytes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kal {

class RunDeflater {
public:
    // Raw deflate blocks appended to out as the data comes. rowBytes: the
    // distance of the row above (0: no rows).
    explicit RunDeflater(std::vector<std::uint8_t>& out, std::size_t rowBytes = 0);

    // Room for the next n bytes, to be filled then passed to added(n); the
    // bytes given before stay in memory ahead of it, as far back as matches
    // reach. The pointer is good until the next call.
    std::uint8_t* room(std::size_t n);
    void added(std::size_t n);
    // Both at once, from a copy.
    void add(const std::uint8_t* data, std::size_t n);

    // Ends the data: with the final block when last, else with an empty
    // stored block, so that the output ends on a byte and another stream's
    // blocks may follow it.
    void finish(bool last);

    // The bytes given, and those of them coded as literals.
    std::uint64_t bytesIn() const { return bytesIn_; }
    std::uint64_t literals() const { return literals_; }

private:
    void code(std::size_t from, std::size_t to);
    bool worthMatching(const std::uint8_t* p, std::size_t len, std::size_t dist) const;
    void writeBlock(bool final);
    void writeStored(bool final);
    void putBits(std::uint32_t bits, int count);
    void flushBytes();

    std::vector<std::uint8_t>& out_;
    // The bits of each literal or length symbol, and of each distance
    // symbol, in the last block written: what a short match is weighed by.
    std::array<std::uint8_t, 286> bits_{};
    std::array<std::uint8_t, 30> distanceBits_{};
    std::size_t rowBytes_;
    // The bytes given: the last ones kept for the matches (and for a block
    // stored as it is), then the new ones.
    std::vector<std::uint8_t> window_;
    std::size_t filled_ = 0;
    std::uint64_t windowStart_ = 0; // the stream position of window_[0]
    std::uint64_t blockStart_ = 0;  // the stream position of the block's first byte
    std::uint64_t codedEnd_ = 0;    // and of the end of the bytes coded
    // Where each 4-byte sequence (by hash) was last seen: its stream
    // position, modulo 2^32 (a candidate is checked against the bytes before
    // it is used); empty until the first search.
    std::vector<std::uint32_t> lastSeen_;
    // Tokens of the current block: a literal byte (0..255), or a match's
    // length (3..258) plus its distance (1..32768) times 512.
    std::vector<std::uint32_t> tokens_;
    std::uint64_t bytesIn_ = 0, literals_ = 0;
    std::uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

} // namespace kal
