/*
 * Runs jobs on a set of helper threads and brings their results back to the calling thread. In the
 * repeated form, start publishes a job through turn_, each helper runs it and counts remaining_
 * down, and awaitTurn watches that count before sleeping on done_. In the one-turn form the
 * threads run the job as they begin, and joining them is the wait. An exception thrown in a helper
 * is kept in error_ until wait or run rethrows it.
 */
#include "plot/workers.h"

#include <algorithm>
#include <system_error>
#include <utility>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#if defined(__linux__)
#include <sched.h>
#endif

namespace kal {

unsigned availableCores()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0)
            return unsigned(n);
    }
#endif
    // Also reached when the affinity call fails; hardware_concurrency may return 0 for an unknown
    // count, hence the floor of 1.
    return std::max(1u, std::thread::hardware_concurrency());
}

void pauseBriefly()
{
#if defined(__x86_64__) || defined(__i386__)
    _mm_pause();
#else
    std::this_thread::yield();
#endif
}

// ---------------------------------------------------------------------------
// WorkerTeam
//
// A turn is published by moving turn_ on, job_ and remaining_ written before
// it; a helper done with the turn counts remaining_ down, and the last one
// wakes the caller if it sleeps. Only one turn is in flight: job_ changes
// only once every helper is done with the previous one.

WorkerTeam::WorkerTeam(int helpers)
{
    spawn(helpers);
}

WorkerTeam::WorkerTeam(int helpers, const Job& job) : once_(true)
{
    // Set before spawn, because a helper reads job_ as soon as its thread begins.
    job_ = &job;
    spawn(helpers);
}

void WorkerTeam::spawn(int helpers)
{
    try {
        threads_.reserve(std::size_t(std::max(helpers, 0)));
        for (int k = 1; k <= helpers; ++k)
            threads_.emplace_back([this, k] { helper(k); });
    } catch (const std::system_error&) {
        // Fewer helpers: the others and the calling thread do their part.
    }
}

WorkerTeam::~WorkerTeam()
{
    // awaitTurn rather than wait, so that a stored exception is not thrown out of the destructor.
    awaitTurn();
    if (once_)
        return;
    {
        std::lock_guard<std::mutex> l(m_);
        // Set under m_ so that it cannot fall between a helper's test of news and its sleep, where
        // the notification would be lost.
        ending_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void WorkerTeam::runJob(int number)
{
    // An exception leaving a thread's function would end the program; the first one is kept and
    // later ones are dropped.
    try {
        (*job_)(number);
    } catch (...) {
        std::lock_guard<std::mutex> l(m_);
        if (!error_)
            error_ = std::current_exception();
    }
}

void WorkerTeam::helper(int number)
{
    if (once_)
        return runJob(number);
    // Equals the initial turn_, so a helper whose thread begins after the first start() still sees
    // that turn as new.
    std::uint64_t seen = 0;
    Watcher watch;
    const auto news = [&] {
        return turn_.load(std::memory_order_acquire) != seen
               || ending_.load(std::memory_order_acquire);
    };
    for (;;) {
        if (!watch(news)) {
            std::unique_lock<std::mutex> l(m_);
            ++sleeping_;
            wake_.wait(l, news);
            --sleeping_;
        }
        if (ending_.load(std::memory_order_acquire))
            return;
        seen = turn_.load(std::memory_order_acquire);
        runJob(number);
        if (remaining_.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            // Under m_, either the caller has already set callerSleeps_ and is notified, or it
            // will find remaining_ at 0 before sleeping.
            std::lock_guard<std::mutex> l(m_);
            if (callerSleeps_)
                done_.notify_one();
        }
    }
}

void WorkerTeam::start(const Job& job)
{
    // With no helpers nothing is published, and run() still does job(0) on the calling thread.
    if (threads_.empty() || once_)
        return;
    job_ = &job;
    remaining_.store(helpers(), std::memory_order_relaxed);
    bool wake = false;
    {
        std::lock_guard<std::mutex> l(m_);
        turn_.fetch_add(1, std::memory_order_acq_rel);
        wake = sleeping_ > 0;
    }
    if (wake)
        wake_.notify_all();
}

void WorkerTeam::awaitTurn()
{
    if (once_) {
        // The joinable test lets the destructor come here again after wait() has joined the
        // threads.
        for (std::thread& t : threads_)
            if (t.joinable())
                t.join();
        return;
    }
    const auto done = [&] { return remaining_.load(std::memory_order_acquire) == 0; };
    if (callerWatch_(done))
        return;
    std::unique_lock<std::mutex> l(m_);
    callerSleeps_ = true;
    done_.wait(l, done);
    callerSleeps_ = false;
}

std::exception_ptr WorkerTeam::helperError()
{
    std::lock_guard<std::mutex> l(m_);
    return std::exchange(error_, nullptr);
}

void WorkerTeam::wait()
{
    awaitTurn();
    if (std::exception_ptr error = helperError())
        std::rethrow_exception(error);
}

void WorkerTeam::run(const Job& job)
{
    start(job);
    std::exception_ptr error;
    try {
        job(0);
    } catch (...) {
        error = std::current_exception();
    }
    awaitTurn();
    // Taken even when job(0) failed too, so that a helper's exception does not surface in the next
    // turn; the one from job(0) wins.
    if (std::exception_ptr other = helperError(); !error)
        error = other;
    if (error)
        std::rethrow_exception(error);
}

} // namespace kal
