#pragma once

#include "Platform/Web/WebViewEngine.h"

namespace obrix::platform::web {

// Connects the engine view's signals (policy decisions, the load's events and failures, certificate and
// HTTP challenges, the web process's end, new windows) to the view's delegates.
void connectSignals(WebView::Engine& engine);

}  // namespace obrix::platform::web
