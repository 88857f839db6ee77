#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

class WebView;

// The origin of the frame that posted a message: its scheme, host and port (0: the scheme's default port).
struct SecurityOrigin {
    std::string protocol;
    std::string host;
    std::uint16_t port = 0;
};

// The frame that posted a message.
struct FrameInfo {
    bool mainFrame = false;
    SecurityOrigin securityOrigin;
};

// A message a page posted to a named handler. A JavaScript object arrives as a JSON object (a dictionary);
// any other value arrives as that value (a string, a number, a list…), so the two can be told apart. A
// message posted without a value (undefined) has no body.
class ScriptMessage : public Object {
public:
    ScriptMessage(std::string name, std::optional<nlohmann::ordered_json> body, std::weak_ptr<WebView> webView,
                  std::optional<FrameInfo> frameInfo = std::nullopt)
        : name_(std::move(name)), body_(std::move(body)), webView_(std::move(webView)), frameInfo_(std::move(frameInfo)) {}

    const std::string& name() const { return name_; }
    const std::optional<nlohmann::ordered_json>& body() const { return body_; }
    bool bodyIsDictionary() const { return body_ && body_->is_object(); }
    // The web view whose page posted it, when its content controller serves that one web view only.
    std::shared_ptr<WebView> webView() const { return webView_.lock(); }
    // The frame that posted it. Known only for a handler of a named world, whose senders no page script can
    // pose as; nothing for the page world.
    const std::optional<FrameInfo>& frameInfo() const { return frameInfo_; }

private:
    std::string name_;
    std::optional<nlohmann::ordered_json> body_;
    std::weak_ptr<WebView> webView_;
    std::optional<FrameInfo> frameInfo_;
};

}  // namespace obrix::platform
