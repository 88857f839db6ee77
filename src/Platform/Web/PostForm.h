#pragma once

#include <optional>
#include <string>

#include "Platform/Web/URLRequest.h"

namespace obrix::platform::web {

// The engine loads requests by GET only, so a POST goes as a page of our own holding a form that posts the
// request at once: the action keeps the query byte for byte, and the fields are the body's. Nothing when
// the body is not one a form could send (not form-URL-encoded, or not decodable as such).
std::optional<std::string> selfSubmittingPage(const URLRequest& request);

}  // namespace obrix::platform::web
