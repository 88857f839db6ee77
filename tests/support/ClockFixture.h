#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include <glib.h>
#include <gtest/gtest.h>

#include "CardEntry/Model/ExpiryClock.h"

namespace obrix::testing {

// A date given in the device's time zone.
inline ExpiryClock::Date localDate(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    GDateTime* local = g_date_time_new_local(year, month, day, hour, minute, second);
    const auto date = ExpiryClock::Date{std::chrono::seconds{g_date_time_to_unix(local)}};
    g_date_time_unref(local);
    return date;
}

// The same, read back: year, month, day, hour, minute, second in the device's time zone.
struct LocalFields {
    int year, month, day, hour, minute, second;
    bool operator==(const LocalFields&) const = default;
};

inline LocalFields localFields(ExpiryClock::Date date) {
    GDateTime* local = g_date_time_new_from_unix_local(
        std::chrono::floor<std::chrono::seconds>(date).time_since_epoch().count());
    LocalFields fields{g_date_time_get_year(local),   g_date_time_get_month(local),  g_date_time_get_day_of_month(local),
                       g_date_time_get_hour(local),   g_date_time_get_minute(local), g_date_time_get_second(local)};
    g_date_time_unref(local);
    return fields;
}

// Restores the system clock and the time zone after each test.
class ClockTest : public ::testing::Test {
protected:
    void TearDown() override {
        ExpiryClock::set(nullptr);
        if (savedZone_) {
            if (*savedZone_) setenv("TZ", savedZone_->value().c_str(), 1);
            else unsetenv("TZ");
        }
    }

    // Makes the device's time zone another one for this test.
    void useTimeZone(const std::string& zone) {
        if (!savedZone_) {
            const char* current = std::getenv("TZ");
            savedZone_ = current ? std::optional<std::string>(current) : std::nullopt;
        }
        setenv("TZ", zone.c_str(), 1);
    }

private:
    std::optional<std::optional<std::string>> savedZone_;
};

}  // namespace obrix::testing
