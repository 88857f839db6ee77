/*
 * Builds, sizes and tears down the GTK side of a web view: a WebKit view placed in an offscreen
 * window, both kept in the shared engine. Making comes first, since sizing and teardown use the
 * two widgets it stores. Teardown is queued and frees the engine last.
 */
#include "Platform/Web/EngineWindow.h"

#include <algorithm>

#include <obrix/Platform/Dispatch/MainQueue.h>

namespace obrix::platform::web {

void makeEngineWidgets(WebView::Engine& engine, Rect frame) {
    const auto& configuration = *engine.configuration;
    const auto preferences = configuration.preferences();
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_javascript(settings, preferences->javaScriptEnabled());
    webkit_settings_set_javascript_can_open_windows_automatically(settings,
                                                                  preferences->javaScriptCanOpenWindowsAutomatically());
    webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    engine.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                               configuration.websiteDataStore()->nativeContext(), "user-content-manager",
                                               configuration.userContentController()->nativeManager(), "settings",
                                               settings, nullptr));
    // The view took its own reference through the "settings" property, so the one from
    // webkit_settings_new is dropped here.
    g_object_unref(settings);
    engine.window = gtk_offscreen_window_new();
    gtk_container_add(GTK_CONTAINER(engine.window), GTK_WIDGET(engine.view));
    resizeEngineWidgets(engine, frame);
    gtk_widget_show_all(engine.window);
}

void resizeEngineWidgets(WebView::Engine& engine, Rect frame) {
    // The cast drops the fraction before the lower bound applies: a width of 0.4 becomes 0 and
    // then 1, while 320.7 becomes 320.
    const int width = std::max(1, static_cast<int>(frame.width()));
    const int height = std::max(1, static_cast<int>(frame.height()));
    gtk_widget_set_size_request(GTK_WIDGET(engine.view), width, height);
    gtk_window_resize(GTK_WINDOW(engine.window), width, height);
}

void destroyEngineLater(WebView::Engine* engine) {
    // The queued block deletes the engine itself, so a caller must not delete it too or queue this
    // twice for one engine.
    MainQueue::async([engine] {
        // The page may show in a desktop window rather than in its own offscreen one.
        gtk_widget_destroy(GTK_WIDGET(engine->view));
        gtk_widget_destroy(engine->window);
        delete engine;
    });
}

}  // namespace obrix::platform::web
