#pragma once

#include <array>
#include <string>

namespace obrix {

// Code tables, used by position throughout the framework and readable by the merchant app.
extern const std::array<std::string, 7> stageCode;
extern const std::array<std::string, 4> actionCode;
extern const std::array<std::string, 30> errorCode;

}  // namespace obrix
