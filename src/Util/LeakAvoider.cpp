/*
 * Passes script messages to a weakly held delegate, locking it for the length of the call so it
 * cannot be destroyed midway.
 */
#include "Util/LeakAvoider.h"

namespace obrix {

LeakAvoider::LeakAvoider(const std::shared_ptr<platform::ScriptMessageHandler>& delegate) : scriptDelegate_(delegate) {}

void LeakAvoider::userContentController(const std::shared_ptr<platform::UserContentController>& userContentController,
                                        const std::shared_ptr<platform::ScriptMessage>& message) {
    if (auto delegate = scriptDelegate_.lock()) delegate->userContentController(userContentController, message);
}

}  // namespace obrix
