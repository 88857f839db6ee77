#pragma once

#include <cstdint>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

// One main-frame load of a web view, from its provisional start to its end; the same object reaches every
// delegate event of that load.
class Navigation : public Object {};

enum NavigationType : std::int64_t {
    NavigationTypeLinkActivated = 0,
    NavigationTypeFormSubmitted = 1,
    NavigationTypeBackForward = 2,
    NavigationTypeReload = 3,
    NavigationTypeFormResubmitted = 4,
    NavigationTypeOther = -1,
};

enum NavigationActionPolicy : std::int64_t {
    NavigationActionPolicyCancel = 0,
    NavigationActionPolicyAllow = 1,
};

enum NavigationResponsePolicy : std::int64_t {
    NavigationResponsePolicyCancel = 0,
    NavigationResponsePolicyAllow = 1,
};

}  // namespace obrix::platform
