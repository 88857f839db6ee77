#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <string>

#include <obrix/Model/Error/QUARNError.h>

namespace obrix {

// Code tables, used by position throughout the framework and readable by the merchant app.
extern const std::array<std::string, 7> stageCode;
extern const std::array<std::string, 4> actionCode;
extern const std::array<std::string, 30> errorCode;

// The error (stage, action, error) by positions in the three tables.
std::shared_ptr<QUARNError> tableError(std::size_t stage, std::size_t action, std::size_t error);

}  // namespace obrix
