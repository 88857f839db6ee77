#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include <obrix/Platform/Foundation/Object.h>

namespace obrix::platform {

class WebView;

// A message a page posted to a named handler. A JavaScript object arrives as a JSON object (a dictionary);
// any other value arrives as that value (a string, a number, a list…), so the two can be told apart. A
// message posted without a value (undefined) has no body.
class ScriptMessage : public Object {
public:
    ScriptMessage(std::string name, std::optional<nlohmann::ordered_json> body, std::weak_ptr<WebView> webView)
        : name_(std::move(name)), body_(std::move(body)), webView_(std::move(webView)) {}

    const std::string& name() const { return name_; }
    const std::optional<nlohmann::ordered_json>& body() const { return body_; }
    bool bodyIsDictionary() const { return body_ && body_->is_object(); }
    // The web view whose page posted it, when its content controller serves that one web view only.
    std::shared_ptr<WebView> webView() const { return webView_.lock(); }

private:
    std::string name_;
    std::optional<nlohmann::ordered_json> body_;
    std::weak_ptr<WebView> webView_;
};

}  // namespace obrix::platform
