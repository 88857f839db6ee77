#pragma once

#include <cstdint>

namespace obrix::platform {

// A stretch of a text: its first unit and its length, both in UTF-16 code units.
struct Range {
    std::int64_t location = 0;
    std::int64_t length = 0;

    std::int64_t end() const { return location + length; }
    bool operator==(const Range&) const = default;
};

}  // namespace obrix::platform
