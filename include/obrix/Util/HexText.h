#pragma once

#include <optional>
#include <string>

#include <obrix/Util/Bytes.h>

namespace obrix {

// Two uppercase hexadecimal digits for each byte, first byte first; no separators, no prefix.
std::string hexString(const Bytes& bytes);

// The bytes that a hexadecimal text spells (digits in either case, two for each byte, the high half first).
// The text counts up to its first NUL. Absent for an absent text, an odd count or any other character;
// the empty text gives no bytes.
std::optional<Bytes> dataFromHexString(const std::optional<std::string>& text);

}  // namespace obrix
