#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

namespace obrix::platform {

// Reading JSON text from outside. Nesting is bounded while the text is read, so a deeply nested value is
// refused before it is built: copying, printing or comparing a value recurses once per level.
class JSONSerialization {
public:
    // Objects and arrays inside one another beyond this many levels make a text unreadable.
    static constexpr int maximumDepth = 64;

    // The value of text, or nothing when it is not JSON (invalid UTF-8 included) or nests deeper than
    // maxDepth.
    template <typename Json>
    static std::optional<Json> JSONObjectWithData(std::string_view text, int maxDepth = maximumDepth) {
        struct TooDeep {};
        try {
            Json value = Json::parse(
                text.begin(), text.end(),
                [maxDepth](int depth, typename Json::parse_event_t event, Json&) {
                    // depth counts the containers around the one that starts.
                    if ((event == Json::parse_event_t::object_start || event == Json::parse_event_t::array_start) &&
                        depth >= maxDepth)
                        throw TooDeep();
                    return true;
                },
                /*allow_exceptions=*/false);
            if (value.is_discarded()) return std::nullopt;
            return value;
        } catch (const TooDeep&) {
            return std::nullopt;
        }
    }
};

}  // namespace obrix::platform
