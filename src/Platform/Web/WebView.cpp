/*
 * A view that shows web pages through a WebKit engine kept in engine_. The constructor makes the
 * engine only when a display can be opened; otherwise engine_ stays null for the view's whole
 * life, and each method that needs it checks first. Loads size the widgets where needed, register
 * the view with its content controller and then start WebKit, whose signals come back through the
 * handlers connected at construction. Results that arrive later hold the view weakly, so pending
 * work does not keep it alive.
 */
#include "Platform/Web/WebView.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "Platform/Web/EngineSignals.h"
#include "Platform/Web/EngineWindow.h"
#include "Platform/Web/LoadStart.h"
#include "Platform/Web/LoadTimeout.h"
#include "Platform/Web/PayerInput.h"
#include "Platform/Web/ScriptEvaluation.h"
#include "Platform/Web/WebEngine.h"
#include "Platform/Web/WebViewEngine.h"
#include "Platform/Web/WebViewSnapshot.h"

namespace obrix::platform {

WebView::WebView(Rect frame, std::shared_ptr<WebViewConfiguration> configuration)
    : View(frame), configuration_(configuration ? std::move(configuration) : std::make_shared<WebViewConfiguration>()) {
    if (!web::toolkitReady()) return;
    // Missing parts are filled in before the engine widgets are built. They are written into the
    // configuration object itself, so a caller who passed one sees them too.
    if (!configuration_->websiteDataStore()) configuration_->setWebsiteDataStore(WebsiteDataStore::defaultDataStore());
    if (!configuration_->userContentController())
        configuration_->setUserContentController(std::make_shared<UserContentController>());
    if (!configuration_->preferences()) configuration_->setPreferences(std::make_shared<Preferences>());

    engine_ = new Engine;
    engine_->owner = this;
    engine_->configuration = configuration_;
    web::makeEngineWidgets(*engine_, this->frame());
    web::connectSignals(*engine_);
}

WebView::~WebView() {
    if (!engine_) return;
    // The order matters. The engine loses its owner and its timer, then its signal handlers, and
    // only then is loading stopped, because stopping can emit load signals that would otherwise
    // reach a view being destroyed. The engine itself is handed over for later destruction.
    Engine* engine = engine_;
    engine_ = nullptr;
    engine->owner = nullptr;
    web::stopTimer(*engine);
    g_signal_handlers_disconnect_by_data(engine->view, engine);
    webkit_web_view_stop_loading(engine->view);
    web::destroyEngineLater(engine);
}

void WebView::resizeEngineView() {
    if (engine_) web::resizeEngineWidgets(*engine_, frame());
}

void WebView::layoutSubviews() { resizeEngineView(); }

GtkWidget* WebView::desktopWidget() const { return engine_ ? GTK_WIDGET(engine_->view) : nullptr; }

// Paints the last successful snapshot, not the live page, so nothing is drawn before takeSnapshot
// has delivered one.
void WebView::draw(Canvas& canvas) const {
    if (!snapshotPNG_.empty()) web::drawPNG(canvas, snapshotPNG_, bounds());
}

// Called from the load methods because the constructor has no shared pointer to the view yet. The
// flag is set only once attaching can go ahead, so a call that came too early is made good by the
// next load, and the view is never listed twice.
void WebView::attachToContentController() {
    if (attached_) return;
    auto self = sharedAs<WebView>();
    if (!self || !configuration_->userContentController()) return;
    attached_ = true;
    configuration_->userContentController()->attachWebView(self);
}

std::shared_ptr<Navigation> WebView::loadRequest(const std::shared_ptr<URLRequest>& request) {
    if (!request || !request->url()) return nullptr;
    auto navigation = std::make_shared<Navigation>();
    if (!engine_) {
        std::weak_ptr<WebView> weak = sharedAs<WebView>();
        // Reported from the main queue, so the caller holds the returned navigation before the
        // delegate hears that it failed.
        MainQueue::async([weak, navigation] {
            auto self = weak.lock();
            if (!self) return;
            if (auto delegate = self->navigationDelegate())
                delegate->webViewDidFailProvisionalNavigation(
                    self, navigation, Error(Error::URLErrorDomain, -1, "No display: web pages cannot load"));
        });
        return navigation;
    }
    resizeEngineView();
    // Attached before the load starts, so that even the page's first message can name its web
    // view.
    attachToContentController();
    web::startLoad(*engine_, request);
    return navigation;
}

std::shared_ptr<Navigation> WebView::loadHTMLString(const std::string& html, const std::shared_ptr<URL>& baseURL) {
    auto navigation = std::make_shared<Navigation>();
    if (!engine_) return navigation;
    engine_->load.htmlLoads();
    attachToContentController();
    webkit_web_view_load_html(engine_->view, html.c_str(), baseURL ? baseURL->absoluteString().c_str() : nullptr);
    return navigation;
}

void WebView::stopLoading() {
    if (engine_) webkit_web_view_stop_loading(engine_->view);
}

void WebView::reload() {
    if (engine_) webkit_web_view_reload(engine_->view);
}

std::shared_ptr<URL> WebView::url() const {
    if (!engine_) return nullptr;
    // WebKit returns null while nothing has been loaded, and so does this method.
    const char* uri = webkit_web_view_get_uri(engine_->view);
    return uri ? URL::URLWithString(uri) : nullptr;
}

bool WebView::isLoading() const { return engine_ && webkit_web_view_is_loading(engine_->view); }

std::optional<std::string> WebView::title() const {
    if (!engine_) return std::nullopt;
    const char* text = webkit_web_view_get_title(engine_->view);
    return text ? std::optional<std::string>(text) : std::nullopt;
}

void WebView::evaluateJavaScript(const std::string& script, EvaluationCompletion completionHandler) {
    evaluateJavaScript(script, nullptr, std::move(completionHandler));
}

void WebView::evaluateJavaScript(const std::string& script, const std::shared_ptr<ContentWorld>& world,
                                 EvaluationCompletion completionHandler) {
    if (!engine_) {
        // Answered through the queue, so the completion does not run inside this call.
        if (completionHandler)
            MainQueue::async([completionHandler] {
                completionHandler(std::nullopt, std::make_shared<Error>(Error::URLErrorDomain, -1, "No display"));
            });
        return;
    }
    web::evaluateScript(engine_->view, script, world, sharedAs<WebView>(), std::move(completionHandler));
}

void WebView::takeSnapshot(std::function<void(std::optional<std::vector<std::uint8_t>>)> completion) {
    if (!engine_) {
        if (completion) MainQueue::async([completion] { completion(std::nullopt); });
        return;
    }
    // Brings the widgets to the current frame first, so the picture has the view's present size.
    resizeEngineView();
    std::weak_ptr<WebView> weak = sharedAs<WebView>();
    web::takeSnapshot(engine_->view, weak,
                      [weak, completion = std::move(completion)](std::optional<std::vector<std::uint8_t>> png) {
                          // The copy for draw is made before the data is moved on to the caller. A
                          // failed snapshot keeps the earlier picture, and the completion still
                          // runs if the view is gone.
                          if (auto view = weak.lock(); view && png) view->snapshotPNG_ = *png;
                          if (completion) completion(std::move(png));
                      });
}

void WebView::tapAtPoint(Point point) {
    if (!engine_) return;
    // The tap is meant for the current frame, so the widgets must have that size before the point
    // is used.
    resizeEngineView();
    web::tapAtPoint(GTK_WIDGET(engine_->view), point);
}

void WebView::typeText(const std::string& text) {
    if (engine_) web::typeText(GTK_WIDGET(engine_->view), text);
}

std::string WebView::dumpDetails() const {
    // The query and fragment are left out of the dump, as in log lines.
    auto current = url();
    return " url=" + (current ? loggableURL(current.get()) : std::string("(none)"));
}

}  // namespace obrix::platform
