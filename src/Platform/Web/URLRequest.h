#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "Platform/Foundation/URL.h"

namespace obrix::platform {

// A request a web view loads: a URL, a method, header fields and an optional body. Mutable.
class URLRequest {
public:
    explicit URLRequest(std::shared_ptr<URL> url) : url_(std::move(url)) {}

    const std::shared_ptr<URL>& url() const { return url_; }
    void setURL(std::shared_ptr<URL> url) { url_ = std::move(url); }
    const std::string& HTTPMethod() const { return method_; }
    void setHTTPMethod(std::string method) { method_ = std::move(method); }
    // Header names as given; a second value for the same name replaces the first.
    const std::map<std::string, std::string>& allHTTPHeaderFields() const { return headers_; }
    std::optional<std::string> valueForHTTPHeaderField(const std::string& name) const;
    void setValueForHTTPHeaderField(const std::optional<std::string>& value, const std::string& name);
    const std::optional<std::string>& HTTPBody() const { return body_; }
    void setHTTPBody(std::optional<std::string> body) { body_ = std::move(body); }

    // "<URLRequest: 0x…> { URL: scheme://host/path }": the query is left out, as it may carry a payment's data.
    std::string debugDescription() const;

private:
    std::shared_ptr<URL> url_;
    std::string method_ = "GET";
    std::map<std::string, std::string> headers_;
    std::optional<std::string> body_;
};

// The URL as it may go into a log line: without its query and fragment.
std::string loggableURL(const URL* url);
std::string loggableURL(const std::string& text);

}  // namespace obrix::platform
