#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "CardEntry/Model/ExpiryClock.h"

namespace obrix {

// A card's expiry month and year as typed. Immutable; every answer is worked out on each call, in the
// device's time zone (the TZ setting) on the Gregorian calendar, with "now" from ExpiryClock.
class Expiry {
public:
    using Date = ExpiryClock::Date;

    // Calendar fields of the expiry: day 1 of its month.
    struct Components {
        std::int64_t day = 0;
        std::int64_t month = 0;
        std::int64_t year = 0;
        bool operator==(const Components&) const = default;
    };

    // Keeps both texts unchanged; nothing is checked here.
    Expiry(std::optional<std::string> month, std::optional<std::string> year);

    // isValidLength and isValidDate.
    bool isValid() const;
    // A month of exactly 2 characters and a year of exactly 2 or 4 (an absent text has none).
    bool isValidLength() const;
    // The month lies between 1 and 12.
    bool isValidDate() const;
    // Not valid at the clock's current date.
    bool isExpired() const;
    // Whether the card is still usable at that date: through the whole of its expiry month. Does not
    // test isValid; callers do that first.
    bool isValidWithDate(Date date) const;

    // The integer value of the month text (0 when absent or not starting with digits).
    std::int64_t month() const;
    // The full year: a two-character year takes the first two digits of the current year in front;
    // any other year text is read as typed. Absent or negative gives 0.
    std::uint64_t year() const;
    Components components() const;
    // 23:59:00 on the last day of the expiry month (a month outside 1..12 rolls into the neighbouring
    // years, as calendars do); nothing when that lies outside the years 1 to 9999.
    std::optional<Date> expiryDate() const;

private:
    std::optional<std::string> month_;
    std::optional<std::string> year_;
};

}  // namespace obrix
