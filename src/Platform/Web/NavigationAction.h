#pragma once

#include <memory>
#include <string>

#include "Platform/Web/Navigation.h"
#include "Platform/Web/URLRequest.h"

namespace obrix::platform {

// A navigation to decide: what is requested, why, and for which frame.
class NavigationAction : public Object {
public:
    NavigationAction(std::shared_ptr<URLRequest> request, NavigationType type, bool targetsMainFrame, bool newWindow)
        : request_(std::move(request)), type_(type), targetsMainFrame_(targetsMainFrame), newWindow_(newWindow) {}

    const std::shared_ptr<URLRequest>& request() const { return request_; }
    NavigationType navigationType() const { return type_; }
    // False for a frame inside the page, and for a new window (which has no frame yet).
    bool targetsMainFrame() const { return targetsMainFrame_; }
    // The page asked for a new window (a link's target, window.open).
    bool opensNewWindow() const { return newWindow_; }

    // "<NavigationAction: 0x…; navigationType = N; request = …>" with the request's URL without its query.
    std::string debugDescription() const;

private:
    std::shared_ptr<URLRequest> request_;
    NavigationType type_;
    bool targetsMainFrame_;
    bool newWindow_;
};

}  // namespace obrix::platform
