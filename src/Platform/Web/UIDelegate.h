#pragma once

#include <memory>

#include "Platform/Web/NavigationAction.h"
#include "Platform/Web/WebViewConfiguration.h"
#include "Platform/Web/WindowFeatures.h"

namespace obrix::platform {

class WebView;

// A web view's requests for new windows, on the main queue.
class UIDelegate {
public:
    virtual ~UIDelegate() = default;
    // A page asked for a new window. Nothing (the default) opens none; the page's call sees no window.
    virtual std::shared_ptr<WebView> webViewCreateWebViewWithConfiguration(const std::shared_ptr<WebView>&,
                                                                           const std::shared_ptr<WebViewConfiguration>&,
                                                                           const std::shared_ptr<NavigationAction>&,
                                                                           const std::shared_ptr<WindowFeatures>&) {
        return nullptr;
    }
};

}  // namespace obrix::platform
