/*
 * Holds ten optional texts and one optional JSON value, and flattens them into a single object for
 * the request body. The constructor and setters store what they are given without checking it, and
 * an absent value shows only in dictionary, as a key left out. NetworkHandler's make3DPayment
 * calls dictionary once, before the transfer starts.
 */
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace obrix {

// The card submission: one flat object.
class Payment3DRequest {
public:
    // Six texts come before merchantTxnRef and four after it, all of one type, so the compiler
    // does not notice two swapped arguments. Keep calls in exactly this order.
    Payment3DRequest(std::optional<std::string> txnRand, std::optional<std::string> name,
                     std::optional<std::string> expiryMonth, std::optional<std::string> expiryYear,
                     std::optional<std::string> consumerEmail, std::optional<std::string> enc,
                     std::optional<nlohmann::ordered_json> merchantTxnRef, std::optional<std::string> quarnMid,
                     std::optional<std::string> paymentMode, std::optional<std::string> clientInfo,
                     std::optional<std::string> apcData)
        : txnRand_(std::move(txnRand)), name_(std::move(name)), expiryMonth_(std::move(expiryMonth)),
          expiryYear_(std::move(expiryYear)), consumerEmail_(std::move(consumerEmail)), enc_(std::move(enc)),
          merchantTxnRef_(std::move(merchantTxnRef)), quarnMid_(std::move(quarnMid)),
          paymentMode_(std::move(paymentMode)), clientInfo_(std::move(clientInfo)), apcData_(std::move(apcData)) {}

    // Returns an independent object: changing it leaves the request as it was, and the reverse.
    nlohmann::ordered_json dictionary() const;

    const std::optional<std::string>& txnRand() const { return txnRand_; }
    void setTxnRand(std::optional<std::string> value) { txnRand_ = std::move(value); }
    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> value) { name_ = std::move(value); }
    const std::optional<std::string>& expiryMonth() const { return expiryMonth_; }
    void setExpiryMonth(std::optional<std::string> value) { expiryMonth_ = std::move(value); }
    const std::optional<std::string>& expiryYear() const { return expiryYear_; }
    void setExpiryYear(std::optional<std::string> value) { expiryYear_ = std::move(value); }
    const std::optional<std::string>& consumerEmail() const { return consumerEmail_; }
    void setConsumerEmail(std::optional<std::string> value) { consumerEmail_ = std::move(value); }
    const std::optional<std::string>& enc() const { return enc_; }
    void setEnc(std::optional<std::string> value) { enc_ = std::move(value); }
    // Any JSON value of the merchant's request, carried unchanged.
    const std::optional<nlohmann::ordered_json>& merchantTxnRef() const { return merchantTxnRef_; }
    // std::nullopt takes the key out of the output, while an optional that holds a JSON null keeps
    // the key with the value null.
    void setMerchantTxnRef(std::optional<nlohmann::ordered_json> value) { merchantTxnRef_ = std::move(value); }
    const std::optional<std::string>& quarnMid() const { return quarnMid_; }
    void setQuarnMid(std::optional<std::string> value) { quarnMid_ = std::move(value); }
    const std::optional<std::string>& paymentMode() const { return paymentMode_; }
    void setPaymentMode(std::optional<std::string> value) { paymentMode_ = std::move(value); }
    const std::optional<std::string>& clientInfo() const { return clientInfo_; }
    void setClientInfo(std::optional<std::string> value) { clientInfo_ = std::move(value); }
    const std::optional<std::string>& apcData() const { return apcData_; }
    void setApcData(std::optional<std::string> value) { apcData_ = std::move(value); }

private:
    std::optional<std::string> txnRand_;
    std::optional<std::string> name_;
    // Month and year are kept as text, so a month given as 07 goes out as the string 07 with its
    // leading zero.
    std::optional<std::string> expiryMonth_;
    std::optional<std::string> expiryYear_;
    std::optional<std::string> consumerEmail_;
    std::optional<std::string> enc_;
    // Held as JSON so that its type survives: the number 42 is sent as 42 and not as a string, and
    // an object stays nested.
    std::optional<nlohmann::ordered_json> merchantTxnRef_;
    std::optional<std::string> quarnMid_;
    std::optional<std::string> paymentMode_;
    std::optional<std::string> clientInfo_;
    std::optional<std::string> apcData_;
};

}  // namespace obrix
