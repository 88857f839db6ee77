/*
 * Answers WebKit's signal for an HTTP login by wrapping host, port, scheme and realm in a
 * challenge and passing it to the view's delegate with a completion. That completion turns the
 * delegate's disposition into a cancel or a continue on the request.
 */
#include "Platform/Web/HTTPAuthentication.h"

#include <cstdint>
#include <memory>

#include "Platform/Web/AuthenticationChallenge.h"
#include "Platform/Web/WebViewEngine.h"

namespace obrix::platform::web {

gboolean authenticate(WebKitWebView*, WebKitAuthenticationRequest* request, gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    // With the view gone there is no one to ask, and FALSE leaves the signal to WebKit's own
    // handling.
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
    // The delegate may answer after this handler has returned, so the request is held until the
    // completion releases it.
    g_object_ref(request);
    // Copies of the completion share this flag, so a second answer through another copy does
    // nothing and the reference is released once.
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

}  // namespace obrix::platform::web
