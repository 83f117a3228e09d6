#pragma once
// Deflate for filtered pictures, whose bytes are nearly all runs: every byte
// is a literal or part of a run repeating the byte before it (a match at
// distance 1), coded with Huffman codes made for each block. A run is found
// sixteen bytes at a time, so that a plain background costs little more than
// reading it.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace kal {

class RunDeflater {
public:
    // Raw deflate blocks appended to out as the data comes.
    explicit RunDeflater(std::vector<std::uint8_t>& out);

    void add(const std::uint8_t* data, std::size_t n);

    // Ends the data: with the final block when last, else with an empty
    // stored block, so that the output ends on a byte and another stream's
    // blocks may follow it.
    void finish(bool last);

private:
    void writeBlock(bool final);
    void putBits(std::uint32_t bits, int count);
    void flushBytes();

    std::vector<std::uint8_t>& out_;
    // Tokens of the current block: a literal byte (0..255), or 256 + the
    // length of a run (3..258).
    std::vector<std::uint16_t> tokens_;
    int previous_ = -1; // the last byte given, -1 before the first
    std::uint64_t bitBuffer_ = 0;
    int bitCount_ = 0;
};

} // namespace kal
