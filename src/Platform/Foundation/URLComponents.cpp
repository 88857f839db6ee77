/*
 * Splits a URL's query into decoded items, and converts text to and from percent-encoding. The
 * query arrives still encoded and is cut at its separators first; each name and value is decoded
 * after that, so an escaped "&" or "=" stays part of its text.
 */
#include "Platform/Foundation/URLComponents.h"

#include <glib.h>

#include "Platform/Foundation/URL.h"

namespace obrix::platform {

std::shared_ptr<URLComponents> URLComponents::componentsWithURL(const std::shared_ptr<URL>& url) {
    if (!url) return nullptr;
    auto components = std::make_shared<URLComponents>();
    if (!url->query()) return components;
    std::vector<URLQueryItem> items;
    const std::string& query = *url->query();
    std::size_t start = 0;
    while (!query.empty()) {
        const std::size_t end = query.find('&', start);
        const std::string item = query.substr(start, end == std::string::npos ? std::string::npos : end - start);
        const std::size_t equals = item.find('=');
        // Without an "=" the whole item is the name and the value stays absent. "a=1&&b" gives a
        // with 1, an empty name without a value, and b without a value.
        auto name = stringByRemovingPercentEncoding(item.substr(0, equals));
        std::optional<std::string> value;
        bool readable = name.has_value();
        if (equals != std::string::npos) {
            value = stringByRemovingPercentEncoding(item.substr(equals + 1));
            readable = readable && value.has_value();
        }
        if (readable) items.push_back({std::move(*name), std::move(value)});
        if (end == std::string::npos) break;
        start = end + 1;
    }
    components->queryItems_ = std::move(items);
    return components;
}

std::optional<std::string> stringByRemovingPercentEncoding(const std::string& text) {
    std::string decoded;
    decoded.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            decoded += text[i];
            continue;
        }
        // Both digits must exist: "%4" at the end fails, while "%41" gives 4 * 16 + 1 = 65, the
        // letter A.
        if (i + 2 >= text.size() || !g_ascii_isxdigit(text[i + 1]) || !g_ascii_isxdigit(text[i + 2])) return std::nullopt;
        decoded += static_cast<char>(g_ascii_xdigit_value(text[i + 1]) * 16 + g_ascii_xdigit_value(text[i + 2]));
        i += 2;
    }
    // Checked once all bytes are in place, because one character may span several escapes, as
    // "%C3%A9" does for "é".
    if (!g_utf8_validate_len(decoded.data(), decoded.size(), nullptr)) return std::nullopt;
    return decoded;
}

std::string stringByAddingPercentEncoding(const std::string& text, const std::string& allowedExtra) {
    static const char hex[] = "0123456789ABCDEF";
    std::string encoded;
    encoded.reserve(text.size());
    for (unsigned char c : text) {
        // A NUL is escaped even if the extra characters contain one. For the result to decode back
        // to the same text, "%" must not be among them.
        if (g_ascii_isalnum(c) || (c != 0 && allowedExtra.find(static_cast<char>(c)) != std::string::npos)) {
            encoded += static_cast<char>(c);
        } else {
            encoded += '%';
            encoded += hex[c >> 4];
            encoded += hex[c & 0xF];
        }
    }
    return encoded;
}

}  // namespace obrix::platform
