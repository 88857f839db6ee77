#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace obrix {

// Adds the present members in order. An absent value leaves out only its own key, never a null;
// empty texts are values.
inline void appendPresent(nlohmann::ordered_json& object,
                          std::initializer_list<std::pair<const char*, const std::optional<std::string>*>> members) {
    for (const auto& [key, value] : members)
        if (*value) object[key] = **value;
}

}  // namespace obrix
