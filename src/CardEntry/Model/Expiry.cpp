/*
 * Interprets a typed expiry month and year and compares them with a date in the local time zone.
 * The texts are parsed again on each call, and a two-character year gets its century from
 * ExpiryClock, so answers can change as the clock moves. The validity checks look at lengths and
 * the month range only, while the expiry comparison assumes they have passed. GLib supplies the
 * time zone and calendar work, and its objects are released by hand.
 */
#include "CardEntry/Model/Expiry.h"

#include <cstdio>

#include <glib.h>

#include "Platform/Foundation/Text.h"

namespace obrix {

namespace {

struct YearMonth {
    std::int64_t year;
    std::int64_t month;
};

// Year and month of a date in the device's time zone; days before year 1 or after 9999 are not
// representable there and fall back to the civil calendar in UTC.
YearMonth localYearMonth(Expiry::Date date) {
    // Floor rounds towards the past, so a date with a fraction of a second before 1970 stays in
    // its own second.
    const auto seconds = std::chrono::floor<std::chrono::seconds>(date);
    GTimeZone* zone = g_time_zone_new_local();
    GDateTime* utc = g_date_time_new_from_unix_utc(seconds.time_since_epoch().count());
    // GLib returns null for a time it cannot represent, which leads to the civil calendar below.
    GDateTime* local = utc ? g_date_time_to_timezone(utc, zone) : nullptr;
    YearMonth result{};
    if (local) {
        result = {g_date_time_get_year(local), g_date_time_get_month(local)};
    } else {
        const std::chrono::year_month_day civil{std::chrono::floor<std::chrono::days>(date)};
        result = {static_cast<int>(civil.year()), static_cast<unsigned>(civil.month())};
    }
    if (local) g_date_time_unref(local);
    if (utc) g_date_time_unref(utc);
    g_time_zone_unref(zone);
    return result;
}

}  // namespace

Expiry::Expiry(std::optional<std::string> month, std::optional<std::string> year)
    : month_(std::move(month)), year_(std::move(year)) {}

bool Expiry::isValid() const { return isValidLength() && isValidDate(); }

bool Expiry::isValidLength() const {
    // An absent text counts as length 0 and so fails the test.
    const auto monthLength = month_ ? platform::utf16Length(*month_) : 0;
    const auto yearLength = year_ ? platform::utf16Length(*year_) : 0;
    return monthLength == 2 && (yearLength == 2 || yearLength == 4);
}

bool Expiry::isValidDate() const {
    const auto value = month();
    return value >= 1 && value <= 12;
}

bool Expiry::isExpired() const { return !isValidWithDate(ExpiryClock::now()); }

bool Expiry::isValidWithDate(Date date) const {
    const auto now = localYearMonth(date);
    // The century of a two-character year comes from the clock's current date, not from the date
    // passed in.
    const auto expiryYear = year();
    const auto dateYear = static_cast<std::uint64_t>(now.year);
    if (dateYear < expiryYear) return true;
    // In the expiry year the month itself still counts: 03/2027 is usable in March 2027 and not in
    // April.
    if (dateYear == expiryYear) return now.month <= month();
    return false;
}

std::int64_t Expiry::month() const { return month_ ? platform::integerValue(*month_) : 0; }

std::uint64_t Expiry::year() const {
    if (!year_) return 0;
    std::int64_t value = 0;
    if (platform::utf16Length(*year_) == 2) {
        char current[32];
        // Padding to four digits makes the first two characters the century: in 2026, "20" goes
        // before "27" and gives 2027.
        std::snprintf(current, sizeof current, "%04lld", static_cast<long long>(localYearMonth(ExpiryClock::now()).year));
        value = platform::integerValue(std::string(current, 2) + *year_);
    } else {
        value = platform::integerValue(*year_);
    }
    // A negative year would otherwise read as a far future one and never expire.
    return value < 0 ? 0 : static_cast<std::uint64_t>(value);
}

// The month is passed on as typed, so 13 stays 13 here, whereas expiryDate rolls it over.
Expiry::Components Expiry::components() const {
    return {1, month(), static_cast<std::int64_t>(year())};
}

std::optional<Expiry::Date> Expiry::expiryDate() const {
    // Roll the month into the year range first, as a calendar does with month 13 or month 0.
    const __int128 monthIndex = static_cast<__int128>(month()) - 1;
    __int128 yearShift = monthIndex / 12;
    __int128 monthInYear = monthIndex % 12;
    // Division truncates towards zero, so month 0 gives index -1 with remainder -1; the correction
    // turns it into December of the year before. Month 13 gives index 12 and becomes January of
    // the next year.
    if (monthInYear < 0) {
        monthInYear += 12;
        yearShift -= 1;
    }
    const __int128 fullYear = static_cast<__int128>(year()) + yearShift;
    // Checked before narrowing to gint, and it keeps the year within what GDateTime accepts.
    if (fullYear < 1 || fullYear > 9999) return std::nullopt;
    const auto y = static_cast<gint>(fullYear);
    const auto m = static_cast<gint>(monthInYear) + 1;
    // Depends on the year because of leap years: February has 29 days in 2028 and 28 in 2027.
    const auto lastDay = g_date_get_days_in_month(static_cast<GDateMonth>(m), static_cast<GDateYear>(y));

    GTimeZone* zone = g_time_zone_new_local();
    GDateTime* last = g_date_time_new(zone, y, m, lastDay, 23, 59, 0);
    std::optional<Date> result;
    if (last) result = Date{std::chrono::seconds{g_date_time_to_unix(last)}};
    if (last) g_date_time_unref(last);
    g_time_zone_unref(zone);
    return result;
}

}  // namespace obrix
