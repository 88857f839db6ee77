/*
 * Turns a URL request into an engine load, choosing the route by its method. A GET becomes a
 * native request with its headers, a POST becomes an HTML page that submits a form, and what
 * neither can carry is reported to the delegate later from the main queue.
 */
#include "Platform/Web/LoadStart.h"

#include <string>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "Platform/Web/PostForm.h"

namespace obrix::platform::web {

namespace {

// Fails a load the engine cannot make as asked, rather than make another one.
void failUnsendable(WebView::Engine& engine, const std::string& why) {
    // The queued block holds the view weakly, so a pending failure doesn't keep it alive and is
    // dropped if it goes first.
    std::weak_ptr<WebView> weak = engine.self();
    MainQueue::async([weak, why] {
        auto self = weak.lock();
        if (!self) return;
        if (auto delegate = self->navigationDelegate())
            delegate->webViewDidFailProvisionalNavigation(self, std::make_shared<Navigation>(),
                                                          Error(Error::URLErrorDomain, -1, why));
    });
}

}  // namespace

void startLoad(WebView::Engine& engine, const std::shared_ptr<URLRequest>& request) {
    // Marks the next main-frame decision as the caller's, so it must come before the engine
    // starts. A retry calls sendRequest directly and leaves that mark alone.
    engine.load.callerLoads(request);
    sendRequest(engine, request);
}

void sendRequest(WebView::Engine& engine, const std::shared_ptr<URLRequest>& request) {
    const std::string& uri = request->url()->absoluteString();
    const std::string& method = request->HTTPMethod();
    if (method == "POST") {
        // A post goes as a form of our own, which keeps its body.
        const auto page = selfSubmittingPage(*request);
        if (!page) return failUnsendable(engine, "The request's body cannot be sent as it is");
        // The form state and its request are stored before the load begins, so whatever the load
        // sets off already finds them.
        engine.form = FormPage::loading;
        engine.formRequest = request;
        webkit_web_view_load_html(engine.view, page->c_str(), "about:blank");
        return;
    }
    if (method != "GET") return failUnsendable(engine, "The request's method " + method + " cannot be sent");
    WebKitURIRequest* native = webkit_uri_request_new(uri.c_str());
    // WebKit gives no header table for a URI that is not HTTP, and such a request goes without the
    // fields.
    if (SoupMessageHeaders* headers = webkit_uri_request_get_http_headers(native))
        for (const auto& [name, value] : request->allHTTPHeaderFields())
            soup_message_headers_replace(headers, name.c_str(), value.c_str());
    webkit_web_view_load_request(engine.view, native);
    g_object_unref(native);
}

}  // namespace obrix::platform::web
