#pragma once

// Checks that nothing more happens (no second report, no further call, no resent request) can only watch for
// a while. The while is a margin written for a quiet machine and widened for this build and machine like any
// other; a condition that is awaited is waited for with MainQueue::runUntil instead.

#include <chrono>
#include <functional>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "support/TestTime.h"

namespace obrix::test {

// Runs the main queue for the quiet period, widened, in which what must not happen would have happened; the
// checks after it say what that is. It ends as soon as `broken` turns true, so a fault shows without waiting
// out the period. True when the period stayed quiet.
inline bool expectQuietFor(std::chrono::milliseconds period, const std::function<bool()>& broken) {
    return !platform::MainQueue::runUntil(broken, scaled(period));
}

}  // namespace obrix::test
