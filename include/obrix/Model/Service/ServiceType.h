#pragma once

#include <array>
#include <optional>
#include <string>

namespace obrix {

// Service type names, by position.
extern const std::array<std::string, 9> enumServiceType;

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
