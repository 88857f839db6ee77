/*
 * Bundles what is known of one payment service into a plain mutable record, and names the list
 * type that holds such records by shared pointer. The fields are stored independently of each
 * other.
 */
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <obrix/Model/Service/ServiceType.h>

namespace obrix {

// One payment service offered for the transaction.
class PaymentScheme {
public:
    // The type is not derived from paymtSvcId here: the caller builds the ServiceType, and a null
    // pointer is kept as null.
    PaymentScheme(std::optional<std::string> name, std::optional<std::string> quarnMid,
                  std::optional<std::string> paymtSvcId, std::shared_ptr<ServiceType> serviceType)
        : name_(std::move(name)), quarnMid_(std::move(quarnMid)), paymtSvcId_(std::move(paymtSvcId)),
          serviceType_(std::move(serviceType)) {}

    const std::optional<std::string>& name() const { return name_; }
    void setName(std::optional<std::string> value) { name_ = std::move(value); }
    const std::optional<std::string>& quarnMid() const { return quarnMid_; }
    void setQuarnMid(std::optional<std::string> value) { quarnMid_ = std::move(value); }
    const std::optional<std::string>& paymtSvcId() const { return paymtSvcId_; }
    // Leaves serviceType_ untouched, so a changed identifier needs a matching setServiceType call.
    void setPaymtSvcId(std::optional<std::string> value) { paymtSvcId_ = std::move(value); }
    const std::shared_ptr<ServiceType>& serviceType() const { return serviceType_; }
    void setServiceType(std::shared_ptr<ServiceType> value) { serviceType_ = std::move(value); }

private:
    std::optional<std::string> name_;
    std::optional<std::string> quarnMid_;
    std::optional<std::string> paymtSvcId_;
    // Shared, not copied: setName on this object shows in each scheme that points to it.
    std::shared_ptr<ServiceType> serviceType_;
};

using PaymentSchemeList = std::vector<std::shared_ptr<PaymentScheme>>;

}  // namespace obrix
