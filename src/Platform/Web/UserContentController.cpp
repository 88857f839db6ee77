#include "Platform/Web/UserContentController.h"

#include "Platform/Web/ScriptMessage.h"
#include "Platform/Web/WebEngine.h"

namespace obrix::platform {

struct UserContentController::Connection {
    UserContentController* owner;
    std::string name;
    gulong id = 0;
};

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
JSCValue* valueOf(WebKitJavascriptResult* result) { return webkit_javascript_result_get_js_value(result); }
#pragma GCC diagnostic pop

// A JavaScript value as JSON: nothing for undefined, or for a value JSON cannot hold.
std::optional<nlohmann::ordered_json> jsonOf(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value)) return std::nullopt;
    gchar* text = jsc_value_to_json(value, 0);
    if (!text) return std::nullopt;
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    g_free(text);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

void messageReceived(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* connection = static_cast<UserContentController::Connection*>(data);
    if (!connection->owner) return;
    auto message = std::make_shared<ScriptMessage>(connection->name, jsonOf(valueOf(result)),
                                                   connection->owner->soleWebView());
    connection->owner->deliver(message);
}

}  // namespace

namespace web {
std::optional<nlohmann::ordered_json> jsonFromScriptValue(JSCValue* value) { return jsonOf(value); }
}  // namespace web

UserContentController::UserContentController() = default;

UserContentController::~UserContentController() {
    auto* manager = static_cast<WebKitUserContentManager*>(manager_);
    for (auto& [name, connection] : connections_) {
        if (manager) {
            g_signal_handler_disconnect(manager, connection->id);
            webkit_user_content_manager_unregister_script_message_handler(manager, name.c_str());
        }
        delete connection;
    }
    if (manager) g_object_unref(manager);
}

void* UserContentController::nativeManager() {
    if (!manager_) {
        auto* manager = webkit_user_content_manager_new();
        manager_ = manager;
        auto scripts = scripts_;
        scripts_.clear();
        for (const auto& script : scripts) addUserScript(script);
        for (const auto& [name, handler] : handlers_) connect(name);
    }
    return manager_;
}

void UserContentController::connect(const std::string& name) {
    auto* manager = static_cast<WebKitUserContentManager*>(manager_);
    if (!manager || connections_.count(name)) return;
    auto* connection = new Connection{this, name};
    std::string signal = "script-message-received::" + name;
    connection->id = g_signal_connect(manager, signal.c_str(), G_CALLBACK(messageReceived), connection);
    webkit_user_content_manager_register_script_message_handler(manager, name.c_str());
    connections_[name] = connection;
}

void UserContentController::addUserScript(const std::shared_ptr<UserScript>& script) {
    if (!script) return;
    scripts_.push_back(script);
    if (auto* manager = static_cast<WebKitUserContentManager*>(manager_)) {
        WebKitUserScript* native = webkit_user_script_new(
            script->source().c_str(),
            script->isForMainFrameOnly() ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
            script->injectionTime() == UserScriptInjectionTimeAtDocumentStart ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                                                                              : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END,
            nullptr, nullptr);
        webkit_user_content_manager_add_script(manager, native);
        webkit_user_script_unref(native);
    }
}

void UserContentController::removeAllUserScripts() {
    scripts_.clear();
    if (auto* manager = static_cast<WebKitUserContentManager*>(manager_))
        webkit_user_content_manager_remove_all_scripts(manager);
}

bool UserContentController::addScriptMessageHandler(const std::shared_ptr<ScriptMessageHandler>& handler,
                                                    const std::string& name) {
    if (!handler || handlers_.count(name)) return false;
    handlers_[name] = handler;
    connect(name);
    return true;
}

void UserContentController::removeScriptMessageHandlerForName(const std::string& name) {
    handlers_.erase(name);
    auto it = connections_.find(name);
    if (it == connections_.end()) return;
    auto* manager = static_cast<WebKitUserContentManager*>(manager_);
    g_signal_handler_disconnect(manager, it->second->id);
    webkit_user_content_manager_unregister_script_message_handler(manager, name.c_str());
    delete it->second;
    connections_.erase(it);
}

std::shared_ptr<ScriptMessageHandler> UserContentController::scriptMessageHandlerForName(const std::string& name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : it->second;
}

void UserContentController::attachWebView(const std::shared_ptr<WebView>& webView) {
    std::erase_if(webViews_, [](const std::weak_ptr<WebView>& view) { return view.expired(); });
    webViews_.push_back(webView);
}

std::shared_ptr<WebView> UserContentController::soleWebView() const {
    std::shared_ptr<WebView> sole;
    for (const auto& weak : webViews_) {
        auto view = weak.lock();
        if (!view) continue;
        if (sole) return nullptr;
        sole = view;
    }
    return sole;
}

void UserContentController::deliver(const std::shared_ptr<ScriptMessage>& message) {
    auto handler = scriptMessageHandlerForName(message->name());
    auto self = sharedAs<UserContentController>();
    if (handler && self) handler->userContentController(self, message);
}

}  // namespace obrix::platform
