/*
 * Holds one choice of an alert: an optional title, a style, an enabled flag and a handler. Nothing
 * here runs the handler; AlertController::chooseAction does, passing the action itself.
 */
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

enum AlertActionStyle : std::int32_t {
    AlertActionStyleDefault = 0,
    AlertActionStyleCancel = 1,
    AlertActionStyleDestructive = 2,
};

// One choice of an alert; its handler runs after the alert has been dismissed.
class AlertAction : public Object {
public:
    using Handler = std::function<void(const std::shared_ptr<AlertAction>& action)>;

    // The handler may be empty; chooseAction tests it before calling.
    AlertAction(std::optional<std::string> title, AlertActionStyle style, Handler handler)
        : title_(std::move(title)), style_(style), handler_(std::move(handler)) {}

    static std::shared_ptr<AlertAction> actionWithTitle(std::optional<std::string> title, AlertActionStyle style,
                                                        Handler handler) {
        return std::make_shared<AlertAction>(std::move(title), style, std::move(handler));
    }

    const std::optional<std::string>& title() const { return title_; }
    AlertActionStyle style() const { return style_; }
    bool isEnabled() const { return enabled_; }
    // A change made after the alert's view has loaded does not reach the button, but chooseAction
    // reads the flag again and refuses a disabled action.
    void setEnabled(bool enabled) { enabled_ = enabled; }
    const Handler& handler() const { return handler_; }

private:
    // No title differs from an empty one: AlertController::actionWithTitle can find "" but not an
    // absent title.
    std::optional<std::string> title_;
    AlertActionStyle style_;
    Handler handler_;
    bool enabled_ = true;
};

}  // namespace obrix::platform
