#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace obrix::cardtext {

// Text measures of the card kit. Lengths and positions count UTF-16 code units, as the phone
// platform's texts do, so a typed "é" is one character and an emoji two. Bytes that are not valid
// UTF-8 count one unit each.

// True when every byte is ASCII (the usual case: typed card digits), which makes bytes and units equal.
bool isAscii(std::string_view text);

std::int64_t utf16Length(std::string_view text);

// The length as a 32-bit count, saturated.
std::int32_t utf16Length32(std::string_view text);

// The text's UTF-16 code units.
std::u16string toUtf16(std::string_view text);

// The platform's reading of a decimal integer at the start of a text: leading white space, an optional
// sign, the digits up to the first other character; 0 when there are none; saturated at the limits.
std::int64_t integerValue(std::string_view text);

// Luhn sum test over the text's UTF-16 units, last unit first; a unit that is not an ASCII digit counts 0.
// The empty text passes (its sum is 0); callers decide what an empty number means.
bool passesLuhn(std::string_view text);

}  // namespace obrix::cardtext
