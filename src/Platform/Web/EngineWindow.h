#pragma once

#include <obrix/Platform/UI/Geometry.h>

#include "Platform/Web/WebViewEngine.h"

namespace obrix::platform::web {

// The engine view for the configuration's data store, content manager and preferences, in an offscreen
// window of its own; a desktop window may show the engine view in its place.
void makeEngineWidgets(WebView::Engine& engine, Rect frame);
// Sizes the engine view and its offscreen window to the frame (at least one point each way).
void resizeEngineWidgets(WebView::Engine& engine, Rect frame);
// Tears the widgets and the engine down from the queue: this may run inside one of the engine's signals.
void destroyEngineLater(WebView::Engine* engine);

}  // namespace obrix::platform::web
