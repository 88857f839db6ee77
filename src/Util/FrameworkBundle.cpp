#include "Util/FrameworkBundle.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Util/Settings.h"

namespace obrix {

namespace {

std::vector<std::string> candidates() {
    std::vector<std::string> folders;
    // A relocated install may name its resources folder.
    if (const char* moved = std::getenv("OBRIX_FRAMEWORK_RESOURCES"); moved && *moved) folders.emplace_back(moved);
    folders.emplace_back(OBRIX_SOURCE_RESOURCES);
    folders.emplace_back(OBRIX_INSTALLED_RESOURCES);
    return folders;
}

}  // namespace

std::shared_ptr<platform::Bundle> frameworkClassBundle() {
    for (const auto& folder : candidates()) {
        std::error_code error;
        if (std::filesystem::is_regular_file(std::filesystem::path(folder) / "Info.plist", error))
            return std::make_shared<platform::Bundle>(folder);
    }
    return nullptr;
}

std::shared_ptr<platform::Bundle> frameworkBundleByIdentifier() {
    return platform::Bundle::bundleWithIdentifier(Settings::shared().frameworkBundleIdentifier, candidates());
}

std::shared_ptr<platform::Bundle> mainBundle() { return platform::Bundle::mainBundle(Settings::shared().mainBundlePath); }

}  // namespace obrix
