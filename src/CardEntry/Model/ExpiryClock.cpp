/*
 * Provides the current time from a replaceable, process-wide source, or from the system clock when
 * none is set. A lock guards only the shared pointer to the source, not the call, so several
 * threads may run one source at once.
 */
#include "CardEntry/Model/ExpiryClock.h"

#include <memory>
#include <mutex>

namespace obrix {

namespace {

std::mutex& sourceLock() {
    static std::mutex lock;
    return lock;
}

// Callers must hold sourceLock while they use the returned reference.
std::shared_ptr<const ExpiryClock::Source>& currentSource() {
    static std::shared_ptr<const ExpiryClock::Source> source;
    return source;
}

}  // namespace

ExpiryClock::Date ExpiryClock::now() {
    std::shared_ptr<const Source> source;
    {
        std::lock_guard guard(sourceLock());
        // The copied pointer keeps the source alive during the call even if another thread
        // replaces it.
        source = currentSource();
    }
    // Called outside the lock, so a source may itself read or replace the clock.
    if (source) return (*source)();
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

void ExpiryClock::set(Source source) {
    // An empty source becomes a null pointer, which brings the system clock back.
    auto next = source ? std::make_shared<const Source>(std::move(source)) : nullptr;
    std::lock_guard guard(sourceLock());
    currentSource() = std::move(next);
}

void ExpiryClock::setFixed(Date date) {
    set([date] { return date; });
}

}  // namespace obrix
