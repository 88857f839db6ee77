/*
 * Checks how a card expiry built from two optional texts is validated, read as numbers and turned
 * into dates. The results depend on ExpiryClock, static state that must be set before a call that
 * reads the current date, and on the local time zone. Both are consulted at the time of the call,
 * so one Expiry object can change its answer when the clock or the zone moves. The tables run one
 * case per row, with SCOPED_TRACE naming the row that fails.
 */
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/ClockFixture.h"
#include "CardEntry/Model/CardValidationResult.h"
#include "CardEntry/Model/Expiry.h"
#include "CardEntry/Model/Visa.h"

namespace obrix {
namespace {

using testing::localDate;
using testing::localFields;
using testing::LocalFields;

using ExpiryTest = testing::ClockTest;

// Length and date are judged separately, and the rows tell them apart. Month "5" has the wrong
// length but still reads as a real month, while "13" has the right length and no such month. In
// these rows the date check follows the month alone: an absent year fails only the length.
TEST_F(ExpiryTest, InvalidShapes) {
    ExpiryClock::setFixed(localDate(2026, 1, 15));
    const struct {
        const char* what;
        std::optional<std::string> month, year;
        bool validLength, validDate;
    } rows[] = {
        {"valid two-digit year", "05", "27", true, true},
        {"valid four-digit year", "05", "2027", true, true},
        {"one-character month", "5", "27", false, true},
        {"three-character month", "005", "27", false, true},
        {"month 13", "13", "27", true, false},
        {"month 00", "00", "27", true, false},
        {"month not numeric", "ab", "27", true, false},
        {"one-character year", "05", "7", false, true},
        {"three-character year", "05", "202", false, true},
        {"five-character year", "05", "20271", false, true},
        {"empty year", "05", "", false, true},
        {"absent month", std::nullopt, "27", false, false},
        {"absent year", "05", std::nullopt, false, true},
        {"both absent", std::nullopt, std::nullopt, false, false},
        {"month of two UTF-16 units", "\U0001F600", "27", true, false},
    };
    const Visa visa;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto expiry = std::make_shared<Expiry>(row.month, row.year);
        EXPECT_EQ(expiry->isValidLength(), row.validLength);
        EXPECT_EQ(expiry->isValidDate(), row.validDate);
        // An expiry is valid when both checks pass. The clock stands in January 2026, before May
        // 2027, so Visa's answer here turns on the shape of the texts and not on a card that has
        // run out.
        const bool valid = row.validLength && row.validDate;
        EXPECT_EQ(expiry->isValid(), valid);
        EXPECT_EQ(visa.validateExpiryOpt(expiry), valid ? CardValidationFlag::valid : CardValidationFlag::expiryInvalid);
    }
}

// Reading skips leading blanks and stops at the first character that is no digit. The century is
// put before a two-character year first, so "2x" in 2026 becomes "202x" and reads as 202. Text
// without leading digits gives 0.
TEST_F(ExpiryTest, MonthAndYearValues) {
    ExpiryClock::setFixed(localDate(2026, 3, 1));
    const struct {
        const char* what;
        std::optional<std::string> month, year;
        std::int64_t expectedMonth;
        // The year is unsigned, so "-202" has to come out as 0; wrapped around, it would be a huge
        // year that does not expire.
        std::uint64_t expectedYear;
    } rows[] = {
        {"two-digit year takes the century of now", "05", "27", 5, 2027},
        {"four-digit year as typed", "05", "2027", 5, 2027},
        {"three-character year as typed", "05", "202", 5, 202},
        {"year with leading blanks", " 7", " 2027", 7, 2027},
        {"two characters with a letter stop the digits", "1a", "2x", 1, 202},
        {"absent texts", std::nullopt, std::nullopt, 0, 0},
        {"not numeric", "ab", "abcd", 0, 0},
        {"a negative year is no far future", "05", "-202", 5, 0},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const Expiry expiry(row.month, row.year);
        EXPECT_EQ(expiry.month(), row.expectedMonth);
        EXPECT_EQ(expiry.year(), row.expectedYear);
    }
}

// The object is built before the clock is set and keeps no century of its own. One second after
// the end of 2099, "27" changes from 2027 to 2127.
TEST_F(ExpiryTest, TwoDigitYearFollowsTheCurrentCentury) {
    const Expiry expiry("05", "27");
    ExpiryClock::setFixed(localDate(2099, 12, 31, 23, 59, 59));
    EXPECT_EQ(expiry.year(), 2027u);
    ExpiryClock::setFixed(localDate(2100, 1, 1));
    EXPECT_EQ(expiry.year(), 2127u);  // read again on every call
    ExpiryClock::setFixed(localDate(999, 6, 1));
    EXPECT_EQ(expiry.year(), 927u);  // the year is written with four digits, "0999"
}

// A card is good through the whole of its month: 05/27 still passes at 23:59:59 on 31 May and
// fails one second later. Year and month are compared together, so January 2028 is expired
// although 1 is less than 5.
TEST_F(ExpiryTest, ExpiresWhenItsMonthHasEnded) {
    const Expiry twoDigits("05", "27");
    const Expiry fourDigits("05", "2027");
    const struct {
        const char* what;
        ExpiryClock::Date now;
        bool expired;
    } rows[] = {
        {"a year before", localDate(2026, 5, 31), false},
        {"first second of the month", localDate(2027, 5, 1), false},
        {"last second of the month", localDate(2027, 5, 31, 23, 59, 59), false},
        {"first second of the next month", localDate(2027, 6, 1), true},
        {"next year, earlier month", localDate(2028, 1, 1), true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        ExpiryClock::setFixed(row.now);
        EXPECT_EQ(twoDigits.isExpired(), row.expired);
        EXPECT_EQ(fourDigits.isExpired(), row.expired);
        // This call gets its date as an argument, where isExpired takes it from the clock; for the
        // same moment the two must be opposites.
        EXPECT_EQ(twoDigits.isValidWithDate(row.now), !row.expired);
    }
}

TEST_F(ExpiryTest, MonthBoundaryIsTheDevicesTimeZone) {
    // 31 May 2027 12:00 UTC is already 1 June on the Line Islands (UTC+14), still 31 May in Honolulu.
    const auto instant = ExpiryClock::Date{std::chrono::sys_days{std::chrono::year{2027} / 5 / 31}} +
                         std::chrono::hours{12};
    // The instant stays fixed while the zone changes around it. It is 02:00 on 1 June in
    // Kiritimati and 02:00 on 31 May in Honolulu, so the same object is expired in one and not in
    // the other.
    ExpiryClock::setFixed(instant);
    const Expiry expiry("05", "27");
    useTimeZone("Pacific/Kiritimati");
    EXPECT_TRUE(expiry.isExpired());
    useTimeZone("Pacific/Honolulu");
    EXPECT_FALSE(expiry.isExpired());
}

TEST_F(ExpiryTest, TheClockDefaultsToTheSystemClock) {
    const auto before = std::chrono::system_clock::now();
    const auto now = ExpiryClock::now();
    const auto after = std::chrono::system_clock::now();
    // The system clock may tick finer than a microsecond. Rounding the bounds outwards keeps a
    // reading cut to microseconds from falling just below the earlier time.
    EXPECT_GE(now, std::chrono::floor<std::chrono::microseconds>(before));
    EXPECT_LE(now, std::chrono::ceil<std::chrono::microseconds>(after));
    ExpiryClock::setFixed(localDate(2030, 1, 1));
    EXPECT_EQ(ExpiryClock::now(), localDate(2030, 1, 1));
    ExpiryClock::set(nullptr);
    EXPECT_GE(ExpiryClock::now(), std::chrono::floor<std::chrono::microseconds>(after));
}

// The fields are in the order day, month, year, and a two-digit year is already widened to four
// digits.
TEST_F(ExpiryTest, ComponentsAreDayOneOfTheExpiryMonth) {
    ExpiryClock::setFixed(localDate(2026, 8, 10));
    EXPECT_EQ(Expiry("05", "27").components(), (Expiry::Components{1, 5, 2027}));
    EXPECT_EQ(Expiry("12", "2031").components(), (Expiry::Components{1, 12, 2031}));
}

// The seconds are 0, so the date is 23:59:00, a minute before isExpired turns true. Months outside
// 1 to 12 are carried into the neighbouring year and not refused: 13/2027 gives January 2028, and
// 00/2027 gives December 2026.
TEST_F(ExpiryTest, ExpiryDateIsTheLastMinuteOfTheMonth) {
    ExpiryClock::setFixed(localDate(2026, 8, 10));
    const struct {
        const char* what;
        const char* month;
        const char* year;
        LocalFields expected;
    } rows[] = {
        {"leap February", "02", "2028", {2028, 2, 29, 23, 59, 0}},
        {"common February", "02", "2027", {2027, 2, 28, 23, 59, 0}},
        {"century without leap day", "02", "2100", {2100, 2, 28, 23, 59, 0}},
        {"thirty days", "04", "27", {2027, 4, 30, 23, 59, 0}},
        {"December", "12", "2027", {2027, 12, 31, 23, 59, 0}},
        {"month 13 rolls into January", "13", "2027", {2028, 1, 31, 23, 59, 0}},
        {"month 00 rolls into December", "00", "2027", {2026, 12, 31, 23, 59, 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const auto date = Expiry(row.month, row.year).expiryDate();
        // Stops here when there is no date, because the next line dereferences it.
        ASSERT_TRUE(date.has_value());
        EXPECT_EQ(localFields(*date), row.expected);
    }
    EXPECT_FALSE(Expiry("05", "0000").expiryDate().has_value()) << "year 0 is outside the calendar";
    // An absent year reads as 0, so it has no date either.
    EXPECT_FALSE(Expiry("05", std::nullopt).expiryDate().has_value());
}

// No clock is set, since the year has four digits and the date to compare with is passed in. The
// extremes check that the comparison holds far from the present, on both sides of the expiry.
TEST_F(ExpiryTest, ValidityAtFarDates) {
    const Expiry expiry("05", "2027");
    EXPECT_TRUE(expiry.isValidWithDate(localDate(1, 1, 1)));
    EXPECT_FALSE(expiry.isValidWithDate(localDate(9999, 12, 31)));
    // Beyond the calendar of the time zone, the date still has a year.
    const auto farFuture = ExpiryClock::Date{std::chrono::sys_days{std::chrono::year{20000} / 1 / 1}};
    EXPECT_FALSE(expiry.isValidWithDate(farFuture));
}

}  // namespace
}  // namespace obrix
