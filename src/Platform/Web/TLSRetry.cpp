/*
 * Handles a page load that WebKit stopped over the server's certificate. tlsFailed turns the
 * failure into an authentication challenge and hands the delegate a completion that may be
 * answered at once or later. A yes allows the certificate for that host in the web context and
 * queues retryAfterTrust on the main queue, while a no fails the provisional load. The completion
 * outlives the signal, so it works on its own copies, its own certificate reference and a weak
 * pointer to the web view.
 */
#include "Platform/Web/TLSRetry.h"

#include <memory>

#include <obrix/Platform/Dispatch/MainQueue.h>

#include "Platform/Web/AuthenticationChallenge.h"
#include "Platform/Web/LoadStart.h"
#include "Platform/Web/LoadTimeout.h"
#include "Platform/Web/WebEngine.h"

namespace obrix::platform::web {

namespace {

// Joins a phrase for each set flag with commas: unknown CA plus expired ends in "(not issued by a
// trusted authority, expired)". With no flag set the text says "unknown".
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

}  // namespace

gboolean tlsFailed(WebKitWebView*, gchar* failingUri, GTlsCertificate* certificate, GTlsCertificateFlags errors,
                   gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    auto self = engine.self();
    if (!self) return FALSE;
    stopTimer(engine);
    engine.state = LoadState::failed;
    std::string host;
    // A URL without a port makes g_uri_get_port return -1, so 443 stays; one that names 8443
    // replaces it.
    guint16 port = 443;
    if (GUri* uri = g_uri_parse(failingUri, G_URI_FLAGS_ENCODED, nullptr)) {
        if (const char* h = g_uri_get_host(uri)) host = h;
        if (g_uri_get_port(uri) > 0) port = static_cast<guint16>(g_uri_get_port(uri));
        g_uri_unref(uri);
    }
    const std::string failing = failingUri ? failingUri : "";
    // Built now because the signal's arguments may be gone by the time the delegate answers.
    const Error refused(g_quark_to_string(G_TLS_ERROR), G_TLS_ERROR_BAD_CERTIFICATE, describeFlags(errors),
                        {{"failingURL", loggableURL(failing)}, {"certificateErrors", static_cast<int>(errors)}});
    auto challenge = std::make_shared<AuthenticationChallenge>(host, port, chainLength(certificate));
    // Keeps the certificate alive until the completion has run. Each way out of the completion
    // past the once check gives this reference back exactly once.
    g_object_ref(certificate);
    std::weak_ptr<WebView> weak = self;
    // Shared by all copies of the completion, so only the first answer counts and a second cannot
    // release the certificate again.
    auto once = std::make_shared<bool>(false);
    auto complete = [&engine, weak, once, certificate, errors, host, port, failing,
                     refused](AuthenticationChallengeDisposition disposition) {
        if (*once) return;
        *once = true;
        auto view = weak.lock();
        // The engine is reached by plain reference, so it may be touched only while the web view
        // lives and still has its engine view.
        if (!view || !view->hasEngineView()) {
            g_object_unref(certificate);
            return;
        }
        // UseCredential accepts without a further check. Default handling accepts only what the
        // additional authorities vouch for, and the other dispositions refuse. A refusal reports
        // "cancelled" for a cancelled challenge and the certificate error otherwise.
        bool accept = false;
        if (disposition == AuthenticationChallengeDispositionUseCredential) accept = true;
        else if (disposition == AuthenticationChallengeDispositionPerformDefaultHandling)
            accept = trustedByAdditionalAuthorities(certificate, errors, host, port);
        if (!accept) {
            g_object_unref(certificate);
            failProvisional(engine, disposition == AuthenticationChallengeDispositionCancelAuthenticationChallenge
                                        ? Error(Error::URLErrorDomain, Error::URLErrorCancelled, "cancelled")
                                        : refused);
            return;
        }
        auto* context = webkit_web_view_get_context(engine.view);
        // The exception belongs to the web context, so it also covers other web views that share
        // the context.
        webkit_web_context_allow_tls_certificate_for_host(context, certificate, host.c_str());
        g_object_unref(certificate);
        // Again, once the failed attempt has wound down; the delegates saw its action and start already.
        MainQueue::async([&engine, weak, failing] {
            // The web view can go away between queueing and running, so it is checked a second
            // time.
            auto view = weak.lock();
            if (!view || !view->hasEngineView()) return;
            retryAfterTrust(engine, failing);
        });
    };
    auto delegate = engine.delegate();
    if (delegate) delegate->webViewDidReceiveAuthenticationChallenge(self, challenge, complete);
    else complete(AuthenticationChallengeDispositionPerformDefaultHandling);
    // TRUE tells WebKit that the failure is dealt with here, even if the delegate has not answered
    // yet.
    return TRUE;
}

void retryAfterTrust(WebView::Engine& engine, const std::string& failingURL) {
    // The load record decides how to repeat: the caller's own request is sent whole, a page's GET
    // needs only its URL, and anything else ends as a provisional failure that names the method.
    switch (engine.load.beginRetry()) {
        case LoadRepeat::callerRequest: sendRequest(engine, engine.load.callerRequest()); break;
        case LoadRepeat::pageGET: webkit_web_view_load_uri(engine.view, failingURL.c_str()); break;
        case LoadRepeat::impossible:
            failProvisional(engine, Error(Error::URLErrorDomain, -1,
                                          "The page's " + engine.load.method() +
                                              " request cannot be sent again once its server's certificate was accepted",
                                          {{"failingURL", loggableURL(failingURL)}}));
            break;
    }
}

}  // namespace obrix::platform::web
