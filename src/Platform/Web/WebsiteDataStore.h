#pragma once

#include <memory>
#include <optional>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

// Where the web views' cookies, cache and storage live. The default store keeps them on disk under the
// host application's data folder; a non-persistent store keeps them in memory only, for its own life.
// Each store has its own engine context; web views made with the same store share it.
class WebsiteDataStore : public Object {
public:
    // The one default store of the process, while anything holds it.
    static std::shared_ptr<WebsiteDataStore> defaultDataStore();
    static std::shared_ptr<WebsiteDataStore> nonPersistentDataStore();

    // The host application's data folder: $XDG_DATA_HOME/<application name>; the name is the program's
    // unless set here before the first default store is made.
    static std::string applicationDataFolder();
    static void setApplicationName(std::string name);

    ~WebsiteDataStore() override;

    bool isPersistent() const { return persistent_; }
    // The folder that holds the data; nothing for a non-persistent store.
    std::optional<std::string> dataFolder() const;

    // The engine context of the store (made on first use, on the main queue).
    void* nativeContext();

    explicit WebsiteDataStore(bool persistent);

private:
    bool persistent_;
    void* context_ = nullptr;
};

}  // namespace obrix::platform
