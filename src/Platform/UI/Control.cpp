/*
 * Keeps a list of targets with event masks and runs the matching actions, in the order they were
 * added, when a tap or a caller sends events.
 */
#include "Platform/UI/Control.h"

namespace obrix::platform {

void Control::addTarget(std::weak_ptr<void> target, Action action, ControlEvents events) {
    // Taken before the move empties the pointer. The address still identifies a target that has
    // died, and null marks an entry added without one.
    const void* identity = target.lock().get();
    targets_.push_back(Target{std::move(target), identity, std::move(action), events});
}

void Control::removeTarget(const void* target, ControlEvents events) {
    // An entry for 1 | 64 loses 64 and stays for 1; it is erased once no bit is left.
    for (auto& t : targets_)
        if (!target || t.identity == target) t.events &= ~events;
    std::erase_if(targets_, [](const Target& t) { return t.events == 0; });
}

ControlEvents Control::allControlEvents() const {
    ControlEvents all = 0;
    for (const auto& t : targets_) all |= t.events;
    return all;
}

void Control::sendActionsForControlEvents(ControlEvents events) {
    auto self = sharedAs<Object>();
    // Works on a copy, so an action may add or remove targets while the loop runs.
    auto targets = targets_;
    for (const auto& t : targets) {
        if (!(t.events & events)) continue;
        if (t.identity && t.target.expired()) continue;
        if (t.action) t.action(self);
    }
}

bool Control::handleTap(Point) {
    if (!enabled_) return true;
    // Keeps the control alive if an action releases it.
    auto keep = sharedAs<Control>();
    setHighlighted(true);
    sendActionsForControlEvents(ControlEventTouchDown);
    setHighlighted(false);
    sendActionsForControlEvents(ControlEventTouchUpInside | ControlEventPrimaryActionTriggered);
    return true;
}

std::string Control::dumpDetails() const {
    std::string details;
    if (!enabled_) details += " enabled=NO";
    if (selected_) details += " selected=YES";
    return details;
}

}  // namespace obrix::platform
