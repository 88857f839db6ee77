#pragma once

#include <memory>

#include <obrix/Platform/Foundation/Object.h>

#include "Platform/Web/ScriptMessageHandler.h"

namespace obrix {

// Stands between a web view's content controller, which holds its script message handlers strongly, and a
// page that holds that controller: the controller holds this proxy, and the proxy holds the page weakly.
class LeakAvoider : public platform::Object, public platform::ScriptMessageHandler {
public:
    explicit LeakAvoider(const std::shared_ptr<platform::ScriptMessageHandler>& delegate);

    // Hands the message on to the page while it lives; nothing once it is gone.
    void userContentController(const std::shared_ptr<platform::UserContentController>& userContentController,
                               const std::shared_ptr<platform::ScriptMessage>& message) override;

    std::shared_ptr<platform::ScriptMessageHandler> scriptDelegate() const { return scriptDelegate_.lock(); }
    void setScriptDelegate(const std::shared_ptr<platform::ScriptMessageHandler>& delegate) { scriptDelegate_ = delegate; }

private:
    std::weak_ptr<platform::ScriptMessageHandler> scriptDelegate_;
};

}  // namespace obrix
