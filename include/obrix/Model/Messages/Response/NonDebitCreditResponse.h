#pragma once

#include <optional>
#include <string>

#include <obrix/Model/Messages/Response/PaymentResponse.h>

namespace obrix {

// The result of a QR wallet payment; "00000" for a successful one.
class NonDebitCreditResponse : public PaymentResponse {
public:
    explicit NonDebitCreditResponse(std::optional<std::string> txnStatus) : txn_Status_(std::move(txnStatus)) {}

    const std::optional<std::string>& txn_Status() const { return txn_Status_; }
    void setTxn_Status(std::optional<std::string> value) { txn_Status_ = std::move(value); }

private:
    std::optional<std::string> txn_Status_;
};

}  // namespace obrix
