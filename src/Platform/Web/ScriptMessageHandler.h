#pragma once

#include <memory>

namespace obrix::platform {

class ScriptMessage;
class UserContentController;

// Receives the messages that pages post to the name it was added under. Called on the main queue.
class ScriptMessageHandler {
public:
    virtual ~ScriptMessageHandler() = default;
    // A page posted a message to the name this handler was added under.
    virtual void userContentController(const std::shared_ptr<UserContentController>& userContentController,
                                       const std::shared_ptr<ScriptMessage>& message) = 0;
};

}  // namespace obrix::platform
