#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include <obrix/Platform/Foundation/Object.h>

#include "Platform/Web/ContentWorld.h"
#include "Platform/Web/ScriptMessageHandler.h"
#include "Platform/Web/UserScript.h"

namespace obrix::platform {

class ScriptMessage;
class WebView;

// The user scripts and the script message handlers of the web views made with it. It holds its handlers
// strongly. Changes reach the web views that use it at once. Main queue only.
class UserContentController : public Object {
public:
    UserContentController();
    ~UserContentController() override;

    const std::vector<std::shared_ptr<UserScript>>& userScripts() const { return scripts_; }
    void addUserScript(const std::shared_ptr<UserScript>& script);
    void removeAllUserScripts();

    // Pages post to the name with window.webkit.messageHandlers.NAME.postMessage(value). A name taken
    // already keeps its first handler (returns false). In a named world only that world's user scripts can
    // post, and each message names the frame that posted it.
    bool addScriptMessageHandler(const std::shared_ptr<ScriptMessageHandler>& handler, const std::string& name);
    bool addScriptMessageHandler(const std::shared_ptr<ScriptMessageHandler>& handler,
                                 const std::shared_ptr<ContentWorld>& world, const std::string& name);
    void removeScriptMessageHandlerForName(const std::string& name);
    std::shared_ptr<ScriptMessageHandler> scriptMessageHandlerForName(const std::string& name) const;

    // The engine's content manager behind it (made on first use).
    void* nativeManager();
    // Hands a message that arrived from a page to the handler of its name.
    void deliver(const std::shared_ptr<ScriptMessage>& message);
    // The web views made with this controller (held weakly), so that a message can name its web view.
    void attachWebView(const std::shared_ptr<WebView>& webView);
    // The one live web view of this controller; nothing when it serves none or several.
    std::shared_ptr<WebView> soleWebView() const;

    struct Connection;

private:
    void connect(const std::string& name);
    void addNativeScript(const UserScript& script);
    void addFramingScripts();

    std::vector<std::shared_ptr<UserScript>> scripts_;
    std::map<std::string, std::shared_ptr<ScriptMessageHandler>> handlers_;
    std::map<std::string, std::string> worlds_;  // handler name to its world's name (empty: the page's)
    void* manager_ = nullptr;
    std::map<std::string, Connection*> connections_;
    std::vector<std::weak_ptr<WebView>> webViews_;
};

}  // namespace obrix::platform
