#pragma once

#include <memory>
#include <string>

#include <webkit2/webkit2.h>

#include "Platform/Web/ContentWorld.h"
#include "Platform/Web/WebView.h"

namespace obrix::platform::web {

// Runs the script in the main frame's page of the world (the page's own for nothing or the page world); the
// completion, while the view lives, gets the value as JSON or the engine's error.
void evaluateScript(WebKitWebView* engineView, const std::string& script, const std::shared_ptr<ContentWorld>& world,
                    std::weak_ptr<WebView> view, WebView::EvaluationCompletion completion);

}  // namespace obrix::platform::web
