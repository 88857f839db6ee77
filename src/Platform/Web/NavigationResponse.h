#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

#include "Platform/Foundation/URL.h"

namespace obrix::platform {

// A response to decide: its URL, status and type, and whether it is for the main frame.
class NavigationResponse : public Object {
public:
    NavigationResponse(std::shared_ptr<URL> url, std::int64_t statusCode, std::string mimeType, bool forMainFrame)
        : url_(std::move(url)), statusCode_(statusCode), mimeType_(std::move(mimeType)), forMainFrame_(forMainFrame) {}

    const std::shared_ptr<URL>& url() const { return url_; }
    std::int64_t statusCode() const { return statusCode_; }
    const std::string& MIMEType() const { return mimeType_; }
    bool isForMainFrame() const { return forMainFrame_; }

    // "<NavigationResponse: 0x…; URL = …; statusCode = N; MIMEType = …>", the URL without its query.
    std::string debugDescription() const;

private:
    std::shared_ptr<URL> url_;
    std::int64_t statusCode_;
    std::string mimeType_;
    bool forMainFrame_;
};

}  // namespace obrix::platform
