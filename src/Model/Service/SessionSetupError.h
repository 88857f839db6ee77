#pragma once

#include <stdexcept>
#include <string>

#include <obrix/Model/Error/ErrorCode.h>

namespace obrix {

// Raised when a payment cannot be opened because its request text cannot be read. Carries the error
// code "8001"; the message never holds the request text.
class SessionSetupError : public std::runtime_error {
public:
    SessionSetupError()
        : std::runtime_error("the payment request text is not a JSON object (" + entryOf(ErrorEntry::MissingInput) +
                             ")"),
          errorCode_(entryOf(ErrorEntry::MissingInput)) {}

    const std::string& errorCode() const { return errorCode_; }

private:
    std::string errorCode_;
};

}  // namespace obrix
