/*
 * Holds five optional texts and turns them into a JSON object on demand. That object can be given
 * to PaymentQRRequest as its msg.
 */
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace obrix {

// The inner object of the QR payload request.
class RequestQRInfo {
public:
    // The five parameters share one type, so swapped arguments still compile; quarnMid and
    // quarnMidIndicator stand side by side and are the easiest to confuse.
    RequestQRInfo(std::optional<std::string> txnRand, std::optional<std::string> quarnTxnRef,
                  std::optional<std::string> quarnMid, std::optional<std::string> quarnMidIndicator,
                  std::optional<std::string> paymentMode)
        : txnRand_(std::move(txnRand)), quarnTxnRef_(std::move(quarnTxnRef)), quarnMid_(std::move(quarnMid)),
          quarnMidIndicator_(std::move(quarnMidIndicator)), paymentMode_(std::move(paymentMode)) {}

    // Call this after the last setter: PaymentQRRequest copies the object it is given, so a value
    // set here later does not reach a request already made from it.
    nlohmann::ordered_json dictionary() const;

    const std::optional<std::string>& txnRand() const { return txnRand_; }
    void setTxnRand(std::optional<std::string> value) { txnRand_ = std::move(value); }
    const std::optional<std::string>& quarnTxnRef() const { return quarnTxnRef_; }
    void setQuarnTxnRef(std::optional<std::string> value) { quarnTxnRef_ = std::move(value); }
    const std::optional<std::string>& quarnMid() const { return quarnMid_; }
    void setQuarnMid(std::optional<std::string> value) { quarnMid_ = std::move(value); }
    const std::optional<std::string>& quarnMidIndicator() const { return quarnMidIndicator_; }
    void setQuarnMidIndicator(std::optional<std::string> value) { quarnMidIndicator_ = std::move(value); }
    const std::optional<std::string>& paymentMode() const { return paymentMode_; }
    void setPaymentMode(std::optional<std::string> value) { paymentMode_ = std::move(value); }

private:
    std::optional<std::string> txnRand_;
    std::optional<std::string> quarnTxnRef_;
    std::optional<std::string> quarnMid_;
    std::optional<std::string> quarnMidIndicator_;
    std::optional<std::string> paymentMode_;
};

}  // namespace obrix
