#pragma once

#include <string>

namespace sandbox {

// Text as it may stand in HTML, inside elements and quoted attributes.
std::string escapeHtml(const std::string& text);

// Form-URL-encoding: a blank as "+", letters, digits and "-._*" as they are, every other byte as %XX.
std::string formEncode(const std::string& text);

// A whole UTF-8 page with the title and the body's markup.
std::string htmlPage(const std::string& title, const std::string& body);

}  // namespace sandbox
