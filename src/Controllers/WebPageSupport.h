#pragma once

#include <functional>
#include <memory>
#include <string>

#include <obrix/Platform/UI/View.h>

#include "Platform/Web/WebView.h"

namespace obrix {

// What the issuer's page and the bank's pages do alike. Main queue only.

// Fits the page to the view's width; run once a document has ended.
inline constexpr const char* kViewportScript =
    "var meta = document.createElement('meta'); meta.setAttribute('name', 'viewport'); "
    "meta.setAttribute('content', 'width=device-width'); document.getElementsByTagName('head')[0].appendChild(meta);";

// While a page loads its bar takes no taps and shows grey; nothing without a bar.
void lockNavigationBar(const std::shared_ptr<platform::View>& bar);
// Gives the bar back from the queue, once the engine's event has run: the bar is looked up then, since the
// page may have gone.
void releaseNavigationBarLater(std::function<std::shared_ptr<platform::View>()> bar);

// The page's address as it may stand in a log line: its query and fragment may carry the payment's data.
std::string currentURL(const std::shared_ptr<platform::WebView>& webView);

}  // namespace obrix
