/*
 * Answers questions about the machine from what Linux exposes: the model from sysfs with uname as
 * fallback, the system version from the os-release files, both read anew on each call. Orientation
 * is the state kept here; a change to it is announced through the notification center on the main
 * thread.
 */
#include "Platform/UI/Device.h"

#include <sys/utsname.h>

#include <cctype>
#include <fstream>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "Platform/Foundation/NotificationCenter.h"

namespace obrix::platform {

namespace {

std::string trimmed(std::string text) {
    while (!text.empty() && std::isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && std::isspace(static_cast<unsigned char>(text[start]))) ++start;
    return text.substr(start);
}

std::string releaseValue(const std::string& key) {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        for (std::string line; std::getline(in, line);) {
            // The "=" keeps a lookup of VERSION from matching VERSION_ID=; the first match wins,
            // even if its value is empty.
            if (line.rfind(key + "=", 0) != 0) continue;
            std::string value = line.substr(key.size() + 1);
            // Strips one matching pair of quotes, so "22.04" in quotes yields 22.04; the size
            // check keeps a lone quote intact.
            if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
                value = value.substr(1, value.size() - 2);
            return value;
        }
    }
    return "";
}

}  // namespace

std::shared_ptr<Device> Device::currentDevice() {
    static const auto device = std::make_shared<Device>();
    return device;
}

void Device::setOrientation(DeviceOrientation orientation) {
    // Swapping and comparing in one step means setting the same value twice posts once.
    if (orientation_.exchange(orientation) == orientation) return;
    auto post = [device = sharedAs<Device>()] {
        NotificationCenter::defaultCenter()->postNotificationName(DeviceOrientationDidChangeNotification, device);
    };
    // Off the main thread the post is queued, so the orientation may have changed again when it
    // runs.
    if (MainQueue::isMainThread())
        post();
    else
        MainQueue::async(post);
}

std::string Device::model() const {
    std::ifstream in("/sys/class/dmi/id/product_name");
    std::string model;
    if (in) std::getline(in, model);
    model = trimmed(model);
    if (!model.empty()) return model;
    struct utsname names {};
    return uname(&names) == 0 ? names.machine : "";
}

std::string Device::systemVersion() const {
    std::string version = releaseValue("VERSION_ID");
    return version.empty() ? releaseValue("VERSION") : version;
}

}  // namespace obrix::platform
