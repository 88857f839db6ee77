#pragma once

#include <functional>
#include <optional>
#include <string>

namespace obrix::platform {

// What the layer above tells the application object, installed once when the library loads: the folder its
// settings name as the merchant app's bundle (read first wherever the main bundle is read), and where a line
// for the system log goes. Without them the application object uses the program's folder and stays silent.
void setMainBundleFolderSetting(std::function<std::optional<std::string>()> setting);
void setApplicationSystemLog(std::function<void(const std::string& line)> write);

// Whether the text can name an application on the session bus: at least two elements separated by ".",
// each of ASCII letters, digits, "_" and "-" and not starting with a digit, 255 characters at most.
bool isValidApplicationIdentifier(const std::string& identifier);

}  // namespace obrix::platform
