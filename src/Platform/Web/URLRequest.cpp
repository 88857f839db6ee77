/*
 * Header field access for a request, and the shortened URL texts that its debug description and
 * other log lines use.
 */
#include "Platform/Web/URLRequest.h"

#include <cstdio>

namespace obrix::platform {

std::optional<std::string> URLRequest::valueForHTTPHeaderField(const std::string& name) const {
    auto it = headers_.find(name);
    if (it == headers_.end()) return std::nullopt;
    return it->second;
}

// No value removes the field, while an empty string keeps it with an empty value. Names are
// compared exactly, so "Accept" and "accept" are two fields.
void URLRequest::setValueForHTTPHeaderField(const std::optional<std::string>& value, const std::string& name) {
    if (value) headers_[name] = *value;
    else headers_.erase(name);
}

std::string URLRequest::debugDescription() const {
    char identity[32];
    std::snprintf(identity, sizeof identity, "%p", static_cast<const void*>(this));
    return std::string("<URLRequest: ") + identity + "> { URL: " + loggableURL(url_.get()) + " }";
}

std::string loggableURL(const std::string& text) {
    // Cuts at whichever mark comes first: "/pay?id=7#top" becomes "/pay".
    auto cut = text.find_first_of("?#");
    return cut == std::string::npos ? text : text.substr(0, cut);
}

std::string loggableURL(const URL* url) { return url ? loggableURL(url->absoluteString()) : std::string("(null)"); }

}  // namespace obrix::platform
