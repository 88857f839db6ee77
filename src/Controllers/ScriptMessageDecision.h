#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Model/Messages/Response/PaymentResponse.h>

#include "Platform/Web/ScriptMessage.h"

namespace obrix {

// The name the page script posts the payment's outcome under.
inline constexpr const char* kScriptMessageName = "onReceivedData";
// The script world of the page script and its handler: a page's own scripts can neither reach the handler
// nor change what the page script sees of the frame's origin.
inline constexpr const char* kPageScriptWorldName = "obrix-page-script";

// Whether the message was posted by a page or frame whose origin is https on the gateway web host
// ("name[:port]"); a sender of unknown origin is not.
bool sentFromGatewayWebHost(const platform::ScriptMessage& message, const std::string& gatewayWebHost);
// The sender's origin as it may stand in a log line: "scheme://host:port", never a path or a query.
std::string senderOrigin(const platform::ScriptMessage& message);

// A web payment page's outcome: a result, or an error.
struct ScriptMessageOutcome {
    std::shared_ptr<PaymentResponse> result;
    std::shared_ptr<QUARNError> error;
};

// Turns the page script's message into the outcome: nothing for a message under another name; the signed
// result when "hmac", "txnResp" and "KeyId" are strings; else the gateway's "stageRespCode" and "actionCode"
// unchanged; else (2200, 2, 9033). logCode gets the gateway's two codes, when present, by their key names.
std::optional<ScriptMessageOutcome> decideScriptMessage(
    const platform::ScriptMessage& message, const std::function<void(const std::string& key, const std::string& value)>& logCode);

// "txnResp" as form-URL-encoded: "+" is a blank, then %XX escapes as UTF-8; nothing for a bad escape.
std::optional<std::string> decodeFormURLEncoded(const std::string& text);

}  // namespace obrix
