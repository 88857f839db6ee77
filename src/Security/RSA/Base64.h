#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <obrix/Util/Bytes.h>

namespace obrix {

inline int base64Value(std::uint8_t c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Base64 with every byte outside the alphabet (and its '=' fill) skipped; nothing when what is left is not
// whole groups of four with the fill only at the end.
inline std::optional<Bytes> decodeBase64Lenient(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (char c : text)
        if (base64Value(static_cast<std::uint8_t>(c)) >= 0 || c == '=') kept.push_back(c);
    if (kept.size() % 4 != 0) return std::nullopt;
    Bytes out;
    out.reserve(kept.size() / 4 * 3);
    for (std::size_t at = 0; at < kept.size(); at += 4) {
        const bool last = at + 4 == kept.size();
        std::array<int, 4> v{};
        int fill = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = kept[at + static_cast<std::size_t>(i)];
            if (c == '=') {
                if (!last || i < 2) return std::nullopt;
                ++fill;
                v[static_cast<std::size_t>(i)] = 0;
            } else {
                if (fill) return std::nullopt;  // a digit after the fill
                v[static_cast<std::size_t>(i)] = base64Value(static_cast<std::uint8_t>(c));
            }
        }
        const std::uint32_t group = static_cast<std::uint32_t>(v[0] << 18 | v[1] << 12 | v[2] << 6 | v[3]);
        out.push_back(static_cast<std::uint8_t>(group >> 16));
        if (fill < 2) out.push_back(static_cast<std::uint8_t>(group >> 8));
        if (fill < 1) out.push_back(static_cast<std::uint8_t>(group));
    }
    return out;
}

}  // namespace obrix
