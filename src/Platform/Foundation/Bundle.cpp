#include "Platform/Foundation/Bundle.h"

#include <plist/plist.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace obrix::platform {

namespace {

nlohmann::ordered_json toJson(plist_t node) {
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char* key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            if (!key) break;
            object[key] = toJson(value);
            free(key);
        }
        free(it);
        return object;
    }
    case PLIST_ARRAY: {
        nlohmann::ordered_json array = nlohmann::ordered_json::array();
        for (uint32_t i = 0; i < plist_array_get_size(node); ++i) array.push_back(toJson(plist_array_get_item(node, i)));
        return array;
    }
    case PLIST_STRING: {
        char* text = nullptr;
        plist_get_string_val(node, &text);
        std::string value = text ? text : "";
        free(text);
        return value;
    }
    case PLIST_BOOLEAN: {
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }
    case PLIST_UINT: {
        uint64_t value = 0;
        plist_get_uint_val(node, &value);
        return value;
    }
    case PLIST_REAL: {
        double value = 0;
        plist_get_real_val(node, &value);
        return value;
    }
    default:
        return nullptr;
    }
}

std::string programFolder() {
    std::error_code error;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error) return std::filesystem::current_path().string();
    return exe.parent_path().string();
}

}  // namespace

std::optional<nlohmann::ordered_json> Bundle::readPropertyList(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    plist_t root = nullptr;
    if (data.rfind("bplist00", 0) == 0)
        plist_from_bin(data.data(), static_cast<uint32_t>(data.size()), &root);
    else
        plist_from_xml(data.data(), static_cast<uint32_t>(data.size()), &root);
    if (!root) return std::nullopt;
    auto json = toJson(root);
    plist_free(root);
    return json;
}

Bundle::Bundle(std::string folder) : path_(std::move(folder)) {
    auto info = readPropertyList((std::filesystem::path(path_) / "Info.plist").string());
    info_ = info && info->is_object() ? *info : nlohmann::ordered_json::object();
}

std::shared_ptr<Bundle> Bundle::mainBundle(const std::optional<std::string>& folder) {
    return std::make_shared<Bundle>(folder ? *folder : programFolder());
}

std::shared_ptr<Bundle> Bundle::bundleWithIdentifier(const std::string& identifier,
                                                     const std::vector<std::string>& candidates) {
    for (const auto& folder : candidates) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / "Info.plist", error)) continue;
        auto bundle = std::make_shared<Bundle>(folder);
        if (bundle->bundleIdentifier() == identifier) return bundle;
    }
    return nullptr;
}

std::optional<std::string> Bundle::bundleIdentifier() const { return stringForInfoKey("CFBundleIdentifier"); }

std::optional<std::string> Bundle::stringForInfoKey(const std::string& key) const {
    auto it = info_.find(key);
    if (it == info_.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> Bundle::pathForResource(const std::string& name, const std::string& type) const {
    if (name.empty() || name.find('/') != std::string::npos || name.find("..") != std::string::npos) return std::nullopt;
    std::string file = type.empty() ? name : name + "." + type;
    auto path = std::filesystem::path(path_) / file;
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return path.string();
}

}  // namespace obrix::platform
