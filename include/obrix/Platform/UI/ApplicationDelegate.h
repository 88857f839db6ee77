#pragma once

#include <string>

#include <nlohmann/json.hpp>

namespace obrix::platform {

class Application;

// The host application's side of the application object: told when the application has started as the
// running instance, and handed every URL that opens the application. Both on the main thread.
class ApplicationDelegate {
public:
    virtual ~ApplicationDelegate() = default;

    // The application runs as the desktop's instance of its identifier; not called in a start that only
    // forwarded its URLs to the instance that runs.
    virtual void applicationDidFinishLaunching(Application&) {}

    // A URL that opened the application, also one forwarded by a later start, as the desktop gave it (also
    // one that is no valid URL). Answers whether it was handled; PaymentRequestManager::handleOpenURL(url)
    // takes it as it is.
    virtual bool openURL(Application& application, const std::string& url, const nlohmann::ordered_json& options) = 0;
};

}  // namespace obrix::platform
