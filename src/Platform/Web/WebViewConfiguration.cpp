/*
 * Gives a new configuration its own content controller and preferences, but the default data store
 * shared across the process.
 */
#include "Platform/Web/WebViewConfiguration.h"

namespace obrix::platform {

WebViewConfiguration::WebViewConfiguration()
    : userContentController_(std::make_shared<UserContentController>()),
      preferences_(std::make_shared<Preferences>()),
      websiteDataStore_(WebsiteDataStore::defaultDataStore()) {}

}  // namespace obrix::platform
