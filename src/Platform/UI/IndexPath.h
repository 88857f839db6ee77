#pragma once

#include <cstdint>
#include <string>

namespace obrix::platform {

// A row of a section of a table.
struct IndexPath {
    std::int64_t section = 0;
    std::int64_t row = 0;

    static IndexPath indexPathForRow(std::int64_t row, std::int64_t section) { return IndexPath{section, row}; }

    auto operator<=>(const IndexPath&) const = default;
    std::string description() const { return "[" + std::to_string(section) + ", " + std::to_string(row) + "]"; }
};

}  // namespace obrix::platform
