/*
 * Connects user scripts and named message handlers to a WebKit content manager that is made on
 * first use. Until then additions are only recorded; nativeManager then replays them, and later
 * changes go straight to the manager. A posted message comes in through messageReceived, is turned
 * into JSON, is stripped of its envelope if it came from a named world, and goes through deliver
 * to the handler recorded for its name. Each name in connections_ owns one Connection, whose raw
 * pointer is the signal's user data, so the signal must be disconnected before the Connection is
 * deleted.
 */
#include "Platform/Web/UserContentController.h"

#include "Platform/Web/ScriptMessage.h"
#include "Platform/Web/WebEngine.h"

namespace obrix::platform {

struct UserContentController::Connection {
    UserContentController* owner;
    std::string name;
    std::string world;  // empty: the page's
    gulong id = 0;
};

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
// The value is borrowed from the result and must not be released here.
JSCValue* valueOf(WebKitJavascriptResult* result) { return webkit_javascript_result_get_js_value(result); }
#pragma GCC diagnostic pop

// A JavaScript value as JSON: nothing for undefined, or for a value JSON cannot hold.
std::optional<nlohmann::ordered_json> jsonOf(JSCValue* value) {
    if (!value || jsc_value_is_undefined(value)) return std::nullopt;
    gchar* text = jsc_value_to_json(value, 0);
    if (!text) return std::nullopt;
    // Parsing with exceptions off yields a discarded value on bad text, so no exception can pass
    // through the C signal code that called in.
    auto parsed = nlohmann::ordered_json::parse(text, nullptr, false);
    g_free(text);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// Run first in every frame of a named world: the handler's postMessage sends the value inside an envelope
// that names the posting frame. Only this world's scripts can reach the handler, so no page can forge it.
std::string framingScript(const std::string& name) {
    // The kept table lives on this world's window and makes the script harmless to run twice. A
    // handler that is removed and added again leaves two copies of the script, and without the
    // table the second would put an envelope inside an envelope. The table also keeps the handler
    // object with the replaced postMessage reachable. The name goes in as a JSON string, so quotes
    // in it cannot end the literal.
    return "(function (name) {"
           " var handlers = window.webkit && window.webkit.messageHandlers;"
           " var handler = handlers && handlers[name];"
           " if (!handler) return;"
           " var kept = window.__obrixFramedHandlers || (window.__obrixFramedHandlers = {});"
           " if (kept[name]) return;"
           " kept[name] = handler;"
           " var post = handler.postMessage;"
           " Object.defineProperty(handler, 'postMessage', { value: function (body) {"
           " return post.call(handler, { frame: { origin: location.origin, mainFrame: window === window.top },"
           " body: body }); } });"
           "})(" +
           nlohmann::json(name).dump() + ");";
}

// "scheme://host[:port]" as an origin; an opaque origin ("null") has no scheme.
SecurityOrigin originOf(const std::string& text) {
    SecurityOrigin origin;
    // The text "null" is not an absolute URI, so parsing fails and the empty origin is returned. A
    // port of 8443 is kept as 8443; a missing one is reported as -1 and leaves 0.
    GUri* uri = g_uri_parse(text.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (!uri) return origin;
    if (const char* scheme = g_uri_get_scheme(uri)) origin.protocol = scheme;
    if (const char* host = g_uri_get_host(uri)) origin.host = host;
    if (g_uri_get_port(uri) > 0) origin.port = static_cast<std::uint16_t>(g_uri_get_port(uri));
    g_uri_unref(uri);
    return origin;
}

// Must name the same world the handler was registered in, because WebKit keeps the registrations
// of each world apart.
void unregisterHandler(WebKitUserContentManager* manager, const std::string& name, const std::string& world) {
    if (world.empty()) webkit_user_content_manager_unregister_script_message_handler(manager, name.c_str());
    else webkit_user_content_manager_unregister_script_message_handler_in_world(manager, name.c_str(), world.c_str());
}

// Runs for each message posted to one name; the signal's detail has already picked the connection.
void messageReceived(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer data) {
    auto* connection = static_cast<UserContentController::Connection*>(data);
    if (!connection->owner) return;
    auto value = jsonOf(valueOf(result));
    std::optional<FrameInfo> frame;
    if (!connection->world.empty()) {
        // Without its envelope a message's sender is unknown.
        std::optional<nlohmann::ordered_json> body;
        // Only an object with an object under "frame" counts as an envelope. Any other value is
        // passed on as it came, with no frame information.
        if (value && value->is_object() && value->contains("frame") && (*value)["frame"].is_object()) {
            const auto& envelope = (*value)["frame"];
            FrameInfo info;
            info.mainFrame = envelope.value("mainFrame", false);
            if (envelope.contains("origin") && envelope["origin"].is_string())
                info.securityOrigin = originOf(envelope["origin"].get<std::string>());
            frame = info;
            // Posting undefined leaves no "body" key in the envelope's JSON, so the message has no
            // body. Posting null keeps the key, and the body is JSON null.
            if (value->contains("body")) body = (*value)["body"];
        } else {
            body = std::move(value);
        }
        value = std::move(body);
    }
    auto message = std::make_shared<ScriptMessage>(connection->name, std::move(value), connection->owner->soleWebView(),
                                                   std::move(frame));
    // The connection must not be used after this call: the handler may remove itself by name,
    // which deletes the connection.
    connection->owner->deliver(message);
}

}  // namespace

namespace web {
std::optional<nlohmann::ordered_json> jsonFromScriptValue(JSCValue* value) { return jsonOf(value); }
}  // namespace web

UserContentController::UserContentController() = default;

// The manager is reference counted and can outlive this object, so each signal and registration is
// taken off before its connection is deleted. The controller's own reference goes last.
UserContentController::~UserContentController() {
    auto* manager = static_cast<WebKitUserContentManager*>(manager_);
    for (auto& [name, connection] : connections_) {
        if (manager) {
            g_signal_handler_disconnect(manager, connection->id);
            unregisterHandler(manager, name, connection->world);
        }
        delete connection;
    }
    if (manager) g_object_unref(manager);
}

void* UserContentController::nativeManager() {
    if (!manager_) {
        auto* manager = webkit_user_content_manager_new();
        // Set before the replay, since connect and addNativeScript do nothing without a manager.
        manager_ = manager;
        // The handlers first: a named world's envelope script runs before that world's user scripts.
        for (const auto& [name, handler] : handlers_) connect(name);
        // addUserScript appends to scripts_, so the replay walks a copy and starts from an empty
        // list. Otherwise the loop would change the vector it walks and list each script twice.
        auto scripts = scripts_;
        scripts_.clear();
        for (const auto& script : scripts) addUserScript(script);
    }
    return manager_;
}

// Does nothing before the manager exists or when the name is connected already. That lets
// addScriptMessageHandler call it at any time and leave the rest to nativeManager.
void UserContentController::connect(const std::string& name) {
    auto* manager = static_cast<WebKitUserContentManager*>(manager_);
    if (!manager || connections_.count(name)) return;
    auto* connection = new Connection{this, name, worlds_[name]};
    std::string signal = "script-message-received::" + name;
    // Connected before the name is registered, so no message can arrive while nobody listens. The
    // detail after "::" limits the signal to this name.
    connection->id = g_signal_connect(manager, signal.c_str(), G_CALLBACK(messageReceived), connection);
    if (connection->world.empty()) {
        webkit_user_content_manager_register_script_message_handler(manager, name.c_str());
    } else {
        webkit_user_content_manager_register_script_message_handler_in_world(manager, name.c_str(),
                                                                             connection->world.c_str());
        // Added past addUserScript, so userScripts() does not list it. The false asks for all
        // frames, as a subframe's messages need the envelope too.
        addNativeScript(UserScript(framingScript(name), UserScriptInjectionTimeAtDocumentStart, false,
                                   ContentWorld::worldWithName(connection->world)));
    }
    connections_[name] = connection;
}

// Gives a script to the manager without recording it in scripts_. An empty world name means the
// page's world, and the null lists put no limit on the URLs it runs for.
void UserContentController::addNativeScript(const UserScript& script) {
    auto* manager = static_cast<WebKitUserContentManager*>(manager_);
    if (!manager) return;
    const auto frames =
        script.isForMainFrameOnly() ? WEBKIT_USER_CONTENT_INJECT_TOP_FRAME : WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES;
    const auto time = script.injectionTime() == UserScriptInjectionTimeAtDocumentStart
                          ? WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START
                          : WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_END;
    const std::string& world = script.contentWorld()->name();
    WebKitUserScript* native =
        world.empty() ? webkit_user_script_new(script.source().c_str(), frames, time, nullptr, nullptr)
                      : webkit_user_script_new_for_world(script.source().c_str(), frames, time, world.c_str(), nullptr,
                                                         nullptr);
    webkit_user_content_manager_add_script(manager, native);
    // The manager holds its own reference, so the one from creation is dropped.
    webkit_user_script_unref(native);
}

// The envelope scripts of the named worlds' handlers, which are the controller's own, not the user's.
void UserContentController::addFramingScripts() {
    for (const auto& [name, connection] : connections_)
        if (!connection->world.empty())
            addNativeScript(UserScript(framingScript(name), UserScriptInjectionTimeAtDocumentStart, false,
                                       ContentWorld::worldWithName(connection->world)));
}

void UserContentController::addUserScript(const std::shared_ptr<UserScript>& script) {
    if (!script) return;
    // Recorded even without a manager, so that nativeManager can add it later.
    scripts_.push_back(script);
    addNativeScript(*script);
}

void UserContentController::removeAllUserScripts() {
    scripts_.clear();
    if (auto* manager = static_cast<WebKitUserContentManager*>(manager_)) {
        // This also removes the envelope scripts, so they are added again. Without them, messages
        // from named worlds would come from newly loaded pages with no frame.
        webkit_user_content_manager_remove_all_scripts(manager);
        addFramingScripts();
    }
}

bool UserContentController::addScriptMessageHandler(const std::shared_ptr<ScriptMessageHandler>& handler,
                                                    const std::string& name) {
    return addScriptMessageHandler(handler, ContentWorld::pageWorld(), name);
}

bool UserContentController::addScriptMessageHandler(const std::shared_ptr<ScriptMessageHandler>& handler,
                                                    const std::shared_ptr<ContentWorld>& world,
                                                    const std::string& name) {
    // A taken name is refused before anything is changed, so the first handler and its world stay
    // as they were.
    if (!handler || handlers_.count(name)) return false;
    handlers_[name] = handler;
    // A missing world counts as the page's, stored as an empty name.
    worlds_[name] = world ? world->name() : std::string();
    connect(name);
    return true;
}

void UserContentController::removeScriptMessageHandlerForName(const std::string& name) {
    handlers_.erase(name);
    worlds_.erase(name);
    auto it = connections_.find(name);
    // No connection means that the manager was never made. Past this point it exists, because
    // connect makes connections only with a manager.
    if (it == connections_.end()) return;
    auto* manager = static_cast<WebKitUserContentManager*>(manager_);
    // Disconnect and unregister first, as the signal still holds the connection's raw pointer.
    g_signal_handler_disconnect(manager, it->second->id);
    unregisterHandler(manager, name, it->second->world);
    delete it->second;
    connections_.erase(it);
}

std::shared_ptr<ScriptMessageHandler> UserContentController::scriptMessageHandlerForName(const std::string& name) const {
    auto it = handlers_.find(name);
    return it == handlers_.end() ? nullptr : it->second;
}

void UserContentController::attachWebView(const std::shared_ptr<WebView>& webView) {
    // Drops web views that are gone, so the list does not grow with each one made. Attach a web
    // view once only: a second entry would make soleWebView count it as two.
    std::erase_if(webViews_, [](const std::weak_ptr<WebView>& view) { return view.expired(); });
    webViews_.push_back(webView);
}

// Entries of dead web views are skipped: one live and two expired give the live one, while two
// live ones give nothing, as the sender would be ambiguous.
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

// The handler is looked up on arrival and held, with the controller, for the length of the call,
// so it may remove itself meanwhile. A message whose name has no handler is dropped.
void UserContentController::deliver(const std::shared_ptr<ScriptMessage>& message) {
    auto handler = scriptMessageHandlerForName(message->name());
    auto self = sharedAs<UserContentController>();
    if (handler && self) handler->userContentController(self, message);
}

}  // namespace obrix::platform
