#pragma once

#include <optional>
#include <string>

namespace obrix::platform {

// A file is named by its path, or by "resource:///…" for one compiled into the program or a library it
// loaded (a registered GLib resource).
bool isReadableFile(const std::string& path);

// The whole file; nothing when it is missing or cannot be read.
std::optional<std::string> fileContents(const std::string& path);

}  // namespace obrix::platform
