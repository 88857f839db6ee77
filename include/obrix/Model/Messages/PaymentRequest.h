#pragma once

#include <optional>
#include <string>

namespace obrix {

// The merchant's request: its transaction request as JSON text and the HMAC it made of that text.
// Both go to the gateway unchanged.
class PaymentRequest {
public:
    PaymentRequest() = default;
    PaymentRequest(std::optional<std::string> hmac, std::optional<std::string> txnReq)
        : hmac_(std::move(hmac)), txnReq_(std::move(txnReq)) {}

    const std::optional<std::string>& hmac() const { return hmac_; }
    void setHmac(std::optional<std::string> value) { hmac_ = std::move(value); }
    const std::optional<std::string>& txnReq() const { return txnReq_; }
    void setTxnReq(std::optional<std::string> value) { txnReq_ = std::move(value); }

private:
    std::optional<std::string> hmac_;
    std::optional<std::string> txnReq_;
};

}  // namespace obrix
