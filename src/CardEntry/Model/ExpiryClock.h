#pragma once

#include <chrono>
#include <functional>

namespace obrix {

// The one "now" of the expiry checks. It reads the system clock unless a source is set, so tests can
// fix the date. Safe from any thread.
class ExpiryClock {
public:
    // Microseconds, the precision of the calendar underneath, over years far beyond a card's life.
    using Date = std::chrono::sys_time<std::chrono::microseconds>;
    using Source = std::function<Date()>;

    static Date now();

    // Replaces the source; an empty function restores the system clock.
    static void set(Source source);

    // A source that always gives the same date.
    static void setFixed(Date date);
};

}  // namespace obrix
