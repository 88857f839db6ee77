#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>

namespace obrix {

// Service type names, by position.
extern const std::array<std::string, 9> enumServiceType;

// Positions in enumServiceType, named by the service each entry stands for.
enum class ServiceTypeEntry : std::size_t {
    Card = 0,         // "CC": Visa and MasterCard
    CardAmex = 1,     // "CC_AMEX": American Express
    CardSgd = 2,      // "CC_SGD": never derived
    CardSgdAmex = 3,  // "CC_SGD_AMEX": never derived
    DirectDebit = 4,  // "DD"
    QuarnPay = 5,     // "APS_SGD_QUARNPAY": QR payment with the operator's own wallet app
    QrAlipay = 6,     // "APS_SGD_ALIPAY": derived but never offered
    QrPaylah = 7,     // "APS_SGD_PAYLAH": derived but never offered
    Invalid = 8,      // "INVALID": an identifier that matches no rule
};

// The enumServiceType entry at a named position.
inline const std::string& entryOf(ServiceTypeEntry type) { return enumServiceType[static_cast<std::size_t>(type)]; }

// The type of one payment service, derived from the gateway's service identifier.
class ServiceType {
public:
    explicit ServiceType(const std::optional<std::string>& paymtSvcId);

    const std::string& name() const { return name_; }
    void setName(std::string value) { name_ = std::move(value); }

    // The enumServiceType entry for a service identifier.
    static const std::string& derive(const std::optional<std::string>& paymtSvcId);

private:
    std::string name_;
};

}  // namespace obrix
