#pragma once

#include <memory>

#include "Platform/Foundation/Bundle.h"

namespace obrix {

// The bundle that holds the framework's resources: those compiled into the library, or the folder that
// OBRIX_FRAMEWORK_RESOURCES names. Nothing (and one system-log line) when that folder has none.
std::shared_ptr<platform::Bundle> frameworkClassBundle();

// The framework's bundle looked up by the framework bundle identifier setting; nothing when no
// candidate folder carries that identifier.
std::shared_ptr<platform::Bundle> frameworkBundleByIdentifier();

// The merchant app's bundle: the application object's, the main bundle setting first.
std::shared_ptr<platform::Bundle> mainBundle();

}  // namespace obrix
