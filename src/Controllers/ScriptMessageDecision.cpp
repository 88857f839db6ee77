/*
 * Judges the messages a web payment page posts to the app and turns them into a payment result or
 * an error. The origin test and the decision are separate: decideScriptMessage does not look at
 * the sender, so a caller that cares where a message came from asks sentFromGatewayWebHost itself.
 * No state is kept between calls.
 */
#include "Controllers/ScriptMessageDecision.h"

#include <glib.h>

#include <obrix/Model/Error/ErrorCode.h>
#include <obrix/Model/Messages/Response/DebitCreditResponse.h>
#include <obrix/Util/Settings.h>

namespace obrix {

namespace {

// A missing key and a value of another kind both count as absent, so a number under "hmac" sends
// decideScriptMessage on to its next case.
std::optional<std::string> stringMember(const nlohmann::ordered_json& body, const char* key) {
    auto it = body.find(key);
    if (it == body.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// (2200, 2, 9033)
std::shared_ptr<QUARNError> unusableMessage() {
    return tableError(StageEntry::DirectDebit, ActionEntry::Two, ErrorEntry::PageMessageUnusable);
}

std::string lowerCase(std::string text) {
    for (char& c : text) c = static_cast<char>(g_ascii_tolower(c));
    return text;
}

// Zero means no known default; senderOrigin then leaves the port out.
std::uint16_t defaultPort(const std::string& scheme) {
    if (scheme == "https") return 443;
    if (scheme == "http") return 80;
    return 0;
}

}  // namespace

bool sentFromGatewayWebHost(const platform::ScriptMessage& message, const std::string& gatewayWebHost) {
    const auto& frame = message.frameInfo();
    if (!frame) return false;
    const auto& origin = frame->securityOrigin;
    if (lowerCase(origin.protocol) != "https") return false;
    if (lowerCase(origin.host) != lowerCase(hostName(gatewayWebHost))) return false;
    // Port 0 in an origin stands for the scheme's default, so it matches a configured host without
    // a port: 443 on both sides.
    const std::uint16_t port = origin.port ? origin.port : defaultPort("https");
    return port == hostPort(gatewayWebHost).value_or(defaultPort("https"));
}

std::string senderOrigin(const platform::ScriptMessage& message) {
    const auto& frame = message.frameInfo();
    if (!frame) return "(unknown)";
    const auto& origin = frame->securityOrigin;
    if (origin.protocol.empty()) return "null";  // an opaque origin
    // A colon in the host marks an IPv6 address; brackets keep it apart from the port, so "::1"
    // with port 8443 reads "[::1]:8443".
    const std::string host = origin.host.find(':') != std::string::npos ? "[" + origin.host + "]" : origin.host;
    const std::uint16_t port = origin.port ? origin.port : defaultPort(lowerCase(origin.protocol));
    return origin.protocol + "://" + host + (port ? ":" + std::to_string(port) : std::string());
}

std::optional<std::string> decodeFormURLEncoded(const std::string& text) {
    std::string spaced;
    spaced.reserve(text.size());
    for (char c : text) {
        // Done before unescaping, so that an escaped plus survives: "a+b%2Bc" becomes "a b+c".
        if (c == '+') spaced += "%20";
        else spaced += c;
    }
    // GLib returns null for a malformed escape and for an escaped NUL; otherwise the string is
    // ours to free.
    gchar* decoded = g_uri_unescape_string(spaced.c_str(), nullptr);
    if (!decoded) return std::nullopt;
    std::string result = decoded;
    g_free(decoded);
    // Escapes can spell any bytes: "%FF" unescapes well but is not UTF-8, so it gives nothing.
    if (!g_utf8_validate(result.data(), static_cast<gssize>(result.size()), nullptr)) return std::nullopt;
    return result;
}

std::optional<ScriptMessageOutcome> decideScriptMessage(
    const platform::ScriptMessage& message, const std::function<void(const std::string&, const std::string&)>& logCode) {
    if (message.name() != kScriptMessageName) return std::nullopt;
    if (!message.bodyIsDictionary()) return ScriptMessageOutcome{nullptr, unusableMessage()};
    const auto& body = *message.body();
    auto hmac = stringMember(body, "hmac");
    auto txnResp = stringMember(body, "txnResp");
    auto keyId = stringMember(body, "KeyId");
    auto stage = stringMember(body, "stageRespCode");
    auto action = stringMember(body, "actionCode");
    // Logged before the choice below, so the codes show up even when the signed result wins.
    if (logCode) {
        if (stage) logCode("stageRespCode", *stage);
        if (action) logCode("actionCode", *action);
    }
    if (hmac && txnResp && keyId)
        return ScriptMessageOutcome{std::make_shared<DebitCreditResponse>(hmac, decodeFormURLEncoded(*txnResp), keyId),
                                    nullptr};
    if (stage && action) return ScriptMessageOutcome{nullptr, std::make_shared<QUARNError>(*stage, *action)};
    return ScriptMessageOutcome{nullptr, unusableMessage()};
}

}  // namespace obrix
