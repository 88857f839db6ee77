#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <nlohmann/json.hpp>

#include "Platform/Foundation/Object.h"

namespace obrix::platform {

class Bundle;
class URL;
class Window;

// The option key of openURL that limits opening to universal links (false: any handler).
inline const std::string ApplicationOpenURLOptionUniversalLinksOnly = "ApplicationOpenURLOptionUniversalLinksOnly";

// The running application: its main bundle, and other applications reached by URL through the desktop's
// URL-scheme handlers.
class Application : public Object {
public:
    using OpenCompletion = std::function<void(bool success)>;

    static std::shared_ptr<Application> sharedApplication();

    // The host application's bundle, handed over by whoever knows it; the program's folder until then.
    std::shared_ptr<Bundle> mainBundle() const;
    void setMainBundle(std::shared_ptr<Bundle> bundle);

    // True when the main bundle's "LSApplicationQueriesSchemes" lists the URL's scheme and an application is
    // registered as that scheme's handler. Safe from any thread.
    bool canOpenURL(const std::shared_ptr<URL>& url) const;
    // Hands the URL to its scheme's handler. The completion runs on the main queue with whether the handler
    // was started; it is false for no URL, no handler or a failed start.
    void openURL(const std::shared_ptr<URL>& url, const nlohmann::ordered_json& options, OpenCompletion completion);

    // The window made key last, while it lives.
    std::shared_ptr<Window> keyWindow() const;

private:
    mutable std::mutex mutex_;
    mutable std::shared_ptr<Bundle> mainBundle_;
};

}  // namespace obrix::platform
