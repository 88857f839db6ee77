#pragma once

#include <functional>
#include <optional>
#include <string>

namespace obrix {

// The text of the page script "JSCallback" (type "js") of the framework's bundle, read as UTF-8; nothing when
// it cannot be found or read. foundAt, when given, hears the resource's path (nothing when not found) before
// it is read.
std::optional<std::string> readPageScript(
    const std::function<void(const std::optional<std::string>& path)>& foundAt = nullptr);

}  // namespace obrix
