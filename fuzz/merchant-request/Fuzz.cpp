// Any text as the merchant's transaction request when a payment is opened: the payment becomes
// current, and the only failure is the set-up failure.
#include <cstddef>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "FuzzCheck.h"
#include "Model/Service/PaymentManager.h"

using namespace obrix;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::quietLog();
    static PaymentManager manager;
    // The first byte says which of the three texts are absent; the rest is the request.
    const std::uint8_t flags = size > 0 ? data[0] : 0;
    std::optional<std::string> request;
    if (!(flags & 4)) request = size > 0 ? fuzz::text(data + 1, size - 1) : std::string();
    const std::optional<std::string> apiKey = (flags & 1) ? std::nullopt : std::optional<std::string>("key");
    const std::optional<std::string> hmac = (flags & 2) ? std::nullopt : std::optional<std::string>("hmac");

    bool setUpFailed = false;
    try {
        manager.setCheckOutInfoWithApiKey(apiKey, hmac, request);
    } catch (const SessionSetupError& failure) {
        FUZZ_CHECK(failure.errorCode() == "8001");
        setUpFailed = true;
    }
    auto session = manager.sessionData();
    FUZZ_CHECK(session != nullptr);
    FUZZ_CHECK(session->txnReq() == request && session->apiKey() == apiKey && session->hmac() == hmac);
    FUZZ_CHECK(session->response() == nullptr);
    if (!request) FUZZ_CHECK(setUpFailed);
    if (setUpFailed) FUZZ_CHECK(!session->merchantTxnRef());
    if (session->merchantTxnRef()) {
        // The reference is the request's own value, unchanged.
        auto root = nlohmann::ordered_json::parse(*request, nullptr, /*allow_exceptions=*/false);
        if (!root.is_discarded()) FUZZ_CHECK(root.at("msg").at("merchantTxnRef") == *session->merchantTxnRef());
    }
    return 0;
}
