/*
 * Measures and reads card text whose lengths count UTF-16 units although the strings are UTF-8.
 * Each measure that depends on units first checks for plain ASCII, where bytes and units agree,
 * and converts through GLib only otherwise. The integer reader works on the bytes directly, since
 * white space, signs and digits are all ASCII.
 */
#include "CardEntry/Model/CardText.h"

#include <limits>

#include <glib.h>

namespace obrix::cardtext {

namespace {

// Converts with GLib; invalid UTF-8 is first repaired so that each bad byte becomes one U+FFFD.
std::u16string convert(std::string_view text) {
    gchar* repaired = nullptr;
    const gchar* source = text.data();
    glong size = static_cast<glong>(text.size());
    if (!g_utf8_validate_len(text.data(), text.size(), nullptr)) {
        repaired = g_utf8_make_valid(text.data(), size);
        source = repaired;
        // The repaired copy can differ in length from the input and is null-terminated, so GLib
        // finds its end itself.
        size = -1;
    }
    glong written = 0;
    gunichar2* units = g_utf8_to_utf16(source, size, nullptr, &written, nullptr);
    std::u16string result;
    // A failed conversion leaves the result empty.
    if (units) result.assign(reinterpret_cast<const char16_t*>(units), static_cast<std::size_t>(written));
    g_free(units);
    g_free(repaired);
    return result;
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

template <typename Unit>
bool luhn(const Unit* units, std::size_t count) {
    // For "18" the 8 counts as is and the 1 doubles to 2, giving 10, which passes. A unit that is
    // not a digit adds nothing but still takes a place, so it shifts which digits are doubled.
    unsigned sum = 0;
    bool doubled = false;
    for (std::size_t i = count; i-- > 0;) {
        const auto unit = units[i];
        unsigned value = (unit >= '0' && unit <= '9') ? static_cast<unsigned>(unit - '0') : 0;
        if (doubled) {
            value *= 2;
            // Subtracting 9 equals adding the two digits of the product: 7 doubles to 14 and
            // counts 5.
            if (value > 9) value -= 9;
        }
        sum += value;
        doubled = !doubled;
    }
    return sum % 10 == 0;
}

}  // namespace

bool isAscii(std::string_view text) {
    for (unsigned char c : text)
        if (c >= 0x80) return false;
    return true;
}

std::int64_t utf16Length(std::string_view text) {
    if (isAscii(text)) return static_cast<std::int64_t>(text.size());
    return static_cast<std::int64_t>(convert(text).size());
}

std::int32_t utf16Length32(std::string_view text) {
    const auto length = utf16Length(text);
    // Clamped because narrowing a larger length could yield a small or negative count.
    return length > std::numeric_limits<std::int32_t>::max() ? std::numeric_limits<std::int32_t>::max()
                                                              : static_cast<std::int32_t>(length);
}

std::u16string toUtf16(std::string_view text) {
    if (isAscii(text)) return std::u16string(text.begin(), text.end());
    return convert(text);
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
        // -922337203685477580, a digit 8 still fits and gives exactly the minimum, while a 9
        // saturates.
        if (value < (low + digit) / 10) {
            saturated = true;
            break;
        }
        value = value * 10 - digit;
    }
    if (negative) return saturated ? low : value;
    // The minimum has no positive counterpart, so negating it would overflow.
    if (saturated || value == low) return std::numeric_limits<std::int64_t>::max();
    return -value;
}

bool passesLuhn(std::string_view text) {
    if (isAscii(text)) return luhn(text.data(), text.size());
    const auto units = convert(text);
    return luhn(units.data(), units.size());
}

}  // namespace obrix::cardtext
