/*
 * Limits how long a provisional load may wait, using one GLib timer whose id is kept in the
 * engine, where zero means none runs. The timer's end and failProvisional both mark the load
 * failed and tell the delegate.
 */
#include "Platform/Web/LoadTimeout.h"

namespace obrix::platform::web {

namespace {

gboolean timedOut(gpointer data) {
    auto& engine = *static_cast<WebView::Engine*>(data);
    // Returning G_SOURCE_REMOVE ends this source, so its id is cleared first; otherwise stopTimer
    // would later remove an id that no longer exists.
    engine.timer = 0;
    auto self = engine.self();
    if (!self || engine.state == LoadState::committed || engine.state == LoadState::failed) return G_SOURCE_REMOVE;
    // Told here rather than as the cancellation the stop brings.
    engine.state = LoadState::failed;
    webkit_web_view_stop_loading(engine.view);
    if (auto delegate = engine.delegate())
        delegate->webViewDidFailProvisionalNavigation(
            self, engine.current, Error(Error::URLErrorDomain, Error::URLErrorTimedOut, "The request timed out."));
    return G_SOURCE_REMOVE;
}

}  // namespace

void stopTimer(WebView::Engine& engine) {
    if (engine.timer) g_source_remove(engine.timer);
    engine.timer = 0;
}

void startTimer(WebView::Engine& engine) {
    stopTimer(engine);
    const double seconds = engine.owner ? engine.owner->timeoutInterval() : 60;
    // GLib counts in milliseconds, so the 60 seconds used without an owner become 60000.
    engine.timer = g_timeout_add(static_cast<guint>(seconds * 1000), timedOut, &engine);
}

void failProvisional(WebView::Engine& engine, const Error& failure) {
    stopTimer(engine);
    engine.state = LoadState::failed;
    auto self = engine.self();
    auto delegate = engine.delegate();
    if (self && delegate) delegate->webViewDidFailProvisionalNavigation(self, engine.current, failure);
}

}  // namespace obrix::platform::web
