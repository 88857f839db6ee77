#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <utility>

#include <nlohmann/json.hpp>

namespace obrix {

// Adds the members in order; the first absent value ends the object, so neither its key nor any
// later key is written. Empty texts are values.
inline void appendUntilAbsent(nlohmann::ordered_json& object,
                              std::initializer_list<std::pair<const char*, const std::optional<std::string>*>> members) {
    for (const auto& [key, value] : members) {
        if (!*value) return;
        object[key] = **value;
    }
}

}  // namespace obrix
