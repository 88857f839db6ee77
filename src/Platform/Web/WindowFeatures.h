#pragma once

#include <optional>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

// What a page asked of a new window.
class WindowFeatures : public Object {
public:
    std::optional<double> width, height;
};

}  // namespace obrix::platform
