#include "shell/thread_pool.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>

namespace halvo::shell {
namespace {

// Blocking tasks (a slow site, an open dialog, the endless watcher) must not hold back the next
// request: every task starts at once, beyond the initial workers.
TEST(ThreadPool, EveryTaskStartsEvenWhileOthersBlock) {
    ThreadPool pool(2, 64);
    constexpr int kTasks = 12;
    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> started{0};
    std::promise<void> all_started;
    for (int i = 0; i < kTasks; ++i) {
        pool.post([&] {
            if (++started == kTasks) all_started.set_value();
            released.wait();
        });
    }
    EXPECT_EQ(all_started.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    EXPECT_GE(pool.workers(), static_cast<unsigned>(kTasks));
    release.set_value();
}

TEST(ThreadPool, IdleWorkersAreReusedAndTheBoundHolds) {
    ThreadPool pool(1, 3);
    for (int round = 0; round < 20; ++round) {
        std::promise<void> done;
        pool.post([&] { done.set_value(); });
        done.get_future().wait();
        // The task has signalled but its worker may not be waiting again yet: a post in that gap
        // rightly adds a worker, which is not what this round tests.
        while (pool.idle_workers() < pool.workers()) std::this_thread::yield();
    }
    EXPECT_LE(pool.workers(), 2u);

    std::promise<void> release;
    auto released = release.get_future().share();
    std::atomic<int> finished{0};
    for (int i = 0; i < 6; ++i) {
        pool.post([&] {
            released.wait();
            ++finished;
        });
    }
    EXPECT_EQ(pool.workers(), 3u);
    release.set_value();
    while (finished < 6) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

}  // namespace
}  // namespace halvo::shell
