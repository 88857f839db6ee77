#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <obrix/Platform/UI/ViewController.h>

#include "Platform/UI/AlertAction.h"
#include "Platform/UI/Button.h"

namespace obrix::platform {

enum AlertControllerStyle : std::int32_t {
    AlertControllerStyleActionSheet = 0,
    AlertControllerStyleAlert = 1,
};

// An alert, presented over the screen that presents it (which stays in place). Its view shows the title, the
// message and one button per action; tapping a button, or chooseAction, dismisses the alert and then runs the
// action's handler.
class AlertController : public ViewController {
public:
    AlertController(std::optional<std::string> title, std::optional<std::string> message, AlertControllerStyle style);

    static std::shared_ptr<AlertController> alertControllerWithTitle(std::optional<std::string> title,
                                                                     std::optional<std::string> message,
                                                                     AlertControllerStyle preferredStyle);

    void addAction(const std::shared_ptr<AlertAction>& action);
    const std::vector<std::shared_ptr<AlertAction>>& actions() const { return actions_; }
    AlertControllerStyle preferredStyle() const { return style_; }
    const std::optional<std::string>& message() const { return message_; }
    void setMessage(std::optional<std::string> message) { message_ = std::move(message); }

    // The payer's choice. Returns false for an action that is not this alert's, is disabled, or when a choice
    // was made already.
    bool chooseAction(const std::shared_ptr<AlertAction>& action);
    // The first action with that title.
    std::shared_ptr<AlertAction> actionWithTitle(const std::string& title) const;
    // The button of each action, in order, once the view has loaded.
    const std::vector<std::shared_ptr<Button>>& actionButtons() const { return buttons_; }

    void loadView() override;

private:
    void buttonTapped(const std::shared_ptr<Object>& sender);

    std::optional<std::string> message_;
    AlertControllerStyle style_;
    std::vector<std::shared_ptr<AlertAction>> actions_;
    std::vector<std::shared_ptr<Button>> buttons_;
    bool chosen_ = false;
};

}  // namespace obrix::platform
