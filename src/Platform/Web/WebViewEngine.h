#pragma once

#include <memory>

#include <webkit2/webkit2.h>

#include "Platform/Web/MainFrameLoad.h"
#include "Platform/Web/Navigation.h"
#include "Platform/Web/NavigationDelegate.h"
#include "Platform/Web/URLRequest.h"
#include "Platform/Web/WebView.h"
#include "Platform/Web/WebViewConfiguration.h"

namespace obrix::platform {

// Where the shown main-frame load stands; each engine start makes it provisional again.
enum class LoadState {
    idle,         // nothing has started yet
    provisional,  // started (or redirected), waiting for its server; the time-out runs
    committed,    // the server answered and the page shows
    failed,       // the delegate was told of its failure (a refused certificate, a time-out, the engine's error)
};

// The self-submitting form of a bodiless or form-encoded POST: its own page's events are never shown.
enum class FormPage {
    none,       // no form between the caller's request and the engine
    loading,    // the form's page loads
    submitted,  // its submission was decided; the events until the next start are still the form page's
};

// The engine's side of one web view: its widgets and the state of the load it shows. Main queue only.
struct WebView::Engine {
    WebView* owner = nullptr;  // cleared when the view goes
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    std::shared_ptr<WebViewConfiguration> configuration;  // keeps the data store's context and the content manager
    std::shared_ptr<Navigation> current;
    LoadState state = LoadState::idle;
    FormPage form = FormPage::none;
    std::shared_ptr<URLRequest> formRequest;  // shown as the submission's action
    MainFrameLoad load;  // whose load it is, its method, and whether it is the certificate retry
    // The provisional load's time-out, while one runs.
    guint timer = 0;

    std::shared_ptr<WebView> self() const { return owner ? owner->sharedAs<WebView>() : nullptr; }
    std::shared_ptr<NavigationDelegate> delegate() const { return owner ? owner->navigationDelegate() : nullptr; }
};

}  // namespace obrix::platform
