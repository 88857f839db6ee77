/*
 * Keeps a recognizer's targets and runs their actions; the base class itself recognises no tap.
 */
#include "Platform/UI/GestureRecognizer.h"

#include <obrix/Platform/UI/View.h>

namespace obrix::platform {

void GestureRecognizer::addTarget(std::weak_ptr<void> target, Action action) {
    // Recorded now because a weak pointer that was empty from the start and one whose object died
    // later both report expired.
    bool hasTarget = !target.expired();
    targets_.push_back(Target{std::move(target), hasTarget, std::move(action)});
}

std::shared_ptr<View> GestureRecognizer::view() const { return view_ ? view_->sharedAs<View>() : nullptr; }

Point GestureRecognizer::locationInView(const View* view) const {
    return view ? view->convertPointFromView(location_, nullptr) : location_;
}

bool GestureRecognizer::recognizeTap(Point) { return false; }

void GestureRecognizer::sendActions() {
    auto self = sharedAs<Object>();
    // Works on a copy, so an action may add targets while the loop runs.
    auto targets = targets_;
    for (const auto& t : targets) {
        if (t.hasTarget && t.target.expired()) continue;
        if (t.action) t.action(self);
    }
}

}  // namespace obrix::platform
