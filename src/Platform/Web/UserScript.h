#pragma once

#include <cstdint>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

enum UserScriptInjectionTime : std::int64_t {
    UserScriptInjectionTimeAtDocumentStart = 0,
    UserScriptInjectionTimeAtDocumentEnd = 1,
};

// A script the web view runs in every page it loads, at the start or the end of the document.
class UserScript : public Object {
public:
    UserScript(std::string source, UserScriptInjectionTime injectionTime, bool forMainFrameOnly)
        : source_(std::move(source)), injectionTime_(injectionTime), forMainFrameOnly_(forMainFrameOnly) {}

    const std::string& source() const { return source_; }
    UserScriptInjectionTime injectionTime() const { return injectionTime_; }
    bool isForMainFrameOnly() const { return forMainFrameOnly_; }

private:
    std::string source_;
    UserScriptInjectionTime injectionTime_;
    bool forMainFrameOnly_;
};

}  // namespace obrix::platform
