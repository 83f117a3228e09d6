// The team of helper threads: every turn reaches every helper, work shared
// out is all done whatever the number of threads, and failures come back to
// the calling thread.

#include "plot/workers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

using namespace kal;

TEST(WorkerTeam, EveryTurnRunsOnEachThreadOnce)
{
    for (int helpers : {0, 1, 3}) {
        WorkerTeam team(helpers);
        ASSERT_EQ(team.helpers(), helpers);
        const std::thread::id caller = std::this_thread::get_id();
        for (int turn = 0; turn < 200; ++turn) {
            // A turn after a pause too: the helpers asleep by then.
            if (turn == 100)
                std::this_thread::sleep_for(2 * WatchBeforeSleep);
            std::vector<std::atomic<int>> runs(std::size_t(helpers + 1));
            std::atomic<bool> helperOnCaller{false};
            team.run([&](int k) {
                runs[std::size_t(k)].fetch_add(1);
                if (k != 0 && std::this_thread::get_id() == caller)
                    helperOnCaller = true;
            });
            for (int k = 0; k <= helpers; ++k)
                ASSERT_EQ(runs[std::size_t(k)].load(), 1) << helpers << " helpers, turn " << turn;
            EXPECT_FALSE(helperOnCaller);
        }
    }
}

TEST(WorkerTeam, WorkSharedOutIsAllDoneAndFailuresComeBack)
{
    WorkerTeam team(3);
    std::vector<int> done(1000, 0);
    std::atomic<std::size_t> next{0};
    team.run([&](int) {
        for (std::size_t i = next++; i < done.size(); i = next++)
            ++done[i];
    });
    for (int d : done)
        ASSERT_EQ(d, 1);

    // A helper's failure comes out of run, the caller's own first.
    EXPECT_THROW(team.run([](int k) {
        if (k == 2)
            throw std::runtime_error("helper");
    }),
                 std::runtime_error);
    try {
        team.run([](int k) { throw std::runtime_error(k == 0 ? "caller" : "helper"); });
        FAIL();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "caller");
    }
    // The team goes on after a failure; a turn started alone is waited for.
    std::atomic<int> count{0};
    const WorkerTeam::Job job = [&](int) { ++count; };
    team.start(job);
    team.wait();
    EXPECT_EQ(count.load(), 3);

    // A team of one turn: its helpers at work from their start, joined by
    // wait(); their failure comes out there too.
    std::vector<int> parts(100, 0);
    std::atomic<std::size_t> at{0};
    const WorkerTeam::Job share = [&](int) {
        for (std::size_t i = at++; i < parts.size(); i = at++)
            ++parts[i];
    };
    WorkerTeam once(4, share);
    share(0);
    once.wait();
    for (int p : parts)
        ASSERT_EQ(p, 1);
    const WorkerTeam::Job fails = [](int) { throw std::runtime_error("helper"); };
    WorkerTeam failing(2, fails);
    EXPECT_THROW(failing.wait(), std::runtime_error);
}
