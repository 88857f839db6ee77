#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "Platform/Foundation/Range.h"

namespace obrix::platform {

// Text measures as the phone platform counts them. Texts are kept as UTF-8; lengths, offsets and
// ranges count UTF-16 code units, so a typed "é" is one unit and an emoji two. Bytes that are not
// valid UTF-8 count one unit each.

// True when every byte is ASCII (the usual case: typed digits), which makes bytes and units equal.
bool isAsciiText(std::string_view text);

std::int64_t utf16Length(std::string_view text);
// The length as a 32-bit count, saturated.
std::int32_t utf16Length32(std::string_view text);

// The text's UTF-16 code units; invalid UTF-8 becomes one U+FFFD per bad byte.
std::u16string toUtf16(std::string_view text);

// The text with each invalid UTF-8 byte replaced by U+FFFD (valid text comes back unchanged).
std::string validUtf8(std::string_view text);

// The byte offset in valid UTF-8 text of a UTF-16 offset; nothing when the offset lies outside the
// text or in the middle of a surrogate pair.
std::optional<std::size_t> utf8Offset(std::string_view text, std::int64_t utf16Offset);

// The units of the range, or nothing when the range lies outside valid UTF-8 text or splits a pair.
std::optional<std::string> substringWithRange(std::string_view text, Range range);

// The text with the range replaced, or nothing when the range lies outside the text or splits a pair.
std::optional<std::string> stringByReplacingCharactersInRange(std::string_view text, Range range,
                                                              std::string_view replacement);

// The platform's reading of a decimal integer at the start of a text: leading white space, an optional
// sign, the ASCII digits up to the first other character; 0 when there are none; saturated at the limits.
std::int64_t integerValue(std::string_view text);

// True when every character is a decimal digit of some script (Unicode category Nd); the empty text
// counts as digits.
bool isDecimalDigitText(std::string_view text);

// True when every byte is one of "0123456789"; the empty text counts as digits.
bool isAsciiDigitText(std::string_view text);

}  // namespace obrix::platform
