#pragma once

#include <memory>
#include <string>

#include <obrix/Model/Error/QUARNError.h>

namespace obrix {

// Builds the framework's own errors: response code = stage + "-6" + error.
class ErrorCodeHandler {
public:
    static std::shared_ptr<QUARNError> generateErrorCode(const std::string& stage, const std::string& action,
                                                         const std::string& error);
    // Stage-less form ("-6" + error), for the transport, which does not know its request's stage.
    static std::shared_ptr<QUARNError> generateErrorCode(const std::string& action, const std::string& error);
    // Puts the stage in front of the error's response code, in place, and returns the same object.
    static std::shared_ptr<QUARNError> updateStageCode(const std::string& stage, std::shared_ptr<QUARNError> error);
};

}  // namespace obrix
