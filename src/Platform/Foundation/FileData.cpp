/*
 * Tests for and reads files that live either on disk or in GLib's registered resources. Both
 * functions first ask resourcePath which kind a path names, then use the GLib lookup or the file
 * system. Failures come back as false or nullopt.
 */
#include "Platform/Foundation/FileData.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>

#include <gio/gio.h>

namespace obrix::platform {

namespace {

constexpr std::string_view kResourceScheme = "resource://";

// The resource's path inside the registered resources ("/com/…"); nothing for a file on disk.
std::optional<std::string> resourcePath(const std::string& path) {
    if (path.rfind(kResourceScheme, 0) != 0) return std::nullopt;
    return path.substr(kResourceScheme.size());
}

}  // namespace

bool isReadableFile(const std::string& path) {
    if (auto inside = resourcePath(path)) {
        gsize size = 0;
        guint32 flags = 0;
        return g_resources_get_info(inside->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, &size, &flags, nullptr) != FALSE;
    }
    // The error_code form returns false where the plain one would throw, for example on a folder
    // that may not be searched.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

std::optional<std::string> fileContents(const std::string& path) {
    if (auto inside = resourcePath(path)) {
        std::unique_ptr<GBytes, void (*)(GBytes*)> bytes(
            g_resources_lookup_data(inside->c_str(), G_RESOURCE_LOOKUP_FLAGS_NONE, nullptr), g_bytes_unref);
        if (!bytes) return std::nullopt;
        gsize size = 0;
        const auto* data = static_cast<const char*>(g_bytes_get_data(bytes.get(), &size));
        // GLib may return a null pointer for empty data, which std::string must not be given; an
        // empty resource yields an empty string, not nullopt.
        return std::string(data ? data : "", size);
    }
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) return std::nullopt;
    return data;
}

}  // namespace obrix::platform
