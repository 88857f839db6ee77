#pragma once

// Margins of tests whose outcome depends on time. A sanitised build runs several times slower and a loaded
// machine slower still, so a margin is written for a quiet machine and widened here: by the build's own
// factor and by OBRIX_TEST_TIME_SCALE (a number, 1 when unset) for a slow or busy machine.

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>

#include <obrix/Platform/Dispatch/MainQueue.h>

namespace obrix::test {

#if defined(__SANITIZE_THREAD__)
#define OBRIX_TEST_BUILD_TIME_SCALE 5.0
#elif defined(__SANITIZE_ADDRESS__)
#define OBRIX_TEST_BUILD_TIME_SCALE 3.0
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OBRIX_TEST_BUILD_TIME_SCALE 5.0
#elif __has_feature(address_sanitizer)
#define OBRIX_TEST_BUILD_TIME_SCALE 3.0
#endif
#endif
#ifndef OBRIX_TEST_BUILD_TIME_SCALE
#define OBRIX_TEST_BUILD_TIME_SCALE 1.0
#endif

inline double timeScale() {
    static const double scale = [] {
        double machine = 1.0;
        if (const char* text = std::getenv("OBRIX_TEST_TIME_SCALE")) {
            char* end = nullptr;
            const double read = std::strtod(text, &end);
            if (end != text && read >= 1.0) machine = read;
        }
        return OBRIX_TEST_BUILD_TIME_SCALE * machine;
    }();
    return scale;
}

// A margin widened for this build and machine.
template <class Rep, class Period>
std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> margin) {
    const auto ms = std::chrono::duration<double, std::milli>(margin).count() * timeScale();
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(ms));
}

inline double scaledSeconds(double seconds) { return seconds * timeScale(); }

// Runs the main queue through a quiet period (the margin, scaled), for a check that nothing more happens in
// it: no second outcome, no further load, nothing written. There is no condition to await; what would
// happen would have happened by its end.
template <class Rep, class Period>
void expectQuietFor(std::chrono::duration<Rep, Period> margin) {
    platform::MainQueue::runFor(scaled(margin));
}

// The same, ending as soon as `broken` turns true, so a fault shows without waiting out the period. True
// when the period stayed quiet.
template <class Rep, class Period>
bool expectQuietFor(std::chrono::duration<Rep, Period> margin, const std::function<bool()>& broken) {
    return !platform::MainQueue::runUntil(broken, scaled(margin));
}

// A quiet period up to a time point the caller has already widened, if it is still ahead.
inline void expectQuietUntil(std::chrono::steady_clock::time_point end) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
    if (left.count() > 0) platform::MainQueue::runFor(left);
}

}  // namespace obrix::test
