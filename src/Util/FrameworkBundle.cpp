#include "Util/FrameworkBundle.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <obrix/Platform/UI/Application.h>
#include <obrix/Util/Settings.h>
#include <obrix/Util/SystemLog.h>

#include "Platform/UI/ApplicationSettings.h"

namespace obrix {

namespace {

namespace fs = std::filesystem;

// The application object reads the main bundle setting first too, and says through the system log what goes
// wrong with it: installed when the library loads, before a host can reach the application object.
[[maybe_unused]] const bool applicationSettingsInstalled = [] {
    platform::setMainBundleFolderSetting([] { return Settings::shared().mainBundlePath; });
    platform::setApplicationSystemLog([](const std::string& line) { SystemLog::write(line); });
    return true;
}();

fs::path resolvedPath(const fs::path& path) {
    std::error_code error;
    auto resolved = fs::weakly_canonical(path, error);
    return error ? path : resolved;
}

// The file this code was loaded from: the shared library itself, or the program a static copy is linked into.
fs::path loadedFrom() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&frameworkClassBundle), &info) && info.dli_fname && *info.dli_fname)
        return resolvedPath(info.dli_fname);
    return {};
}

bool isMainProgram(const fs::path& file) {
    std::error_code error;
    return fs::equivalent(file, "/proc/self/exe", error);
}

bool inside(const fs::path& file, const fs::path& folder) {
    const auto relative = file.lexically_relative(folder);
    return !relative.empty() && *relative.begin() != "..";
}

// Where the resources may be, first match wins. A shared library knows where it was installed and looks
// only beside itself, so a copy moved with its share folder keeps working and a copy without one never
// reads the source tree. A static copy has no location of its own: it looks beside the program, then at
// the configured install folder. Only a copy built and run inside this build tree uses the source tree.
std::vector<std::string> candidates() {
    std::vector<std::string> folders;
    if (const char* moved = std::getenv("OBRIX_FRAMEWORK_RESOURCES"); moved && *moved) folders.emplace_back(moved);
    const auto module = loadedFrom();
    if (!module.empty()) {
        folders.push_back(resolvedPath(module.parent_path() / OBRIX_RESOURCES_FROM_LIBDIR).string());
        if (isMainProgram(module)) folders.emplace_back(OBRIX_INSTALLED_RESOURCES);
        if (inside(module, resolvedPath(OBRIX_BUILD_TREE))) folders.emplace_back(OBRIX_SOURCE_RESOURCES);
    }
    return folders;
}

void reportMissing(const std::vector<std::string>& folders) {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
    std::string looked;
    for (const auto& folder : folders) looked += (looked.empty() ? "" : ", ") + folder;
    SystemLog::write("[OBRIX SDK] framework resources not found (looked in: " + (looked.empty() ? "nowhere" : looked) +
                     "); set OBRIX_FRAMEWORK_RESOURCES to the installed share/obrix/resources folder");
}

}  // namespace

std::shared_ptr<platform::Bundle> frameworkClassBundle() {
    const auto folders = candidates();
    for (const auto& folder : folders) {
        std::error_code error;
        if (fs::is_regular_file(fs::path(folder) / "Info.plist", error)) return std::make_shared<platform::Bundle>(folder);
    }
    reportMissing(folders);
    return nullptr;
}

std::shared_ptr<platform::Bundle> frameworkBundleByIdentifier() {
    const auto folders = candidates();
    auto bundle = platform::Bundle::bundleWithIdentifier(Settings::shared().frameworkBundleIdentifier, folders);
    if (!bundle) {
        // A folder with resources but another identifier is a setting's choice, not a missing install.
        bool any = false;
        for (const auto& folder : folders) {
            std::error_code error;
            any = any || fs::is_regular_file(fs::path(folder) / "Info.plist", error);
        }
        if (!any) reportMissing(folders);
    }
    return bundle;
}

std::shared_ptr<platform::Bundle> mainBundle() { return platform::Application::sharedApplication()->mainBundle(); }

}  // namespace obrix
