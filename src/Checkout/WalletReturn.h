#pragma once

#include <memory>
#include <string>

#include <nlohmann/json.hpp>

namespace obrix {

class NonDebitCreditResponse;
class QUARNError;

namespace platform {
class URL;
}

// The wallet's return: the URL that brings the payer back, and the outcome it carries to the hand-off that
// waits for it, as the notification "on-qrpayment-received" from that hand-off. Main thread only.
class WalletReturn {
public:
    static const std::string& notificationName();
    // The latest hand-off that opened the wallet and waits for its return; its identity is the
    // notification's sender.
    static std::shared_ptr<void>& awaitingHandOff();

    // True when the URL's query carried "source" and "retCode"; a known return code is then posted, one
    // second later, to the hand-off waiting now.
    static bool handle(const std::shared_ptr<platform::URL>& url);

    // The outcome as the notification carries it: {"error": {responseCode, actionCode}} or
    // {"response": {"txn_Status": ...}}.
    static std::shared_ptr<QUARNError> errorOf(const nlohmann::ordered_json& info);
    static std::shared_ptr<NonDebitCreditResponse> responseOf(const nlohmann::ordered_json& info);

private:
    static void post(const std::shared_ptr<void>& addressee, std::shared_ptr<NonDebitCreditResponse> result,
                     std::shared_ptr<QUARNError> error);
};

}  // namespace obrix
