/*
 * Blocks and later frees the navigation bar of a web page screen, and gives the page's address in
 * a form for the log.
 */
#include "Controllers/WebPageSupport.h"

#include <utility>

#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Platform/UI/Color.h>

namespace obrix {

using namespace platform;

void lockNavigationBar(const std::shared_ptr<View>& bar) {
    if (!bar) return;
    bar->setUserInteractionEnabled(false);
    bar->setTintColor(Color::lightGrayColor());
}

void releaseNavigationBarLater(std::function<std::shared_ptr<View>()> bar) {
    // The lookup function moves into the queued block, so whatever it captured lives until that
    // block is gone.
    MainQueue::async([bar = std::move(bar)] {
        auto view = bar();
        if (!view) return;
        view->setUserInteractionEnabled(true);
        view->setTintColor(Color::blueColor());
    });
}

std::string currentURL(const std::shared_ptr<WebView>& webView) {
    auto url = webView ? webView->url() : nullptr;
    return url ? loggableURL(url.get()) : "(null)";
}

}  // namespace obrix
