#pragma once

#include <memory>
#include <optional>
#include <string>

namespace obrix {

namespace platform {
class Image;
}

// The process-wide wallet settings, shared by every entry object: absent until the first entry object is
// made. Main thread only.
class WalletSettings {
public:
    static WalletSettings& shared();

    static const std::string& defaultTitle();
    static const std::string& defaultScheme();
    static std::string defaultBundleId();  // a setting

    // The bundle identifier, scheme and title back to their defaults; the logo stays.
    void reset();
    // The stored value, or the default when the stored one is empty; absent stays absent.
    std::optional<std::string> titleOrDefault() const;
    std::optional<std::string> bundleIdOrDefault() const;
    std::optional<std::string> schemeOrDefault() const;

    std::optional<std::string> title;
    std::optional<std::string> bundleId;
    std::optional<std::string> scheme;
    std::shared_ptr<platform::Image> logo;
};

}  // namespace obrix
