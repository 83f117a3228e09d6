#include "plot/rowblocks.h"

#include <algorithm>
#include <chrono>

namespace kal {

// ---------------------------------------------------------------------------
// OrderedPool
//
// Block k lives in slot k % places(). The calling thread alone submits and
// takes back, so submitted_ and taken_ change only there; started_ (the blocks a
// worker took up) and the slots' states are shared, under m_.

OrderedPool::OrderedPool(unsigned threads, std::size_t places, Evaluate evaluate)
    : evaluate_(std::move(evaluate)), states_(std::max<std::size_t>(places, 1), State::Free),
      errors_(states_.size())
{
    if (threads == 0)
        threads = availableCores();
    if (threads <= 1)
        return;
    // On two or three cores a watching worker would take the time of the
    // thread that hands the blocks in.
    watch_ = availableCores() >= 4;
    // Fewer threads than asked (or none: the evaluation then runs at
    // submission) still give the same results.
    workers_ = [this](int number) { work(unsigned(number - 1)); };
    team_ = std::make_unique<WorkerTeam>(int(threads), workers_);
    if (team_->helpers() == 0)
        team_.reset();
}

OrderedPool::~OrderedPool()
{
    {
        std::lock_guard<std::mutex> l(m_);
        stopping_ = true;
        closing_.store(true, std::memory_order_release);
    }
    workReady_.notify_all();
    team_.reset();
}

void OrderedPool::work(unsigned worker)
{
    const std::size_t n = states_.size();
    std::unique_lock<std::mutex> l(m_);
    const auto ready = [&] { return stopping_ || started_ < submitted_; };
    Watcher watch;
    for (;;) {
        // Watched again while blocks come, even when another watcher was
        // first to take them; asleep once a watch saw none.
        bool watching = watch_;
        while (!ready()) {
            if (!watching) {
                ++sleeping_;
                workReady_.wait(l, ready);
                --sleeping_;
                break;
            }
            const std::uint64_t seen = submitted_;
            watching_.fetch_add(1, std::memory_order_acq_rel);
            l.unlock();
            watching = watch([&] {
                return handedIn_.load(std::memory_order_acquire) != seen
                       || closing_.load(std::memory_order_acquire);
            });
            l.lock();
            watching_.fetch_sub(1, std::memory_order_acq_rel);
            // Looked at again under the lock: a block handed in while no
            // sleeper was woken is taken here, or by another watcher.
        }
        if (stopping_)
            return;
        const std::size_t slot = std::size_t(started_++ % n);
        l.unlock();
        std::exception_ptr error;
        try {
            evaluate_(slot, worker);
        } catch (...) {
            error = std::current_exception();
        }
        l.lock();
        errors_[slot] = error;
        states_[slot] = State::Done;
        blockDone_.notify_one();
    }
}

bool OrderedPool::next(std::size_t& slot, const Take& take)
{
    if (submitted_ - taken_ == states_.size() && !takeOldest(take))
        return false;
    slot = std::size_t(submitted_ % states_.size());
    return true;
}

void OrderedPool::submit(std::size_t slot)
{
    if (!team_) {
        std::exception_ptr error;
        try {
            evaluate_(slot, 0);
        } catch (...) {
            error = std::current_exception();
        }
        errors_[slot] = error;
        states_[slot] = State::Done;
        ++submitted_;
        ++started_;
        return;
    }
    bool wake = false;
    {
        std::lock_guard<std::mutex> l(m_);
        states_[slot] = State::Queued;
        ++submitted_;
        handedIn_.store(submitted_, std::memory_order_release);
        // A watcher takes a waiting block without being woken; a sleeper
        // is woken for each block beyond what the watchers can take.
        wake = sleeping_ > 0
               && submitted_ - started_ > std::uint64_t(watching_.load(std::memory_order_acquire));
    }
    if (wake)
        workReady_.notify_one();
}

bool OrderedPool::takeOldest(const Take& take)
{
    const std::size_t slot = std::size_t(taken_ % states_.size());
    std::exception_ptr error;
    {
        std::unique_lock<std::mutex> l(m_);
        blockDone_.wait(l, [&] { return states_[slot] == State::Done; });
        std::swap(error, errors_[slot]);
    }
    ++taken_;
    // The slot stays taken while its results are used; it is free again
    // once take is done with it (or threw).
    struct Release {
        OrderedPool& p;
        std::size_t slot;
        ~Release()
        {
            std::lock_guard<std::mutex> l(p.m_);
            p.states_[slot] = State::Free;
        }
    } release{*this, slot};
    if (error)
        std::rethrow_exception(error);
    return take(slot);
}

bool OrderedPool::drain(const Take& take)
{
    while (taken_ < submitted_)
        if (!takeOldest(take))
            return false;
    return true;
}

// ---------------------------------------------------------------------------
// RowBlocks

namespace {

unsigned workerCount(unsigned threads)
{
    return std::min(threads ? threads : availableCores(), 64u);
}

// Enough blocks in flight that no worker waits while the calling thread is
// taking one back, few enough to bound the memory.
std::size_t inFlight(unsigned threads)
{
    return threads <= 1 ? 1 : 3 * std::size_t(threads);
}

} // namespace

RowBlocks::RowBlocks(std::int64_t columns, std::int64_t perBlock, unsigned threads,
                     Evaluate evaluate, Take take)
    : columns_(std::max<std::int64_t>(columns, 0)), perBlock_(std::max<std::int64_t>(perBlock, 1)),
      evaluate_(std::move(evaluate)), take_(std::move(take)), blocks_(inFlight(workerCount(threads))),
      pool_(workerCount(threads), blocks_.size(), [this](std::size_t slot, unsigned worker) { evaluate_(blocks_[slot], worker); }),
      takeSlot_([this](std::size_t slot) { return take_(blocks_[slot]); })
{
}

bool RowBlocks::add(double y, double z)
{
    for (std::int64_t done = 0; done < columns_;) {
        if (!open_) {
            if (!pool_.next(current_, takeSlot_))
                return false;
            RowBlock& b = blocks_[current_];
            b.pieces.clear();
            b.points = 0;
            b.index = opened_++;
            b.slot = current_;
            open_ = true;
        }
        RowBlock& b = blocks_[current_];
        const std::int64_t n = std::min(columns_ - done, perBlock_ - b.points);
        b.pieces.push_back({y, z, done, n});
        b.points += n;
        done += n;
        if (b.points == perBlock_) {
            open_ = false;
            pool_.submit(current_);
        }
    }
    return true;
}

bool RowBlocks::finish()
{
    if (open_) {
        open_ = false;
        pool_.submit(current_);
    }
    return pool_.drain(takeSlot_);
}

} // namespace kal
