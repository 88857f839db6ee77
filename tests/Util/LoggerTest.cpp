/*
 * Exercises the logger's single process-wide sink: what reaches it, how it is removed, and what
 * holds when threads log while it is being replaced. The central promise is that setSink returns
 * only after calls running in the old sink on other threads have ended, so a host may then free
 * what that sink captured. A sink that calls setSink from inside itself must not wait for its own
 * call. Each test leaves no sink of its own behind, since those capture locals.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <obrix/Util/Logger.h>

#include "support/LogCapture.h"

namespace obrix {
namespace {

// A tag goes in front in brackets, so "M" with "T" arrives as "[T] M". Turning the switch logs its
// new state, and a line printed while it is off still reaches the sink.
TEST(Logger, TaggedLinesAndTheSwitch) {
    Logger::printLog(2, "nobody listens");  // no sink: nothing happens
    test::LogCapture log;
    Logger::printLog(2, "M", "T");
    Logger::setDebuggable(true);
    Logger::setDebuggable(false);
    Logger::printLog(5, "plain");
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::make_pair(2, std::string("[T] M")));
    EXPECT_EQ(lines[1], std::make_pair(2, std::string("isDebuggable 1")));
    EXPECT_EQ(lines[2], std::make_pair(2, std::string("isDebuggable 0")));
    EXPECT_EQ(lines[3], std::make_pair(5, std::string("plain")));
}

TEST(Logger, RemovedSinkHearsNothing) {
    int heard = 0;
    Logger::setSink([&](std::int32_t, const std::string&) { ++heard; });
    Logger::printLog(2, "one");
    Logger::setSink(nullptr);
    Logger::printLog(2, "two");
    EXPECT_EQ(heard, 1);
}

// What a host's sink captures: freed by the host right after it removes the sink.
struct Captured {
    std::atomic<bool> alive{true};
    std::atomic<int> lines{0};
};

TEST(Logger, AReplacedSinkIsNotRunningOnceSetSinkReturns) {
    std::atomic<bool> stop{false};
    std::vector<std::thread> loggers;
    for (int i = 0; i < 4; ++i)
        loggers.emplace_back([&] {
            while (!stop) Logger::printLog(2, "busy");
        });
    std::atomic<int> lateCalls{0};
    // Many short rounds give the four busy threads many chances to be inside the sink at the
    // moment it is replaced.
    for (int round = 0; round < 200; ++round) {
        auto captured = std::make_unique<Captured>();
        Captured* seen = captured.get();
        // Looks at the flag before and after yielding, so a call that outlives the replacement is
        // likely to be caught at one of the two points.
        Logger::setSink([seen, &lateCalls](std::int32_t, const std::string&) {
            if (!seen->alive) ++lateCalls;
            ++seen->lines;
            std::this_thread::yield();
            if (!seen->alive) ++lateCalls;
        });
        while (seen->lines < 2) std::this_thread::yield();
        // Odd rounds remove the sink and even rounds install another one, so both ways of
        // replacing it must wait for running calls.
        Logger::setSink(round % 2 ? nullptr : Logger::Sink([](std::int32_t, const std::string&) {}));
        captured->alive = false;  // what the host does next: free what the sink captured
        std::this_thread::yield();
        captured.reset();
    }
    stop = true;
    for (auto& thread : loggers) thread.join();
    Logger::setSink(nullptr);
    EXPECT_EQ(lateCalls.load(), 0);
}

TEST(Logger, ASinkMayLogAndReplaceItselfWithoutDeadlock) {
    std::vector<std::string> heard;
    Logger::Sink second = [&](std::int32_t, const std::string& message) { heard.push_back("second: " + message); };
    // "one" reaches this sink, which swaps itself out; its own nested line and the later "two"
    // then go to the second sink.
    Logger::setSink([&](std::int32_t, const std::string& message) {
        heard.push_back("first: " + message);
        Logger::setSink(second);
        Logger::printLog(2, "from inside");
    });
    Logger::printLog(2, "one");
    Logger::printLog(2, "two");
    Logger::setSink(nullptr);
    EXPECT_EQ(heard, (std::vector<std::string>{"first: one", "second: from inside", "second: two"}));

    // Replacing the sink while another thread is inside it and that call logs: both finish.
    std::atomic<bool> entered{false}, release{false};
    std::thread inside;
    // Only "slow" blocks here. The nested line returns at once if it reaches this sink, instead of
    // waiting again.
    Logger::setSink([&](std::int32_t, const std::string& message) {
        if (message != "slow") return;
        entered = true;
        while (!release) std::this_thread::yield();
        Logger::printLog(2, "after the wait");
    });
    inside = std::thread([] { Logger::printLog(2, "slow"); });
    while (!entered) std::this_thread::yield();
    // The delay makes it likely that setSink below is already waiting when the slow call is let
    // go.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        release = true;
    });
    Logger::setSink(nullptr);  // returns once the slow call has ended
    // Still false here would mean that setSink came back while the slow call was inside the sink.
    EXPECT_TRUE(release.load());
    inside.join();
    releaser.join();
}

}  // namespace
}  // namespace obrix
