/*
 * Turns the URL that brings the payer back into one outcome for the hand-off that was waiting when
 * it arrived. handle() reads the query, and MessageHandler maps the return code to a result or an
 * error, which post() packs as JSON and sends out a second later as a notification. errorOf() and
 * responseOf() are the reverse of that packing, so the key names must match on both sides. The
 * shared state is the slot in awaitingHandOff(), which handle() reads and post() empties.
 */
#include "Checkout/WalletReturn.h"

#include <chrono>
#include <optional>

#include <obrix/Model/Error/QUARNError.h>
#include <obrix/Model/Messages/Response/NonDebitCreditResponse.h>
#include <obrix/Platform/Dispatch/MainQueue.h>
#include <obrix/Util/Logger.h>

#include "Model/Handler/MessageHandler.h"
#include "Platform/Foundation/NotificationCenter.h"
#include "Platform/Foundation/URL.h"
#include "Platform/Foundation/URLComponents.h"
#include "Util/Describe.h"

namespace obrix {

namespace {

// Absent becomes JSON null, which errorOf() and responseOf() read back as absent because it is not
// a string.
nlohmann::ordered_json optionalText(const std::optional<std::string>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

}  // namespace

const std::string& WalletReturn::notificationName() {
    static const std::string name = "on-qrpayment-received";
    return name;
}

// Returned by reference, so callers fill and clear the slot through this call.
std::shared_ptr<void>& WalletReturn::awaitingHandOff() {
    static std::shared_ptr<void> handOff;
    return handOff;
}

bool WalletReturn::handle(const std::shared_ptr<platform::URL>& url) {
    // Each value is decoded once more after the query's own decoding; one that does not decode is left out.
    nlohmann::ordered_json parameters = nlohmann::ordered_json::object();
    // A URL without query items leaves the object empty, and the check below then returns false.
    if (auto components = platform::URLComponents::componentsWithURL(url); components && components->queryItems())
        for (const auto& item : *components->queryItems()) {
            // A bare name without "=value" does not count as present. With a repeated name the
            // last decodable value wins. A value sent as "%2541" is "%41" after the query's
            // decoding and "A" after this one.
            if (!item.value) continue;
            if (auto value = platform::stringByRemovingPercentEncoding(*item.value)) parameters[item.name] = *value;
        }
    Logger::printLog(LogLevel::General,
        "[PaymentRequestManager] Incoming URL : " + (url ? url->absoluteString() : std::string("(null)")));
    Logger::printLog(LogLevel::General, "[PaymentRequestManager] Parameters : " + parameters.dump());
    if (!parameters.contains("source") || !parameters.contains("retCode")) return false;
    Logger::printLog(LogLevel::General,
        "[PaymentRequestManager] App Source: " + parameters["source"].get<std::string>());
    // The return belongs to the hand-off that waits now, not to one that begins before it is posted.
    MessageHandler::handleQRCode(parameters["retCode"].get<std::string>(),
        [addressee = awaitingHandOff()](std::shared_ptr<NonDebitCreditResponse> result,
                                        std::shared_ptr<QUARNError> error) {
            post(addressee, std::move(result), std::move(error));
        });
    return true;
}

// Posts the outcome one second from now, to the hand-off that waited when the return arrived (none: it
// reaches nobody). That hand-off has its answer: a later return finds none waiting.
void WalletReturn::post(const std::shared_ptr<void>& addressee, std::shared_ptr<NonDebitCreditResponse> result,
                        std::shared_ptr<QUARNError> error) {
    Logger::printLog(LogLevel::General, "[PaymentRequestManager] response: " + describe(result.get()));
    nlohmann::ordered_json info = nlohmann::ordered_json::object();
    if (error) info["error"] = {{"responseCode", optionalText(error->responseCode())},
                                {"actionCode", optionalText(error->actionCode())}};
    if (result) info["response"] = {{"txn_Status", optionalText(result->txn_Status())}};
    // Compared by identity: if a newer hand-off has taken the slot meanwhile, it goes on waiting.
    if (addressee && awaitingHandOff() == addressee) awaitingHandOff().reset();
    // The captured addressee keeps the hand-off alive until the notification is out, so no new
    // hand-off can get its address and be taken for it by the receiver.
    platform::MainQueue::after(std::chrono::seconds(1), [addressee, info] {
        platform::NotificationCenter::defaultCenter()->postNotificationName(notificationName(), addressee, info);
    });
}

std::shared_ptr<QUARNError> WalletReturn::errorOf(const nlohmann::ordered_json& info) {
    auto it = info.find("error");
    // An "error" object is enough for a failure: without readable codes the error is still made,
    // with both codes absent.
    if (it == info.end() || !it->is_object()) return nullptr;
    auto text = [&](const char* key) -> std::optional<std::string> {
        auto member = it->find(key);
        if (member == it->end() || !member->is_string()) return std::nullopt;
        return member->get<std::string>();
    };
    return std::make_shared<QUARNError>(text("responseCode"), text("actionCode"));
}

std::shared_ptr<NonDebitCreditResponse> WalletReturn::responseOf(const nlohmann::ordered_json& info) {
    auto it = info.find("response");
    if (it == info.end() || !it->is_object()) return nullptr;
    // A status that is absent or not a string still gives a response, one without a status.
    auto status = it->find("txn_Status");
    return std::make_shared<NonDebitCreditResponse>(
        status != it->end() && status->is_string() ? std::optional<std::string>(status->get<std::string>())
                                                   : std::nullopt);
}

}  // namespace obrix
