#pragma once
// Independent blocks of work evaluated on a pool of threads and taken back
// on the calling thread in the order they were handed in, with a bounded
// number of blocks in flight; and the blocks of grid rows a cloud is cut
// into for it.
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
    // The block's number in grid order (its first point is index * perBlock
    // points into the grid), and the slot it lives in (0 up to places()), for
    // results the caller keeps beside it.
    std::int64_t index = 0;
    std::size_t slot = 0;
    std::vector<std::uint8_t> codes;
    std::vector<double> values;
};

// Cuts the rows of a grid of `columns` points a row into blocks of
// `perBlock` points (the last one fewer) and runs them through a pool of
// `threads` workers (0: one per available core): evaluate fills a block's
// results (on a worker), take uses them (on the calling thread, in grid
// order). Rows are given one at a time with add, in grid order. At most a
// few blocks per worker are in flight.
class RowBlocks {
public:
    using Evaluate = std::function<void(RowBlock&, unsigned worker)>;
    using Take = std::function<bool(const RowBlock&)>;
    RowBlocks(std::int64_t columns, std::int64_t perBlock, unsigned threads, Evaluate evaluate,
              Take take);

    // Blocks in flight at most: the slots of RowBlock::slot.
    std::size_t places() const { return blocks_.size(); }

    // One more row; false once take stopped.
    bool add(double y, double z);
    // Hands in the last partial block and takes every block back.
    bool finish();

private:
    std::int64_t columns_, perBlock_;
    Evaluate evaluate_;
    Take take_;
    std::vector<RowBlock> blocks_; // declared before the pool: outlives its threads
    OrderedPool pool_;
    OrderedPool::Take takeSlot_;
    std::size_t current_ = 0;
    std::int64_t opened_ = 0; // blocks started so far
    bool open_ = false; // blocks_[current_] is being filled
};

} // namespace kal
