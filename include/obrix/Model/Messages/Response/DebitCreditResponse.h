/*
 * Keeps three optional strings exactly as given, without parsing them or checking the HMAC; the
 * merchant gets the object as a PaymentResponse pointer and must downcast to read them.
 */
#pragma once

#include <optional>
#include <string>

#include <obrix/Model/Messages/Response/PaymentResponse.h>

namespace obrix {

// The result of a card or direct-debit payment: the gateway's signed transaction response.
class DebitCreditResponse : public PaymentResponse {
public:
    // No default constructor exists, so a field without a value has to be passed as std::nullopt.
    DebitCreditResponse(std::optional<std::string> hmac, std::optional<std::string> txnRes,
                        std::optional<std::string> keyId)
        : hmac_(std::move(hmac)), txnRes_(std::move(txnRes)), keyId_(std::move(keyId)) {}

    // The reference points into this object, so it must not outlive the response.
    const std::optional<std::string>& hmac() const { return hmac_; }
    void setHmac(std::optional<std::string> value) { hmac_ = std::move(value); }
    const std::optional<std::string>& txnRes() const { return txnRes_; }
    void setTxnRes(std::optional<std::string> value) { txnRes_ = std::move(value); }
    const std::optional<std::string>& keyId() const { return keyId_; }
    void setKeyId(std::optional<std::string> value) { keyId_ = std::move(value); }

private:
    std::optional<std::string> hmac_;
    std::optional<std::string> txnRes_;
    std::optional<std::string> keyId_;
};

}  // namespace obrix
