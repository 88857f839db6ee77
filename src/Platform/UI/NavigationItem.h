#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

// What a view controller shows in the navigation bar while it is on top of a navigation controller: its
// title and how the bar's Back control behaves.
class NavigationItem : public Object {
public:
    using BackAction = std::function<void(const std::shared_ptr<Object>& sender)>;

    // The controller's title unless set.
    const std::optional<std::string>& title() const { return title_; }
    void setTitle(std::optional<std::string> title) { title_ = std::move(title); }

    // The Back control's title; "Back" unless set.
    std::string backButtonTitle() const { return backButtonTitle_.value_or("Back"); }
    void setBackButtonTitle(std::optional<std::string> title) { backButtonTitle_ = std::move(title); }

    bool hidesBackButton() const { return hidesBackButton_; }
    void setHidesBackButton(bool hides) { hidesBackButton_ = hides; }

    // A screen's own Back action: the bar shows the Back control for it even at the root, and a tap runs it
    // (with the control as sender) in place of popping.
    const BackAction& backAction() const { return backAction_; }
    void setBackAction(BackAction action) { backAction_ = std::move(action); }

private:
    std::optional<std::string> title_;
    std::optional<std::string> backButtonTitle_;
    bool hidesBackButton_ = false;
    BackAction backAction_;
};

}  // namespace obrix::platform
