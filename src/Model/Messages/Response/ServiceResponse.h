/*
 * Holds four optional texts and a shared list of payment schemes that is filled after
 * construction, one appendPayments call at a time. Whoever takes the list from payments sees
 * schemes appended later, because both sides hold the same list.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <obrix/Model/Service/PaymentScheme.h>

namespace obrix {

// The gateway's answer to the service-list request.
class ServiceResponse {
public:
    // The list is not a parameter: it starts empty and not null, so a reader can walk it before
    // any scheme has been added.
    ServiceResponse(std::optional<std::string> quarnTxnRef, std::optional<std::string> txnRand,
                    std::optional<std::string> rsaModulus, std::optional<std::string> rsaExponent)
        : quarnTxnRef_(std::move(quarnTxnRef)), txnRand_(std::move(txnRand)), rsaModulus_(std::move(rsaModulus)),
          rsaExponent_(std::move(rsaExponent)), payments_(std::make_shared<PaymentSchemeList>()) {}

    const std::optional<std::string>& quarnTxnRef() const { return quarnTxnRef_; }
    void setQuarnTxnRef(std::optional<std::string> value) { quarnTxnRef_ = std::move(value); }
    const std::optional<std::string>& txnRand() const { return txnRand_; }
    void setTxnRand(std::optional<std::string> value) { txnRand_ = std::move(value); }
    const std::optional<std::string>& rsaModulus() const { return rsaModulus_; }
    void setRsaModulus(std::optional<std::string> value) { rsaModulus_ = std::move(value); }
    const std::optional<std::string>& rsaExponent() const { return rsaExponent_; }
    void setRsaExponent(std::optional<std::string> value) { rsaExponent_ = std::move(value); }
    // The shared list itself, not a copy.
    const std::shared_ptr<PaymentSchemeList>& payments() const { return payments_; }
    // Replaces the pointer, so holders of the former list keep that one and no longer see
    // additions. A null is stored as it is.
    void setPayments(std::shared_ptr<PaymentSchemeList> value) { payments_ = std::move(value); }

    // Makes a new list if setPayments stored a null, so that push_back has a target. Duplicates
    // are kept, in the order added.
    void appendPayments(std::shared_ptr<PaymentScheme> scheme) {
        if (!payments_) payments_ = std::make_shared<PaymentSchemeList>();
        payments_->push_back(std::move(scheme));
    }

private:
    std::optional<std::string> quarnTxnRef_;
    std::optional<std::string> txnRand_;
    std::optional<std::string> rsaModulus_;
    std::optional<std::string> rsaExponent_;
    std::shared_ptr<PaymentSchemeList> payments_;
};

}  // namespace obrix
