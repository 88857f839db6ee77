#pragma once

#include <memory>

#include "Platform/Web/URLRequest.h"
#include "Platform/Web/WebViewEngine.h"

namespace obrix::platform::web {

// Starts the caller's request in the engine: a GET as it is, a POST through the self-submitting form, any
// other method (or a body no form can send) as a provisional failure on the queue.
void startLoad(WebView::Engine& engine, const std::shared_ptr<URLRequest>& request);

// The engine's side of a start alone, which the certificate retry makes again.
void sendRequest(WebView::Engine& engine, const std::shared_ptr<URLRequest>& request);

}  // namespace obrix::platform::web
