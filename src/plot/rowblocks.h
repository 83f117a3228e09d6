#pragma once
// Independent blocks of work evaluated on a pool of threads and taken back
// on the calling thread in the order they were handed in, with a bounded
// number of blocks in flight (PointPipeline::runBlocks hands every
// plotter's blocks to it); and what a block of grid rows (a cloud's) holds.
//
// The calling thread fills a free slot with a block's inputs and submits it;
// a worker runs the evaluation on that slot; the calling thread takes the
// blocks back one after the other, in submission order, and does everything
// that must stay on it (drawing, progress, cancelling) there. With one
// thread the evaluation runs on the calling thread at submission: the same
// blocks, the same order.

#include "plot/workers.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace kal {

class OrderedPool {
public:
    // Runs on a worker thread, for one submitted block: reads the inputs the
    // calling thread wrote into its slot, writes the results there. It may
    // read what all blocks share, but must not change it; worker (0 up to
    // the threads asked for) tells which thread runs it, for state of its
    // own.
    using Evaluate = std::function<void(std::size_t slot, unsigned worker)>;
    // Runs on the calling thread for each block taken back, in submission
    // order; false stops: the blocks still in flight are dropped.
    using Take = std::function<bool(std::size_t slot)>;

    // threads: worker threads (0: one per available core; 1: none, the
    // evaluation runs at submission); places: most blocks in flight (at
    // least 1, at least two per worker is useful).
    OrderedPool(unsigned threads, std::size_t places, Evaluate evaluate);
    // Drops the blocks not taken back and joins the workers: the storage of
    // the slots must outlive the pool.
    ~OrderedPool();
    OrderedPool(const OrderedPool&) = delete;
    OrderedPool& operator=(const OrderedPool&) = delete;

    std::size_t places() const { return states_.size(); }
    unsigned threads() const { return team_ ? unsigned(team_->helpers()) : 0u; }

    // The slot for the next block. When every slot is in flight, the oldest
    // block is taken back first (waited for, then handed to take). False
    // when take stopped: nothing may be submitted any more.
    bool next(std::size_t& slot, const Take& take);
    // Hands the block written into slot (the one next gave) to the workers.
    // An exception of the evaluation comes out of the take of its block.
    void submit(std::size_t slot);
    // Takes back every block in flight, in order; false when take stopped.
    bool drain(const Take& take);

private:
    enum class State : std::uint8_t { Free, Queued, Done };
    bool takeOldest(const Take& take);
    void work(unsigned worker);

    Evaluate evaluate_;
    std::vector<State> states_;
    std::vector<std::exception_ptr> errors_;
    std::uint64_t submitted_ = 0; // blocks submitted so far
    std::uint64_t started_ = 0;   // ... of which a worker took up
    std::uint64_t taken_ = 0;     // ... of which the calling thread took back
    bool stopping_ = false;
    // A worker out of work watches these for a short while before it
    // sleeps (WatchBeforeSleep): the calling thread hands in a block every
    // few tens of microseconds, and wakes a sleeper only for blocks no
    // watcher is there to take.
    std::atomic<std::uint64_t> handedIn_{0}; // submitted_, readable without m_
    std::atomic<bool> closing_{false};       // stopping_, likewise
    std::atomic<int> watching_{0};           // workers watching
    int sleeping_ = 0;                       // workers waiting on workReady_, under m_
    bool watch_ = false; // only with cores to spare for it
    std::mutex m_;
    std::condition_variable workReady_, blockDone_;
    // The workers: one turn of the team, from the pool's start to its end.
    WorkerTeam::Job workers_;
    std::unique_ptr<WorkerTeam> team_;
};

// A block of a grid walked row after row: pieces of rows in grid order (a
// row longer than a block is cut), and the results of its points: a code
// for each point and, for each point whose code is not 0, two numbers.
struct RowBlock {
    struct Piece {
        double y = 0, z = 0;
        std::int64_t first = 0; // column of the piece's first point
        std::int64_t count = 0;
    };
    std::vector<Piece> pieces;
    std::int64_t points = 0;
    // The block's number in grid order (its first point is index times the
    // points of a block into the grid).
    std::int64_t index = 0;
    std::vector<std::uint8_t> codes;
    std::vector<double> values;
};

// The rows of a grid of `columns` points a row, every y of ys in every
// plane z of zs, cut into blocks of `perBlock` points (a row longer than a
// block is cut; the last block has fewer): fill describes them one after
// the other, for the pool of PointPipeline::runBlocks.
class RowBlocks {
public:
    RowBlocks(std::int64_t columns, std::int64_t perBlock, std::vector<double> ys,
              std::vector<double> zs);

    // The next block described into b (its pieces, points and index); false
    // when there is none left.
    bool fill(RowBlock& b);

private:
    std::int64_t columns_, perBlock_;
    std::vector<double> ys_, zs_;
    std::size_t row_ = 0, plane_ = 0; // the next piece's row and plane
    std::int64_t column_ = 0;         // ... and its first point
    std::int64_t filled_ = 0;         // blocks described so far
};

} // namespace kal
