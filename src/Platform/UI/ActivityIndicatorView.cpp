/*
 * Keeps a spinner's visibility in step with its running flag: starting shows it and stopping hides
 * it, but only while hidesWhenStopped_ is set. A new spinner is hidden and takes no touches.
 */
#include "Platform/UI/ActivityIndicatorView.h"

namespace obrix::platform {

ActivityIndicatorView::ActivityIndicatorView() : ActivityIndicatorView(ActivityIndicatorViewStyleWhite) {}

ActivityIndicatorView::ActivityIndicatorView(ActivityIndicatorViewStyle style)
    : View(Rect(0, 0, style == ActivityIndicatorViewStyleWhiteLarge || style == ActivityIndicatorViewStyleLarge ? 37 : 20,
                style == ActivityIndicatorViewStyleWhiteLarge || style == ActivityIndicatorViewStyleLarge ? 37 : 20)),
      style_(style) {
    userInteractionEnabled_ = false;
    setHidden(true);
}

void ActivityIndicatorView::startAnimating() {
    animating_ = true;
    if (hidesWhenStopped_) setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
    animating_ = false;
    if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
    hidesWhenStopped_ = hides;
    // Hides an already stopped spinner at once. Passing false only stores the flag and leaves the
    // visibility as it is.
    if (hides && !animating_) setHidden(true);
}

std::string ActivityIndicatorView::dumpDetails() const { return animating_ ? " animating=YES" : " animating=NO"; }

}  // namespace obrix::platform
