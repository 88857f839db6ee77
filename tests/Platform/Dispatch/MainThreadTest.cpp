// The debug builds' check of main-thread-only operations.
#include "Platform/Dispatch/MainThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace obrix::platform {
namespace {

void mainThreadOnlyOperation() { requireMainThread(); }

TEST(MainThreadDeathTest, AMainThreadOnlyOperationElsewhereStopsDebugBuildsNamingIt) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    mainThreadOnlyOperation();  // on the main thread: nothing happens
    auto elsewhere = [] { std::thread(mainThreadOnlyOperation).join(); };
#ifndef NDEBUG
    EXPECT_DEATH(elsewhere(), "Main thread only: .*mainThreadOnlyOperation.* ran on another thread");
#else
    elsewhere();  // other builds check nothing
#endif
}

}  // namespace
}  // namespace obrix::platform
