#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <webkit2/webkit2.h>

#include "Platform/UI/Canvas.h"
#include "Platform/Web/WebView.h"

namespace obrix::platform::web {

// The engine view's visible part as PNG bytes (nothing when the engine fails), for the view to keep as its
// drawing. The completion runs only while the view lives.
void takeSnapshot(WebKitWebView* engineView, std::weak_ptr<WebView> view,
                  std::function<void(std::optional<std::vector<std::uint8_t>> png)> completion);

// Paints PNG bytes fitted to the bounds; nothing for bytes that are not a picture.
void drawPNG(Canvas& canvas, const std::vector<std::uint8_t>& png, Rect bounds);

}  // namespace obrix::platform::web
