#pragma once

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

// What pages may do. Read when a web view is made with the configuration that holds them.
class Preferences : public Object {
public:
    bool javaScriptEnabled() const { return javaScriptEnabled_; }
    void setJavaScriptEnabled(bool enabled) { javaScriptEnabled_ = enabled; }
    // Scripts may open windows without a user's action.
    bool javaScriptCanOpenWindowsAutomatically() const { return canOpenWindows_; }
    void setJavaScriptCanOpenWindowsAutomatically(bool allowed) { canOpenWindows_ = allowed; }

private:
    bool javaScriptEnabled_ = true;
    bool canOpenWindows_ = false;
};

}  // namespace obrix::platform
