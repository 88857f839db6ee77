/*
 * Builds the debug texts for navigation actions and responses, with the object's address to tell
 * instances apart in a log.
 */
#include <cstdio>

#include "Platform/Web/NavigationAction.h"
#include "Platform/Web/NavigationResponse.h"

namespace obrix::platform {

namespace {

std::string identity(const void* object) {
    char text[32];
    std::snprintf(text, sizeof text, "%p", object);
    return text;
}

}  // namespace

std::string NavigationAction::debugDescription() const {
    // The type is printed as its number, so NavigationTypeOther shows as -1, and an action without
    // a request prints "(null)".
    return "<NavigationAction: " + identity(this) + "; navigationType = " + std::to_string(type_) +
           "; request = " + (request_ ? request_->debugDescription() : std::string("(null)")) + ">";
}

std::string NavigationResponse::debugDescription() const {
    return "<NavigationResponse: " + identity(this) + "; URL = " + loggableURL(url_.get()) +
           "; statusCode = " + std::to_string(statusCode_) + "; MIMEType = " + mimeType_ + ">";
}

}  // namespace obrix::platform
