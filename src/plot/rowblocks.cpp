#include "plot/rowblocks.h"

#include <algorithm>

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

RowBlocks::RowBlocks(std::int64_t columns, std::int64_t perBlock, std::vector<double> ys,
                     std::vector<double> zs)
    : columns_(std::max<std::int64_t>(columns, 0)), perBlock_(std::max<std::int64_t>(perBlock, 1)),
      ys_(std::move(ys)), zs_(std::move(zs))
{
}

bool RowBlocks::fill(RowBlock& b)
{
    if (columns_ == 0 || ys_.empty() || plane_ == zs_.size())
        return false;
    b.pieces.clear();
    b.points = 0;
    b.index = filled_++;
    while (b.points < perBlock_ && plane_ < zs_.size()) {
        const std::int64_t n = std::min(columns_ - column_, perBlock_ - b.points);
        b.pieces.push_back({ys_[row_], zs_[plane_], column_, n});
        b.points += n;
        column_ += n;
        if (column_ == columns_) {
            column_ = 0;
            if (++row_ == ys_.size()) {
                row_ = 0;
                ++plane_;
            }
        }
    }
    return true;
}

} // namespace kal
