#pragma once
// The threads of the program besides the one that owns the surface: how
// many cores there are to run them on, how a thread out of work watches for
// the next piece before it sleeps, and the team of helper threads every
// parallel part (the clouds' blocks, the bands of a picture, the PNG
// encoder, the command-line tool's start) runs its work on.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kal {

// Cores this process may run on (its CPU affinity), at least 1.
unsigned availableCores();

// A moment's pause in a loop that watches for another thread's work.
void pauseBriefly();

// How long a thread out of work watches for the next piece before it
// sleeps: longer than the thread handing the work out usually takes to
// hand in the next one, so that a piece handed in meanwhile costs no
// wake-up of a thread (a system call, and on a virtual machine an interrupt
// between processors).
inline constexpr auto WatchBeforeSleep = std::chrono::microseconds(200);

// Watches ready() with pauses until the time given: true as soon as it
// holds, false when the time is up (the caller then sleeps). The clock is
// read once every few pauses only.
template <class Ready> bool watchUntil(std::chrono::steady_clock::time_point until, Ready&& ready)
{
    for (unsigned i = 1;; ++i) {
        if (ready())
            return true;
        pauseBriefly();
        if (i % 64 == 0 && std::chrono::steady_clock::now() >= until)
            return false;
    }
}

// The same for WatchBeforeSleep from now.
template <class Ready> bool watchFor(Ready&& ready)
{
    return watchUntil(std::chrono::steady_clock::now() + WatchBeforeSleep, ready);
}

// How long one waiting thread watches, learnt from its last waits: a watch
// that ended in sleep anyway (the work came late: the thread handing it
// out was busy, or had no core of its own on a loaded machine) burned its
// time for nothing, and the next watch is half as long, down to a glimpse;
// a watch that saw the work come doubles it again, up to WatchBeforeSleep.
// One thread's: not shared.
class Watcher {
public:
    static constexpr std::chrono::nanoseconds Longest = WatchBeforeSleep;
    static constexpr std::chrono::nanoseconds Shortest = WatchBeforeSleep / 32;

    // Watches ready() for the time learnt: true as soon as it holds, false
    // when the time is up (the caller then sleeps).
    template <class Ready> bool operator()(Ready&& ready)
    {
        if (ready())
            return true;
        const bool seen = watchUntil(std::chrono::steady_clock::now() + length_, ready);
        length_ = seen ? std::min(Longest, 2 * length_) : std::max(Shortest, length_ / 2);
        return seen;
    }
    std::chrono::nanoseconds length() const { return length_; }

private:
    std::chrono::nanoseconds length_ = Longest;
};

// Helper threads that run the turns handed to them. A turn is one job that
// every helper runs once, with its number (1 up to helpers()); run() has the
// calling thread take part as number 0. Between turns the helpers watch for
// the next one for a moment, then sleep. Fewer helpers than asked (none,
// when the system gives no thread) still run every turn: a job that shares
// its work out among the threads that come (an atomic counter of pieces)
// does all of it whatever the number.
class WorkerTeam {
public:
    using Job = std::function<void(int thread)>;

    // A team for turns that follow one another closely.
    explicit WorkerTeam(int helpers);
    // A team of one turn, job, started at once: each helper is at work as
    // soon as its thread begins, and ends with its part; wait() (or the
    // destructor) joins them. No other turn may be started.
    WorkerTeam(int helpers, const Job& job);
    // Waits for the turn in progress, then ends the helpers.
    ~WorkerTeam();
    WorkerTeam(const WorkerTeam&) = delete;
    WorkerTeam& operator=(const WorkerTeam&) = delete;

    int helpers() const { return int(threads_.size()); }

    // Hands job to the helpers and returns at once; the job must stay alive
    // until wait() returned. One turn at a time.
    void start(const Job& job);
    // Returns once every helper is done with the turn started last. The
    // first exception a helper's job threw comes out here.
    void wait();
    // A turn with the calling thread as number 0: start(job), job(0),
    // wait(). An exception of job(0) comes out once the helpers are done.
    void run(const Job& job);

private:
    void spawn(int helpers);
    void helper(int number);
    void runJob(int number);
    void awaitTurn();
    std::exception_ptr helperError();

    const bool once_ = false;
    std::vector<std::thread> threads_;
    const Job* job_ = nullptr;
    std::atomic<std::uint64_t> turn_{0};
    std::atomic<int> remaining_{0};
    std::atomic<bool> ending_{false};
    std::exception_ptr error_; // under m_
    std::mutex m_;
    std::condition_variable wake_, done_;
    int sleeping_ = 0;         // helpers waiting on wake_, under m_
    bool callerSleeps_ = false; // the thread in wait() waits on done_, under m_
    Watcher callerWatch_;       // the thread in wait()'s
};

} // namespace kal
