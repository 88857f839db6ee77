#include "Util/FrameworkBundle.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <obrix/Platform/UI/Application.h>
#include <obrix/Util/Settings.h>
#include <obrix/Util/SystemLog.h>

#include "Platform/Foundation/FileData.h"
#include "Platform/UI/ApplicationSettings.h"

// Made by glib-compile-resources from resources/ at build time (manual registration, internal linkage outside
// the library).
extern "C" void obrix_framework_resources_register_resource(void);

namespace obrix {

namespace {

namespace fs = std::filesystem;

// The resources compiled into this library (resources/, by glib-compile-resources), under this prefix.
constexpr const char* kCompiledResources = "resource:///com/obrix/framework/resources";

// The application object reads the main bundle setting first too, and says through the system log what goes
// wrong with it: installed when the library loads, before a host can reach the application object.
[[maybe_unused]] const bool applicationSettingsInstalled = [] {
    platform::setMainBundleFolderSetting([] { return Settings::shared().mainBundlePath; });
    platform::setApplicationSystemLog([](const std::string& line) { SystemLog::write(line); });
    return true;
}();

// A host's own folder of resources replaces the compiled ones; otherwise the library's own serve, wherever
// the library was installed or moved, static or shared.
std::vector<std::string> candidates() {
    if (const char* own = std::getenv("OBRIX_FRAMEWORK_RESOURCES"); own && *own) return {own};
    [[maybe_unused]] static const bool registered = [] {
        obrix_framework_resources_register_resource();
        return true;
    }();
    return {kCompiledResources};
}

void reportMissing(const std::vector<std::string>& folders) {
    static std::atomic<bool> reported{false};
    if (reported.exchange(true)) return;
    std::string looked;
    for (const auto& folder : folders) looked += (looked.empty() ? "" : ", ") + folder;
    SystemLog::write("[OBRIX SDK] framework resources not found (looked in: " + looked +
                     "); OBRIX_FRAMEWORK_RESOURCES names a folder without them: unset it to use the library's own");
}

}  // namespace

std::shared_ptr<platform::Bundle> frameworkClassBundle() {
    const auto folders = candidates();
    for (const auto& folder : folders) {
        if (platform::isReadableFile((fs::path(folder) / "Info.plist").string()))
            return std::make_shared<platform::Bundle>(folder);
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
            any = any || platform::isReadableFile((fs::path(folder) / "Info.plist").string());
        }
        if (!any) reportMissing(folders);
    }
    return bundle;
}

std::shared_ptr<platform::Bundle> mainBundle() { return platform::Application::sharedApplication()->mainBundle(); }

}  // namespace obrix
