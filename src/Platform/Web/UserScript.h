#pragma once

#include <cstdint>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

#include "Platform/Web/ContentWorld.h"

namespace obrix::platform {

enum UserScriptInjectionTime : std::int64_t {
    UserScriptInjectionTimeAtDocumentStart = 0,
    UserScriptInjectionTimeAtDocumentEnd = 1,
};

// A script the web view runs in every page it loads, at the start or the end of the document, in the page's
// world unless a world is given.
class UserScript : public Object {
public:
    UserScript(std::string source, UserScriptInjectionTime injectionTime, bool forMainFrameOnly,
               std::shared_ptr<ContentWorld> contentWorld = nullptr)
        : source_(std::move(source)),
          injectionTime_(injectionTime),
          forMainFrameOnly_(forMainFrameOnly),
          contentWorld_(contentWorld ? std::move(contentWorld) : ContentWorld::pageWorld()) {}

    const std::string& source() const { return source_; }
    UserScriptInjectionTime injectionTime() const { return injectionTime_; }
    bool isForMainFrameOnly() const { return forMainFrameOnly_; }
    const std::shared_ptr<ContentWorld>& contentWorld() const { return contentWorld_; }

private:
    std::string source_;
    UserScriptInjectionTime injectionTime_;
    bool forMainFrameOnly_;
    std::shared_ptr<ContentWorld> contentWorld_;
};

}  // namespace obrix::platform
