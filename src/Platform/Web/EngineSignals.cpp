/*
 * Turns the signals of a WebKitGTK view into calls on the web view's navigation and UI delegates.
 * A load is decided, started, perhaps redirected, then committed and finished, or it fails; the
 * engine's state and current navigation carry it through these steps. Two internal detours are
 * kept from the delegate: the form page, loaded only to submit a request, and the retry of a load
 * over its certificate. The handlers here receive the engine as their data pointer and do nothing
 * once the web view is gone.
 */
#include "Platform/Web/EngineSignals.h"

#include <memory>

#include "Platform/Web/HTTPAuthentication.h"
#include "Platform/Web/LoadTimeout.h"
#include "Platform/Web/TLSRetry.h"
#include "Platform/Web/WebEngine.h"

namespace obrix::platform::web {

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

// Copies address, method and headers into a request of the platform's own. A null native request,
// or one without an address, gives a request made from an empty URL string.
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
    // Takes a reference, because the decision has to outlive the signal handler when the delegate
    // answers later; the destructor gives it back.
    explicit PendingDecision(WebKitPolicyDecision* d) : decision(WEBKIT_POLICY_DECISION(g_object_ref(d))) {}
    ~PendingDecision() {
        if (!answered) webkit_policy_decision_use(decision);
        g_object_unref(decision);
    }
    void answer(bool allow) {
        // Only the first answer counts, as a decision may be used or ignored just once.
        if (answered) return;
        answered = true;
        if (allow) webkit_policy_decision_use(decision);
        else webkit_policy_decision_ignore(decision);
    }
    WebKitPolicyDecision* decision;
    bool answered = false;
};

// TRUE tells WebKit that the decision is answered from here, now or later; FALSE leaves it to the
// default handling, which lets the load go on. The shared pending decision lives in the delegate's
// callback, so dropping the callback unanswered also lets the load go on.
gboolean decidePolicy(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (!self) return FALSE;
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
        // The form page is internal, so its response is not shown to the delegate.
        if (engine.form != FormPage::none) return FALSE;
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
    if (engine.form == FormPage::loading && blankTarget) return FALSE;  // the form's own page
    if (mainFrame) engine.load.decided(webkit_uri_request_get_http_method(nativeRequest));
    std::shared_ptr<NavigationAction> action;
    if (engine.form == FormPage::loading && mainFrame) {
        // The form's submission is the request the caller loaded.
        engine.form = FormPage::submitted;
        // The delegate sees the caller's own request and not a submitted form: the type is Other,
        // in the main frame and without a new window.
        action = std::make_shared<NavigationAction>(engine.formRequest, NavigationTypeOther, true, false);
        engine.formRequest = nullptr;
        if (engine.load.isCertificateRetry()) return FALSE;  // decided on its first try
    } else if (mainFrame && engine.load.isCertificateRetry()) {
        // The delegate was already asked about this load on its first try; asking again would show
        // one load twice.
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

void loadChanged(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (!self) return;
    // The form state goes from loading through submitted to none. While loading, every event
    // belongs to the internal page and is dropped; once submitted, leftovers of that page are
    // dropped until the start of the real load resets the state.
    if (engine.form == FormPage::loading || (engine.form == FormPage::submitted && event != WEBKIT_LOAD_STARTED)) return;
    auto delegate = engine.delegate();
    switch (event) {
        case WEBKIT_LOAD_STARTED:
            engine.form = FormPage::none;
            engine.formRequest = nullptr;
            engine.state = LoadState::provisional;
            // The timer also starts afresh for a retry, so this comes before the early return.
            startTimer(engine);
            if (engine.load.started()) return;  // the retry's: its start was shown on the first try
            // One navigation object is made for each load shown to the delegate, and the later
            // callbacks pass the same one, so the delegate can match them.
            engine.current = std::make_shared<Navigation>();
            if (delegate) delegate->webViewDidStartProvisionalNavigation(self, engine.current);
            break;
        case WEBKIT_LOAD_REDIRECTED:
            if (engine.state != LoadState::failed) startTimer(engine);
            if (delegate) delegate->webViewDidReceiveServerRedirectForProvisionalNavigation(self, engine.current);
            break;
        case WEBKIT_LOAD_COMMITTED:
            stopTimer(engine);
            // A load told failed stays so: it shows no finish.
            if (engine.state != LoadState::failed) engine.state = LoadState::committed;
            if (delegate) delegate->webViewDidCommitNavigation(self, engine.current);
            break;
        case WEBKIT_LOAD_FINISHED:
            stopTimer(engine);
            // WebKit sends the finished event after a failure too. Such a load stands at failed,
            // not committed, so the delegate gets no finish after its failure.
            if (engine.state != LoadState::committed || engine.load.isCertificateRetry()) return;
            if (delegate) delegate->webViewDidFinishNavigation(self, engine.current);
            break;
    }
}

// Returning TRUE stops WebKit from showing its own error page. The delegate is told once per load,
// with the provisional call or the other one, depending on whether the load was already committed.
gboolean loadFailed(WebKitWebView*, WebKitLoadEvent event, gchar*, GError* error, gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (!self) return FALSE;
    if (engine.form != FormPage::none) return TRUE;  // the form page, given way to its submission
    if (engine.state == LoadState::failed) return TRUE;  // told already (a refused certificate, a time-out)
    stopTimer(engine);
    // Read before the state is overwritten, since it chooses the delegate call below.
    const bool committed = engine.state == LoadState::committed;
    engine.state = LoadState::failed;
    auto delegate = engine.delegate();
    if (!delegate) return TRUE;
    const Error failure = errorFrom(error);
    if (event == WEBKIT_LOAD_COMMITTED || committed)
        delegate->webViewDidFailNavigation(self, engine.current, failure);
    else
        delegate->webViewDidFailProvisionalNavigation(self, engine.current, failure);
    return TRUE;
}

// The engine's state is left as it is; what to do after the web process ended, such as a reload,
// is up to the delegate.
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

}  // namespace

// Call this once per engine: a second call would connect each handler twice and double the
// delegate calls. The engine's address is handed over as the handlers' data without a reference,
// so the engine must not move or be destroyed while the view can still emit.
void connectSignals(WebView::Engine& engine) {
    g_signal_connect(engine.view, "decide-policy", G_CALLBACK(decidePolicy), &engine);
    g_signal_connect(engine.view, "load-changed", G_CALLBACK(loadChanged), &engine);
    g_signal_connect(engine.view, "load-failed", G_CALLBACK(loadFailed), &engine);
    g_signal_connect(engine.view, "load-failed-with-tls-errors", G_CALLBACK(tlsFailed), &engine);
    g_signal_connect(engine.view, "web-process-terminated", G_CALLBACK(processTerminated), &engine);
    g_signal_connect(engine.view, "authenticate", G_CALLBACK(authenticate), &engine);
    g_signal_connect(engine.view, "create", G_CALLBACK(createWindow), &engine);
}

}  // namespace obrix::platform::web
