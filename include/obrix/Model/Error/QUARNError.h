#pragma once

#include <optional>
#include <string>

namespace obrix {

// The one error object of the framework: a response code and an action code, stored as given.
class QUARNError {
public:
    QUARNError() = default;
    QUARNError(std::optional<std::string> responseCode, std::optional<std::string> actionCode)
        : responseCode_(std::move(responseCode)), actionCode_(std::move(actionCode)) {}

    const std::optional<std::string>& responseCode() const { return responseCode_; }
    void setResponseCode(std::optional<std::string> value) { responseCode_ = std::move(value); }
    const std::optional<std::string>& actionCode() const { return actionCode_; }
    void setActionCode(std::optional<std::string> value) { actionCode_ = std::move(value); }

private:
    std::optional<std::string> responseCode_;
    std::optional<std::string> actionCode_;
};

}  // namespace obrix
