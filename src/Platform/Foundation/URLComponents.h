#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace obrix::platform {

class URL;

// One item of a URL's query: its name, and its value when the item has an "=".
struct URLQueryItem {
    std::string name;
    std::optional<std::string> value;
};

// The parts of a URL, with its query split into items.
class URLComponents {
public:
    // Nothing without a URL.
    static std::shared_ptr<URLComponents> componentsWithURL(const std::shared_ptr<URL>& url);

    // The query split at "&" into items, each at its first "=" into name and value, both percent-decoded
    // once ("+" stays "+"). An item whose name or value does not decode is left out. Empty for an empty
    // query, absent when the URL has no query.
    const std::optional<std::vector<URLQueryItem>>& queryItems() const { return queryItems_; }

private:
    std::optional<std::vector<URLQueryItem>> queryItems_;
};

// The text with every "%XX" replaced by its byte; nothing when a "%" is not followed by two hexadecimal
// digits or the result is not UTF-8 (a NUL byte counts as not UTF-8).
std::optional<std::string> stringByRemovingPercentEncoding(const std::string& text);

// The text with every byte outside the ASCII letters, the digits and the given extra characters written as
// "%" and two upper-case hexadecimal digits.
std::string stringByAddingPercentEncoding(const std::string& text, const std::string& allowedExtra);

}  // namespace obrix::platform
