/*
 * Gives each store one engine context, made on first use and released with the store, with its
 * data on disk or in memory. The default store is remembered only weakly: once its last holder
 * lets go, the next request makes a new one. The application name decides the folder, which is
 * worked out afresh on each call until a persistent context fixes it. The mutex guards the name
 * and the weak pointer, not the context.
 */
#include "Platform/Web/WebsiteDataStore.h"

#include <mutex>

#include "Platform/Web/WebEngine.h"

namespace obrix::platform {

namespace {

std::mutex storeMutex;
std::weak_ptr<WebsiteDataStore> defaultStore;
std::optional<std::string> applicationName;

}  // namespace

WebsiteDataStore::WebsiteDataStore(bool persistent) : persistent_(persistent) {}

WebsiteDataStore::~WebsiteDataStore() {
    if (context_) g_object_unref(static_cast<WebKitWebContext*>(context_));
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::defaultDataStore() {
    // Held across both the check and the creation, so two threads cannot each make a default
    // store.
    std::lock_guard lock(storeMutex);
    auto store = defaultStore.lock();
    if (!store) {
        store = std::make_shared<WebsiteDataStore>(true);
        defaultStore = store;
    }
    return store;
}

std::shared_ptr<WebsiteDataStore> WebsiteDataStore::nonPersistentDataStore() {
    return std::make_shared<WebsiteDataStore>(false);
}

void WebsiteDataStore::setApplicationName(std::string name) {
    std::lock_guard lock(storeMutex);
    applicationName = std::move(name);
}

std::string WebsiteDataStore::applicationDataFolder() {
    std::string name;
    {
        std::lock_guard lock(storeMutex);
        if (applicationName) name = *applicationName;
    }
    // The name must be a single path component, or the folder could land outside the user data
    // directory. Otherwise the program's name serves, cut to its last part: "/usr/bin/shop" gives
    // "shop".
    if (name.empty() || name.find('/') != std::string::npos || name == "." || name == "..") {
        const char* program = g_get_prgname();
        name = program && *program ? program : "obrix-application";
        gchar* base = g_path_get_basename(name.c_str());
        name = base;
        g_free(base);
    }
    gchar* folder = g_build_filename(g_get_user_data_dir(), name.c_str(), nullptr);
    std::string result = folder;
    g_free(folder);
    return result;
}

std::optional<std::string> WebsiteDataStore::dataFolder() const {
    if (!persistent_) return std::nullopt;
    gchar* folder = g_build_filename(applicationDataFolder().c_str(), "WebKit", nullptr);
    std::string result = folder;
    g_free(folder);
    return result;
}

void* WebsiteDataStore::nativeContext() {
    // A name set after the first call no longer moves this store's data.
    if (context_) return context_;
    WebKitWebContext* context = nullptr;
    if (persistent_) {
        const std::string folder = *dataFolder();
        gchar* data = g_build_filename(folder.c_str(), "data", nullptr);
        gchar* cache = g_build_filename(folder.c_str(), "cache", nullptr);
        WebKitWebsiteDataManager* manager = webkit_website_data_manager_new(
            "base-data-directory", data, "base-cache-directory", cache, nullptr);
        g_free(data);
        g_free(cache);
        context = webkit_web_context_new_with_website_data_manager(manager);
        // The context holds its own reference to the manager, so this one can go.
        g_object_unref(manager);
    } else {
        context = webkit_web_context_new_ephemeral();
    }
    // No page or process is kept for later: a payment page is shown once, and its process ends with it.
    webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
    context_ = context;
    return context_;
}

}  // namespace obrix::platform
