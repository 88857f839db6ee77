/*
 * Derives a toolbar item's title and width from its system item and runs its action with the item
 * itself as sender, skipping spaces, items without an action and items whose target has died.
 */
#include "Platform/UI/BarButtonItem.h"

namespace obrix::platform {

BarButtonItem::BarButtonItem(BarButtonSystemItem systemItem, std::weak_ptr<void> target, Action action)
    : systemItem_(systemItem), target_(std::move(target)), action_(std::move(action)) {
    // Remembers whether a live target was given: later an expired weak pointer alone could not
    // tell a target that died from one that was not set, and sendAction treats the two
    // differently.
    hasTarget_ = !target_.expired();
}

std::shared_ptr<BarButtonItem> BarButtonItem::flexibleSpace() {
    return std::make_shared<BarButtonItem>(BarButtonSystemItemFlexibleSpace, std::weak_ptr<void>(), nullptr);
}

std::optional<std::string> BarButtonItem::title() const {
    switch (systemItem_) {
        case BarButtonSystemItemDone: return "Done";
        case BarButtonSystemItemCancel: return "Cancel";
        default: return std::nullopt;
    }
}

bool BarButtonItem::isSpace() const {
    return systemItem_ == BarButtonSystemItemFlexibleSpace || systemItem_ == BarButtonSystemItemFixedSpace;
}

double BarButtonItem::width() const {
    if (systemItem_ == BarButtonSystemItemFlexibleSpace) return 0;
    if (systemItem_ == BarButtonSystemItemFixedSpace) return 8;
    return 64;
}

void BarButtonItem::sendAction() {
    if (isSpace() || !action_) return;
    if (hasTarget_ && target_.expired()) return;
    auto self = sharedAs<Object>();
    action_(self);
}

}  // namespace obrix::platform
