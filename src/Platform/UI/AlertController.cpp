/*
 * Builds an alert's box of labels and buttons, and turns one choice into a dismissal followed by
 * the action's handler. Actions are added first; loadView then makes a button for each, so that a
 * button and its action share the same index in buttons_ and actions_. A tap looks up that index
 * and goes through chooseAction, the path a direct caller takes too.
 */
#include "Platform/UI/AlertController.h"

#include <algorithm>

#include "Platform/UI/Label.h"

namespace obrix::platform {

AlertController::AlertController(std::optional<std::string> title, std::optional<std::string> message,
                                 AlertControllerStyle style)
    : message_(std::move(message)), style_(style) {
    setTitle(std::move(title));
    // Lets the presenting screen show through the 40 percent black that loadView lays over it.
    setModalPresentationStyle(ModalPresentationStyleOverFullScreen);
}

std::shared_ptr<AlertController> AlertController::alertControllerWithTitle(std::optional<std::string> title,
                                                                           std::optional<std::string> message,
                                                                           AlertControllerStyle preferredStyle) {
    return std::make_shared<AlertController>(std::move(title), std::move(message), preferredStyle);
}

// Null is ignored. An action added after loadView has no button until the view is loaded again,
// though chooseAction accepts it.
void AlertController::addAction(const std::shared_ptr<AlertAction>& action) {
    if (action) actions_.push_back(action);
}

std::shared_ptr<AlertAction> AlertController::actionWithTitle(const std::string& title) const {
    for (const auto& action : actions_)
        if (action->title() == title) return action;
    return nullptr;
}

void AlertController::loadView() {
    // A dimmed screen with a box: title, message, then the actions' buttons.
    auto screen = std::make_shared<View>(Rect(0, 0, 375, 667));
    screen->setBackgroundColor(Color::colorWithWhite(0, 0.4));
    const double rowHeight = 44;
    // One row each for title and message, then one per action. Two actions give 4 * 44 = 176, and
    // the box starts at (667 - 176) / 2 = 245.5.
    const double boxHeight = 2 * rowHeight + rowHeight * static_cast<double>(actions_.size());
    auto box = std::make_shared<View>(Rect(52, (667 - boxHeight) / 2, 270, boxHeight));
    box->setBackgroundColor(Color::whiteColor());
    box->layer().setCornerRadius(13);
    box->layer().setMasksToBounds(true);
    auto titleLabel = std::make_shared<Label>(Rect(0, 0, 270, rowHeight));
    titleLabel->setText(title());
    titleLabel->setTextAlignment(TextAlignmentCenter);
    auto messageLabel = std::make_shared<Label>(Rect(0, rowHeight, 270, rowHeight));
    messageLabel->setText(message_);
    messageLabel->setTextAlignment(TextAlignmentCenter);
    messageLabel->setNumberOfLines(2);
    box->addSubview(titleLabel);
    box->addSubview(messageLabel);
    // Buttons left from an earlier load would shift the indexes that buttonTapped relies on.
    buttons_.clear();
    double y = 2 * rowHeight;
    for (const auto& action : actions_) {
        auto button = std::make_shared<Button>(Rect(0, y, 270, rowHeight));
        button->setTitle(action->title(), ControlStateNormal);
        button->setEnabled(action->isEnabled());
        // A strong capture would make a cycle from the alert through its buttons back to itself.
        // Locking the weak pointer skips a tap once the alert is gone and keeps it alive during
        // buttonTapped.
        button->addTarget(std::weak_ptr<void>(), [this, weak = weak_from_this()](const std::shared_ptr<Object>& sender) {
            if (auto self = weak.lock()) buttonTapped(sender);
        }, ControlEventTouchUpInside);
        box->addSubview(button);
        buttons_.push_back(button);
        y += rowHeight;
    }
    screen->addSubview(box);
    setView(screen);
}

void AlertController::buttonTapped(const std::shared_ptr<Object>& sender) {
    auto it = std::find_if(buttons_.begin(), buttons_.end(), [&](const auto& b) { return b.get() == sender.get(); });
    if (it == buttons_.end()) return;
    chooseAction(actions_[static_cast<std::size_t>(it - buttons_.begin())]);
}

bool AlertController::chooseAction(const std::shared_ptr<AlertAction>& action) {
    if (chosen_ || !action || !action->isEnabled()) return false;
    // Compared by pointer, so another action with the same title is refused.
    if (std::find(actions_.begin(), actions_.end(), action) == actions_.end()) return false;
    // Nothing sets this back, so one alert object serves one choice.
    chosen_ = true;
    // The closure holds its own handler and action, so neither depends on the alert still existing
    // when the dismissal completes.
    auto handler = action->handler();
    dismissViewControllerAnimated(true, [handler, action] {
        if (handler) handler(action);
    });
    return true;
}

}  // namespace obrix::platform
