/*
 * Turns a tap into one round of actions, during which the state reads ended and the location is
 * set.
 */
#include "Platform/UI/TapGestureRecognizer.h"

namespace obrix::platform {

bool TapGestureRecognizer::recognizeTap(Point pointInWindow) {
    if (!isEnabled() || numberOfTapsRequired_ != 1) return false;
    location_ = pointInWindow;
    state_ = GestureRecognizerStateEnded;
    sendActions();
    state_ = GestureRecognizerStatePossible;
    return true;
}

}  // namespace obrix::platform
