#pragma once

#include <memory>
#include <optional>
#include <string>

namespace obrix::platform {

// An absolute URL. Made only from text that parses as one (a scheme, then the rest by RFC 3986).
class URL {
public:
    // Nothing when the text is not an absolute URL.
    static std::shared_ptr<URL> URLWithString(const std::string& text);

    // The text as given.
    const std::string& absoluteString() const { return text_; }
    // Lower-cased, as schemes compare without case.
    const std::string& scheme() const { return scheme_; }
    const std::optional<std::string>& host() const { return host_; }
    const std::string& path() const { return path_; }
    // The query without its "?", still percent-encoded; absent when the URL has none.
    const std::optional<std::string>& query() const { return query_; }

private:
    URL() = default;
    std::string text_;
    std::string scheme_;
    std::optional<std::string> host_;
    std::string path_;
    std::optional<std::string> query_;
};

}  // namespace obrix::platform
