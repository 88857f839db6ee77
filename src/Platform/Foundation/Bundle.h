#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace obrix::platform {

// A bundle: a folder with an Info.plist and resources beside it. The folder may also be "resource:///…",
// resources compiled into the library (see FileData.h).
class Bundle {
public:
    // Reads folder/Info.plist; a folder without a readable one gives a bundle with an empty info table.
    explicit Bundle(std::string folder);

    // The merchant app's bundle: the given folder, else the folder of the running program.
    static std::shared_ptr<Bundle> mainBundle(const std::optional<std::string>& folder);

    // The first of the candidate folders whose Info.plist has this CFBundleIdentifier.
    static std::shared_ptr<Bundle> bundleWithIdentifier(const std::string& identifier,
                                                        const std::vector<std::string>& candidates);

    const std::string& bundlePath() const { return path_; }
    std::optional<std::string> bundleIdentifier() const;

    // The whole Info.plist as JSON (dictionaries, arrays, strings, numbers, booleans).
    const nlohmann::ordered_json& infoDictionary() const { return info_; }

    // A text value of the info table; absent when missing or not a text.
    std::optional<std::string> stringForInfoKey(const std::string& key) const;

    // folder/name.type (or folder/name when type is empty) when that file exists.
    std::optional<std::string> pathForResource(const std::string& name, const std::string& type) const;

    // Reads an Info.plist (XML or binary) into JSON; nothing when it cannot be read.
    static std::optional<nlohmann::ordered_json> readPropertyList(const std::string& file);

private:
    std::string path_;
    nlohmann::ordered_json info_;
};

}  // namespace obrix::platform
