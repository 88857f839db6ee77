#pragma once

#include "Platform/Foundation/Error.h"
#include "Platform/Web/WebViewEngine.h"

namespace obrix::platform::web {

// (Re)starts the time-out of the provisional load: the server has the view's interval to answer, or the
// load is stopped and fails provisionally with the URL-loading time-out.
void startTimer(WebView::Engine& engine);
void stopTimer(WebView::Engine& engine);

// Ends the shown load as failed before its commit, and tells the delegate.
void failProvisional(WebView::Engine& engine, const Error& failure);

}  // namespace obrix::platform::web
