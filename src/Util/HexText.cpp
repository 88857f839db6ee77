/*
 * Turns bytes into upper-case hexadecimal text and reads such text back, accepting letters of
 * either case.
 */
#include <obrix/Util/HexText.h>

#include <cstring>

namespace obrix {

namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

std::string hexString(const Bytes& bytes) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        text.push_back(digits[byte >> 4]);
        text.push_back(digits[byte & 0x0f]);
    }
    return text;
}

// Length is taken up to the first NUL, so text after an embedded one is ignored. Empty text gives
// empty bytes; an odd length or a character that is no hex digit gives nothing at all.
std::optional<Bytes> dataFromHexString(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    const char* chars = text->c_str();
    const std::size_t length = std::strlen(chars);
    if (length % 2 != 0) return std::nullopt;
    Bytes bytes;
    bytes.reserve(length / 2);
    for (std::size_t i = 0; i < length; i += 2) {
        const int high = hexValue(chars[i]);
        const int low = hexValue(chars[i + 1]);
        if (high < 0 || low < 0) return std::nullopt;
        // "4f" gives high 4 and low 15, so 4 << 4 | 15 is 79.
        bytes.push_back(static_cast<std::uint8_t>(high << 4 | low));
    }
    return bytes;
}

}  // namespace obrix
