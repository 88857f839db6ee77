#pragma once

#include <chrono>
#include <functional>

namespace obrix::platform {

// The main queue: the GLib default main context, run by the host application (or by a bounded
// runUntil in tests). Work runs first in, first out, always later than the call that queued it.
class MainQueue {
public:
    using Work = std::function<void()>;

    // Queues work from any thread.
    static void async(Work work);

    // Queues work to run once the delay has passed.
    static void after(std::chrono::milliseconds delay, Work work);

    // True on the process's main thread: the thread that starts the program and runs the main context.
    static bool isMainThread();

    // Runs the main context until predicate holds or bound has passed; returns the predicate's last value.
    // The predicate is looked at after every event and at least every few milliseconds, so a condition made
    // true by another thread or process is seen soon after.
    // Meant for hosts without a loop of their own and for tests; call it on the main thread.
    static bool runUntil(const std::function<bool()>& predicate, std::chrono::milliseconds bound);

    // Runs the main context for the whole duration.
    static void runFor(std::chrono::milliseconds duration);
};

}  // namespace obrix::platform
