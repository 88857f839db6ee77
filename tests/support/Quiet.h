#pragma once

// Quiet periods: the main loop runs on for a while so that something that must not happen (a second outcome, a
// further call) would happen now, before the test looks. Whatever a test awaits it awaits with runUntil; these
// are only for looking at what did not come. Periods are widened like every margin (support/TestTime.h): a slow
// build or machine delivers a late unwanted call later too.

#include <chrono>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "support/TestTime.h"

namespace obrix::test {

// Runs the main loop for the period, widened for this build and machine.
inline void expectQuietFor(std::chrono::milliseconds period) { platform::MainQueue::runFor(scaled(period)); }

// Runs the main loop until the time point (one already widened by the caller), if it is still ahead.
inline void expectQuietUntil(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() > 0) platform::MainQueue::runFor(left);
}

}  // namespace obrix::test
