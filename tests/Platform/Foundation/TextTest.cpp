/*
 * Checks text functions that take UTF-8 strings but measure positions in UTF-16 units, along with
 * the reading of integers and the tests for digits. Each test runs a table of rows, with a trace
 * that names the failing one. The emoji matters most to the range rows: it has an offset between
 * its two units at which no cut may be made.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>

#include "Platform/Foundation/Text.h"

namespace obrix::platform {
namespace {

// "é" is one unit, the emoji two (a surrogate pair).
const std::string kAccent = "\xC3\xA9";
// Four bytes but two units, so after it byte offsets run two ahead of unit offsets.
const std::string kEmoji = "\xF0\x9F\x98\x80";

TEST(TextTest, LengthsCountUtf16Units) {
    // The last row's literal is split so that the 2 does not become part of the hex escape. Its
    // three units are the two digits and one for the bad byte.
    const struct {
        const char* what;
        std::string text;
        std::int64_t units;
    } rows[] = {
        {"empty", "", 0},
        {"ASCII digits", "4111", 4},
        {"an accented letter is one unit", "a" + kAccent, 2},
        {"an emoji is two units", kEmoji, 2},
        {"Arabic-Indic digits, one unit each", "\xD9\xA1\xD9\xA2", 2},
        {"a bad byte counts one", "1\xFF" "2", 3},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(utf16Length(row.text), row.units);
        // The converted text must have the length that utf16Length reports, for the bad byte as
        // well.
        EXPECT_EQ(static_cast<std::int64_t>(toUtf16(row.text).size()), row.units);
    }
}

TEST(TextTest, OffsetsAndRangesNeverSplitAPair) {
    // Unit offsets are 0 for the first digit, 1 and 2 for the pair, 3 for the last digit and 4 for
    // the end. The matching bytes are 0, 1, 5 and 6.
    const std::string text = "1" + kEmoji + "2";  // units: 1, pair, 2
    const struct {
        const char* what;
        Range range;
        // Empty where the range is refused: {3, 2} would end at unit 5, one past the end.
        std::optional<std::string> replaced;  // the range replaced by "x"
    } rows[] = {
        {"insert at the start", {0, 0}, "x" + text},
        {"insert at the end", {4, 0}, text + "x"},
        {"replace the pair", {1, 2}, "1x2"},
        {"a range ending inside the pair", {1, 1}, std::nullopt},
        {"a range starting inside the pair", {2, 1}, std::nullopt},
        {"a range past the end", {3, 2}, std::nullopt},
        {"a start past the end", {5, 0}, std::nullopt},
        {"a negative start", {-1, 1}, std::nullopt},
        {"a negative length", {1, -1}, std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(stringByReplacingCharactersInRange(text, row.range, "x"), row.replaced);
        // Taking a substring accepts and refuses the same ranges as replacing does.
        EXPECT_EQ(substringWithRange(text, row.range).has_value(), row.replaced.has_value());
    }
    // Unit 3 comes after a digit of one byte and an emoji of four, hence byte 5. Unit 2 lies
    // inside the pair and has no byte offset.
    EXPECT_EQ(utf8Offset(text, 3), std::optional<std::size_t>(5));
    EXPECT_EQ(utf8Offset(text, 2), std::nullopt);
}

TEST(TextTest, IntegerValueReadsLeadingDigits) {
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    // Leading white space is skipped, one sign is taken, and reading stops at the first character
    // that is no ASCII digit: "12 3" gives 12, and "- 1" gives 0 because the space comes before
    // any digit. Numbers too large for 64 bits end at the nearer limit.
    const struct {
        const char* text;
        std::int64_t value;
    } rows[] = {
        {"", 0},         {"12", 12},       {"05", 5},          {"  7", 7},          {"\t\n-3", -3},
        {"+4", 4},       {"1a", 1},        {"a1", 0},          {"-", 0},            {"- 1", 0},
        {"12 3", 12},    {"\xD9\xA5", 0},  {"\xEF\xBC\x95", 0},  // Arabic-Indic and full-width five
        {"99999999999999999999", kMax},    {"-99999999999999999999", kMin},
        {"9223372036854775807", kMax},     {"-9223372036854775808", kMin},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(integerValue(row.text), row.value);
    }
}

TEST(TextTest, DigitSets) {
    // Empty text passes both checks, as it has no character outside the set. ASCII digits are
    // decimal digits too, so no row is ASCII without being decimal.
    const struct {
        const char* what;
        std::string text;
        bool decimal;
        bool ascii;
    } rows[] = {
        {"empty", "", true, true},
        {"ASCII digits", "0123456789", true, true},
        {"Arabic-Indic digits", "\xD9\xA1\xD9\xA2", true, false},
        {"full-width digits", "\xEF\xBC\x91\xEF\xBC\x92", true, false},
        {"a letter", "12a", false, false},
        {"a separator", "12-3", false, false},
        {"white space", "1 2", false, false},
        {"an emoji", kEmoji, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(isDecimalDigitText(row.text), row.decimal);
        EXPECT_EQ(isAsciiDigitText(row.text), row.ascii);
    }
}

}  // namespace
}  // namespace obrix::platform
