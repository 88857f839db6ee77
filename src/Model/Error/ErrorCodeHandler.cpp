/*
 * Joins code strings into a response code and wraps it, with the action, in an error object.
 */
#include "Model/Error/ErrorCodeHandler.h"

namespace obrix {

std::shared_ptr<QUARNError> ErrorCodeHandler::generateErrorCode(const std::string& stage, const std::string& action,
                                                                const std::string& error) {
    // "2200" and "9033" give "2200-69033".
    return std::make_shared<QUARNError>(stage + "-6" + error, action);
}

std::shared_ptr<QUARNError> ErrorCodeHandler::generateErrorCode(const std::string& action, const std::string& error) {
    return std::make_shared<QUARNError>("-6" + error, action);
}

std::shared_ptr<QUARNError> ErrorCodeHandler::updateStageCode(const std::string& stage,
                                                              std::shared_ptr<QUARNError> error) {
    // "-69005" becomes "2100-69005"; a second call would put another stage in front of that.
    if (error) error->setResponseCode(stage + error->responseCode().value_or(""));
    return error;
}

}  // namespace obrix
