#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <obrix/Platform/Foundation/Object.h>
#include <obrix/Platform/UI/Geometry.h>

namespace obrix::platform {

class ApplicationDelegate;
class Bundle;
class URL;
class Window;

// The option key of openURL that limits opening to universal links (false: any handler).
inline const std::string ApplicationOpenURLOptionUniversalLinksOnly = "ApplicationOpenURLOptionUniversalLinksOnly";

// The running application: its main bundle, other applications reached by URL through the desktop's
// URL-scheme handlers, and the URLs that open this one. On the desktop the application is the one instance
// of its main bundle's identifier on the session bus: a later start with URLs hands them to the instance
// that runs and ends.
class Application : public Object {
public:
    using OpenCompletion = std::function<void(bool success)>;

    static std::shared_ptr<Application> sharedApplication();

    // Receives the launch and the URLs that open the application; held strongly.
    std::shared_ptr<ApplicationDelegate> delegate() const;
    void setDelegate(std::shared_ptr<ApplicationDelegate> delegate);

    // Runs the application on the main queue until quit(). The arguments after the program are URLs to
    // open. When another instance of the identifier runs, hands them to it and returns at once. Returns the
    // exit status. Call it once, on the main thread.
    int run(int argc, char** argv);
    // For hosts that run the main queue themselves (tests): registers the application as the running
    // instance without a loop of its own; URLs then reach the delegate while the main queue runs. False, with
    // the reason, when there is no session bus or another instance holds the identifier. Main thread.
    bool registerInstance(std::string* reason = nullptr);
    // Ends run() once the work queued before has run, with this status.
    void quit(int status = 0);

    // The host application's bundle (the folder with its Info.plist): the folder the setting
    // OBRIX_MAIN_BUNDLE (Settings::mainBundlePath) names, when it names one; otherwise the bundle the host
    // named; otherwise the program's folder. Every reader of the main bundle goes through here.
    std::shared_ptr<Bundle> mainBundle() const;
    void setMainBundle(std::shared_ptr<Bundle> bundle);
    // Names the host application's bundle by its folder, for a host that has no Bundle of its own to hand
    // over (one with an application object of its own, say). The setting, when given, still comes first.
    void setMainBundlePath(const std::string& folder);

    // True when the main bundle's "LSApplicationQueriesSchemes" lists the URL's scheme and an application is
    // registered as that scheme's handler. Safe from any thread.
    bool canOpenURL(const std::shared_ptr<URL>& url) const;
    // Hands the URL to its scheme's handler. The completion runs on the main queue with whether the handler
    // was started; it is false for no URL, no handler or a failed start.
    void openURL(const std::shared_ptr<URL>& url, const nlohmann::ordered_json& options, OpenCompletion completion);

    // The window made key last, while it lives.
    std::shared_ptr<Window> keyWindow() const;
    // Where the status bar lies over the application's windows: a desktop window has none, so it is empty.
    Rect statusBarFrame() const { return Rect(); }

private:
    struct Instance;
    Instance& instance();
    std::shared_ptr<Bundle> mainBundleLocked() const;

    mutable std::mutex mutex_;
    mutable std::shared_ptr<Bundle> mainBundle_;
    std::shared_ptr<ApplicationDelegate> delegate_;
    std::shared_ptr<Instance> instance_;
};

}  // namespace obrix::platform
