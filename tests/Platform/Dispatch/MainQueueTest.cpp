/*
 * Checks the order, timing and thread of work given to MainQueue and SerialQueue. Work posted to
 * MainQueue waits until the main thread runs its loop, which these tests do through runUntil with
 * a condition and a time bound; SerialQueue runs its work on another thread. Closures capture
 * locals by reference, so each test has to wait for its work to finish before those locals go
 * away. Counters touched by several threads are atomic, and the shared vector has a mutex.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <glib.h>
#include <glib/gstdio.h>
#include <unistd.h>

#include <functional>
#include <string>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "Platform/Dispatch/SerialQueue.h"

namespace obrix::platform {
namespace {

using namespace std::chrono_literals;

TEST(MainQueue, RunsWorkInOrderAfterTheCall) {
    std::vector<int> order;
    // The index is captured by value because the closures run after the loop has ended.
    for (int i = 0; i < 5; ++i) MainQueue::async([&, i] { order.push_back(i); });
    // The inner call is made before 5 is pushed, yet 6 comes last, since async queues work even
    // when called from work that is already running.
    MainQueue::async([&] { MainQueue::async([&] { order.push_back(6); }); order.push_back(5); });
    EXPECT_TRUE(order.empty()) << "async never runs inside the call";
    EXPECT_TRUE(MainQueue::runUntil([&] { return order.size() == 7; }, 2s));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
}

TEST(MainQueue, DelayedWorkRunsAfterItsDelayInDelayOrder) {
    std::vector<int> order;
    // Taken before the work is queued, so the measured time can't come out shorter than the real
    // delay.
    auto start = std::chrono::steady_clock::now();
    std::chrono::steady_clock::duration firstAt{};
    // The longer delay is queued first, so that the order of the calls and the order of the delays
    // disagree.
    MainQueue::after(200ms, [&] { order.push_back(2); });
    MainQueue::after(50ms, [&] { order.push_back(1); firstAt = std::chrono::steady_clock::now() - start; });
    MainQueue::async([&] { order.push_back(0); });
    EXPECT_TRUE(MainQueue::runUntil([&] { return order.size() == 3; }, 3s));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_GE(firstAt, 50ms) << "never early";
}

TEST(MainQueue, WorkFromOtherThreadsRunsOnTheMainThread) {
    EXPECT_TRUE(MainQueue::isMainThread());
    std::atomic<int> onMain{0}, total{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            EXPECT_FALSE(MainQueue::isMainThread());
            for (int i = 0; i < 50; ++i)
                MainQueue::async([&] {
                    if (MainQueue::isMainThread()) ++onMain;
                    // Counted last, so once total reaches 200 each onMain increment has been made
                    // too.
                    ++total;
                });
        });
    // Joining before the loop runs means async must return without waiting for its work; otherwise
    // the threads and the main thread would block each other.
    for (auto& t : threads) t.join();
    EXPECT_TRUE(MainQueue::runUntil([&] { return total == 200; }, 5s));
    EXPECT_EQ(onMain, 200);
}

TEST(MainQueue, DelayedWorkFromOtherThreadsRunsOnTheMainThreadWithWhatItCaptured) {
    std::atomic<int> onMain{0}, total{0};
    std::atomic<long> sum{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                // Made on this thread, read on the main thread.
                std::vector<int> captured(16, t * 100 + i);
                // The vector is copied into the closure because the original dies at the end of
                // the loop pass, usually before the main thread reads it.
                MainQueue::after(std::chrono::milliseconds(i % 3), [&, captured] {
                    if (MainQueue::isMainThread()) ++onMain;
                    long s = 0;
                    for (int v : captured) s += v;
                    // The sum is added before total goes up, so a total of 100 means the sum is
                    // complete.
                    sum += s;
                    ++total;
                });
            }
        });
    // Run while the threads still queue, so that joining them orders nothing before the work runs.
    EXPECT_TRUE(MainQueue::runUntil([&] { return total == 100; }, 5s));
    for (auto& t : threads) t.join();
    EXPECT_EQ(onMain, 100);
    long expected = 0;
    // Each closure adds 16 copies of its value: thread 3 with i = 24 gives 16 * 324 = 5184. Lost
    // or damaged captures would change the total of 259200.
    for (int t = 0; t < 4; ++t)
        for (int i = 0; i < 25; ++i) expected += 16L * (t * 100 + i);
    EXPECT_EQ(sum, expected);
}

TEST(MainQueue, RunUntilGivesUpAtItsBound) {
    EXPECT_FALSE(MainQueue::runUntil([] { return false; }, 20ms));
    // Even with a bound of zero the condition is tested, so one that already holds succeeds.
    EXPECT_TRUE(MainQueue::runUntil([] { return true; }, 0ms));
}

// A condition made true outside the main loop, by another thread or another process, posts nothing to it.
TEST(MainQueue, RunUntilSeesAConditionMadeTrueOutsideTheLoopLongBeforeItsBound) {
    // The process id keeps test programs running side by side from seeing each other's file.
    const std::string mark = std::string(g_get_tmp_dir()) + "/obrix-mainqueue-" + std::to_string(getpid());
    struct Case {
        const char* name;
        std::function<void()> start;
        std::function<bool()> holds;
    };
    std::atomic<bool> flag{false};
    std::thread setter;
    const Case cases[] = {
        {"another thread",
         [&] { setter = std::thread([&] { std::this_thread::sleep_for(100ms); flag = true; }); },
         [&] { return flag.load(); }},
        {"another process",
         [&] {
             // The shell's no-op with a redirection creates an empty file, and the quotes keep a
             // path with spaces in one piece.
             const std::string script = "sleep 0.1; : > '" + mark + "'";
             const gchar* argv[] = {"/bin/sh", "-c", script.c_str(), nullptr};
             // ASSERT_TRUE returns from this lambda and not from the test; runUntil would then
             // wait out its bound and the case would still fail.
             ASSERT_TRUE(g_spawn_async(nullptr, const_cast<gchar**>(argv), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr,
                                       nullptr, nullptr));
         },
         [&] { return g_file_test(mark.c_str(), G_FILE_TEST_EXISTS); }},
    };
    for (const auto& c : cases) {
        const auto began = std::chrono::steady_clock::now();
        c.start();
        EXPECT_TRUE(MainQueue::runUntil(c.holds, 5s)) << c.name;
        // The condition comes true after about 100 ms, so half the 5 s bound leaves room for a
        // slow machine and still shows a wait that noticed it only at the end.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 2500ms) << c.name << ": seen only at the bound";
    }
    // Destroying a thread that is still joinable ends the program. The checks in the loop are
    // non-fatal, so this line is reached even when a case fails.
    setter.join();
    g_unlink(mark.c_str());
}

TEST(SerialQueue, RunsInOrderOffTheMainThreadAndFinishesAfterRelease) {
    std::mutex mutex;
    std::vector<int> order;
    std::atomic<bool> offMain{true};
    std::atomic<bool> current{false};
    {
        auto queue = SerialQueue::create("test");
        for (int i = 0; i < 100; ++i)
            queue->async([&, i] {
                if (MainQueue::isMainThread()) offMain = false;
                std::lock_guard lock(mutex);
                order.push_back(i);
            });
        EXPECT_FALSE(queue->isCurrent());
        std::atomic<bool> asked{false};
        // The raw pointer does not own the queue, so the block has to stay open until asked is
        // set. Since current is written first, it holds its answer by then.
        queue->async([&, raw = queue.get()] { current = raw->isCurrent(); asked = true; });
        while (!asked) std::this_thread::yield();  // the queue is still alive here
    }
    // The condition runs on the main thread while the worker may still be appending, so it takes
    // the same mutex.
    EXPECT_TRUE(MainQueue::runUntil([&] { std::lock_guard lock(mutex); return order.size() == 100; }, 5s));
    for (int i = 0; i < 100; ++i) EXPECT_EQ(order[i], i);
    // released with work pending: the worker still ran all of it
    EXPECT_TRUE(offMain);
    EXPECT_TRUE(current);
}

}  // namespace
}  // namespace obrix::platform
