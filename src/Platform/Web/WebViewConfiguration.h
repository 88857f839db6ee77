#pragma once

#include <memory>

#include <obrix/Platform/Foundation/Object.h>

#include "Platform/Web/Preferences.h"
#include "Platform/Web/UserContentController.h"
#include "Platform/Web/WebsiteDataStore.h"

namespace obrix::platform {

// What a web view is made with. Read when the web view is made; the content controller stays live.
class WebViewConfiguration : public Object {
public:
    WebViewConfiguration();

    const std::shared_ptr<UserContentController>& userContentController() const { return userContentController_; }
    void setUserContentController(std::shared_ptr<UserContentController> controller) {
        userContentController_ = std::move(controller);
    }
    const std::shared_ptr<Preferences>& preferences() const { return preferences_; }
    void setPreferences(std::shared_ptr<Preferences> preferences) { preferences_ = std::move(preferences); }
    // The default store unless set.
    const std::shared_ptr<WebsiteDataStore>& websiteDataStore() const { return websiteDataStore_; }
    void setWebsiteDataStore(std::shared_ptr<WebsiteDataStore> store) { websiteDataStore_ = std::move(store); }

private:
    std::shared_ptr<UserContentController> userContentController_;
    std::shared_ptr<Preferences> preferences_;
    std::shared_ptr<WebsiteDataStore> websiteDataStore_;
};

}  // namespace obrix::platform
