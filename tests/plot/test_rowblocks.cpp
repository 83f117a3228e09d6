#include "plot/pointpipeline.h"
#include "plot/rowblocks.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

using namespace kal;

namespace {

// Blocks whose evaluation takes an uneven time (later blocks often finish
// first), each writing its own number into its slot.
struct Slots {
    std::vector<std::int64_t> input, output;
    explicit Slots(std::size_t n) : input(n, -1), output(n, -1) {}
    void evaluate(std::size_t slot)
    {
        const std::int64_t k = input[slot];
        if (k % 7 == 3)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        output[slot] = k * k;
    }
};

} // namespace

TEST(OrderedPool, TakesBlocksBackInSubmissionOrder)
{
    // One thread (evaluation at submission), a few, and more threads than
    // blocks in flight: each block comes back once, in order, with its own
    // result (a slot is never reused before its block was taken back).
    for (const auto& [threads, places] :
         std::vector<std::pair<unsigned, std::size_t>>{{1, 1}, {3, 9}, {8, 4}}) {
        SCOPED_TRACE(::testing::Message() << threads << " threads, " << places << " places");
        Slots s(places);
        OrderedPool pool(threads, places, [&](std::size_t slot, unsigned worker) {
            EXPECT_LT(worker, threads);
            s.evaluate(slot);
        });
        EXPECT_EQ(pool.threads(), threads == 1 ? 0u : threads);
        std::vector<std::int64_t> taken;
        const OrderedPool::Take take = [&](std::size_t slot) {
            EXPECT_EQ(s.output[slot], s.input[slot] * s.input[slot]);
            taken.push_back(s.input[slot]);
            return true;
        };
        for (std::int64_t k = 0; k < 500; ++k) {
            std::size_t slot = 0;
            ASSERT_TRUE(pool.next(slot, take));
            ASSERT_LT(slot, pool.places());
            s.input[slot] = k;
            pool.submit(slot);
        }
        ASSERT_TRUE(pool.drain(take));
        ASSERT_EQ(taken.size(), 500u);
        for (std::int64_t k = 0; k < 500; ++k)
            ASSERT_EQ(taken[std::size_t(k)], k);
    }
}

TEST(OrderedPool, StopAndErrorsComeOutOnTheCallingThread)
{
    const std::thread::id caller = std::this_thread::get_id();
    Slots s(8);
    std::vector<std::int64_t> taken;
    {
        // A take that stops: nothing more is taken back, next refuses, and
        // the pool goes with blocks still in flight.
        OrderedPool pool(4, 8, [&](std::size_t slot, unsigned) { s.evaluate(slot); });
        const OrderedPool::Take take = [&](std::size_t slot) {
            EXPECT_EQ(std::this_thread::get_id(), caller);
            taken.push_back(s.input[slot]);
            return s.input[slot] < 5;
        };
        std::size_t slot = 0;
        std::int64_t k = 0;
        while (pool.next(slot, take)) {
            s.input[slot] = k++;
            pool.submit(slot);
        }
        EXPECT_EQ(k, 13); // blocks 0..12 handed in when block 5 stopped it
        EXPECT_FALSE(pool.drain(take));
    }
    EXPECT_EQ(taken, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5, 6}));

    // An exception of an evaluation is thrown from the take of its block,
    // after the blocks before it.
    for (const unsigned threads : {1u, 4u}) {
        taken.clear();
        OrderedPool pool(threads, 4, [&](std::size_t slot, unsigned) {
            if (s.input[slot] == 6)
                throw std::runtime_error("bloc 6");
        });
        const OrderedPool::Take take = [&](std::size_t slot) {
            taken.push_back(s.input[slot]);
            return true;
        };
        EXPECT_THROW(
            {
                for (std::int64_t k = 0; k < 20; ++k) {
                    std::size_t slot = 0;
                    pool.next(slot, take);
                    s.input[slot] = k;
                    pool.submit(slot);
                }
                pool.drain(take);
            },
            std::runtime_error);
        EXPECT_EQ(taken, (std::vector<std::int64_t>{0, 1, 2, 3, 4, 5}));
    }
}

TEST(RowBlocks, RowsCutIntoBlocksComeBackInGridOrder)
{
    // Rows shorter and longer than a block: every point once, in grid order,
    // each piece within one row, whatever the threads.
    struct Case {
        std::int64_t columns, perBlock;
        unsigned threads;
    };
    for (const Case& k : {Case{10, 7, 1}, Case{10, 7, 4}, Case{3, 64, 3}, Case{100, 33, 16}}) {
        SCOPED_TRACE(::testing::Message() << k.columns << " columns, blocks of " << k.perBlock
                                          << ", " << k.threads << " threads");
        std::vector<std::pair<double, std::int64_t>> seen;
        std::vector<double> ys;
        for (int r = 0; r < 9; ++r)
            ys.push_back(0.5 * r);
        RowBlocks rows(k.columns, k.perBlock, ys, {0});
        std::vector<RowBlock> blocks(PointPipeline::placesFor(k.threads));
        ASSERT_TRUE(PointPipeline::runBlocks(
            blocks, k.threads, [&](RowBlock& b) { return rows.fill(b); },
            [](RowBlock& b, unsigned) {
                b.codes.assign(std::size_t(b.points), 0);
                std::size_t i = 0;
                for (const RowBlock::Piece& p : b.pieces)
                    for (std::int64_t j = 0; j < p.count; ++j)
                        b.codes[i++] = std::uint8_t(p.first + j);
            },
            [&](const RowBlock& b) {
                EXPECT_LE(b.points, k.perBlock);
                std::size_t i = 0;
                for (const RowBlock::Piece& p : b.pieces) {
                    EXPECT_LE(p.first + p.count, k.columns);
                    for (std::int64_t j = 0; j < p.count; ++j) {
                        EXPECT_EQ(b.codes[i++], std::uint8_t(p.first + j));
                        seen.emplace_back(p.y, p.first + j);
                    }
                }
                return true;
            }));
        ASSERT_EQ(seen.size(), std::size_t(9 * k.columns));
        for (std::size_t i = 0; i < seen.size(); ++i) {
            ASSERT_EQ(seen[i].first, 0.5 * double(std::int64_t(i) / k.columns));
            ASSERT_EQ(seen[i].second, std::int64_t(i) % k.columns);
        }
    }
}
