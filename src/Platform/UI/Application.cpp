#include "Platform/UI/Application.h"

#include <gio/gio.h>

#include "Platform/Dispatch/MainQueue.h"
#include "Platform/Foundation/Bundle.h"
#include "Platform/Foundation/URL.h"
#include "Platform/UI/Window.h"

namespace obrix::platform {

namespace {

bool listedScheme(const nlohmann::ordered_json& info, const std::string& scheme) {
    auto it = info.find("LSApplicationQueriesSchemes");
    if (it == info.end() || !it->is_array()) return false;
    for (const auto& entry : *it) {
        if (!entry.is_string()) continue;
        if (g_ascii_strcasecmp(entry.get_ref<const std::string&>().c_str(), scheme.c_str()) == 0) return true;
    }
    return false;
}

struct OpenCall {
    Application::OpenCompletion completion;
};

void opened(GObject*, GAsyncResult* result, gpointer data) {
    std::unique_ptr<OpenCall> call(static_cast<OpenCall*>(data));
    GError* error = nullptr;
    const bool success = g_app_info_launch_default_for_uri_finish(result, &error) != FALSE;
    g_clear_error(&error);
    // The result arrives in the context that started the call; the completion belongs on the main queue.
    MainQueue::async([completion = std::move(call->completion), success] {
        if (completion) completion(success);
    });
}

}  // namespace

std::shared_ptr<Application> Application::sharedApplication() {
    static const auto application = std::make_shared<Application>();
    return application;
}

std::shared_ptr<Bundle> Application::mainBundle() const {
    std::lock_guard lock(mutex_);
    if (!mainBundle_) mainBundle_ = Bundle::mainBundle(std::nullopt);
    return mainBundle_;
}

void Application::setMainBundle(std::shared_ptr<Bundle> bundle) {
    std::lock_guard lock(mutex_);
    mainBundle_ = std::move(bundle);
}

bool Application::canOpenURL(const std::shared_ptr<URL>& url) const {
    if (!url || url->scheme().empty()) return false;
    auto bundle = mainBundle();
    if (!bundle || !listedScheme(bundle->infoDictionary(), url->scheme())) return false;
    GAppInfo* handler = g_app_info_get_default_for_uri_scheme(url->scheme().c_str());
    if (!handler) return false;
    g_object_unref(handler);
    return true;
}

void Application::openURL(const std::shared_ptr<URL>& url, const nlohmann::ordered_json&, OpenCompletion completion) {
    if (!url) {
        MainQueue::async([completion = std::move(completion)] {
            if (completion) completion(false);
        });
        return;
    }
    // The launch reports back in the main context of the thread that starts it, which a worker thread does
    // not run: start it on the main queue.
    MainQueue::async([address = url->absoluteString(), completion = std::move(completion)]() mutable {
        g_app_info_launch_default_for_uri_async(address.c_str(), nullptr, nullptr, opened,
                                                new OpenCall{std::move(completion)});
    });
}

std::shared_ptr<Window> Application::keyWindow() const {
    return Window::keyWindow();
}

}  // namespace obrix::platform
