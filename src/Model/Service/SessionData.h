#pragma once

#include <memory>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "Model/Messages/Response/ServiceResponse.h"
#include "Util/SharedSlot.h"

namespace obrix {

// One payment: the merchant's key identifier, HMAC, transaction request and transaction reference,
// and the gateway's service-list answer once it has arrived.
class SessionData {
public:
    SessionData(std::optional<std::string> apiKey, std::optional<std::string> hmac, std::optional<std::string> txnReq,
                std::shared_ptr<ServiceResponse> response)
        : apiKey_(std::move(apiKey)), hmac_(std::move(hmac)), txnReq_(std::move(txnReq)),
          response_(std::move(response)) {}

    const std::optional<std::string>& apiKey() const { return apiKey_; }
    void setApiKey(std::optional<std::string> value) { apiKey_ = std::move(value); }
    const std::optional<std::string>& hmac() const { return hmac_; }
    void setHmac(std::optional<std::string> value) { hmac_ = std::move(value); }
    const std::optional<std::string>& txnReq() const { return txnReq_; }
    void setTxnReq(std::optional<std::string> value) { txnReq_ = std::move(value); }
    // Written on a request queue while screens may read it.
    std::shared_ptr<ServiceResponse> response() const { return response_.load(); }
    void setResponse(std::shared_ptr<ServiceResponse> value) { response_.store(std::move(value)); }
    // Any JSON value of the merchant's request, carried unchanged; absent when the request has none.
    const std::optional<nlohmann::ordered_json>& merchantTxnRef() const { return merchantTxnRef_; }
    void setMerchantTxnRef(std::optional<nlohmann::ordered_json> value) { merchantTxnRef_ = std::move(value); }

private:
    std::optional<std::string> apiKey_;
    std::optional<std::string> hmac_;
    std::optional<std::string> txnReq_;
    SharedSlot<ServiceResponse> response_;
    std::optional<nlohmann::ordered_json> merchantTxnRef_;
};

}  // namespace obrix
