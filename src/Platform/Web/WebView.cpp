#include "Platform/Web/WebView.h"

#include <algorithm>
#include <cstdio>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtk/gtk.h>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "Platform/UI/Canvas.h"
#include "Platform/Web/WebEngine.h"

namespace obrix::platform {

struct WebView::Engine {
    WebView* owner = nullptr;  // cleared when the view goes
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::shared_ptr<WebViewConfiguration> configuration;  // keeps the data store's context and the content manager
    std::shared_ptr<Navigation> current;
    bool committed = false;
    bool failed = false;
    // The self-submitting form of a bodiless POST: its own page's events are never shown. Loading: the form's
    // page loads; submitted: its submission was decided, and the events until the next start are still the
    // form page's.
    enum class Shim { none, loading, submitted } shim = Shim::none;
    std::shared_ptr<URLRequest> shimRequest;  // shown as the submission's action
    // A load repeated after its certificate was accepted: its action and start were shown already.
    bool retrying = false;
    std::shared_ptr<URLRequest> lastRequest;
    // The main-frame load being made: whether it is lastRequest's (the next decision after a start is), and
    // its method, so that a load repeated after its certificate was accepted is the same load.
    bool ownPending = false;
    bool loadingOwn = false;
    std::string loadingMethod = "GET";
    // The provisional load's time-out, while one runs.
    guint timer = 0;

    std::shared_ptr<WebView> self() const { return owner ? owner->sharedAs<WebView>() : nullptr; }
    std::shared_ptr<NavigationDelegate> delegate() const { return owner ? owner->navigationDelegate() : nullptr; }
};

namespace {

NavigationType navigationTypeOf(WebKitNavigationType type) {
    switch (type) {
        case WEBKIT_NAVIGATION_TYPE_LINK_CLICKED: return NavigationTypeLinkActivated;
        case WEBKIT_NAVIGATION_TYPE_FORM_SUBMITTED: return NavigationTypeFormSubmitted;
        case WEBKIT_NAVIGATION_TYPE_BACK_FORWARD: return NavigationTypeBackForward;
        case WEBKIT_NAVIGATION_TYPE_RELOAD: return NavigationTypeReload;
        case WEBKIT_NAVIGATION_TYPE_FORM_RESUBMITTED: return NavigationTypeFormResubmitted;
        default: return NavigationTypeOther;
    }
}

std::shared_ptr<URLRequest> requestOf(WebKitURIRequest* native) {
    const char* uri = native ? webkit_uri_request_get_uri(native) : nullptr;
    auto request = std::make_shared<URLRequest>(URL::URLWithString(uri ? uri : ""));
    if (native) {
        if (const char* method = webkit_uri_request_get_http_method(native)) request->setHTTPMethod(method);
        if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(native)) {
            SoupMessageHeadersIter iter;
            soup_message_headers_iter_init(&iter, headers);
            const char *name, *value;
            while (soup_message_headers_iter_next(&iter, &name, &value)) request->setValueForHTTPHeaderField(value, name);
        }
    }
    return request;
}

// Holds an engine decision until the delegate answers; an unanswered decision goes on as allowed.
struct PendingDecision {
    explicit PendingDecision(WebKitPolicyDecision* d) : decision(WEBKIT_POLICY_DECISION(g_object_ref(d))) {}
    ~PendingDecision() {
        if (!answered) webkit_policy_decision_use(decision);
        g_object_unref(decision);
    }
    void answer(bool allow) {
        if (answered) return;
        answered = true;
        if (allow) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
    }
    WebKitPolicyDecision* decision;
    bool answered = false;
};

std::string htmlAttribute(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '"': out += "&quot;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            default: out += c;
        }
    }
    return out;
}

// A form-URL-encoded body as its fields, in order; nothing when it is not one a form could send.
std::optional<std::vector<std::pair<std::string, std::string>>> formFields(const std::string& body) {
    std::vector<std::pair<std::string, std::string>> fields;
    auto decode = [](std::string text) -> std::optional<std::string> {
        for (char& c : text)
            if (c == '+') c = ' ';
        gchar* decoded = g_uri_unescape_string(text.c_str(), nullptr);
        if (!decoded) return std::nullopt;
        std::string result = decoded;
        g_free(decoded);
        if (!g_utf8_validate(result.data(), static_cast<gssize>(result.size()), nullptr)) return std::nullopt;
        return result;
    };
    for (std::size_t start = 0; start < body.size();) {
        const std::size_t end = std::min(body.find('&', start), body.size());
        const std::string pair = body.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        const std::size_t equals = pair.find('=');
        auto name = decode(pair.substr(0, equals));
        auto value = decode(equals == std::string::npos ? std::string() : pair.substr(equals + 1));
        if (!name || !value) return std::nullopt;
        fields.emplace_back(std::move(*name), std::move(*value));
    }
    return fields;
}

// A page that posts the request at once: the action keeps the query byte for byte, and the fields are the
// body's (none: no body).
std::string selfSubmittingForm(const URLRequest& request,
                               const std::vector<std::pair<std::string, std::string>>& fields) {
    std::string enctype = request.valueForHTTPHeaderField("Content-Type").value_or("application/x-www-form-urlencoded");
    std::string inputs;
    for (const auto& [name, value] : fields)
        inputs += "<input type='hidden' name=\"" + htmlAttribute(name) + "\" value=\"" + htmlAttribute(value) + "\">";
    return "<!DOCTYPE html><html><body><form id='f' method='POST' enctype='" + htmlAttribute(enctype) + "' action=\"" +
           htmlAttribute(request.url()->absoluteString()) + "\">" + inputs +
           "</form><script>document.getElementById('f').submit();</script></body></html>";
}

// Fails a load the engine cannot make as asked, rather than make another one.
void failUnsendable(WebView::Engine& engine, const std::string& why) {
    std::weak_ptr<WebView> weak = engine.self();
    MainQueue::async([weak, why] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->navigationDelegate())
            delegate->webViewDidFailProvisionalNavigation(self, std::make_shared<Navigation>(),
                                                          Error(Error::URLErrorDomain, -1, why));
    });
}

void startLoad(WebView::Engine& engine, const std::shared_ptr<URLRequest>& request) {
    engine.lastRequest = request;
    engine.ownPending = true;
    const std::string& uri = request->url()->absoluteString();
    const std::string& method = request->HTTPMethod();
    if (method == "POST") {
        // The engine loads requests by GET only: a post goes as a form of our own, which keeps its body.
        std::optional<std::vector<std::pair<std::string, std::string>>> fields;
        const auto type = request->valueForHTTPHeaderField("Content-Type");
        if (!request->HTTPBody()) fields.emplace();
        else if (!type || type->rfind("application/x-www-form-urlencoded", 0) == 0) fields = formFields(*request->HTTPBody());
        if (!fields) return failUnsendable(engine, "The request's body cannot be sent as it is");
        engine.shim = WebView::Engine::Shim::loading;
        engine.shimRequest = request;
        webkit_web_view_load_html(engine.view, selfSubmittingForm(*request, *fields).c_str(), "about:blank");
        return;
    }
    if (method != "GET") return failUnsendable(engine, "The request's method " + method + " cannot be sent");
    WebKitURIRequest* native = webkit_uri_request_new(uri.c_str());
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(native))
        for (const auto& [name, value] : request->allHTTPHeaderFields())
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
    webkit_web_view_load_request(engine.view, native);
    g_object_unref(native);
}

gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (!self) return FALSE;
    using Shim = WebView::Engine::Shim;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        if (engine.shim != Shim::none) return FALSE;
        auto* responseDecision = WEBKIT_RESPONSE_POLICY_DECISION(decision);
        WebKitURIResponse* native = webkit_response_policy_decision_get_response(responseDecision);
        const char* uri = webkit_uri_response_get_uri(native);
        const char* mime = webkit_uri_response_get_mime_type(native);
        auto response = std::make_shared<NavigationResponse>(
            URL::URLWithString(uri ? uri : ""), webkit_uri_response_get_status_code(native), mime ? mime : "",
            webkit_response_policy_decision_is_main_frame_main_resource(responseDecision));
        auto delegate = engine.delegate();
        if (!delegate) return FALSE;
        auto pending = std::make_shared<PendingDecision>(decision);
        delegate->webViewDecidePolicyForNavigationResponse(
            self, response, [pending](NavigationResponsePolicy policy) { pending->answer(policy == NavigationResponsePolicyAllow); });
        return TRUE;
    }
    auto* navigationDecision = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
    WebKitNavigationAction* nativeAction = webkit_navigation_policy_decision_get_navigation_action(navigationDecision);
    WebKitURIRequest* nativeRequest = webkit_navigation_action_get_request(nativeAction);
    const char* uri = webkit_uri_request_get_uri(nativeRequest);
    const bool blankTarget = !uri || g_str_equal(uri, "about:blank");
    const bool newWindow = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION;
    const bool mainFrame = !newWindow && !webkit_navigation_action_get_frame_name(nativeAction);
    if (engine.shim == Shim::loading && blankTarget) return FALSE;  // the form's own page
    if (mainFrame && !engine.retrying) {
        engine.loadingOwn = std::exchange(engine.ownPending, false);
        const char* method = webkit_uri_request_get_http_method(nativeRequest);
        engine.loadingMethod = method ? method : "GET";
    }
    std::shared_ptr<NavigationAction> action;
    if (engine.shim == Shim::loading && mainFrame) {
        // The form's submission is the request the caller loaded.
        engine.shim = Shim::submitted;
        action = std::make_shared<NavigationAction>(engine.shimRequest, NavigationTypeOther, true, false);
        engine.shimRequest = nullptr;
        if (engine.retrying) return FALSE;  // decided on its first try
    } else if (engine.retrying && mainFrame) {
        return FALSE;
    } else {
        action = std::make_shared<NavigationAction>(
            requestOf(nativeRequest), navigationTypeOf(webkit_navigation_action_get_navigation_type(nativeAction)),
            mainFrame, newWindow);
    }
    auto delegate = engine.delegate();
    if (!delegate) return FALSE;
    auto pending = std::make_shared<PendingDecision>(decision);
    delegate->webViewDecidePolicyForNavigationAction(
        self, action, [pending](NavigationActionPolicy policy) { pending->answer(policy == NavigationActionPolicyAllow); });
    return TRUE;
}

void stopTimer(WebView::Engine& engine) {
    if (engine.timer) g_source_remove(engine.timer);
    engine.timer = 0;
}

gboolean timedOut(gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    engine.timer = 0;
    auto self = engine.self();
    if (!self || engine.committed || engine.failed) return G_SOURCE_REMOVE;
    // Told here rather than as the cancellation the stop brings.
    engine.failed = true;
    webkit_web_view_stop_loading(engine.view);
    if (auto delegate = engine.delegate())
        delegate->webViewDidFailProvisionalNavigation(
            self, engine.current, Error(Error::URLErrorDomain, Error::URLErrorTimedOut, "The request timed out."));
    return G_SOURCE_REMOVE;
}

// (Re)starts the time-out of the provisional load: the server has that long to answer.
void startTimer(WebView::Engine& engine) {
    stopTimer(engine);
    const double seconds = engine.owner ? engine.owner->timeoutInterval() : 60;
    engine.timer = g_timeout_add(static_cast<guint>(seconds * 1000), timedOut, &engine);
}

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (!self) return;
    using Shim = WebView::Engine::Shim;
    if (engine.shim == Shim::loading || (engine.shim == Shim::submitted && event != WEBKIT_LOAD_STARTED)) return;
    auto delegate = engine.delegate();
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            engine.shim = Shim::none;
            engine.shimRequest = nullptr;
            engine.committed = false;
            engine.failed = false;
            startTimer(engine);
            if (engine.retrying) {
                engine.retrying = false;
                return;
            }
            engine.current = std::make_shared<Navigation>();
            if (delegate) delegate->webViewDidStartProvisionalNavigation(self, engine.current);
            break;
        case WEBKIT_LOAD_REDIRECTED:
            if (!engine.failed) startTimer(engine);
            if (delegate) delegate->webViewDidReceiveServerRedirectForProvisionalNavigation(self, engine.current);
            break;
        case WEBKIT_LOAD_COMMITTED:
            stopTimer(engine);
            engine.committed = true;
            if (delegate) delegate->webViewDidCommitNavigation(self, engine.current);
            break;
        case WEBKIT_LOAD_FINISHED:
            stopTimer(engine);
            if (engine.failed || !engine.committed || engine.retrying) return;
            if (delegate) delegate->webViewDidFinishNavigation(self, engine.current);
            break;
    }
}

gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error, gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (!self) return FALSE;
    if (engine.shim != WebView::Engine::Shim::none) return TRUE;  // the form page, given way to its submission
    if (engine.failed) return TRUE;  // told already (a refused certificate, a time-out)
    stopTimer(engine);
    engine.failed = true;
    auto delegate = engine.delegate();
    if (!delegate) return TRUE;
    const Error failure = web::errorFrom(error);
    if (event == WEBKIT_LOAD_COMMITTED || engine.committed)
        delegate->webViewDidFailNavigation(self, engine.current, failure);
    else
        delegate->webViewDidFailProvisionalNavigation(self, engine.current, failure);
    return TRUE;
}

void failProvisional(WebView::Engine& engine, const Error& failure) {
    stopTimer(engine);
    engine.failed = true;
    auto self = engine.self();
    auto delegate = engine.delegate();
    if (self && delegate) delegate->webViewDidFailProvisionalNavigation(self, engine.current, failure);
}

std::string describeFlags(GTlsCertificateFlags flags) {
    std::string text;
    auto add = [&](GTlsCertificateFlags flag, const char* what) {
        if (!(flags & flag)) return;
        if (!text.empty()) text += ", ";
        text += what;
    };
    add(G_TLS_CERTIFICATE_UNKNOWN_CA, "not issued by a trusted authority");
    add(G_TLS_CERTIFICATE_BAD_IDENTITY, "issued for another host");
    add(G_TLS_CERTIFICATE_NOT_ACTIVATED, "not valid yet");
    add(G_TLS_CERTIFICATE_EXPIRED, "expired");
    add(G_TLS_CERTIFICATE_REVOKED, "revoked");
    add(G_TLS_CERTIFICATE_INSECURE, "insecure");
    add(G_TLS_CERTIFICATE_GENERIC_ERROR, "unusable");
    return "The server's certificate is not trusted (" + (text.empty() ? std::string("unknown") : text) + ")";
}

gboolean tlsFailed(WebKitWebView*, gchar* failingUri, GTlsCertificate* certificate, GTlsCertificateFlags errors,
                   gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (!self) return FALSE;
    stopTimer(engine);
    engine.failed = true;
    std::string host;
    guint16 port = 443;
    if (GUri* uri = g_uri_parse(failingUri, G_URI_FLAGS_ENCODED, nullptr)) {
        if (const char* h = g_uri_get_host(uri)) host = h;
        if (g_uri_get_port(uri) > 0) port = static_cast<guint16>(g_uri_get_port(uri));
        g_uri_unref(uri);
    }
    const std::string failing = failingUri ? failingUri : "";
    const Error refused(g_quark_to_string(G_TLS_ERROR), G_TLS_ERROR_BAD_CERTIFICATE, describeFlags(errors),
                        {{"failingURL", loggableURL(failing)}, {"certificateErrors", static_cast<int>(errors)}});
    auto challenge = std::make_shared<AuthenticationChallenge>(host, port, web::chainLength(certificate));
    g_object_ref(certificate);
    std::weak_ptr<WebView> weak = self;
    auto once = std::make_shared<bool>(false);
    auto complete = [&engine, weak, once, certificate, errors, host, port, failing,
                     refused](AuthenticationChallengeDisposition disposition) {
        if (*once) return;
        *once = true;
        auto view = weak.lock();
        if (!view || !view->hasEngineView()) {
            g_object_unref(certificate);
            return;
        }
        bool accept = false;
        if (disposition == AuthenticationChallengeDispositionUseCredential) accept = true;
        else if (disposition == AuthenticationChallengeDispositionPerformDefaultHandling)
            accept = web::trustedByAdditionalAuthorities(certificate, errors, host, port);
        if (!accept) {
            g_object_unref(certificate);
            failProvisional(engine, disposition == AuthenticationChallengeDispositionCancelAuthenticationChallenge
                                        ? Error(Error::URLErrorDomain, Error::URLErrorCancelled, "cancelled")
                                        : refused);
            return;
        }
        auto* context = webkit_web_view_get_context(engine.view);
        webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
        g_object_unref(certificate);
        // Again, once the failed attempt has wound down; the delegates saw its action and start already.
        MainQueue::async([weak, failing] {
            auto view = weak.lock();
            if (!view || !view->hasEngineView()) return;
            view->retryAfterTrust(failing);
        });
    };
    auto delegate = engine.delegate();
    if (delegate) delegate->webViewDidReceiveAuthenticationChallenge(self, challenge, complete);
    else complete(AuthenticationChallengeDispositionPerformDefaultHandling);
    return TRUE;
}

// HTTP authentication (a 401 or 407 answer): the delegate decides; no credential is ever given, so the load
// goes on without one unless the delegate cancels it.
gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (!self) return FALSE;
    AuthenticationMethod method = AuthenticationMethodOther;
    switch (webkit_authentication_request_get_scheme(request)) {
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_BASIC: method = AuthenticationMethodHTTPBasic; break;
        case WEBKIT_AUTHENTICATION_SCHEME_HTTP_DIGEST: method = AuthenticationMethodHTTPDigest; break;
        default: break;
    }
    const char* host = webkit_authentication_request_get_host(request);
    const char* realm = webkit_authentication_request_get_realm(request);
    auto challenge = std::make_shared<AuthenticationChallenge>(
        host ? host : "", static_cast<std::uint16_t>(webkit_authentication_request_get_port(request)), method,
        realm ? realm : "");
    g_object_ref(request);
    auto once = std::make_shared<bool>(false);
    auto complete = [request, once](AuthenticationChallengeDisposition disposition) {
        if (*once) return;
        *once = true;
        if (disposition == AuthenticationChallengeDispositionCancelAuthenticationChallenge)
            webkit_authentication_request_cancel(request);
        else
            webkit_authentication_request_authenticate(request, nullptr);
        g_object_unref(request);
    };
    if (auto delegate = engine.delegate()) delegate->webViewDidReceiveAuthenticationChallenge(self, challenge, complete);
    else complete(AuthenticationChallengeDispositionPerformDefaultHandling);
    return TRUE;
}

void processTerminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (auto delegate = engine.delegate(); self && delegate) delegate->webViewWebContentProcessDidTerminate(self);
}

GtkWidget* createWindow(WebKitWebView*, WebKitNavigationAction* nativeAction, gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (!self) return nullptr;
    auto ui = self->uiDelegate();
    if (!ui) return nullptr;
    auto action = std::make_shared<NavigationAction>(
        requestOf(webkit_navigation_action_get_request(nativeAction)),
        navigationTypeOf(webkit_navigation_action_get_navigation_type(nativeAction)), false, true);
    auto features = std::make_shared<WindowFeatures>();
    // Any view the delegate gives back lives in its own engine context; the page's call sees no window.
    ui->webViewCreateWebViewWithConfiguration(self, self->configuration(), action, features);
    return nullptr;
}

struct Evaluation {
    std::weak_ptr<WebView> view;
    WebView::EvaluationCompletion completion;
};

void evaluated(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Evaluation> evaluation(static_cast<Evaluation*>(data));
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    std::optional<nlohmann::ordered_json> json;
    std::shared_ptr<Error> failure;
    if (value) {
        json = web::jsonFromScriptValue(value);
        g_object_unref(value);
    } else {
        failure = std::make_shared<Error>(web::errorFrom(error));
        g_clear_error(&error);
    }
    if (evaluation->completion && !evaluation->view.expired()) evaluation->completion(std::move(json), failure);
}

}  // namespace

WebView::WebView(Rect frame, std::shared_ptr<WebViewConfiguration> configuration)
    : View(frame), configuration_(configuration ? std::move(configuration) : std::make_shared<WebViewConfiguration>()) {
    if (!web::toolkitReady()) return;
    auto store = configuration_->websiteDataStore();
    if (!store) configuration_->setWebsiteDataStore(store = WebsiteDataStore::defaultDataStore());
    auto controller = configuration_->userContentController();
    if (!controller) configuration_->setUserContentController(controller = std::make_shared<UserContentController>());
    auto preferences = configuration_->preferences();
    if (!preferences) configuration_->setPreferences(preferences = std::make_shared<Preferences>());

    engine_ = new Engine;
    engine_->owner = this;
    engine_->configuration = configuration_;
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, preferences->javaScriptEnabled());
    webkit_settings_set_javascript_can_open_windows_automatically(settings,
                                                                  preferences->javaScriptCanOpenWindowsAutomatically());
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    engine_->view = WEBKIT_WEB_VIEW(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", store->nativeContext(), "user-content-manager", controller->nativeManager(),
        "settings", settings, nullptr));
    g_object_unref(settings);
    engine_->window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(engine_->window), GTK_WIDGET(engine_->view));
    resizeEngineView();
    gtk_widget_show_all(engine_->window);
    g_signal_connect(engine_->view, "decide-policy", G_CALLBACK(decidePolicy), engine_);
    g_signal_connect(engine_->view, "load-changed", G_CALLBACK(loadChanged), engine_);
    g_signal_connect(engine_->view, "load-failed", G_CALLBACK(loadFailed), engine_);
    g_signal_connect(engine_->view, "load-failed-with-tls-errors", G_CALLBACK(tlsFailed), engine_);
    g_signal_connect(engine_->view, "web-process-terminated", G_CALLBACK(processTerminated), engine_);
    g_signal_connect(engine_->view, "authenticate", G_CALLBACK(authenticate), engine_);
    g_signal_connect(engine_->view, "create", G_CALLBACK(createWindow), engine_);
}

WebView::~WebView() {
    if (!engine_) return;
    Engine* engine = engine_;
    engine_ = nullptr;
    engine->owner = nullptr;
    stopTimer(*engine);
    g_signal_handlers_disconnect_by_data(engine->view, engine);
    webkit_web_view_stop_loading(engine->view);
    // Torn down from the queue: this may run inside one of the engine's own signals.
    MainQueue::async([engine] {
        // The page may show in a desktop window rather than in its own offscreen one.
        gtk_widget_destroy(GTK_WIDGET(engine->view));
        gtk_widget_destroy(engine->window);
        delete engine;
    });
}

void WebView::resizeEngineView() {
    if (!engine_) return;
    const int width = std::max(1, static_cast<int>(frame().width()));
    const int height = std::max(1, static_cast<int>(frame().height()));
    gtk_widget_set_size_request(GTK_WIDGET(engine_->view), width, height);
    gtk_window_resize(GTK_WINDOW(engine_->window), width, height);
}

void WebView::layoutSubviews() { resizeEngineView(); }

GtkWidget* WebView::desktopWidget() const { return engine_ ? GTK_WIDGET(engine_->view) : nullptr; }

namespace {

struct PNGReader {
    const std::vector<std::uint8_t>* bytes;
    std::size_t offset = 0;
};

cairo_status_t readPNGBytes(void* closure, unsigned char* data, unsigned int length) {
    auto* reader = static_cast<PNGReader*>(closure);
    if (reader->bytes->size() - reader->offset < length) return CAIRO_STATUS_READ_ERROR;
    std::copy_n(reader->bytes->data() + reader->offset, length, data);
    reader->offset += length;
    return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void WebView::draw(Canvas& canvas) const {
    if (snapshotPNG_.empty()) return;
    PNGReader reader{&snapshotPNG_};
    cairo_surface_t* surface = cairo_image_surface_create_from_png_stream(readPNGBytes, &reader);
    const int width = cairo_image_surface_get_width(surface);
    const int height = cairo_image_surface_get_height(surface);
    const Rect b = bounds();
    if (cairo_surface_status(surface) == CAIRO_STATUS_SUCCESS && width > 0 && height > 0) {
        cairo_t* cr = canvas.cairo();
        cairo_save(cr);
        cairo_rectangle(cr, b.x(), b.y(), b.width(), b.height());
        cairo_clip(cr);
        cairo_translate(cr, b.x(), b.y());
        cairo_scale(cr, b.width() / width, b.height() / height);
        cairo_set_source_surface(cr, surface, 0, 0);
        cairo_paint(cr);
        cairo_restore(cr);
    }
    cairo_surface_destroy(surface);
}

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
    attachToContentController();
    startLoad(*engine_, request);
    return navigation;
}

void WebView::retryAfterTrust(const std::string& failingURL) {
    if (!engine_) return;
    // The same load again: the caller's request as it was, or a page's GET. A page's post cannot be made
    // again (its body is the engine's), so it fails rather than go again as a GET.
    if (engine_->loadingOwn && engine_->lastRequest) {
        engine_->retrying = true;
        startLoad(*engine_, engine_->lastRequest);
        engine_->ownPending = false;
    } else if (engine_->loadingMethod == "GET") {
        engine_->retrying = true;
        webkit_web_view_load_uri(engine_->view, failingURL.c_str());
    } else {
        failProvisional(*engine_, Error(Error::URLErrorDomain, -1,
                                        "The page's " + engine_->loadingMethod +
                                            " request cannot be sent again once its server's certificate was accepted",
                                        {{"failingURL", loggableURL(failingURL)}}));
    }
}

std::shared_ptr<Navigation> WebView::loadHTMLString(const std::string& html, const std::shared_ptr<URL>& baseURL) {
    auto navigation = std::make_shared<Navigation>();
    if (!engine_) return navigation;
    engine_->lastRequest = nullptr;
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
        if (completionHandler)
            MainQueue::async([completionHandler] {
                completionHandler(std::nullopt, std::make_shared<Error>(Error::URLErrorDomain, -1, "No display"));
            });
        return;
    }
    auto* evaluation = new Evaluation{sharedAs<WebView>(), std::move(completionHandler)};
    const char* worldName = world && !world->isPageWorld() ? world->name().c_str() : nullptr;
    webkit_web_view_evaluate_javascript(engine_->view, script.c_str(), static_cast<gssize>(script.size()), worldName,
                                        nullptr, nullptr, evaluated, evaluation);
}

namespace {

cairo_status_t appendBytes(void* closure, const unsigned char* data, unsigned int length) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(closure);
    out->insert(out->end(), data, data + length);
    return CAIRO_STATUS_SUCCESS;
}

struct Snapshot {
    std::weak_ptr<WebView> view;
    std::function<void(std::optional<std::vector<std::uint8_t>>)> completion;
};

void snapshotTaken(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<Snapshot> snapshot(static_cast<Snapshot*>(data));
    cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(WEBKIT_WEB_VIEW(source), result, nullptr);
    std::optional<std::vector<std::uint8_t>> png;
    if (surface) {
        std::vector<std::uint8_t> bytes;
        if (cairo_surface_write_to_png_stream(surface, appendBytes, &bytes) == CAIRO_STATUS_SUCCESS) png = std::move(bytes);
        cairo_surface_destroy(surface);
    }
    auto view = snapshot->view.lock();
    if (!view) return;
    if (png) view->snapshotPNG_ = *png;
    if (snapshot->completion) snapshot->completion(std::move(png));
}

}  // namespace

void WebView::takeSnapshot(std::function<void(std::optional<std::vector<std::uint8_t>>)> completion) {
    if (!engine_) {
        if (completion) MainQueue::async([completion] { completion(std::nullopt); });
        return;
    }
    resizeEngineView();
    auto* snapshot = new Snapshot{sharedAs<WebView>(), std::move(completion)};
    webkit_web_view_get_snapshot(engine_->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE, nullptr,
                                 snapshotTaken, snapshot);
}

void WebView::tapAtPoint(Point point) {
    if (!engine_) return;
    resizeEngineView();
    GtkWidget* widget = GTK_WIDGET(engine_->view);
    gtk_widget_grab_focus(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window) return;
    GdkDevice* pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gdk_window_get_display(window)));
    for (GdkEventType type : {GDK_MOTION_NOTIFY, GDK_BUTTON_PRESS, GDK_BUTTON_RELEASE}) {
        GdkEvent* event = gdk_event_new(type);
        if (type == GDK_MOTION_NOTIFY) {
            event->motion.window = GDK_WINDOW(g_object_ref(window));
            event->motion.send_event = TRUE;
            event->motion.time = GDK_CURRENT_TIME;
            event->motion.x = point.x;
            event->motion.y = point.y;
        } else {
            event->button.window = GDK_WINDOW(g_object_ref(window));
            event->button.send_event = TRUE;
            event->button.time = GDK_CURRENT_TIME;
            event->button.x = point.x;
            event->button.y = point.y;
            event->button.button = 1;
            if (type == GDK_BUTTON_RELEASE) event->button.state = GDK_BUTTON1_MASK;
        }
        gdk_event_set_device(event, pointer);
        gtk_main_do_event(event);
        gdk_event_free(event);
    }
}

void WebView::typeText(const std::string& text) {
    if (!engine_) return;
    GtkWidget* widget = GTK_WIDGET(engine_->view);
    gtk_widget_grab_focus(widget);
    GdkWindow* window = gtk_widget_get_window(widget);
    if (!window || !g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) return;
    GdkDisplay* display = gdk_window_get_display(window);
    GdkDevice* keyboard = gdk_seat_get_keyboard(gdk_display_get_default_seat(display));
    for (const char* p = text.c_str(); *p; p = g_utf8_next_char(p)) {
        const gunichar character = g_utf8_get_char(p);
        const guint keyval = character == '\n' ? GDK_KEY_Return : gdk_unicode_to_keyval(character);
        for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
            GdkEvent* event = gdk_event_new(type);
            event->key.window = GDK_WINDOW(g_object_ref(window));
            event->key.send_event = TRUE;
            event->key.time = GDK_CURRENT_TIME;
            event->key.keyval = keyval;
            GdkKeymapKey* keys = nullptr;
            gint count = 0;
            if (gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &count) && count > 0) {
                event->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
                event->key.group = static_cast<guint8>(keys[0].group);
            }
            g_free(keys);
            gdk_event_set_device(event, keyboard);
            gtk_main_do_event(event);
            gdk_event_free(event);
        }
    }
}

std::string WebView::dumpDetails() const {
    auto current = url();
    return " url=" + (current ? loggableURL(current.get()) : std::string("(none)"));
}

}  // namespace obrix::platform
