#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include <obrix/Platform/UI/View.h>

#include "Platform/Foundation/Error.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Web/ContentWorld.h"
#include "Platform/Web/Navigation.h"
#include "Platform/Web/NavigationDelegate.h"
#include "Platform/Web/UIDelegate.h"
#include "Platform/Web/URLRequest.h"
#include "Platform/Web/WebViewConfiguration.h"

namespace obrix::platform {

// A view that shows web pages in the real engine: a web view of its own in an offscreen window the size of
// the view's frame, driven by the main queue's context. Delegates are held weakly. Main queue only.
//
// A request with the method POST and no body is sent as a form the view submits itself; that form's own
// load is never shown to the delegates, so they see one load of the request, of the type "other".
// Without a display no engine view can be made: one log line says so, and every load then ends at once in a
// provisional failure. The engine's web process ends once the view is gone.
class WebView : public View {
public:
    using EvaluationCompletion = std::function<void(std::optional<nlohmann::ordered_json> result,
                                                    std::shared_ptr<Error> error)>;

    // Made with std::make_shared; its content controller learns of it at its first load.
    WebView(Rect frame, std::shared_ptr<WebViewConfiguration> configuration);
    ~WebView() override;

    // The configuration it was made with.
    const std::shared_ptr<WebViewConfiguration>& configuration() const { return configuration_; }

    std::shared_ptr<NavigationDelegate> navigationDelegate() const { return navigationDelegate_.lock(); }
    void setNavigationDelegate(const std::shared_ptr<NavigationDelegate>& delegate) { navigationDelegate_ = delegate; }
    std::shared_ptr<UIDelegate> uiDelegate() const { return uiDelegate_.lock(); }
    void setUIDelegate(const std::shared_ptr<UIDelegate>& delegate) { uiDelegate_ = delegate; }

    // Starts loading; the navigation's events follow on the main queue.
    std::shared_ptr<Navigation> loadRequest(const std::shared_ptr<URLRequest>& request);
    std::shared_ptr<Navigation> loadHTMLString(const std::string& html, const std::shared_ptr<URL>& baseURL);
    void stopLoading();
    void reload();
    // The page's URL (the provisional one while a load has not committed); nothing before the first load.
    std::shared_ptr<URL> url() const;
    bool isLoading() const;
    std::optional<std::string> title() const;

    // Runs the script in the main frame's page. The completion, when given, gets the script's value as JSON
    // (nothing for undefined or a value JSON cannot hold) or the error, on the main queue.
    void evaluateJavaScript(const std::string& script, EvaluationCompletion completionHandler);
    // The same in the main frame's page of the given world (the page's own when nothing is given).
    void evaluateJavaScript(const std::string& script, const std::shared_ptr<ContentWorld>& world,
                            EvaluationCompletion completionHandler);

    // The page as it shows now, as PNG bytes; nothing without an engine view or when the engine fails.
    // The newest one is also what the view draws in a picture of the screen.
    void takeSnapshot(std::function<void(std::optional<std::vector<std::uint8_t>> png)> completion);

    // A user's input, delivered to the engine view as the toolkit's own events: a tap (button press and
    // release) at a point in the view's coordinates, and keystrokes (a key press and release per character,
    // "\n" as Return) to whatever the page has focused. Nothing without an engine view.
    void tapAtPoint(Point point);
    void typeText(const std::string& text);

    // How long a main-frame load may wait for its server (from its start, or its last redirect, to its commit)
    // before it is stopped and fails provisionally with the URL-loading time-out; 60 seconds unless set.
    // The engine itself would wait for good.
    double timeoutInterval() const { return timeoutInterval_; }
    void setTimeoutInterval(double seconds) { timeoutInterval_ = seconds > 0 ? seconds : 60; }

    // Whether this view has a real engine view (false without a display).
    bool hasEngineView() const { return engine_ != nullptr; }
    // Whether web views can be made in this process (a display is there); checked once.
    static bool canMakeEngineViews();

    // Extra trusted authorities (a PEM file) beside the system store, for every web view; nothing for none.
    static void setAdditionalTrustedCertificatesFile(std::optional<std::string> pemFile);
    static std::optional<std::string> additionalTrustedCertificatesFile();

    void layoutSubviews() override;
    // The engine's widget, which a desktop window shows in place of the view's drawing.
    GtkWidget* desktopWidget() const override;
    std::string dumpDetails() const override;
    // The newest snapshot, fitted to the bounds; nothing before the first one.
    void draw(Canvas& canvas) const override;

    // The engine's side (src/Platform/Web/WebViewEngine.h), which the view's engine files share.
    struct Engine;

private:
    void resizeEngineView();
    void attachToContentController();

    std::shared_ptr<WebViewConfiguration> configuration_;
    std::weak_ptr<NavigationDelegate> navigationDelegate_;
    std::weak_ptr<UIDelegate> uiDelegate_;
    Engine* engine_ = nullptr;
    bool attached_ = false;
    double timeoutInterval_ = 60;
    std::vector<std::uint8_t> snapshotPNG_;
};

}  // namespace obrix::platform
