/*
 * Measures and cuts UTF-8 text by UTF-16 units, and reads digits and integers from it. ASCII text
 * takes a short path, where byte and unit counts agree; other text is walked from lead byte to
 * lead byte. That walk relies on valid UTF-8, so the length and range functions check validity
 * first and otherwise work from a repaired copy. Both range functions find their byte positions
 * through utf8Offset, which makes no such check itself.
 */
#include "Platform/Foundation/Text.h"

#include <cstring>
#include <limits>

#include <glib.h>

namespace obrix::platform {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

bool isValidUtf8(std::string_view text) { return g_utf8_validate_len(text.data(), text.size(), nullptr); }

// UTF-16 units of a code point's lead byte in valid UTF-8.
std::int64_t unitsOf(unsigned char lead) { return lead >= 0xF0 ? 2 : 1; }
// Holds for lead bytes only: a continuation byte such as 0xA9 would be taken here for the start of
// a two-byte sequence.
std::size_t bytesOf(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
}

}  // namespace

bool isAsciiText(std::string_view text) {
    // Eight bytes at a time: typed texts are short, and this runs on every measure.
    const char* p = text.data();
    std::size_t n = text.size();
    // Gathers the bits of all bytes, so one test of the top bits at the end suffices; memcpy lets
    // the text start at an unaligned address.
    std::uint64_t high = 0;
    for (; n >= 8; p += 8, n -= 8) {
        std::uint64_t word;
        std::memcpy(&word, p, 8);
        high |= word;
    }
    for (; n > 0; ++p, --n) high |= static_cast<unsigned char>(*p);
    return (high & 0x8080808080808080ULL) == 0;
}

std::int64_t utf16Length(std::string_view text) {
    if (isAsciiText(text)) return static_cast<std::int64_t>(text.size());
    if (!isValidUtf8(text)) return static_cast<std::int64_t>(toUtf16(text).size());
    std::int64_t units = 0;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        units += unitsOf(lead);
        i += bytesOf(lead);
    }
    return units;
}

std::int32_t utf16Length32(std::string_view text) {
    const auto length = utf16Length(text);
    return length > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                              : static_cast<std::int32_t>(length);
}

std::string validUtf8(std::string_view text) {
    if (isAsciiText(text) || isValidUtf8(text)) return std::string(text);
    gchar* repaired = g_utf8_make_valid(text.data(), static_cast<gssize>(text.size()));
    std::string result(repaired);
    g_free(repaired);
    return result;
}

std::u16string toUtf16(std::string_view text) {
    if (isAsciiText(text)) return std::u16string(text.begin(), text.end());
    const std::string valid = validUtf8(text);
    glong written = 0;
    gunichar2* units = g_utf8_to_utf16(valid.data(), static_cast<glong>(valid.size()), nullptr, &written, nullptr);
    std::u16string result;
    if (units) result.assign(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(written));
    g_free(units);
    return result;
}

// Walks whole characters until the offset is reached or passed. In "é😀" offset 1 gives byte 2 and
// offset 3 gives byte 6, but offset 2 steps from 1 unit to 3 and so gives nothing. The end of the
// text is a valid offset.
std::optional<std::size_t> utf8Offset(std::string_view text, std::int64_t utf16Offset) {
    if (utf16Offset < 0) return std::nullopt;
    if (isAsciiText(text)) {
        if (utf16Offset > static_cast<std::int64_t>(text.size())) return std::nullopt;
        return static_cast<std::size_t>(utf16Offset);
    }
    std::int64_t units = 0;
    std::size_t i = 0;
    while (units < utf16Offset && i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        units += unitsOf(lead);
        i += bytesOf(lead);
    }
    if (units != utf16Offset || i > text.size()) return std::nullopt;
    return i;
}

std::optional<std::string> substringWithRange(std::string_view text, Range range) {
    // The repaired copy is valid, so this calls itself once at most, and the range then counts
    // units of that copy.
    if (!isAsciiText(text) && !isValidUtf8(text)) return substringWithRange(validUtf8(text), range);
    if (range.length < 0) return std::nullopt;
    const auto from = utf8Offset(text, range.location);
    if (!from) return std::nullopt;
    // Measuring the length from the start found above avoids adding location and length, which
    // could overflow, and also rejects an end inside a surrogate pair.
    const auto to = utf8Offset(text.substr(*from), range.length);
    if (!to) return std::nullopt;
    return std::string(text.substr(*from, *to));
}

std::optional<std::string> stringByReplacingCharactersInRange(std::string_view text, Range range,
                                                              std::string_view replacement) {
    if (!isAsciiText(text) && !isValidUtf8(text))
        return stringByReplacingCharactersInRange(validUtf8(text), range, replacement);
    if (range.length < 0) return std::nullopt;
    const auto from = utf8Offset(text, range.location);
    if (!from) return std::nullopt;
    const auto length = utf8Offset(text.substr(*from), range.length);
    if (!length) return std::nullopt;
    std::string result;
    result.reserve(text.size() - *length + replacement.size());
    result.append(text.substr(0, *from));
    result.append(replacement);
    result.append(text.substr(*from + *length));
    return result;
}

std::int64_t integerValue(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && isSpace(text[i])) ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Accumulate as a negative number so that the minimum is reachable, then saturate.
    constexpr std::int64_t low = std::numeric_limits<std::int64_t>::min();
    std::int64_t value = 0;
    bool saturated = false;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        const int digit = text[i] - '0';
        // Tests before multiplying, as signed overflow is undefined. With value at
        // -922337203685477580, a digit 8 passes and reaches the minimum exactly, while a 9 has the
        // bound -922337203685477579 and saturates.
        if (value < (low + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return saturated ? low : value;
    // The minimum has no positive counterpart, so 9223372036854775808 without a minus sign must
    // end here and not at the negation below.
    if (saturated || value == low) return std::numeric_limits<std::int64_t>::max();
    return -value;
}

bool isDecimalDigitText(std::string_view text) {
    if (isAsciiText(text)) return isAsciiDigitText(text);
    const std::string valid = validUtf8(text);
    // Stopping at the zero byte covers the whole text, since the repair has replaced any NUL
    // inside it. U+FFFD is not a digit, so repaired text gives false.
    for (const gchar* p = valid.c_str(); *p; p = g_utf8_next_char(p))
        if (!g_unichar_isdigit(g_utf8_get_char(p))) return false;
    return true;
}

bool isAsciiDigitText(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

}  // namespace obrix::platform
