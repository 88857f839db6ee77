#pragma once

#include <string>

#include "Platform/Web/WebViewEngine.h"

namespace obrix::platform::web {

// The engine's "load-failed-with-tls-errors": the delegate is asked whether to trust the server; once it
// is trusted (or the extra authorities vouch for it), the same load goes again, else it fails provisionally.
gboolean tlsFailed(WebKitWebView*, gchar* failingUri, GTlsCertificate* certificate, GTlsCertificateFlags errors,
                   gpointer data);

// Makes the same load again once its certificate was accepted (or fails it when it cannot go again).
void retryAfterTrust(WebView::Engine& engine, const std::string& failingURL);

}  // namespace obrix::platform::web
